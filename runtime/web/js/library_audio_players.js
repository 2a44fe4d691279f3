// Players that stream a file for the page's voices (library_audio_voices.js): a media element routed through the
// context in the page, WeChat's own player in the mini game. Each starts and lets go at a frame with room for it.
mergeInto(LibraryManager.library, {
  $CorvexPlayers__deps: ['$CorvexAudio', '$CorvexDecode', '$CorvexVoices'],
  $CorvexPlayers: {
    // Elements let go of, each with the context's source for it ({element, source}). The browser keeps an element
    // routed through the context for the context's life, so one let go of plays again rather than a new one
    // being made: the elements number the most that ever streamed at once, however long the game.
    idle: [],

    // A player that streams the file: a media element through the context in the page, WeChat's own player in the
    // mini game. {play, pause, gain(value), close}; null, with the reason said, when there is none.
    openStream: function(voice, data) {
      if (typeof wx !== 'undefined' && typeof wx.createInnerAudioContext === 'function' &&
          typeof Module['corvexPackagePath'] === 'function')
        return CorvexPlayers.openWxStream(wx, voice);
      if (typeof document === 'undefined' || typeof CorvexAudio.ctx.createMediaElementSource !== 'function') {
        CorvexAudio.say(voice.path, 'this browser cannot stream sound');
        return null;
      }
      var ctx = CorvexAudio.ctx;
      // The page serves its data files: the element reads the file from there, as it needs it. A file it does not
      // serve is handed over whole.
      var served = CorvexPlayers.servedUrl(voice.path);
      var url = served || URL.createObjectURL(new Blob([data]));
      var held = CorvexPlayers.idle.pop();
      var element = held ? held.element : document.createElement('audio');
      // Data served from another origin that allows it reaches the context as sound, not as silence.
      element.crossOrigin = 'anonymous';
      element.preload = 'auto';
      element.loop = voice.loop;
      element.src = url;
      var source = held ? held.source : null, node;
      try {
        if (!source) source = ctx.createMediaElementSource(element);
        node = ctx.createGain();
        node.gain.value = voice.gain;
        source.connect(node);
        node.connect(CorvexAudio.out);
      } catch (e) {
        if (!served) URL.revokeObjectURL(url);
        CorvexAudio.say(voice.path, 'the browser could not play it (' + e + ')');
        return null;
      }
      element.onended = function() { CorvexVoices.end(voice); };
      // Silent at once; the element's resources go at a frame with room for it.
      var silence = function() {
        element.onended = element.onerror = null;
        element.pause();
        try { source.disconnect(); node.disconnect(); } catch (e) { /* gone already */ }
      };
      var released = false;
      var release = function() {
        if (released) return;
        released = true;
        element.removeAttribute('src');
        element.load();
        if (!served) URL.revokeObjectURL(url);
        CorvexPlayers.idle.push({ element: element, source: source });
      };
      // A server that does not let this page read the file (no Access-Control-Allow-Origin) is named: the page's
      // own request for it is refused as well.
      element.onerror = function() {
        var reason = 'the browser cannot decode it' +
          (element.error && element.error.message ? ' (' + element.error.message + ')' : '');
        if (!served || typeof fetch !== 'function') return CorvexPlayers.streamFailed(voice, reason);
        fetch(url, { method: 'HEAD', mode: 'cors' }).then(function() {
          CorvexPlayers.streamFailed(voice, reason);
        }, function() {
          var refused = 'its server does not let this page play it (it sends no Access-Control-Allow-Origin)';
          // An effect the engine's decoder is keeping plays once kept; the line is said here.
          var kept = !voice.music && CorvexAudio.files[voice.key];
          if (kept && kept.state !== 'failed') err('Sound file ' + voice.path + ': ' + refused);
          CorvexPlayers.streamFailed(voice, refused);
        });
      };
      var stream = {
        element: element,
        refused: false,
        // A play the browser refuses until a gesture is asked again at the next one (unblock).
        play: function() {
          stream.refused = false;
          var played = element.play();
          if (played && typeof played.then === 'function')
            played.then(null, function(e) { if (e && e.name === 'NotAllowedError' && element.paused) stream.refused = true; });
        },
        pause: function() { element.pause(); },
        gain: function(value) { CorvexAudio.ramp(node.gain, value); },
        silence: silence,
        release: release,
      };
      return stream;
    },

    // The address the page serves a data file at ("Data/..." beside the page, where it loaded it from), or null.
    servedUrl: function(path) {
      if (typeof Module['corvexFileUrl'] === 'function') return Module['corvexFileUrl'](path);
      if (typeof location === 'undefined' || !/^(https?|file):$/.test(location.protocol) || path.indexOf('/Data/') !== 0)
        return null;
      return 'Data/' + path.substring('/Data/'.length).split('/').map(encodeURIComponent).join('/');
    },

    // WeChat's player takes the file from the package; its volume (0 to 1) moves in small steps over a few
    // milliseconds.
    openWxStream: function(wx, voice) {
      var player = wx.createInnerAudioContext();
      var level = function(value) { return Math.max(0, Math.min(1, value)); };
      player.src = Module['corvexPackagePath'](voice.path);
      player.loop = voice.loop;
      player.volume = level(voice.gain);
      player.onEnded(function() { CorvexVoices.end(voice); });
      player.onError(function(e) {
        CorvexPlayers.streamFailed(voice, 'WeChat cannot play it' + (e && e.errMsg ? ' (' + e.errMsg + ')' : ''));
      });
      var timer = null, from = player.volume;
      return {
        player: player,
        play: function() { player.play(); },
        pause: function() { player.pause(); },
        gain: function(value) {
          var to = level(value), step = 0, steps = 6;
          from = player.volume;
          if (timer !== null) clearInterval(timer);
          timer = setInterval(function() {
            player.volume = from + (to - from) * ++step / steps;
            if (step < steps) return;
            clearInterval(timer);
            timer = null;
          }, 5);
        },
        silence: function() {
          if (timer !== null) clearInterval(timer);
          player.stop();
        },
        release: function() { player.destroy(); },
      };
    },

    // A voice that streams from the next frame with room for its element; a player that cannot be made says why and ends the voice.
    stream: function(voice, data) {
      CorvexDecode.withElement(function() {
        if (CorvexAudio.voices.indexOf(voice) < 0) return;
        var player = CorvexPlayers.openStream(voice, data);
        if (!player) return CorvexVoices.end(voice);
        voice.stream = player;
        if (CorvexAudio.running()) player.play();
      });
      return true;
    },

    // A stream's element (or player) lets go of what it holds at a frame with room for it.
    letGo: function(stream) {
      stream.silence();
      CorvexDecode.withElement(stream.release);
    },

    // A stream the browser cannot play: an effect the engine's own decoder is keeping waits for it (which plays it,
    // or says the desktop's reason); otherwise the browser's reason is said.
    streamFailed: function(voice, reason) {
      var file = !voice.music && CorvexAudio.files[voice.key];
      if (file && file.state !== 'failed' && CorvexAudio.voices.indexOf(voice) >= 0) {
        var stream = voice.stream;
        voice.stream = null;
        if (stream) CorvexPlayers.letGo(stream);
        voice.file = file;
        file.users++;
        if (file.state === 'ready') CorvexVoices.begin(voice);
        return;
      }
      CorvexAudio.say(voice.path, file ? file.reason : reason, file ? file.prefix : '');
      CorvexVoices.end(voice);
    },

    streamsThroughElements: function() {
      return !(typeof wx !== 'undefined' && typeof wx.createInnerAudioContext === 'function') &&
        typeof document !== 'undefined' && typeof CorvexAudio.ctx.createMediaElementSource === 'function';
    },

    // Streams play only while the context runs and the page is shown.
    playStreams: function(play) {
      CorvexAudio.voices.forEach(function(v) {
        if (v.stream) {
          if (play) v.stream.play();
          else v.stream.pause();
        }
      });
    },
  },
});
