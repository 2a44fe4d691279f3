// The page's sound (ZVAudio_web.cpp). One AudioContext plays every file.
//
// Effects are decoded by the browser off the main thread, once per file, and kept for later plays; buffer sources play
// them on the audio thread. Every decoded byte counts against one limit, whether kept, playing or still decoding: an
// effect whose decode cannot fit streams instead, from a media element routed through the same context.
//
// Music streams as the desktop's does, through the engine's own decoder (library_audio_music.js); in the mini game
// from WeChat's own player. What a file's headers tell is read by library_audio_headers.js.
//
// A voice is one or more plays of one effect that start together (the plays of one frame, or those waiting for the
// file's decode); it sounds as one source at the sum of their gains, so a burst of plays costs one node. At most
// VOICE_LIMIT plays sound at once; a play past it takes the place of the effect nearest its end, never music. Every
// gain change ramps over a few milliseconds, so none clicks.
//
// What the page's main thread does for sound beyond the call is spread over the frames: the browser hands a decoded
// file over on the main thread (about 4 ms a MB), and a media element costs a few ms there as it starts and as it is
// let go. So the browser decodes at most DECODE_FRAME bytes a frame, an effect longer than that streams while the
// engine's own decoder keeps it a few ms a frame, and at most ELEMENTS_FRAME elements start or go a frame.
//
// A browser holds a page's sound back until the first gesture it counts (a tap's end, a click, a key); each of those
// resumes it until it runs. A hidden page's sound is suspended by the page itself and resumed when it is shown; that
// suspend is the page's own and does not count as held back. Streams play only while the context runs.
mergeInto(LibraryManager.library, {
  $CorvexAudio__deps: ['$FS', 'malloc', 'free', '$CorvexSoundHeaders', '$CorvexMusic'],
  $CorvexAudio: {
    ctx: null,
    out: null,  // every voice plays into this, and it into the speakers
    files: {},  // key -> {state: 'decoding' | 'ready' | 'failed', buffer, reason, problem, bytes, users, lastUse}
    decodedBytes: 0,  // of every file in `files`: decoded, or what its decode under way will hold
    DECODED_LIMIT: 64 * 1024 * 1024,
    // As many plays as the desktop lets sound at once (OpenAL's 256 sources less its margin).
    VOICE_LIMIT: 224,
    RAMP: 0.005,  // time constant of a gain change, in seconds
    DECODE_FRAME: 2 * 1024 * 1024,  // decoded bytes the browser may hand over in one frame; a longer effect streams
    ELEMENTS_FRAME: 1,  // streams started or let go in one frame
    STEP_MS: 3,  // the engine's own decoding in one frame
    uses: 0,
    // Playing, waiting for their decode or starting at the end of this task: {music, loop, gain, count, owner, file,
    // path, endsAt, source, node, stream}.
    voices: [],
    plays: 0,      // the counts of all voices
    starting: [],  // voices that start once the calls of this task are done
    task: 0,       // counts the tasks that played: plays of one task start together
    // Work waiting for a later frame: element starts and releases, browser decodes, own decoding in slices.
    waitingElements: [],
    waitingDecodes: [],
    steps: [],
    turnAsked: false,
    frameNo: 0,  // counts the turns
    decodeLeft: 0, decodesFrame: -1,  // of this turn's frame
    inFlight: 0,  // decoded bytes the browser is decoding
    // Sound state.
    watching: false,
    said: false,
    started: false,
    ownSuspend: false,  // the page suspended the context at its hide, and it has not run since
    TEXT: 'Sound starts with your first tap, click or key press.',

    make: function() {
      var Context = typeof AudioContext !== 'undefined' ? AudioContext
        : typeof webkitAudioContext !== 'undefined' ? webkitAudioContext : null;
      if (!Context) return false;
      try {
        var ctx = new Context();
        var out = ctx.createGain();
        out.connect(ctx.destination);
        CorvexAudio.ctx = ctx;
        CorvexAudio.out = out;
      } catch (e) {
        return false;
      }
      CorvexAudio.warm();
      return true;
    },

    // The browser readies its media playback at the first media element, holding the page's frames for a few hundred
    // ms, and its decoder at the first decode: a silent file of a few bytes, loaded and decoded as the sound opens,
    // pays that before any play.
    warm: function() {
      try {
        var wav = new Uint8Array(44 + 64), view = new DataView(wav.buffer);
        [[0, 'RIFF'], [8, 'WAVEfmt '], [36, 'data']].forEach(function(at) {
          for (var i = 0; i < at[1].length; i++) wav[at[0] + i] = at[1].charCodeAt(i);
        });
        [[4, 100, 4], [16, 16, 4], [20, 1, 2], [22, 1, 2], [24, 8000, 4], [28, 16000, 4], [32, 2, 2], [34, 16, 2],
          [40, 64, 4]].forEach(function(f) {
          if (f[2] === 4) view.setUint32(f[0], f[1], true);
          else view.setUint16(f[0], f[1], true);
        });
        var decoded = CorvexAudio.ctx.decodeAudioData(wav.slice().buffer, function() {}, function() {});
        if (decoded && typeof decoded.then === 'function') decoded.then(null, function() {});
        if (!CorvexAudio.streamsThroughElements() || typeof Blob === 'undefined' || typeof URL === 'undefined') return;
        var element = document.createElement('audio'), url = URL.createObjectURL(new Blob([wav], { type: 'audio/wav' }));
        element.preload = 'auto';
        element.onloadeddata = element.onerror = function() {
          element.onloadeddata = element.onerror = null;
          URL.revokeObjectURL(url);
        };
        element.src = url;
        element.load();
        CorvexAudio.warmElement = element;
      } catch (e) { /* nothing to ready */ }
    },

    // The engine's own decoders are compiled at their first use, holding a frame for tens of ms, and the browser readies
    // each format's media playback at its first element: a piece of the first Ogg and MP3 file of the game's data,
    // decoded and loaded by an element at the frame after the sound opens, pays that before any play.
    warmDecoders: function() {
      if (typeof Module['_corvex_audio_own_open'] !== 'function') return;
      var found = {}, seen = 0;
      var walk = function(dir, depth) {
        var names = [];
        try { names = FS.readdir(dir); } catch (e) { return; }
        for (var i = 0; i < names.length && seen++ < 2000 && !(found[1] && found[2]); i++) {
          if (names[i] === '.' || names[i] === '..') continue;
          var path = dir + '/' + names[i], ext = names[i].slice(-4).toLowerCase();
          var format = ext === '.ogg' ? 1 : ext === '.mp3' ? 2 : 0;
          if (format) found[format] = found[format] || path;
          else if (depth < 4 && FS.isDir(FS.lstat(path).mode)) walk(path, depth + 1);
        }
      };
      CorvexAudio.steps.push(function() {
        walk('/Data', 0);
        [1, 2].forEach(function(format) {
          if (!found[format]) return;
          var handle = CorvexAudio.ownOpen(found[format], format).handle;
          if (handle) {
            var piece = _malloc(4096 * 4 * 2);
            Module['_corvex_audio_own_read'](handle, piece, 4096);
            Module['_corvex_audio_own_read'](handle, piece, 4096);
            _free(piece);
            Module['_corvex_audio_own_close'](handle);
          }
          var url = CorvexAudio.streamsThroughElements() && CorvexAudio.servedUrl(found[format]);
          if (!url) return;
          var element = document.createElement('audio');
          element.preload = 'metadata';
          element.onloadedmetadata = element.onerror = function() {
            element.onloadedmetadata = element.onerror = null;
            CorvexAudio.withElement(function() {
              element.removeAttribute('src');
              element.load();
            });
          };
          element.src = url;
        });
        return false;
      });
      CorvexAudio.askTurn();
    },

    // Room in this frame for the browser to decode `bytes` more: at most DECODE_FRAME bytes handed to it in a frame
    // and under way at once (one file alone when nothing is).
    decodeRoom: function(bytes) {
      var a = CorvexAudio;
      if (a.decodesFrame !== a.frameNo) {
        a.decodesFrame = a.frameNo;
        a.decodeLeft = a.DECODE_FRAME;
      }
      var alone = a.inFlight === 0 && a.decodeLeft === a.DECODE_FRAME;
      if (!alone && (a.inFlight + bytes > a.DECODE_FRAME || bytes > a.decodeLeft)) return false;
      a.decodeLeft -= bytes;
      a.inFlight += bytes;
      return true;
    },

    // Starts (or lets go of) an element at the next frame with room for it.
    withElement: function(start) {
      CorvexAudio.waitingElements.push(start);
      CorvexAudio.askTurn();
    },

    // Milliseconds, finer than whole ones where the runtime can tell (the mini game's may not).
    now: function() {
      return typeof performance !== 'undefined' && typeof performance.now === 'function' ? performance.now() : Date.now();
    },

    // A turn at each frame, as it starts, while anything waits.
    askTurn: function() {
      var a = CorvexAudio;
      if (a.turnAsked || !(a.waitingElements.length || a.waitingDecodes.length || a.steps.length)) return;
      a.turnAsked = true;
      if (typeof requestAnimationFrame === 'function') requestAnimationFrame(a.turn);
      else setTimeout(a.turn, 16);
    },
    turn: function() {
      var a = CorvexAudio;
      a.turnAsked = false;
      a.frameNo++;
      for (var e = 0; e < a.ELEMENTS_FRAME && a.waitingElements.length; e++) a.waitingElements.shift()();
      while (a.waitingDecodes.length && a.decodeRoom(a.waitingDecodes[0].bytes)) a.waitingDecodes.shift().run();
      // Each step works until `until` and says whether it has more to do.
      var until = a.now() + a.STEP_MS;
      for (var n = a.steps.length; n > 0 && a.now() < until; n--) {
        var step = a.steps.shift();
        if (step(until)) a.steps.push(step);
      }
      a.askTurn();
    },

    say: function(path, reason, prefix) {
      err((prefix || 'Failed to play ') + path + ': ' + reason);
    },

    // The file's bytes as the engine's file system holds them, not copied; null when it cannot be read.
    bytesOf: function(path) {
      try {
        var node = FS.lookupPath(path).node;
        var data = node.contents || new Uint8Array(0);
        return data.subarray ? data.subarray(0, node.usedBytes) : new Uint8Array(data.slice(0, node.usedBytes));
      } catch (e) {
        return null;
      }
    },

    // What the browser's decode of the file holds: float samples at the context's rate. A file whose headers do not
    // tell is taken to be as long as a 64 kbit/s stream of its size.
    decodedSize: function(info, size) {
      var rate = CorvexAudio.ctx.sampleRate;
      if (!info) return Math.ceil(size / 8000 * rate) * 2 * 4;
      return Math.ceil(info.frames / info.rate * rate) * Math.min(info.channels, 2) * 4;
    },

    // Moves a gain to `value` over a few milliseconds.
    ramp: function(param, value) {
      var ctx = CorvexAudio.ctx;
      if (typeof param.setTargetAtTime !== 'function') {
        param.value = value;
        return;
      }
      var now = ctx.currentTime;
      if (typeof param.cancelAndHoldAtTime === 'function') param.cancelAndHoldAtTime(now);
      else {
        var at = param.value;
        param.cancelScheduledValues(now);
        param.setValueAtTime(at, now);
      }
      param.setTargetAtTime(value, now, CorvexAudio.RAMP);
    },

    running: function() {
      return CorvexAudio.ctx.state === 'running' && !CorvexAudio.hidden();
    },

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
        source.onended = function() { CorvexAudio.end(voice); };
        voice.source = source;
        voice.node = node;
        voice.endsAt = ctx.currentTime + voice.file.buffer.duration;
        source.start(0);
      } catch (e) {
        CorvexAudio.say(voice.path, 'the browser could not play it (' + e + ')');
        CorvexAudio.end(voice);
      }
    },

    // The voices asked for in this task, once its calls are done: each starts with all its plays counted.
    startWaiting: function() {
      var starting = CorvexAudio.starting;
      CorvexAudio.starting = [];
      starting.forEach(function(voice) {
        if (CorvexAudio.voices.indexOf(voice) >= 0 && voice.file.state === 'ready') CorvexAudio.begin(voice);
      });
    },

    // A player that streams the file: a media element through the context in the page, WeChat's own player in the
    // mini game. {play, pause, gain(value), close}; null, with the reason said, when there is none.
    openStream: function(voice, data) {
      if (typeof wx !== 'undefined' && typeof wx.createInnerAudioContext === 'function' &&
          typeof Module['corvexPackagePath'] === 'function')
        return CorvexAudio.openWxStream(wx, voice);
      if (typeof document === 'undefined' || typeof CorvexAudio.ctx.createMediaElementSource !== 'function') {
        CorvexAudio.say(voice.path, 'this browser cannot stream sound');
        return null;
      }
      var ctx = CorvexAudio.ctx;
      // The page serves its data files: the element reads the file from there, as it needs it. A file it does not
      // serve is handed over whole.
      var served = CorvexAudio.servedUrl(voice.path);
      var url = served || URL.createObjectURL(new Blob([data]));
      var element = document.createElement('audio');
      // Data served from another origin that allows it reaches the context as sound, not as silence.
      element.crossOrigin = 'anonymous';
      element.preload = 'auto';
      element.loop = voice.loop;
      element.src = url;
      var source, node;
      try {
        source = ctx.createMediaElementSource(element);
        node = ctx.createGain();
        node.gain.value = voice.gain;
        source.connect(node);
        node.connect(CorvexAudio.out);
      } catch (e) {
        if (!served) URL.revokeObjectURL(url);
        CorvexAudio.say(voice.path, 'the browser could not play it (' + e + ')');
        return null;
      }
      element.onended = function() { CorvexAudio.end(voice); };
      // Silent at once; the element's resources go at a frame with room for it.
      var silence = function() {
        element.onended = element.onerror = null;
        element.pause();
        try { source.disconnect(); node.disconnect(); } catch (e) { /* gone already */ }
      };
      var release = function() {
        element.removeAttribute('src');
        element.load();
        if (!served) URL.revokeObjectURL(url);
      };
      // A server that does not let this page read the file (no Access-Control-Allow-Origin) is named: the page's
      // own request for it is refused as well.
      element.onerror = function() {
        var reason = 'the browser cannot decode it' +
          (element.error && element.error.message ? ' (' + element.error.message + ')' : '');
        if (!served || typeof fetch !== 'function') return CorvexAudio.streamFailed(voice, reason);
        fetch(url, { method: 'HEAD', mode: 'cors' }).then(function() {
          CorvexAudio.streamFailed(voice, reason);
        }, function() {
          var refused = 'its server does not let this page play it (it sends no Access-Control-Allow-Origin)';
          // An effect the engine's decoder is keeping plays once kept; the line is said here.
          var kept = !voice.music && CorvexAudio.files[voice.key];
          if (kept && kept.state !== 'failed') err('Sound file ' + voice.path + ': ' + refused);
          CorvexAudio.streamFailed(voice, refused);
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
      player.onEnded(function() { CorvexAudio.end(voice); });
      player.onError(function(e) {
        CorvexAudio.streamFailed(voice, 'WeChat cannot play it' + (e && e.errMsg ? ' (' + e.errMsg + ')' : ''));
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
      CorvexAudio.withElement(function() {
        if (CorvexAudio.voices.indexOf(voice) < 0) return;
        var player = CorvexAudio.openStream(voice, data);
        if (!player) return CorvexAudio.end(voice);
        voice.stream = player;
        if (CorvexAudio.running()) player.play();
      });
      return true;
    },

    // A stream's element (or player) lets go of what it holds at a frame with room for it.
    letGo: function(stream) {
      stream.silence();
      CorvexAudio.withElement(stream.release);
    },

    // A stream the browser cannot play: an effect the engine's own decoder is keeping waits for it (which plays it,
    // or says the desktop's reason); otherwise the browser's reason is said.
    streamFailed: function(voice, reason) {
      var file = !voice.music && CorvexAudio.files[voice.key];
      if (file && file.state !== 'failed' && CorvexAudio.voices.indexOf(voice) >= 0) {
        var stream = voice.stream;
        voice.stream = null;
        if (stream) CorvexAudio.letGo(stream);
        voice.file = file;
        file.users++;
        if (file.state === 'ready') CorvexAudio.begin(voice);
        return;
      }
      CorvexAudio.say(voice.path, file ? file.reason : reason, file ? file.prefix : '');
      CorvexAudio.end(voice);
    },

    // Lets `count` plays of a voice go, each with its share of the gain; the voice ends with its last.
    drop: function(voice, count) {
      if (voice.count <= count) return CorvexAudio.end(voice);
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
      if (voice.stream) CorvexAudio.letGo(voice.stream);
    },

    // Room for one more play: past the limit it takes the place of the effect nearest its end (the oldest of those
    // ending together); false when only music plays, as on the desktop, unless the play is music.
    voiceRoom: function(music) {
      if (CorvexAudio.plays < CorvexAudio.VOICE_LIMIT) return true;
      var nearest = null;
      CorvexAudio.voices.forEach(function(v) {
        if (!v.music && (!nearest || v.endsAt < nearest.endsAt)) nearest = v;
      });
      if (nearest) CorvexAudio.drop(nearest, 1);
      return !!nearest || music;
    },

    // Room for `more` decoded bytes, made by letting the least recently played files that nothing plays go.
    roomFor: function(more) {
      var files = CorvexAudio.files;
      while (CorvexAudio.decodedBytes + more > CorvexAudio.DECODED_LIMIT) {
        var oldest = null;
        for (var key in files) {
          var f = files[key];
          if (f.users === 0 && f.state !== 'decoding' && (!oldest || f.lastUse < files[oldest].lastUse)) oldest = key;
        }
        if (oldest === null) return false;
        CorvexAudio.decodedBytes -= files[oldest].bytes;
        delete files[oldest];
      }
      return true;
    },

    // Opens the file with the engine's own decoder: {handle, channels, rate, bytes (per sample)}, handle 0 when it
    // cannot (the reason in _corvex_audio_own_error).
    ownOpen: function(path, format) {
      var length = lengthBytesUTF8(path) + 1, name = _malloc(length), info = _malloc(12);
      stringToUTF8(path, name, length);
      var opened = { handle: Module['_corvex_audio_own_open'](name, format, info), channels: HEAP32[info >> 2],
        rate: HEAP32[(info >> 2) + 1], bytes: HEAP32[(info >> 2) + 2] / 8 };
      _free(name);
      _free(info);
      return opened;
    },

    // The engine's own decoder, for a file the browser refuses or too long for its decode, as the desktop reads it:
    // done(buffer, '', problem) with what the file holds (at most `most` decoded bytes), or done(null, the desktop's
    // reason). It decodes, and fills the buffer, a few ms a frame.
    ownDecode: function(path, format, most, done) {
      if (typeof Module['_corvex_audio_own_open'] !== 'function') return done(null, 'the browser cannot decode it');
      var PIECE = 4096, handle = 0, channels = 0, rate = 0, bytes = 0, piece = 0, parts = [], frames = 0, limit = 0;
      var buffer = null, problem = '', filled = 0, at = 0;
      var open = function() {
        var opened = CorvexAudio.ownOpen(path, format);
        handle = opened.handle;
        channels = opened.channels;
        rate = opened.rate;
        bytes = opened.bytes;
        if (!handle) return false;
        piece = _malloc(PIECE * channels * bytes);
        limit = Math.max(1, Math.floor(most / (channels * 4)));
        return true;
      };
      // Decoding: each piece split into its channels.
      var decodeSome = function(until) {
        var got = 0;
        do {
          got = Module['_corvex_audio_own_read'](handle, piece, Math.min(PIECE, limit - frames));
          if (got <= 0) break;
          var part = [];
          for (var c = 0; c < channels; c++) {
            var out = part[c] = new Float32Array(got);
            if (bytes === 2)
              for (var i = 0, k = (piece >> 1) + c; i < got; i++, k += channels) out[i] = HEAP16[k] / 32768;
            else
              for (var j = 0, m = piece + c; j < got; j++, m += channels) out[j] = (HEAPU8[m] - 128) / 128;
          }
          parts.push(part);
          frames += got;
        } while (frames < limit && CorvexAudio.now() < until);
        if (got > 0 && frames < limit) return 'more';
        problem = UTF8ToString(Module['_corvex_audio_own_problem'](handle));
        Module['_corvex_audio_own_close'](handle);
        _free(piece);
        try {
          buffer = CorvexAudio.ctx.createBuffer(channels, Math.max(1, frames), rate);
        } catch (e) {
          done(null, 'the browser cannot play it (' + e + ')');
          return 'failed';
        }
        return 'decoded';
      };
      // Filling the buffer, whose fresh pages cost as they are first written.
      var fill = function(until) {
        for (; filled < parts.length && CorvexAudio.now() < until; filled++) {
          for (var c = 0; c < channels; c++) buffer.getChannelData(c).set(parts[filled][c], at);
          at += parts[filled][0].length;
          parts[filled] = null;
        }
        if (filled < parts.length) return true;
        done(buffer, '', problem);
        return false;
      };
      CorvexAudio.steps.push(function(until) {
        if (!handle && !open()) {
          done(null, UTF8ToString(Module['_corvex_audio_own_error']()));
          return false;
        }
        if (!buffer) {
          var state = decodeSome(until);
          if (state !== 'decoded') return state === 'more';
        }
        return fill(until);
      });
      CorvexAudio.askTurn();
    },

    // Hands the file to the browser's decoder (at a frame with room for it), or with `own` to the engine's; the voices
    // waiting for it start when it is done.
    decode: function(key, path, format, data, size, problem, own) {
      var file = { state: 'decoding', buffer: null, reason: '', problem: problem, bytes: size, users: 0, lastUse: 0 };
      CorvexAudio.files[key] = file;
      CorvexAudio.decodedBytes += size;
      var done = function(buffer, reason) {
        if (file.state !== 'decoding') return;
        CorvexAudio.decodedBytes -= file.bytes;
        if (buffer) {
          file.state = 'ready';
          file.buffer = buffer;
          file.bytes = buffer.length * buffer.numberOfChannels * 4;
          CorvexAudio.decodedBytes += file.bytes;
        } else {
          file.state = 'failed';
          file.reason = reason;
          file.bytes = 0;
        }
        // Each play that waited says what is wrong with a file that plays in part, as it starts.
        CorvexAudio.voices.filter(function(v) { return v.file === file; }).forEach(function(v) {
          if (buffer) {
            for (var i = 0; file.problem && i < v.count; i++) err('Sound file ' + v.path + ': ' + file.problem);
            CorvexAudio.begin(v);
          } else {
            CorvexAudio.say(v.path, reason, file.prefix);
            CorvexAudio.end(v);
          }
        });
      };
      var decodeOwn = function() {
        CorvexAudio.ownDecode(path, format, CorvexAudio.DECODED_LIMIT - CorvexAudio.decodedBytes + file.bytes,
          function(buffer, reason, problem) {
            if (problem && !file.problem) file.problem = problem;
            if (!buffer) file.prefix = format === 1 ? 'Failed to open OGG file ' : 'Failed to play ';
            done(buffer, reason);
          });
      };
      if (own) {
        file.own = true;
        decodeOwn();
        return file;
      }
      // What the browser refuses goes to the engine's decoder.
      var settled = false;
      var settle = function(buffer) {
        if (settled) return;
        settled = true;
        CorvexAudio.inFlight -= size;
        CorvexAudio.askTurn();
        if (buffer) done(buffer, '');
        else decodeOwn();
      };
      var run = function() {
        try {
          // The decoder takes the bytes it is given away: a copy of the file's.
          var bytes = data.slice().buffer;
          // Callbacks, as older browsers and the mini game answer; a promise where there is one.
          var promise = CorvexAudio.ctx.decodeAudioData(bytes, settle, function() { settle(null); });
          if (promise && typeof promise.then === 'function') promise.then(settle, function() { settle(null); });
        } catch (e) {
          settle(null);
        }
      };
      if (!CorvexAudio.waitingDecodes.length && CorvexAudio.decodeRoom(size)) run();
      else {
        CorvexAudio.waitingDecodes.push({ bytes: size, run: run });
        CorvexAudio.askTurn();
      }
      return file;
    },

    playEffect: function(path, key, format, gain, owner) {
      var a = CorvexAudio, file = a.files[key];
      if (file && file.state === 'failed' && !file.streams) {
        a.say(path, file.reason, file.prefix);
        return 0;
      }
      if (!a.voiceRoom(false)) return 1;
      var voice = { music: false, loop: false, gain: gain, count: 1, owner: owner, file: null, path: path, key: key,
        endsAt: Infinity, source: null, node: null, stream: null, task: a.taskNow() };
      // An effect the engine's own decoder is still keeping streams meanwhile, and for good where it could not keep it.
      var streams = !!file && !!file.streams && file.state !== 'ready', data = null;
      if (!file) {
        data = a.bytesOf(path);
        if (!data) {
          a.say(path, 'cannot read the file');
          return 0;
        }
        var info = CorvexSoundHeaders.soundInfo(data, format);
        var problem = CorvexSoundHeaders.problemOf(data, format);
        var size = a.decodedSize(info, data.length);
        // Too long for the browser to hand over within a frame: it streams, and the engine's own decoder keeps it for
        // later plays where it fits. Too long to keep beside what is decoded: it streams, as the desktop streams it.
        if (size > a.DECODE_FRAME) {
          streams = true;
          if (a.roomFor(size)) {
            file = a.decode(key, path, format, data, size, problem, true);
            file.streams = true;
          }
        } else if (!a.roomFor(size)) {
          streams = true;
        } else {
          file = a.decode(key, path, format, data, size, problem);
        }
        if (file) file.seconds = info ? info.frames / info.rate : 0;
        if (streams) return a.streamEffect(voice, data, info ? info.frames / info.rate : 0, problem);
      } else if (streams) {
        return a.streamEffect(voice, a.bytesOf(path), file.seconds, file.problem);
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
      voice.endsAt = a.ctx.currentTime + (file.state === 'ready' ? file.buffer.duration : file.seconds || 0);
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
      if (seconds) voice.endsAt = a.ctx.currentTime + seconds;
      a.stream(voice, data);
      a.voices.push(voice);
      a.plays++;
      return 1;
    },

    // The task playing now: its plays start together once its calls are done.
    taskOpen: false,
    taskNow: function() {
      var a = CorvexAudio;
      if (!a.taskOpen) {
        a.taskOpen = true;
        Promise.resolve().then(function() {
          a.taskOpen = false;
          a.task++;
          a.startWaiting();
        });
      }
      return a.task;
    },

    playMusic: function(path, key, format, loop, gain, owner) {
      var a = CorvexAudio, data = a.bytesOf(path);
      if (!data) {
        a.say(path, 'cannot read the file');
        return 0;
      }
      var problem = CorvexSoundHeaders.problemOf(data, format);
      if (problem) err('Sound file ' + path + ': ' + problem);
      a.voiceRoom(true);
      var voice = { music: true, loop: loop, gain: gain, count: 1, owner: owner, file: null, path: path,
        endsAt: Infinity, source: null, node: null, stream: null, track: null };
      if (a.streamsThroughElements() && typeof Module['_corvex_audio_own_open'] === 'function') {
        if (!CorvexMusic.open(voice, format)) return 0;
      } else {
        a.stream(voice, data);
      }
      a.voices.push(voice);
      a.plays++;
      return 1;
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

    // The page's visibility as its last change left it: asked at every play, and cheaper kept than read.
    shownAs: null,
    hidden: function() {
      if (CorvexAudio.shownAs === null)
        CorvexAudio.shownAs = typeof document !== 'undefined' && document.visibilityState === 'hidden';
      return CorvexAudio.shownAs;
    },
    // The page's own suspend, at its hide.
    suspend: function() {
      CorvexAudio.ownSuspend = true;
      CorvexAudio.playStreams(false);
      var suspended = CorvexAudio.ctx.suspend();
      if (suspended && typeof suspended.then === 'function') suspended.then(null, function() {});
    },
    resume: function() {
      var resumed = CorvexAudio.ctx.resume();
      if (resumed && typeof resumed.then === 'function') resumed.then(CorvexAudio.check, function() {});
    },
    unblock: function() {
      var ctx = CorvexAudio.ctx;
      if (!ctx || CorvexAudio.hidden()) return;
      if (ctx.state === 'suspended' || ctx.state === 'interrupted') CorvexAudio.resume();
      // Within the gesture, which lets them play.
      CorvexAudio.voices.forEach(function(v) { if (v.stream && v.stream.refused) v.stream.play(); });
    },
    // Tells the page once that sound now plays; a context that runs while the page is hidden is suspended again
    // (a resume asked for before the hide ended after it).
    check: function() {
      var ctx = CorvexAudio.ctx;
      if (!ctx || ctx.state !== 'running') return;
      if (CorvexAudio.hidden()) return CorvexAudio.suspend();
      CorvexAudio.ownSuspend = false;
      CorvexAudio.playStreams(true);
      if (CorvexAudio.started) return;
      CorvexAudio.started = true;
      if (CorvexAudio.said && typeof Module['onCorvexSoundStarted'] === 'function') Module['onCorvexSoundStarted']();
    },
    visibility: function() {
      CorvexAudio.shownAs = null;
      var ctx = CorvexAudio.ctx;
      if (!ctx) return;
      if (CorvexAudio.hidden()) {
        // Also while a resume of the last show is still on its way.
        if (ctx.state === 'running' || CorvexAudio.ownSuspend) CorvexAudio.suspend();
      } else if (CorvexAudio.ownSuspend && ctx.state !== 'closed') {
        CorvexAudio.resume();
      }
    },
    watch: function() {
      if (CorvexAudio.watching) return;
      CorvexAudio.watching = true;
      var ctx = CorvexAudio.ctx;
      if (typeof ctx.addEventListener === 'function') ctx.addEventListener('statechange', CorvexAudio.check);
      else ctx.onstatechange = CorvexAudio.check;
      if (typeof window === 'undefined' || typeof window.addEventListener !== 'function') return;
      // The mini game's touches reach only its canvas.
      var canvas = Module['canvas'];
      ['touchend', 'click', 'keydown'].forEach(function(type) {
        window.addEventListener(type, CorvexAudio.unblock, true);
        if (canvas && canvas !== window && typeof canvas.addEventListener === 'function')
          canvas.addEventListener(type, CorvexAudio.unblock, true);
      });
      if (typeof document !== 'undefined' && typeof document.addEventListener === 'function')
        document.addEventListener('visibilitychange', CorvexAudio.visibility);
    },
  },

  corvex_audio_open__deps: ['$CorvexAudio'],
  corvex_audio_open: function() {
    if (!CorvexAudio.ctx) {
      if (!CorvexAudio.make()) return 0;
      CorvexAudio.warmDecoders();
    }
    CorvexAudio.watch();
    return 1;
  },

  // 1 while sound is held back; the first time, the page is told (once, quietly) that a gesture starts it.
  corvex_audio_blocked__deps: ['$CorvexAudio'],
  corvex_audio_blocked: function() {
    var ctx = CorvexAudio.ctx;
    var blocked = CorvexAudio.hidden() || (ctx.state !== 'running' && !CorvexAudio.ownSuspend);
    if (blocked && !CorvexAudio.said && !CorvexAudio.started && !CorvexAudio.hidden()) {
      CorvexAudio.said = true;
      console.info(CorvexAudio.TEXT);
      if (typeof Module['onCorvexSoundBlocked'] === 'function') Module['onCorvexSoundBlocked'](CorvexAudio.TEXT);
    }
    return blocked ? 1 : 0;
  },

  corvex_audio_play__deps: ['$CorvexAudio'],
  corvex_audio_play: function(path, key, format, music, loop, gain, owner) {
    path = UTF8ToString(path);
    key = UTF8ToString(key);
    if (music) return CorvexAudio.playMusic(path, key, format, !!loop, gain, owner);
    return CorvexAudio.playEffect(path, key, format, gain, owner);
  },

  corvex_audio_stop_music__deps: ['$CorvexAudio'],
  corvex_audio_stop_music: function(owner) {
    CorvexAudio.voices.filter(function(v) { return v.music && v.owner === owner; }).forEach(CorvexAudio.end);
  },

  corvex_audio_music_volume__deps: ['$CorvexAudio'],
  corvex_audio_music_volume: function(owner, gain) {
    CorvexAudio.voices.forEach(function(v) {
      if (!v.music || v.owner !== owner) return;
      v.gain = gain;
      if (v.stream) v.stream.gain(gain);
      if (v.node) CorvexAudio.ramp(v.node.gain, gain);
    });
  },

  corvex_audio_forget__deps: ['$CorvexAudio'],
  corvex_audio_forget: function(owner) {
    CorvexAudio.voices.forEach(function(v) { if (v.owner === owner) v.owner = 0; });
  },

  corvex_audio_voices__deps: ['$CorvexAudio'],
  corvex_audio_voices: function() {
    return CorvexAudio.plays;
  },
});
