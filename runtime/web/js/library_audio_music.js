// The page's music (library_audio_voices.js plays it as a voice): the engine's own decoder reads the track a few seconds
// ahead of the audio clock into buffers the audio thread plays back to back; at the end of a looping track the next
// pass goes on in the same buffer, so the loop point is as seamless as the file. Nothing of it waits for a media
// element: it plays whenever the context runs, whoever serves the data.
//
// The decoding is done by a worker (corvex-audio.js beside corvex.js: the same decoders, built alone), so a frame never
// waits for it; the main thread only hands the file over and schedules the slices that come back. Where no worker
// starts (a page opened from a file, a browser without workers) the track is decoded here, in slices of a few ms on a
// timer of its own.
mergeInto(LibraryManager.library, {
  $CorvexMusic__deps: ['$CorvexAudio', '$CorvexDecode', '$CorvexVoices', 'malloc', 'free'],
  $CorvexMusic: {
    AHEAD: 4,  // seconds of music decoded and handed to the audio thread ahead of its clock
    FIRST: 1.5,  // seconds of a track's first buffer decoded here, at once (a few ms): what covers a busy start
    WORKER_FIRST: 0.25,  // seconds of a track's first slice from the worker: heard soon, the next right behind it
    PIECE: 0.5,  // seconds of each later buffer
    LOW: 0.25,  // seconds left on the audio clock below which what is decoded goes at once
    SLICE: 4,  // ms of music decoding here in one slice
    ASK_MS: 250,  // how often the worker is asked for more: well within AHEAD less a PIECE
    timer: null,
    worker: null,  // the decoding worker; false once it could not start
    ready: false,  // the worker's decoders have started
    tracks: {},  // id -> voice, of the tracks the worker decodes
    ids: 0,

    // The worker, started at the first need (the sound's open); null where there is none.
    decoder: function() {
      var m = CorvexMusic;
      if (m.worker !== null) return m.worker || null;
      m.worker = false;
      if (typeof Worker === 'undefined' || typeof locateFile !== 'function') return null;
      try {
        m.worker = new Worker(locateFile('corvex-audio.js'));
      } catch (e) {
        return null;
      }
      m.worker.onmessage = m.received;
      m.ready = false;
      // A worker that cannot start (its file missing, refused): its tracks are decoded here from their start.
      m.worker.onerror = function(e) {
        if (e && typeof e.preventDefault === 'function') e.preventDefault();
        var worker = m.worker;
        m.worker = false;
        if (worker) worker.terminate();
        var voices = Object.keys(m.tracks).map(function(id) { return m.tracks[id]; });
        m.tracks = {};
        voices.forEach(function(voice) {
          if (!voice.track) return;
          m.stopSources(voice.track);
          if (!m.openHere(voice, voice.track.format)) CorvexVoices.end(voice);
        });
        m.pump();
      };
      return m.worker;
    },

    // The music's own decoder. False, with the desktop's reason said, when the file cannot be read: the file is opened
    // here to tell, at once, as the desktop tells.
    open: function(voice, format) {
      var a = CorvexAudio, opened = CorvexDecode.ownOpen(voice.path, format);
      if (!opened.handle) {
        a.say(voice.path, UTF8ToString(Module['_corvex_audio_own_error']()),
          format === 1 ? 'Failed to open OGG file ' : 'Failed to play ');
        return false;
      }
      var node = a.ctx.createGain();
      node.gain.value = voice.gain;
      node.connect(a.out);
      voice.node = node;
      var worker = CorvexMusic.decoder();
      CorvexMusic.here(voice, format, opened);
      // Decoded here only until the worker is ready (music asked for as the game starts).
      if (worker && CorvexMusic.ready) CorvexMusic.toWorker(voice);
      else if (worker) voice.track.handover = true;
      CorvexMusic.pump();
      return true;
    },

    // Hands a track decoded here to the worker, which goes on after the frames decoded here: {id, format, channels,
    // rate, at (where the next slice starts on the audio clock), asked (frames asked of the worker, not come back),
    // sources (scheduled, not ended), spare (buffers played), done, first}.
    toWorker: function(voice) {
      var m = CorvexMusic, t = voice.track, data = CorvexDecode.bytesOf(voice.path);
      if (!data || t.done) return;
      if (t.buffer && t.filled > 0) m.schedule(voice);
      var bytes = data.slice();
      Module['_corvex_audio_own_close'](t.handle);
      _free(t.piece);
      // The same object: the sources scheduled so far end into it.
      t.id = ++m.ids;
      t.asked = 0;
      t.spare = [];
      t.handover = false;
      t.handle = t.piece = 0;
      t.buffer = null;
      m.tracks[t.id] = voice;
      m.worker.postMessage({ open: t.id, format: t.format, loop: voice.loop, skip: t.pass, bytes: bytes.buffer },
        [bytes.buffer]);
      m.ask(voice);
    },

    // A track decoded here: {handle, format, channels, rate, bytes (per sample), piece (the decoder's output), buffer
    // (being filled), filled, at, pass (frames of this pass), sources, done, first, handover (to the worker once it is
    // ready)}.
    here: function(voice, format, opened) {
      voice.track = { handle: opened.handle, format: format, channels: opened.channels, rate: opened.rate,
        bytes: opened.bytes, piece: _malloc(4096 * opened.channels * opened.bytes), buffer: null, filled: 0, at: 0,
        pass: 0, sources: [], done: false, first: true };
    },
    openHere: function(voice, format) {
      var opened = CorvexDecode.ownOpen(voice.path, format);
      if (!opened.handle) return false;
      CorvexMusic.here(voice, format, opened);
      return true;
    },

    stopSources: function(t) {
      t.sources.forEach(function(source) {
        source.onended = null;
        try { source.stop(); } catch (e) { /* not started */ }
        try { source.disconnect(); } catch (e) { /* gone already */ }
      });
      t.sources = [];
    },

    // Stopped or changed: the worker lets go of the track and decodes nothing more of it.
    close: function(voice) {
      var t = voice.track, m = CorvexMusic;
      voice.track = null;
      if (t.id) {
        delete m.tracks[t.id];
        if (m.worker) m.worker.postMessage({ close: t.id });
      } else {
        if (t.handle) Module['_corvex_audio_own_close'](t.handle);
        _free(t.piece);
      }
      m.stopSources(t);
      try { voice.node.disconnect(); } catch (e) { /* gone already */ }
    },

    // Keeps every track up to AHEAD ahead of the audio clock, and comes back while any plays: a track the worker
    // decodes is asked for slices every ASK_MS, one decoded here is decoded at most SLICE ms at a time. A timer of its
    // own, not the frames: a game's long frame or slow frame rate leaves it the time between them.
    pump: function() {
      var a = CorvexAudio;
      if (CorvexMusic.timer !== null) return;
      // A first buffer decoded here at once; the rest as the clock moves.
      var here = a.voices.filter(function(v) { return v.track && !v.track.id; });
      var soon = here.some(function(v) { return v.track.first; });
      CorvexMusic.timer = setTimeout(function() {
        CorvexMusic.timer = null;
        // Longer slices while a track is about to run dry.
        var low = a.voices.some(function(v) { return v.track && v.track.at - a.ctx.currentTime < CorvexMusic.LOW; });
        var until = a.now() + CorvexMusic.SLICE * (low ? 3 : 1), playing = false;
        a.voices.slice().forEach(function(v) {
          if (!v.track) return;
          playing = true;
          if (v.track.id) CorvexMusic.ask(v);
          else if (a.now() < until) CorvexMusic.fill(v, until);
        });
        if (playing) CorvexMusic.pump();
      }, soon ? 0 : here.length ? 15 : CorvexMusic.ASK_MS);
    },

    // Asks the worker for slices until what is scheduled and asked reaches AHEAD past the audio clock.
    ask: function(voice) {
      var t = voice.track, m = CorvexMusic, now = CorvexAudio.ctx.currentTime;
      while (!t.done && Math.max(t.at, now) + t.asked / t.rate - now < m.AHEAD) {
        var frames = Math.round(t.rate * (t.first && t.asked === 0 ? m.WORKER_FIRST : m.PIECE));
        t.asked += frames;
        m.worker.postMessage({ read: t.id, frames: frames });
      }
    },

    // A slice from the worker, scheduled right after the one before; the track's end, or its failure.
    received: function(e) {
      var m = CorvexMusic, a = CorvexAudio, reply = e.data, voice = m.tracks[reply.id];
      if (reply.ready) {
        m.ready = true;
        a.voices.forEach(function(v) { if (v.track && v.track.handover) m.toWorker(v); });
        return;
      }
      if (!voice || !voice.track) return;
      var t = voice.track;
      if (reply.failed !== undefined) {
        a.say(voice.path, reply.failed, t.format === 1 ? 'Failed to open OGG file ' : 'Failed to play ');
        return CorvexVoices.end(voice);
      }
      var frames = reply.channels.length ? reply.channels[0].length : 0;
      t.asked = Math.max(0, t.asked - frames);
      if (frames > 0) {
        // A buffer whose slice has played takes the next: filling fresh memory costs the main thread far more.
        var buffer = t.spare.length ? t.spare.pop() : null;
        try {
          if (!buffer || buffer.length < frames) buffer = a.ctx.createBuffer(t.channels, frames, t.rate);
          for (var c = 0; c < t.channels; c++) {
            var samples = buffer.getChannelData(c);
            samples.set(reply.channels[c]);
            if (buffer.length > frames) samples.fill(0, frames);
          }
        } catch (err) {
          a.say(voice.path, 'the browser cannot play it (' + err + ')');
          return CorvexVoices.end(voice);
        }
        t.buffer = buffer;
        t.filled = frames;
        m.schedule(voice);
      }
      if (reply.end) {
        t.done = true;
        delete m.tracks[t.id];
        if (!t.sources.length) CorvexVoices.end(voice);
      } else {
        m.ask(voice);
      }
    },

    fill: function(voice, until) {
      var a = CorvexAudio, t = voice.track, ctx = a.ctx;
      while (!t.done && t.at - ctx.currentTime < CorvexMusic.AHEAD && (t.first || a.now() < until)) {
        if (!t.buffer) {
          var length = Math.round(t.rate * (t.first ? CorvexMusic.FIRST : CorvexMusic.PIECE));
          try {
            t.buffer = ctx.createBuffer(t.channels, length, t.rate);
          } catch (e) {
            a.say(voice.path, 'the browser cannot play it (' + e + ')');
            return CorvexVoices.end(voice);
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
          t.handle = CorvexDecode.ownOpen(voice.path, t.format).handle;
          t.pass = 0;
          if (!t.handle) t.done = true;
        } else {
          t.done = true;
        }
        // A buffer goes when full, or sooner when what plays before it is about to end.
        if (t.filled > 0 && (t.filled === t.buffer.length || t.done || (!t.first && t.at - ctx.currentTime < CorvexMusic.LOW)))
          CorvexMusic.schedule(voice);
      }
      if (t.done && !t.sources.length) CorvexVoices.end(voice);
    },

    // Hands the filled buffer to the audio thread, right after the one before (or now, when the decoder fell behind).
    schedule: function(voice) {
      var a = CorvexAudio, t = voice.track, ctx = a.ctx;
      var source = ctx.createBufferSource();
      source.buffer = t.buffer;
      source.connect(voice.node);
      var at = Math.max(t.at, ctx.currentTime), seconds = t.filled / t.rate;
      source.onended = function() {
        if (voice.track !== t) return;
        t.sources.splice(t.sources.indexOf(source), 1);
        if (t.spare) t.spare.push(source.buffer);
        try { source.disconnect(); } catch (e) { /* gone already */ }
        if (t.done && !t.sources.length) CorvexVoices.end(voice);
      };
      source.start(at, 0, seconds);
      t.sources.push(source);
      t.at = at + seconds;
      t.buffer = null;
      t.first = false;
    },
  },
});
