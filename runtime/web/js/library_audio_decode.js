// Decoding the page's effects (library_audio.js), and the share of the main thread's work each frame takes.
//
// Effects are decoded by the browser off the main thread, once per file, and kept for later plays; buffer sources play
// them on the audio thread. Every decoded byte counts against one limit, whether kept, playing or still decoding: an
// effect whose decode cannot fit streams instead, from a media element routed through the same context.
//
// What the page's main thread does for sound beyond the call is spread over the frames: the browser hands a decoded
// file over on the main thread (about 4 ms a MB), and a media element costs a few ms there as it starts and as it is
// let go. So the browser decodes at most DECODE_FRAME bytes a frame, an effect longer than that streams while the
// engine's own decoder keeps it a few ms a frame, and at most ELEMENTS_FRAME elements start or go a frame.
mergeInto(LibraryManager.library, {
  $CorvexDecode__deps: ['$CorvexAudio', '$CorvexSoundHeaders', '$CorvexVoices', '$CorvexPlayers', '$FS', 'malloc',
    'free'],
  $CorvexDecode: {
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
        if (!CorvexPlayers.streamsThroughElements() || typeof Blob === 'undefined' || typeof URL === 'undefined') return;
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
          var handle = CorvexDecode.ownOpen(found[format], format).handle;
          if (handle) {
            var piece = _malloc(4096 * 4 * 2);
            Module['_corvex_audio_own_read'](handle, piece, 4096);
            Module['_corvex_audio_own_read'](handle, piece, 4096);
            _free(piece);
            Module['_corvex_audio_own_close'](handle);
          }
          var url = CorvexPlayers.streamsThroughElements() && CorvexPlayers.servedUrl(found[format]);
          if (!url) return;
          var element = document.createElement('audio');
          element.preload = 'metadata';
          element.onloadedmetadata = element.onerror = function() {
            element.onloadedmetadata = element.onerror = null;
            CorvexDecode.withElement(function() {
              element.removeAttribute('src');
              element.load();
            });
          };
          element.src = url;
        });
        return false;
      });
      CorvexDecode.askTurn();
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
      CorvexDecode.askTurn();
    },

    // A turn at each frame, as it starts, while anything waits.
    askTurn: function() {
      var a = CorvexAudio;
      if (a.turnAsked || !(a.waitingElements.length || a.waitingDecodes.length || a.steps.length)) return;
      a.turnAsked = true;
      if (typeof requestAnimationFrame === 'function') requestAnimationFrame(CorvexDecode.turn);
      else setTimeout(CorvexDecode.turn, 16);
    },

    turn: function() {
      var a = CorvexAudio;
      a.turnAsked = false;
      a.frameNo++;
      for (var e = 0; e < a.ELEMENTS_FRAME && a.waitingElements.length; e++) a.waitingElements.shift()();
      while (a.waitingDecodes.length && CorvexDecode.decodeRoom(a.waitingDecodes[0].bytes)) a.waitingDecodes.shift().run();
      // Each step works until `until` and says whether it has more to do.
      var until = a.now() + a.STEP_MS;
      for (var n = a.steps.length; n > 0 && a.now() < until; n--) {
        var step = a.steps.shift();
        if (step(until)) a.steps.push(step);
      }
      CorvexDecode.askTurn();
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
    // reason). It decodes a few ms a frame straight into the buffer it hands over, made as long as the headers say
    // (`seconds`, 0 when they do not tell) and made again only when the file holds more or less, so no sample is held
    // twice while it decodes.
    ownDecode: function(path, format, most, done, seconds) {
      if (typeof Module['_corvex_audio_own_open'] !== 'function') return done(null, 'the browser cannot decode it');
      var PIECE = 4096, handle = 0, channels = 0, rate = 0, bytes = 0, piece = 0, frames = 0, limit = 0;
      var buffer = null, out = [];
      var open = function() {
        var opened = CorvexDecode.ownOpen(path, format);
        handle = opened.handle;
        channels = opened.channels;
        rate = opened.rate;
        bytes = opened.bytes;
        if (!handle) return false;
        piece = _malloc(PIECE * channels * bytes);
        limit = Math.max(1, Math.floor(most / (channels * 4)));
        return true;
      };
      var close = function() {
        if (!piece) return;
        Module['_corvex_audio_own_close'](handle);
        _free(piece);
        piece = 0;
      };
      // The buffer, made `length` frames long with what is decoded so far.
      var resize = function(length) {
        var next = CorvexAudio.ctx.createBuffer(channels, length, rate);
        for (var c = 0; c < channels; c++) {
          var to = next.getChannelData(c);
          if (frames) to.set(out[c].subarray(0, Math.min(frames, length)));
          out[c] = to;
        }
        buffer = next;
      };
      // Decodes until `until`; false once the buffer is handed over.
      var decodeSome = function(until) {
        var got = 0;
        do {
          got = Module['_corvex_audio_own_read'](handle, piece, Math.min(PIECE, limit - frames));
          if (got <= 0) break;
          if (frames + got > buffer.length) resize(Math.min(limit, Math.max(frames + got, buffer.length * 2)));
          // The samples through views taken after the read, which may have grown the heap.
          var from = bytes === 2 ? HEAP16.subarray(piece >> 1, (piece >> 1) + got * channels)
            : HEAPU8.subarray(piece, piece + got * channels);
          var scale = bytes === 2 ? 1 / 32768 : 1 / 128, zero = bytes === 2 ? 0 : 128;
          for (var c = 0; c < channels; c++) {
            var to = out[c];
            for (var i = frames, k = c, end = frames + got; i < end; i++, k += channels) to[i] = (from[k] - zero) * scale;
          }
          frames += got;
        } while (frames < limit && CorvexAudio.now() < until);
        if (got > 0 && frames < limit) return true;
        var problem = UTF8ToString(Module['_corvex_audio_own_problem'](handle));
        close();
        if (frames < buffer.length) resize(Math.max(1, frames));
        done(buffer, '', problem);
        return false;
      };
      CorvexAudio.steps.push(function(until) {
        if (!handle && !open()) {
          done(null, UTF8ToString(Module['_corvex_audio_own_error']()));
          return false;
        }
        try {
          if (!buffer) resize(Math.max(1, Math.min(limit, Math.round((seconds || 10) * rate))));
          return decodeSome(until);
        } catch (e) {
          close();
          done(null, 'the browser cannot play it (' + e + ')');
          return false;
        }
      });
      CorvexDecode.askTurn();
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
            CorvexVoices.begin(v);
          } else {
            CorvexAudio.say(v.path, reason, file.prefix);
            CorvexVoices.end(v);
          }
        });
      };
      var decodeOwn = function() {
        var info = CorvexSoundHeaders.soundInfo(data, format);
        CorvexDecode.ownDecode(path, format, CorvexAudio.DECODED_LIMIT - CorvexAudio.decodedBytes + file.bytes,
          function(buffer, reason, problem) {
            if (problem && !file.problem) file.problem = problem;
            if (!buffer) file.prefix = format === 1 ? 'Failed to open OGG file ' : 'Failed to play ';
            done(buffer, reason);
          }, info ? info.frames / info.rate : 0);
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
        CorvexDecode.askTurn();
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
      if (!CorvexAudio.waitingDecodes.length && CorvexDecode.decodeRoom(size)) run();
      else {
        CorvexAudio.waitingDecodes.push({ bytes: size, run: run });
        CorvexDecode.askTurn();
      }
      return file;
    },
  },
});
