// The page's sound (ZVAudio_web.cpp). One AudioContext plays every file: the browser decodes a file off the main
// thread (decodeAudioData, once per file as it is on disk, kept for the next play within a memory limit) and a buffer
// source plays it on the audio thread. A play asked for while its file is still decoding starts when the decode ends.
//
// A browser holds a page's sound back until the first gesture it counts (a tap's end, a click, a key); each of those
// resumes it until it runs. A hidden page's sound is suspended by the page itself and resumed when it is shown; that
// suspend is the page's own and does not count as held back.
mergeInto(LibraryManager.library, {
  $CorvexAudio__deps: ['$FS'],
  $CorvexAudio: {
    ctx: null,
    out: null,  // every voice plays into this, and it into the speakers
    files: {},  // key -> {state: 'decoding' | 'ready' | 'failed', buffer, reason, bytes, users, lastUse, waiting}
    keptBytes: 0,
    KEPT_LIMIT: 64 * 1024 * 1024,  // decoded samples kept for later plays
    uses: 0,
    voices: [],  // playing or waiting for their decode: {music, loop, gain, owner, file, path, source, node}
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
      return true;
    },

    say: function(path, reason) {
      err('Failed to play ' + path + ': ' + reason);
    },

    // Starts a voice whose file is decoded; false when the browser refused.
    begin: function(voice) {
      var ctx = CorvexAudio.ctx;
      try {
        var source = ctx.createBufferSource();
        source.buffer = voice.file.buffer;
        source.loop = voice.loop;
        var node = ctx.createGain();
        node.gain.value = voice.gain;
        source.connect(node);
        node.connect(CorvexAudio.out);
        source.onended = function() { CorvexAudio.end(voice); };
        voice.source = source;
        voice.node = node;
        source.start(0);
      } catch (e) {
        CorvexAudio.say(voice.path, 'the browser could not play it (' + e + ')');
        CorvexAudio.end(voice);
        return false;
      }
      return true;
    },

    // Lets a voice go: stopped, or played to its end.
    end: function(voice) {
      var at = CorvexAudio.voices.indexOf(voice);
      if (at < 0) return;
      CorvexAudio.voices.splice(at, 1);
      voice.file.users--;
      if (voice.source) {
        voice.source.onended = null;
        try { voice.source.stop(); } catch (e) { /* not started, or ended already */ }
        try { voice.source.disconnect(); voice.node.disconnect(); } catch (e) { /* gone already */ }
      }
      CorvexAudio.trim();
    },

    // The least recently played files that nothing plays go first, until the kept samples fit the limit.
    trim: function() {
      var files = CorvexAudio.files;
      while (CorvexAudio.keptBytes > CorvexAudio.KEPT_LIMIT) {
        var oldest = null;
        for (var key in files) {
          var f = files[key];
          if (f.users === 0 && f.state !== 'decoding' && (!oldest || f.lastUse < files[oldest].lastUse)) oldest = key;
        }
        if (oldest === null) return;
        CorvexAudio.keptBytes -= files[oldest].bytes;
        delete files[oldest];
      }
    },

    // Hands the file to the browser's decoder; the voices waiting for it start when it is done.
    decode: function(key, path) {
      var file = { state: 'decoding', buffer: null, reason: '', bytes: 0, users: 0, lastUse: 0 };
      var data;
      try {
        data = FS.readFile(path);
      } catch (e) {
        CorvexAudio.say(path, 'cannot read the file');
        return null;
      }
      var done = function(buffer, reason) {
        if (file.state !== 'decoding') return;
        if (CorvexAudio.files[key] !== file) return;  // forgotten meanwhile
        if (buffer) {
          file.state = 'ready';
          file.buffer = buffer;
          file.bytes = buffer.length * buffer.numberOfChannels * 4;
          CorvexAudio.keptBytes += file.bytes;
        } else {
          file.state = 'failed';
          file.reason = reason;
        }
        CorvexAudio.voices.filter(function(v) { return v.file === file; }).forEach(function(v) {
          if (buffer) CorvexAudio.begin(v);
          else {
            CorvexAudio.say(v.path, reason);
            CorvexAudio.end(v);
          }
        });
        CorvexAudio.trim();
      };
      var refused = function(e) {
        done(null, 'the browser cannot decode it' + (e && e.message ? ' (' + e.message + ')' : ''));
      };
      try {
        // Callbacks, as older browsers and the mini game answer; a promise where there is one.
        var promise = CorvexAudio.ctx.decodeAudioData(data.buffer, function(buffer) { done(buffer, ''); }, refused);
        if (promise && typeof promise.then === 'function') promise.then(function(buffer) { done(buffer, ''); }, refused);
      } catch (e) {
        refused(e);
      }
      CorvexAudio.files[key] = file;
      return file;
    },

    hidden: function() {
      return typeof document !== 'undefined' && document.visibilityState === 'hidden';
    },
    // The page's own suspend, at its hide.
    suspend: function() {
      CorvexAudio.ownSuspend = true;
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
    },
    // Tells the page once that sound now plays; a context that runs while the page is hidden is suspended again
    // (a resume asked for before the hide ended after it).
    check: function() {
      var ctx = CorvexAudio.ctx;
      if (!ctx || ctx.state !== 'running') return;
      if (CorvexAudio.hidden()) return CorvexAudio.suspend();
      CorvexAudio.ownSuspend = false;
      if (CorvexAudio.started) return;
      CorvexAudio.started = true;
      if (CorvexAudio.said && typeof Module['onCorvexSoundStarted'] === 'function') Module['onCorvexSoundStarted']();
    },
    visibility: function() {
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
    if (!CorvexAudio.ctx && !CorvexAudio.make()) return 0;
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
  corvex_audio_play: function(path, key, music, loop, gain, owner) {
    path = UTF8ToString(path);
    key = UTF8ToString(key);
    var file = CorvexAudio.files[key] || CorvexAudio.decode(key, path);
    if (!file) return 0;
    if (file.state === 'failed') {
      CorvexAudio.say(path, file.reason);
      return 0;
    }
    file.users++;
    file.lastUse = ++CorvexAudio.uses;
    var voice = { music: !!music, loop: !!loop, gain: gain, owner: owner, file: file, path: path, source: null, node: null };
    CorvexAudio.voices.push(voice);
    if (file.state === 'ready' && !CorvexAudio.begin(voice)) return 0;
    return 1;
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
      if (v.node) v.node.gain.value = gain;
    });
  },

  corvex_audio_forget__deps: ['$CorvexAudio'],
  corvex_audio_forget: function(owner) {
    CorvexAudio.voices.forEach(function(v) { if (v.owner === owner) v.owner = 0; });
  },

  corvex_audio_voices__deps: ['$CorvexAudio'],
  corvex_audio_voices: function() {
    return CorvexAudio.voices.length;
  },
});
