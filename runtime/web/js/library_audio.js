// The page's sound (ZVAudio_web.cpp). One AudioContext plays every file.
//
// Effects are decoded by the browser off the main thread, once per file, and kept for later plays; buffer sources play
// them on the audio thread. Every decoded byte counts against one limit, whether kept, playing or still decoding: an
// effect whose decode cannot fit streams instead, from a media element routed through the same context.
//
// Music streams as the desktop's does: the engine's own decoder reads the track a few seconds ahead of the audio
// clock, in slices of a few ms between the frames, into buffers the audio thread plays back to back; at the end of a
// looping track the next pass goes on in the same buffer, so the loop point is as seamless as the file. Nothing of it
// waits for a media element: it plays whenever the context runs, whoever serves the data. (In the mini game music
// streams from WeChat's own player.)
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
  $CorvexAudio__deps: ['$FS', 'malloc', 'free'],
  $CorvexAudio: {
    ctx: null,
    out: null,  // every voice plays into this, and it into the speakers
    files: {},  // key -> {state: 'decoding' | 'ready' | 'failed', buffer, reason, problem, bytes, users, lastUse}
    decodedBytes: 0,  // of every file in `files`: decoded, or what its decode under way will hold
    DECODED_LIMIT: 64 * 1024 * 1024,
    // As many plays as the desktop lets sound at once (OpenAL's 256 sources less its margin).
    VOICE_LIMIT: 224,
    RAMP: 0.005,  // time constant of a gain change, in seconds
    MUSIC_AHEAD: 4,  // seconds of music decoded and handed to the audio thread ahead of its clock
    MUSIC_FIRST: 1.5,  // seconds of a track's first buffer, decoded at once (a few ms): what covers a busy start
    MUSIC_PIECE: 0.5,  // seconds of each later buffer
    MUSIC_LOW: 0.25,  // seconds left on the audio clock below which what is decoded goes at once
    MUSIC_SLICE: 4,  // ms of music decoding in one slice
    musicTimer: null,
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

    // Channels, sample rate and length in frames from the file's headers (format: 0 WAV, 1 Ogg Vorbis, 2 MP3), or
    // null when they do not tell.
    soundInfo: function(d, format) {
      var u32 = function(at) { return (d[at] | d[at + 1] << 8 | d[at + 2] << 16) + d[at + 3] * 16777216; };
      if (format === 0) {
        var channels = 0, rate = 0, align = 0;
        for (var at = 12; at + 8 <= d.length;) {
          var id = String.fromCharCode(d[at], d[at + 1], d[at + 2], d[at + 3]), size = u32(at + 4);
          if (id === 'fmt ' && at + 24 <= d.length) {
            channels = d[at + 10] | d[at + 11] << 8;
            rate = u32(at + 12);
            align = d[at + 20] | d[at + 21] << 8;
          } else if (id === 'data') {
            if (!channels || !rate || !align) return null;
            return { channels: channels, rate: rate, frames: Math.floor(Math.min(size, d.length - at - 8) / align) };
          }
          at += 8 + size + (size & 1);
        }
        return null;
      }
      if (format === 1) {
        // The identification header in the first page, the length in the granule position of the last.
        if (d.length < 58) return null;
        var body = 27 + d[26];
        if (body + 16 > d.length || d[body] !== 1 || String.fromCharCode.apply(null, d.subarray(body + 1, body + 7)) !== 'vorbis')
          return null;
        var info = { channels: d[body + 11], rate: u32(body + 12), frames: 0 };
        var stop = Math.max(0, d.length - 65536);
        for (var p = CorvexAudio.oggPage(d, d.length - 27, stop); p >= 0; p = CorvexAudio.oggPage(d, p - 1, stop)) {
          if (d[p + 4] !== 0) continue;
          var low = u32(p + 6), high = u32(p + 10);
          if (high === 0xffffffff) continue;  // a page where no packet ends
          info.frames = high * 4294967296 + low;
          break;
        }
        return info.channels && info.rate && info.frames ? info : null;
      }
      if (format === 2) return CorvexAudio.mp3Info(d);
      return null;
    },

    // Walks the MP3 frame headers after an ID3v2 tag, counting samples: the first 2000 frames, the rest reckoned from
    // their size. Null when sync is lost for more than 16 KB (not an MP3 stream).
    mp3Info: function(d) {
      var at = 0;
      if (d.length > 10 && d[0] === 0x49 && d[1] === 0x44 && d[2] === 0x33)
        at = 10 + ((d[6] & 127) << 21 | (d[7] & 127) << 14 | (d[8] & 127) << 7 | (d[9] & 127)) + (d[5] & 16 ? 10 : 0);
      var RATES = [11025, 12000, 8000, 0, 0, 0, 22050, 24000, 16000, 44100, 48000, 32000];
      // By version (MPEG-1 or not) and layer (I, II, III).
      var KBPS = [
        [0, 32, 64, 96, 128, 160, 192, 224, 256, 288, 320, 352, 384, 416, 448],
        [0, 32, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384],
        [0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320],
        [0, 32, 48, 56, 64, 80, 96, 112, 128, 144, 160, 176, 192, 224, 256],
        [0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160],
      ];
      var samples = 0, counted = 0, first = -1, rate = 0, channels = 0, lost = 0;
      while (at + 4 <= d.length && counted < 2000) {
        var b1 = d[at + 1], b2 = d[at + 2];
        var version = b1 >> 3 & 3, layer = b1 >> 1 & 3, index = b2 >> 4, rateIndex = b2 >> 2 & 3;
        if (d[at] !== 0xff || (b1 & 0xe0) !== 0xe0 || version === 1 || layer === 0 || index === 0 || index === 15 ||
            rateIndex === 3) {
          at++;
          if (++lost > 16384) return null;
          continue;
        }
        var r = RATES[version * 3 + rateIndex], mpeg1 = version === 3, pad = b2 >> 1 & 1;
        var bitrate = KBPS[mpeg1 ? 3 - layer : layer === 3 ? 3 : 4][index] * 1000;
        var count = layer === 3 ? 384 : layer === 1 && !mpeg1 ? 576 : 1152;
        var length = layer === 3 ? (Math.floor(12 * bitrate / r) + pad) * 4 : Math.floor(count / 8 * bitrate / r) + pad;
        if (first < 0) first = at;
        rate = r;
        channels = d[at + 3] >> 6 === 3 ? 1 : 2;
        samples += count;
        counted++;
        at += length;
      }
      if (!counted) return null;
      if (at < d.length) samples = Math.round(samples * (d.length - first) / (at - first));
      return { channels: channels, rate: rate, frames: samples };
    },

    // What the browser's decode of the file holds: float samples at the context's rate. A file whose headers do not
    // tell is taken to be as long as a 64 kbit/s stream of its size.
    decodedSize: function(info, size) {
      var rate = CorvexAudio.ctx.sampleRate;
      if (!info) return Math.ceil(size / 8000 * rate) * 2 * 4;
      return Math.ceil(info.frames / info.rate * rate) * Math.min(info.channels, 2) * 4;
    },

    // Where the last "OggS" at or before `from` (and not before `stop`) starts, or -1: the typed array's own search,
    // much faster than a loop over the bytes.
    oggPage: function(d, from, stop) {
      for (var p = from >= stop ? d.lastIndexOf(0x4f, from) : -1; p >= stop; p = p > stop ? d.lastIndexOf(0x4f, p - 1) : -1)
        if (d[p + 1] === 0x67 && d[p + 2] === 0x67 && d[p + 3] === 0x53) return p;
      return -1;
    },

    // What is wrong with a file that still plays in part, as the desktop says it: an Ogg file whose last page is cut
    // or does not end its stream.
    problemOf: function(d, format) {
      if (format !== 1) return '';
      var cut = 'the file ends early (cut short?): only what it holds plays';
      var stop = Math.max(1, d.length - 65536);
      for (var p = CorvexAudio.oggPage(d, d.length - 4, stop); p >= 0; p = CorvexAudio.oggPage(d, p - 1, stop)) {
        if (p + 27 > d.length || d[p + 4] !== 0) continue;
        var segments = d[p + 26];
        if (p + 27 + segments > d.length) return cut;
        var body = 0;
        for (var i = 0; i < segments; i++) body += d[p + 27 + i];
        if (p + 27 + segments + body > d.length) return cut;
        return d[p + 5] & 4 ? '' : cut;
      }
      return '';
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
      if (voice.track) CorvexAudio.closeTrack(voice);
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
        var info = a.soundInfo(data, format);
        var problem = a.problemOf(data, format);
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
      var problem = a.problemOf(data, format);
      if (problem) err('Sound file ' + path + ': ' + problem);
      a.voiceRoom(true);
      var voice = { music: true, loop: loop, gain: gain, count: 1, owner: owner, file: null, path: path,
        endsAt: Infinity, source: null, node: null, stream: null, track: null };
      if (a.streamsThroughElements() && typeof Module['_corvex_audio_own_open'] === 'function') {
        if (!a.openTrack(voice, format)) return 0;
      } else {
        a.stream(voice, data);
      }
      a.voices.push(voice);
      a.plays++;
      return 1;
    },

    // The music's own decoder: {handle, format, channels, rate, bytes (per sample), piece (the decoder's output),
    // buffer (being filled), filled, at (where the next buffer starts on the audio clock), pass (frames of this pass),
    // sources (scheduled, not ended), done}. False, with the desktop's reason said, when the file cannot be read.
    openTrack: function(voice, format) {
      var a = CorvexAudio, opened = a.ownOpen(voice.path, format);
      if (!opened.handle) {
        a.say(voice.path, UTF8ToString(Module['_corvex_audio_own_error']()),
          format === 1 ? 'Failed to open OGG file ' : 'Failed to play ');
        return false;
      }
      var node = a.ctx.createGain();
      node.gain.value = voice.gain;
      node.connect(a.out);
      voice.node = node;
      voice.track = { handle: opened.handle, format: format, channels: opened.channels, rate: opened.rate,
        bytes: opened.bytes, piece: _malloc(4096 * opened.channels * opened.bytes), buffer: null, filled: 0, at: 0,
        pass: 0, sources: [], done: false, first: true };
      a.pumpMusic();
      return true;
    },

    closeTrack: function(voice) {
      var t = voice.track;
      voice.track = null;
      if (t.handle) Module['_corvex_audio_own_close'](t.handle);
      _free(t.piece);
      t.sources.forEach(function(source) {
        source.onended = null;
        try { source.stop(); } catch (e) { /* not started */ }
        try { source.disconnect(); } catch (e) { /* gone already */ }
      });
      try { voice.node.disconnect(); } catch (e) { /* gone already */ }
    },

    // Decodes every track up to MUSIC_AHEAD ahead of the audio clock, at most MUSIC_SLICE ms at a time, and comes back
    // while any plays. A timer of its own, not the frames: a game's long frame or slow frame rate leaves it the time
    // between them.
    pumpMusic: function() {
      var a = CorvexAudio;
      if (a.musicTimer !== null) return;
      // A track's first buffer at once; the rest as the clock moves.
      var soon = a.voices.some(function(v) { return v.track && v.track.first; });
      a.musicTimer = setTimeout(function() {
        a.musicTimer = null;
        // Longer slices while a track is about to run dry.
        var low = a.voices.some(function(v) { return v.track && v.track.at - a.ctx.currentTime < a.MUSIC_LOW; });
        var until = a.now() + a.MUSIC_SLICE * (low ? 3 : 1), playing = false;
        a.voices.slice().forEach(function(v) {
          if (!v.track) return;
          playing = true;
          if (a.now() < until) a.fillTrack(v, until);
        });
        if (playing) a.pumpMusic();
      }, soon ? 0 : 15);
    },

    fillTrack: function(voice, until) {
      var a = CorvexAudio, t = voice.track, ctx = a.ctx;
      while (!t.done && t.at - ctx.currentTime < a.MUSIC_AHEAD && (t.first || a.now() < until)) {
        if (!t.buffer) {
          var length = Math.round(t.rate * (t.first ? a.MUSIC_FIRST : a.MUSIC_PIECE));
          try {
            t.buffer = ctx.createBuffer(t.channels, length, t.rate);
          } catch (e) {
            a.say(voice.path, 'the browser cannot play it (' + e + ')');
            return a.end(voice);
          }
          t.filled = 0;
        }
        var got = Module['_corvex_audio_own_read'](t.handle, t.piece, Math.min(4096, t.buffer.length - t.filled));
        if (got > 0) {
          for (var c = 0; c < t.channels; c++) {
            var out = t.buffer.getChannelData(c), i = 0, k = 0;
            if (t.bytes === 2)
              for (i = t.filled, k = (t.piece >> 1) + c; i < t.filled + got; i++, k += t.channels) out[i] = HEAP16[k] / 32768;
            else
              for (i = t.filled, k = t.piece + c; i < t.filled + got; i++, k += t.channels) out[i] = (HEAPU8[k] - 128) / 128;
          }
          t.filled += got;
          t.pass += got;
        } else if (voice.loop && t.pass > 0) {
          // The next pass, from the file's start, in the same buffer.
          Module['_corvex_audio_own_close'](t.handle);
          t.handle = a.ownOpen(voice.path, t.format).handle;
          t.pass = 0;
          if (!t.handle) t.done = true;
        } else {
          t.done = true;
        }
        // A buffer goes when full, or sooner when what plays before it is about to end.
        if (t.filled > 0 && (t.filled === t.buffer.length || t.done || (!t.first && t.at - ctx.currentTime < a.MUSIC_LOW)))
          a.scheduleTrack(voice);
      }
      if (t.done && !t.sources.length) a.end(voice);
    },

    // Hands the filled buffer to the audio thread, right after the one before (or now, when the decoder fell behind).
    scheduleTrack: function(voice) {
      var a = CorvexAudio, t = voice.track, ctx = a.ctx;
      var source = ctx.createBufferSource();
      source.buffer = t.buffer;
      source.connect(voice.node);
      var at = Math.max(t.at, ctx.currentTime), seconds = t.filled / t.rate;
      source.onended = function() {
        if (voice.track !== t) return;
        t.sources.splice(t.sources.indexOf(source), 1);
        try { source.disconnect(); } catch (e) { /* gone already */ }
        if (t.done && !t.sources.length) a.end(voice);
      };
      source.start(at, 0, seconds);
      t.sources.push(source);
      t.at = at + seconds;
      t.buffer = null;
      t.first = false;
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
