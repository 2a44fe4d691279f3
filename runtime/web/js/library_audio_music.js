// The page's music (library_audio.js plays it as a voice): the engine's own decoder reads the track a few seconds
// ahead of the audio clock, in slices of a few ms on a timer of its own, into buffers the audio thread plays back to
// back; at the end of a looping track the next pass goes on in the same buffer, so the loop point is as seamless as the
// file. Nothing of it waits for a media element: it plays whenever the context runs, whoever serves the data.
mergeInto(LibraryManager.library, {
  $CorvexMusic__deps: ['$CorvexAudio', '$CorvexDecode', '$CorvexVoices', 'malloc', 'free'],
  $CorvexMusic: {
    AHEAD: 4,  // seconds of music decoded and handed to the audio thread ahead of its clock
    FIRST: 1.5,  // seconds of a track's first buffer, decoded at once (a few ms): what covers a busy start
    PIECE: 0.5,  // seconds of each later buffer
    LOW: 0.25,  // seconds left on the audio clock below which what is decoded goes at once
    SLICE: 4,  // ms of music decoding in one slice
    timer: null,

    // The music's own decoder: {handle, format, channels, rate, bytes (per sample), piece (the decoder's output),
    // buffer (being filled), filled, at (where the next buffer starts on the audio clock), pass (frames of this pass),
    // sources (scheduled, not ended), done}. False, with the desktop's reason said, when the file cannot be read.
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
      voice.track = { handle: opened.handle, format: format, channels: opened.channels, rate: opened.rate,
        bytes: opened.bytes, piece: _malloc(4096 * opened.channels * opened.bytes), buffer: null, filled: 0, at: 0,
        pass: 0, sources: [], done: false, first: true };
      CorvexMusic.pump();
      return true;
    },

    close: function(voice) {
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

    // Decodes every track up to AHEAD ahead of the audio clock, at most SLICE ms at a time, and comes back
    // while any plays. A timer of its own, not the frames: a game's long frame or slow frame rate leaves it the time
    // between them.
    pump: function() {
      var a = CorvexAudio;
      if (CorvexMusic.timer !== null) return;
      // A track's first buffer at once; the rest as the clock moves.
      var soon = a.voices.some(function(v) { return v.track && v.track.first; });
      CorvexMusic.timer = setTimeout(function() {
        CorvexMusic.timer = null;
        // Longer slices while a track is about to run dry.
        var low = a.voices.some(function(v) { return v.track && v.track.at - a.ctx.currentTime < CorvexMusic.LOW; });
        var until = a.now() + CorvexMusic.SLICE * (low ? 3 : 1), playing = false;
        a.voices.slice().forEach(function(v) {
          if (!v.track) return;
          playing = true;
          if (a.now() < until) CorvexMusic.fill(v, until);
        });
        if (playing) CorvexMusic.pump();
      }, soon ? 0 : 15);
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
