// What a sound file's headers tell the page (library_audio.js): its channels, rate and length, and what is wrong with
// a file that still plays in part. Read from the bytes the engine's file system holds, before anything decodes them.
mergeInto(LibraryManager.library, {
  $CorvexSoundHeaders: {
    // Channels, sample rate and length in frames from the file's headers (format: 0 WAV, 1 Ogg Vorbis, 2 MP3), or
    // null when they do not tell. The rules are the desktop's (estimateSoundSeconds): a play's length is the same there
    // and here.
    soundInfo: function(d, format) {
      return format === 0 ? CorvexSoundHeaders.wavLayout(d) : format === 1 ? CorvexSoundHeaders.oggInfo(d)
        : format === 2 ? CorvexSoundHeaders.mp3Info(d) : null;
    },

    u32: function(d, at) {
      return (d[at] | d[at + 1] << 8 | d[at + 2] << 16) + d[at + 3] * 16777216;
    },

    // A RIFF/WAVE file read chunk by chunk within its size, as the desktop's decoder reads it: the first format chunk
    // (PCM, or extensible PCM; mono or stereo; 8 or 16 bits) and the first data chunk, in either order, an odd chunk
    // padded to an even size. {channels, rate, frames, endsEarly}, or null.
    wavLayout: function(d) {
      var u32 = CorvexSoundHeaders.u32, u16 = function(at) { return d[at] | d[at + 1] << 8; };
      var tag4 = function(at, text) { return String.fromCharCode(d[at], d[at + 1], d[at + 2], d[at + 3]) === text; };
      if (d.length < 12 || !tag4(0, 'RIFF') || !tag4(8, 'WAVE')) return null;
      var format = null, data = null;
      for (var at = 12; at + 8 <= d.length && !(format && data);) {
        var declared = u32(d, at + 4), available = Math.min(declared, d.length - at - 8);
        if (tag4(at, 'fmt ') && !format) {
          if (available < 16) return null;
          var tag = u16(at + 8);
          // WAVE_FORMAT_EXTENSIBLE names the real format in its sub-format GUID.
          if (tag === 0xfffe && available >= 26) tag = u16(at + 8 + 24);
          if (tag !== 1) return null;
          format = { channels: u16(at + 10), rate: u32(d, at + 12), bits: u16(at + 22) };
        } else if (tag4(at, 'data') && !data) {
          // 0xFFFFFFFF is what writers that do not know the length leave.
          data = { length: available, endsEarly: declared > available && declared !== 0xffffffff };
        }
        at += 8 + declared + (declared & 1);
      }
      if (!format || !data) return null;
      if (format.channels !== 1 && format.channels !== 2) return null;
      if (format.bits !== 8 && format.bits !== 16) return null;
      if (format.rate === 0 || format.rate > 1000000) return null;
      return { channels: format.channels, rate: format.rate, endsEarly: data.endsEarly,
        frames: Math.floor(data.length / (format.channels * format.bits / 8)) };
    },

    // The sample rate and channels of the first page's identification header, the length in the granule position of
    // the last page in the file's last 64 KB.
    oggInfo: function(d) {
      var u32 = CorvexSoundHeaders.u32, packet = 27 + d[26];
      var text = function(at, n) { return String.fromCharCode.apply(null, d.subarray(at, at + n)); };
      if (d.length < 27 || text(0, 4) !== 'OggS') return null;
      if (packet + 16 > Math.min(64, d.length) || d[packet] !== 1 || text(packet + 1, 6) !== 'vorbis') return null;
      var rate = u32(d, packet + 12);
      if (!rate) return null;
      var stop = Math.max(0, d.length - 65536);
      for (var p = CorvexSoundHeaders.oggPage(d, d.length - 4, stop); p >= 0; p = CorvexSoundHeaders.oggPage(d, p - 1, stop)) {
        if (p + 14 > d.length || d[p + 4] !== 0) continue;
        var low = u32(d, p + 6), high = u32(d, p + 10);
        if (high === 0xffffffff && low === 0xffffffff) continue;  // a page where no packet ends
        return { channels: d[packet + 11], rate: rate, frames: high * 4294967296 + low };
      }
      return null;
    },

    // The first MPEG audio frame within 8 KB after any ID3v2 tag: its Xing/Info frame count when it has one, else the
    // file's size at its bit rate.
    mp3Info: function(d) {
      var at = 0;
      if (d.length >= 10 && d[0] === 0x49 && d[1] === 0x44 && d[2] === 0x33) {
        if ((d[6] | d[7] | d[8] | d[9]) & 0x80) return null;
        at = 10 + (d[6] << 21 | d[7] << 14 | d[8] << 7 | d[9]) + (d[5] & 16 ? 10 : 0);
      }
      var RATES = [44100, 48000, 32000];
      // MPEG-1 layers I, II, III; MPEG-2/2.5 layer I; MPEG-2/2.5 layers II, III.
      var KBPS = [
        [0, 32, 64, 96, 128, 160, 192, 224, 256, 288, 320, 352, 384, 416, 448],
        [0, 32, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384],
        [0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320],
        [0, 32, 48, 56, 64, 80, 96, 112, 128, 144, 160, 176, 192, 224, 256],
        [0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160],
      ];
      for (var i = at, end = Math.min(d.length, at + 8192); i + 4 <= end; i++) {
        if (d[i] !== 0xff || (d[i + 1] & 0xe0) !== 0xe0) continue;
        var version = d[i + 1] >> 3 & 3, layer = d[i + 1] >> 1 & 3, index = d[i + 2] >> 4, rateIndex = d[i + 2] >> 2 & 3;
        if (version === 1 || layer === 0 || index === 0 || index === 15 || rateIndex === 3) continue;
        var mpeg1 = version === 3, mono = d[i + 3] >> 6 === 3;
        var rate = RATES[rateIndex] >> (mpeg1 ? 0 : version === 2 ? 1 : 2);
        var perFrame = layer === 3 ? 384 : layer === 2 || mpeg1 ? 1152 : 576;
        var info = { channels: mono ? 1 : 2, rate: rate, frames: 0 };
        var xing = i + 4 + (mpeg1 ? (mono ? 17 : 32) : (mono ? 9 : 17));
        var tag = xing + 12 <= end ? String.fromCharCode(d[xing], d[xing + 1], d[xing + 2], d[xing + 3]) : '';
        if (layer === 1 && (tag === 'Xing' || tag === 'Info') && (d[xing + 7] & 1)) {
          info.frames = (d[xing + 8] * 16777216 + (d[xing + 9] << 16 | d[xing + 10] << 8 | d[xing + 11])) * perFrame;
          return info;
        }
        info.frames = (d.length - i) * 8 / (KBPS[mpeg1 ? 3 - layer : layer === 3 ? 3 : 4][index] * 1000) * rate;
        return info;
      }
      return null;
    },

    // Where the last "OggS" at or before `from` (and not before `stop`) starts, or -1: the typed array's own search,
    // much faster than a loop over the bytes.
    oggPage: function(d, from, stop) {
      for (var p = from >= stop ? d.lastIndexOf(0x4f, from) : -1; p >= stop; p = p > stop ? d.lastIndexOf(0x4f, p - 1) : -1)
        if (d[p + 1] === 0x67 && d[p + 2] === 0x67 && d[p + 3] === 0x53) return p;
      return -1;
    },

    // What is wrong with a file that still plays in part, as the desktop says it: a WAV file whose data chunk is longer
    // than the file, an Ogg file whose last page is cut or does not end its stream.
    problemOf: function(d, format) {
      if (format === 0) {
        var wav = CorvexSoundHeaders.wavLayout(d);
        return wav && wav.endsEarly ? 'its data ends early (the file is cut short?): only what it holds plays' : '';
      }
      if (format !== 1) return '';
      var cut = 'the file ends early (cut short?): only what it holds plays';
      var from = Math.max(0, d.length - 65536);
      for (var p = CorvexSoundHeaders.oggPage(d, d.length - 4, from + 1); p >= 0;
           p = CorvexSoundHeaders.oggPage(d, p - 1, from + 1)) {
        if (p + 27 > d.length || d[p + 4] !== 0) continue;
        var segments = d[p + 26];
        if (p + 27 + segments > d.length) return cut;
        var body = 0;
        for (var i = 0; i < segments; i++) body += d[p + 27 + i];
        if (p + 27 + segments + body > d.length) return cut;
        return d[p + 5] & 4 ? '' : cut;
      }
      // Only a page at the start of the last 64 KB: judged by its mark alone.
      var page = d.length - from >= 4 && d[from] === 0x4f && d[from + 1] === 0x67 && d[from + 2] === 0x67 &&
        d[from + 3] === 0x53;
      return page && !(d.length - from > 5 && d[from + 5] & 4) ? cut : '';
    },
  },
});
