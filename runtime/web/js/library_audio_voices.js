// The page's plays (library_audio.js): effects and music as voices, and the voice rule.
//
// A voice is one or more plays of one effect that start together (the plays of one frame, or those waiting for the
// file's decode); it sounds as one source at the sum of their gains, so a burst of plays costs one node. At most
// VOICE_LIMIT plays sound at once; a play past it takes the place of the effect nearest its end, never music. Every
// gain change ramps over a few milliseconds, so none clicks.
//
// Music streams as the desktop's does, through the engine's own decoder (library_audio_music.js); in the mini game
// from WeChat's own player.
mergeInto(LibraryManager.library, {
  $CorvexVoices__deps: ['$CorvexAudio', '$CorvexSoundHeaders', '$CorvexDecode', '$CorvexMusic', '$CorvexPlayers'],
  $CorvexVoices: {
    // Starts a voice whose file is decoded.
    begin: function(voice) {
      var ctx = CorvexAudio.ctx;
      try {
        var source = ctx.createBufferSource();
        source.buffer = voice.file.buffer;
        var node = ctx.createGain();
        node.gain.value = voice.gain;
        source.connect(node);
        node.connect(CorvexAudio.out);
        source.onended = function() { CorvexVoices.end(voice); };
        voice.source = source;
        voice.node = node;
        voice.endsAt = ctx.currentTime + voice.file.buffer.duration;
        source.start(0);
      } catch (e) {
        CorvexAudio.say(voice.path, 'the browser could not play it (' + e + ')');
        CorvexVoices.end(voice);
      }
    },

    // The voices asked for in this task, once its calls are done: each starts with all its plays counted.
    startWaiting: function() {
      var starting = CorvexAudio.starting;
      CorvexAudio.starting = [];
      starting.forEach(function(voice) {
        if (CorvexAudio.voices.indexOf(voice) >= 0 && voice.file.state === 'ready') CorvexVoices.begin(voice);
      });
    },

    // Lets `count` plays of a voice go, each with its share of the gain; the voice ends with its last.
    drop: function(voice, count) {
      if (voice.count <= count) return CorvexVoices.end(voice);
      voice.gain -= voice.gain / voice.count * count;
      voice.count -= count;
      CorvexAudio.plays -= count;
      if (voice.node) CorvexAudio.ramp(voice.node.gain, voice.gain);
      if (voice.stream) voice.stream.gain(voice.gain);
    },

    // Lets a voice go: stopped, or played to its end.
    end: function(voice) {
      var at = CorvexAudio.voices.indexOf(voice);
      if (at < 0) return;
      CorvexAudio.voices.splice(at, 1);
      CorvexAudio.plays -= voice.count;
      if (voice.file) voice.file.users--;
      if (voice.track) CorvexMusic.close(voice);
      if (voice.source) {
        voice.source.onended = null;
        try { voice.source.stop(); } catch (e) { /* ended already */ }
        try { voice.source.disconnect(); voice.node.disconnect(); } catch (e) { /* gone already */ }
      }
      if (voice.stream) CorvexPlayers.letGo(voice.stream);
    },

    // Room for one more play: past the limit it takes the place of the effect nearest its end (the oldest of those
    // ending together); false when only music plays, as on the desktop, unless the play is music.
    voiceRoom: function(music) {
      if (CorvexAudio.plays < CorvexAudio.VOICE_LIMIT) return true;
      var nearest = null;
      CorvexAudio.voices.forEach(function(v) {
        if (!v.music && (!nearest || v.endsAt < nearest.endsAt)) nearest = v;
      });
      if (nearest) CorvexVoices.drop(nearest, 1);
      return !!nearest || music;
    },

    playEffect: function(path, key, format, gain, owner) {
      var a = CorvexAudio, file = a.files[key];
      if (file && file.state === 'failed' && !file.streams) {
        a.say(path, file.reason, file.prefix);
        return 0;
      }
      if (!CorvexVoices.voiceRoom(false)) return 1;
      var voice = { music: false, loop: false, gain: gain, count: 1, owner: owner, file: null, path: path, key: key,
        endsAt: Infinity, source: null, node: null, stream: null, task: CorvexVoices.taskNow() };
      // An effect the engine's own decoder is still keeping streams meanwhile, and for good where it could not keep it.
      var streams = !!file && !!file.streams && file.state !== 'ready', data = null;
      if (!file) {
        data = CorvexDecode.bytesOf(path);
        if (!data) {
          a.say(path, 'cannot read the file');
          return 0;
        }
        var info = CorvexSoundHeaders.soundInfo(data, format);
        var problem = CorvexSoundHeaders.problemOf(data, format);
        var size = CorvexDecode.decodedSize(info, data.length);
        // Too long for the browser to hand over within a frame: it streams, and the engine's own decoder keeps it for
        // later plays where it fits. Too long to keep beside what is decoded: it streams, as the desktop streams it.
        if (size > a.DECODE_FRAME) {
          streams = true;
          if (CorvexDecode.roomFor(size)) {
            file = CorvexDecode.decode(key, path, format, data, size, problem, true);
            file.streams = true;
          }
        } else if (!CorvexDecode.roomFor(size)) {
          streams = true;
        } else {
          file = CorvexDecode.decode(key, path, format, data, size, problem);
        }
        // As on the desktop, a file whose headers tell no length is the last an effect past the limit takes.
        var seconds = info ? info.frames / info.rate : Infinity;
        if (file) file.seconds = seconds;
        if (streams) return CorvexVoices.streamEffect(voice, data, seconds, problem);
      } else if (streams) {
        return CorvexVoices.streamEffect(voice, CorvexDecode.bytesOf(path), file.seconds, file.problem);
      } else if (file.problem && file.state === 'ready') {
        err('Sound file ' + path + ': ' + file.problem);
      }
      file.lastUse = ++a.uses;
      a.plays++;
      // With the plays of this task that start with it, or with those waiting for the same decode.
      var together = file.state === 'decoding'
        ? a.voices.filter(function(v) { return v.file === file && !v.source; })[0]
        : a.starting.filter(function(v) { return v.file === file; })[0];
      if (together && a.voices.indexOf(together) >= 0) {
        together.count++;
        together.gain += gain;
        return 1;
      }
      voice.file = file;
      file.users++;
      // A play still decoding ends, for the voice rule, where its file's headers say it does.
      voice.endsAt = a.ctx.currentTime + (file.state === 'ready' ? file.buffer.duration : file.seconds);
      if (file.state === 'ready') a.starting.push(voice);
      a.voices.push(voice);
      return 1;
    },

    // An effect that streams, with the other plays of it in this task.
    streamEffect: function(voice, data, seconds, problem) {
      var a = CorvexAudio;
      if (problem) err('Sound file ' + voice.path + ': ' + problem);
      var together = a.voices.filter(function(v) {
        return v.streamed && v.task === voice.task && v.key === voice.key;
      })[0];
      if (together) {
        together.count++;
        together.gain += voice.gain;
        a.plays++;
        if (together.stream) together.stream.gain(together.gain);
        return 1;
      }
      if (!data) {
        a.say(voice.path, 'cannot read the file');
        return 0;
      }
      voice.streamed = true;
      voice.endsAt = a.ctx.currentTime + seconds;
      CorvexPlayers.stream(voice, data);
      a.voices.push(voice);
      a.plays++;
      return 1;
    },

    taskNow: function() {
      var a = CorvexAudio;
      if (!a.taskOpen) {
        a.taskOpen = true;
        Promise.resolve().then(function() {
          a.taskOpen = false;
          a.task++;
          CorvexVoices.startWaiting();
        });
      }
      return a.task;
    },

    playMusic: function(path, key, format, loop, gain, owner) {
      var a = CorvexAudio, data = CorvexDecode.bytesOf(path);
      if (!data) {
        a.say(path, 'cannot read the file');
        return 0;
      }
      var problem = CorvexSoundHeaders.problemOf(data, format);
      if (problem) err('Sound file ' + path + ': ' + problem);
      CorvexVoices.voiceRoom(true);
      var voice = { music: true, loop: loop, gain: gain, count: 1, owner: owner, file: null, path: path,
        endsAt: Infinity, source: null, node: null, stream: null, track: null };
      if (CorvexPlayers.streamsThroughElements() && typeof Module['_corvex_audio_own_open'] === 'function') {
        if (!CorvexMusic.open(voice, format)) return 0;
      } else {
        CorvexPlayers.stream(voice, data);
      }
      a.voices.push(voice);
      a.plays++;
      return 1;
    },
  },
});
