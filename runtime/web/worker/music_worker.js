// The page's music worker (library_audio_music.js starts it, from corvex-audio.js beside corvex.js): the engine's own
// decoders, built alone, decode each track it is handed into slices of float samples that go back to the page, whose
// main thread only schedules them on the audio clock. A track's file lives in this worker's own file system while it
// plays. One slice is decoded at a time, so a track stopped meanwhile decodes nothing more.
//   page -> worker: {open: id, format, loop, skip (frames the page decoded itself), bytes (the file, handed over)},
//                   {read: id, frames}, {close: id}
//   worker -> page: {ready}, {id, channels: [Float32Array per channel], end}, {id, failed: the desktop's reason}
var corvexTracks = {};  // id -> {path, format, loop, skip, handle, channels, bytes, piece, pass (frames of this pass)}
var corvexReads = [];   // {id, frames}, in the order asked
var corvexWorking = false;
var corvexEarly = [];  // messages before the decoders are ready

Module['onRuntimeInitialized'] = function() {
  var early = corvexEarly;
  corvexEarly = null;
  postMessage({ ready: true });
  early.forEach(corvexMessage);
};
self.onmessage = function(e) {
  if (corvexEarly) corvexEarly.push(e.data);
  else corvexMessage(e.data);
};

function corvexOpen(t) {
  var length = lengthBytesUTF8(t.path) + 1, name = _malloc(length), info = _malloc(12);
  stringToUTF8(t.path, name, length);
  t.handle = _corvex_audio_own_open(name, t.format, info);
  t.channels = HEAP32[info >> 2];
  t.bytes = HEAP32[(info >> 2) + 2] / 8;
  _free(name);
  _free(info);
  t.pass = 0;
  if (t.handle && !t.piece) t.piece = _malloc(4096 * t.channels * t.bytes);
  return t.handle !== 0;
}

function corvexClose(id) {
  var t = corvexTracks[id];
  if (!t) return;
  delete corvexTracks[id];
  if (t.handle) _corvex_audio_own_close(t.handle);
  if (t.piece) _free(t.piece);
  try { FS.unlink(t.path); } catch (e) { /* not written */ }
}

function corvexMessage(m) {
  if (m.open !== undefined) {
    var t = { path: '/track' + m.open, format: m.format, loop: m.loop, skip: m.skip || 0, handle: 0, piece: 0 };
    corvexTracks[m.open] = t;
    try {
      FS.writeFile(t.path, new Uint8Array(m.bytes));
    } catch (e) {
      corvexClose(m.open);
      postMessage({ id: m.open, failed: 'cannot read the file' });
      return;
    }
    if (!corvexOpen(t)) {
      var reason = UTF8ToString(_corvex_audio_own_error());
      corvexClose(m.open);
      postMessage({ id: m.open, failed: reason });
    }
  } else if (m.read !== undefined) {
    corvexReads.push({ id: m.read, frames: m.frames });
    if (!corvexWorking) {
      corvexWorking = true;
      setTimeout(corvexWork, 0);
    }
  } else if (m.close !== undefined) {
    corvexClose(m.close);
  }
}

// One asked slice, then a turn for the messages that came meanwhile.
function corvexWork() {
  corvexWorking = false;
  var asked = corvexReads.shift();
  if (!asked) return;
  var t = corvexTracks[asked.id];
  if (t) corvexRead(asked.id, t, asked.frames);
  if (corvexReads.length) {
    corvexWorking = true;
    setTimeout(corvexWork, 0);
  }
}

// Up to `frames` frames; a looping track goes on from the file's start in the same slice, so the loop point is as
// seamless as the file.
function corvexRead(id, t, frames) {
  var out = [], got = 0, end = false;
  for (var c = 0; c < t.channels; c++) out.push(new Float32Array(frames));
  for (; t.skip > 0; t.skip -= n) {
    var n = _corvex_audio_own_read(t.handle, t.piece, Math.min(4096, t.skip));
    if (n <= 0) break;
    t.pass += n;
  }
  t.skip = 0;
  while (got < frames) {
    n = _corvex_audio_own_read(t.handle, t.piece, Math.min(4096, frames - got));
    if (n > 0) {
      for (var ch = 0; ch < t.channels; ch++) {
        var samples = out[ch], i = got, k = 0;
        if (t.bytes === 2)
          for (k = (t.piece >> 1) + ch; i < got + n; i++, k += t.channels) samples[i] = HEAP16[k] / 32768;
        else
          for (k = t.piece + ch; i < got + n; i++, k += t.channels) samples[i] = (HEAPU8[k] - 128) / 128;
      }
      got += n;
      t.pass += n;
    } else if (t.loop && t.pass > 0) {
      _corvex_audio_own_close(t.handle);
      if (!corvexOpen(t)) end = true;
    } else {
      end = true;
    }
    if (end) break;
  }
  if (got < frames) out = out.map(function(samples) { return samples.slice(0, got); });
  postMessage({ id: id, channels: out, end: end }, out.map(function(samples) { return samples.buffer; }));
  if (end) corvexClose(id);
}
