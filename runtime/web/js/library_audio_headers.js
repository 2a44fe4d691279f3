// What a sound file's headers tell the page (library_audio.js): its channels, rate and length, and what is wrong with
// a file that still plays in part. Read from the bytes the engine's file system holds, before anything decodes them.
mergeInto(LibraryManager.library, {
  $CorvexSoundHeaders: {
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
        for (var p = CorvexSoundHeaders.oggPage(d, d.length - 27, stop); p >= 0; p = CorvexSoundHeaders.oggPage(d, p - 1, stop)) {
          if (d[p + 4] !== 0) continue;
          var low = u32(p + 6), high = u32(p + 10);
          if (high === 0xffffffff) continue;  // a page where no packet ends
          info.frames = high * 4294967296 + low;
          break;
        }
        return info.channels && info.rate && info.frames ? info : null;
      }
      if (format === 2) return CorvexSoundHeaders.mp3Info(d);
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
      for (var p = CorvexSoundHeaders.oggPage(d, d.length - 4, stop); p >= 0; p = CorvexSoundHeaders.oggPage(d, p - 1, stop)) {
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
  },
});
