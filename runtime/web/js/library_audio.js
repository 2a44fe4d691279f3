// The page's sound (ZVAudio_web.cpp). One AudioContext plays every file; this object holds the state every part of
// the sound shares, the context, and when it may sound. The parts, by concern as the desktop's:
//   library_audio_headers.js  what a file's headers tell, before anything decodes it
//   library_audio_decode.js   decoding effects and keeping them, and the frames' share of the work
//   library_audio_music.js    music, decoded as it plays by a worker (worker/music_worker.js)
//   library_audio_voices.js   plays and the voice rule
//   library_audio_players.js  players that stream a file: media elements, WeChat's player
//
// A browser holds a page's sound back until the first gesture it counts (a tap's end, a click, a key); each of those
// resumes it until it runs. A hidden page's sound is suspended by the page itself and resumed when it is shown; that
// suspend is the page's own and does not count as held back. Streams play only while the context runs.
mergeInto(LibraryManager.library, {
  $CorvexAudio__deps: ['$CorvexSoundHeaders', '$CorvexDecode', '$CorvexMusic', '$CorvexVoices', '$CorvexPlayers'],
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
    taskOpen: false,  // a play of this task has asked for the task's end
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
      CorvexDecode.warm();
      return true;
    },

    // Milliseconds, finer than whole ones where the runtime can tell (the mini game's may not).
    now: function() {
      return typeof performance !== 'undefined' && typeof performance.now === 'function' ? performance.now() : Date.now();
    },

    say: function(path, reason, prefix) {
      err((prefix || 'Failed to play ') + path + ': ' + reason);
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
      CorvexPlayers.playStreams(false);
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
      CorvexPlayers.playStreams(true);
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
      CorvexDecode.warmDecoders();
      // The music's worker starts with the sound, not at the first music.
      if (CorvexPlayers.streamsThroughElements()) CorvexMusic.decoder();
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
    if (music) return CorvexVoices.playMusic(path, key, format, !!loop, gain, owner);
    return CorvexVoices.playEffect(path, key, format, gain, owner);
  },

  corvex_audio_stop_music__deps: ['$CorvexAudio'],
  corvex_audio_stop_music: function(owner) {
    CorvexAudio.voices.filter(function(v) { return v.music && v.owner === owner; }).forEach(CorvexVoices.end);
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
