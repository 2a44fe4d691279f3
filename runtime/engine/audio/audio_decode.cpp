/*
 * Loads or streams WAV, Ogg Vorbis and MP3 files as PCM samples, and estimates how long a file
 * plays without decoding it. decodeWav and decodeMp3 decode a whole file into a DecodedAudio
 * buffer, refusing more than 1 GiB of samples. openAudioStream picks a WavStream, OggStream or
 * Mp3Stream by format number and returns it already opened, to be read a number of frames at a
 * time and rewound to loop. parseWav is shared by the WAV loader, the WAV stream and the WAV
 * length estimate, and openMp3 serves both MP3 paths. A stream that finds its file cut short or
 * damaged records that in problem and still plays what it holds.
 */
#include "runtime/engine/audio/audio_decode.h"

#include <mpg123.h>
#define STB_VORBIS_HEADER_ONLY
#include <stb/stb_vorbis.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <memory>

namespace {

// The top byte is widened to uint32_t before the shift, because an int-promoted byte shifted by 24
// could reach the sign bit. Example: bytes 44 AC 00 00 give 0xAC44 = 44100.
uint32_t le32(const unsigned char* p) {
    return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<uint32_t>(p[3]) << 24);
}

uint16_t le16(const unsigned char* p) {
    return static_cast<uint16_t>(p[0] | (p[1] << 8));
}

// Decoded audio larger than this is refused rather than exhausting memory.
constexpr size_t kMaxDecodedBytes = size_t(1) << 30;

using FileHandle = std::unique_ptr<FILE, int (*)(FILE*)>;

// Opens the file for libmpg123 through buffered reads: its search for a frame in data that is not MP3 reads a few
// bytes at a time, one system call each, and a few hundred kilobytes of junk would take a tenth of a second. The file
// stays the caller's and must outlive the decoder's use of it.
FileHandle openMp3(mpg123_handle* mh, const std::string& path) {
    FileHandle file(std::fopen(path.c_str(), "rb"), std::fclose);
    if (!file) return file;
    std::setvbuf(file.get(), nullptr, _IOFBF, 65536);
    // libmpg123 treats -1 as an error. A zero-byte read without ferror is end of file and is
    // passed on as 0.
    const auto read = [](void* handle, void* out, size_t bytes) -> mpg123_ssize_t {
        const size_t got = std::fread(out, 1, bytes, static_cast<FILE*>(handle));
        return got == 0 && std::ferror(static_cast<FILE*>(handle)) ? -1 : static_cast<mpg123_ssize_t>(got);
    };
    // The decoder expects the new position back, so a successful fseeko is followed by ftello; any
    // failure gives -1.
    const auto seek = [](void* handle, off_t offset, int whence) -> off_t {
        FILE* f = static_cast<FILE*>(handle);
        return fseeko(f, offset, whence) == 0 ? ftello(f) : -1;
    };
    // If the reader cannot be installed or the stream cannot be opened, the FILE is closed here
    // and the caller gets a null handle.
    if (mpg123_replace_reader_handle(mh, read, seek, nullptr) != MPG123_OK ||
        mpg123_open_handle(mh, file.get()) != MPG123_OK)
        file.reset();
    return file;
}

}  // namespace

namespace {

// Where a WAV file's samples lie and what they are.
struct WavLayout {
    // Filled in by parseWav only after every check passes, apart from endsEarly, which is set as
    // soon as the data chunk is seen.
    uint16_t channels = 0, bits = 0;
    uint32_t rate = 0;
    uint64_t dataOffset = 0, dataLength = 0;
    bool endsEarly = false;  // the data chunk says it is longer than the file
};

// Walks the RIFF chunks from byte 12 and stops once both a format chunk and a data chunk have been
// seen. Only the first of each counts. On failure, error gets a short reason and out must not be
// used. The stream position is left wherever the walk stopped, so callers seek before reading
// samples.
bool parseWav(std::ifstream& file, WavLayout& out, std::string& error) {
    file.seekg(0, std::ios::end);
    const uint64_t size = static_cast<uint64_t>(file.tellg());
    unsigned char header[12];
    file.seekg(0);
    if (size < 12 || !file.read(reinterpret_cast<char*>(header), 12) || std::memcmp(header, "RIFF", 4) != 0 ||
        std::memcmp(header + 8, "WAVE", 4) != 0) {
        error = "not a RIFF/WAVE file";
        return false;
    }
    bool haveFormat = false;
    uint16_t channels = 0, bits = 0;
    uint32_t rate = 0;
    uint64_t dataOffset = 0, dataLength = 0;
    bool haveData = false;
    uint64_t pos = 12;
    // Each chunk header needs 8 bytes inside the file. A walk that runs off the end leaves the
    // loop and falls through to the missing-chunk errors.
    while (pos + 8 <= size && !(haveFormat && haveData)) {
        unsigned char chunk[8];
        file.seekg(static_cast<std::streamoff>(pos));
        if (!file.read(reinterpret_cast<char*>(chunk), 8)) break;
        const uint64_t declared = le32(chunk + 4);
        // The declared size is clamped to what the file still holds after the header. A truncated
        // data chunk therefore covers only the bytes that are really there.
        const uint64_t available = std::min<uint64_t>(declared, size - pos - 8);
        if (std::memcmp(chunk, "fmt ", 4) == 0 && !haveFormat) {
            if (available < 16) {
                error = "format chunk too short";
                return false;
            }
            // At most 40 bytes are read; the zero fill keeps short but valid 16-byte chunks
            // readable at every offset used below.
            unsigned char fmt[40] = {};
            const size_t n = static_cast<size_t>(std::min<uint64_t>(available, sizeof fmt));
            if (!file.read(reinterpret_cast<char*>(fmt), static_cast<std::streamsize>(n))) break;
            uint16_t tag = le16(fmt);
            // WAVE_FORMAT_EXTENSIBLE names the real format in its sub-format GUID.
            if (tag == 0xFFFE && n >= 26) tag = le16(fmt + 24);
            if (tag != 1) {
                error = "not PCM";
                return false;
            }
            // PCM format chunk offsets: channels at 2, sample rate at 4, bits per sample at 14.
            channels = le16(fmt + 2);
            rate = le32(fmt + 4);
            bits = le16(fmt + 14);
            haveFormat = true;
        } else if (std::memcmp(chunk, "data", 4) == 0 && !haveData) {
            dataOffset = pos + 8;
            dataLength = available;
            haveData = true;
            // 0 and 0xFFFFFFFF are what writers that do not know the length leave.
            out.endsEarly = declared > available && declared != 0xFFFFFFFFu;
        }
        // Chunks are padded to an even length. Example: a 5-byte chunk at pos 12 moves pos to 12 +
        // 8 + 5 + 1 = 26. The declared size is used rather than the clamped one, so a data chunk
        // claiming more than the file ends the walk.
        pos += 8 + declared + (declared & 1);
    }
    if (!haveFormat || !haveData) {
        error = haveFormat ? "no data chunk" : "no format chunk";
        return false;
    }
    if (channels != 1 && channels != 2) {
        error = std::to_string(channels) + " channels are not supported (mono or stereo)";
        return false;
    }
    if (bits != 8 && bits != 16) {
        error = std::to_string(bits) + "-bit samples are not supported (8 or 16 bits)";
        return false;
    }
    if (rate == 0 || rate > 1000000) {
        error = "sample rate " + std::to_string(rate) + " is not supported";
        return false;
    }
    // Trims the data to whole sample frames. Example: stereo 16-bit gives a 4-byte frame, so 1001
    // bytes become 1000.
    const uint64_t frame = static_cast<uint64_t>(channels) * (bits / 8);
    out.channels = channels;
    out.bits = bits;
    out.rate = rate;
    out.dataOffset = dataOffset;
    out.dataLength = dataLength - dataLength % frame;
    return true;
}

}  // namespace

// Reads the whole data chunk as raw little-endian PCM, 8- or 16-bit, mono or stereo, as parseWav
// allowed.
bool decodeWav(const std::string& path, DecodedAudio& out, std::string& error) {
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        error = "cannot open";
        return false;
    }
    WavLayout layout;
    if (!parseWav(file, layout, error)) return false;
    if (layout.dataLength > kMaxDecodedBytes) {
        error = "data too large";
        return false;
    }
    out.data.resize(static_cast<size_t>(layout.dataLength));
    // parseWav may have read to end of file and set the stream's fail bits; clearing them lets the
    // seek and read work.
    file.clear();
    file.seekg(static_cast<std::streamoff>(layout.dataOffset));
    if (layout.dataLength && !file.read(out.data.data(), static_cast<std::streamsize>(layout.dataLength))) {
        error = "short read";
        return false;
    }
    out.channels = layout.channels;
    out.bitsPerSample = layout.bits;
    out.sampleRate = static_cast<int>(layout.rate);
    return true;
}

// Decodes an MP3 to 16-bit signed interleaved samples. A damaged tail keeps the samples decoded
// before it, but an error before any sample is a failure.
bool decodeMp3(const std::string& path, DecodedAudio& out, std::string& error) {
    // A function-local static runs mpg123_init once per process, on first use, and remembers
    // whether it succeeded.
    static const bool initialised = mpg123_init() == MPG123_OK;
    if (!initialised) {
        error = "decoder unavailable";
        return false;
    }
    int err = MPG123_OK;
    FileHandle file(nullptr, std::fclose);  // outlives the decoder
    // The deleter closes the decoder's stream before freeing the handle. Because file is declared
    // first, it is destroyed after this handle.
    std::unique_ptr<mpg123_handle, void (*)(mpg123_handle*)> handle(mpg123_new(nullptr, &err), [](mpg123_handle* h) {
        mpg123_close(h);
        mpg123_delete(h);
    });
    if (!handle) {
        error = "decoder unavailable";
        return false;
    }
    mpg123_handle* mh = handle.get();
    // Stops libmpg123 from printing its own messages; errors reach the caller only through error.
    mpg123_param(mh, MPG123_ADD_FLAGS, MPG123_QUIET, 0);
    long rate = 0;
    int channels = 0, encoding = 0;
    // mpg123_getformat is taken from the opened stream, which lets the decoder scan to its first
    // frame. Only mono or stereo streams with a positive rate go on.
    if (!(file = openMp3(mh, path)) || mpg123_getformat(mh, &rate, &channels, &encoding) != MPG123_OK || rate <= 0 ||
        (channels != 1 && channels != 2)) {
        error = "not a decodable MP3 file";
        return false;
    }
    // Fix the output to 16-bit signed at the stream's own rate and channel count.
    mpg123_format_none(mh);
    mpg123_format(mh, rate, channels, MPG123_ENC_SIGNED_16);
    std::vector<char> data;
    unsigned char chunk[16384];
    for (;;) {
        size_t done = 0;
        int rc = mpg123_read(mh, chunk, sizeof chunk, &done);
        if (done) {
            // Checked before every append, so memory never grows past the cap. Samples already
            // decoded are dropped along with the failure.
            if (data.size() + done > kMaxDecodedBytes) {
                error = "data too large";
                return false;
            }
            data.insert(data.end(), chunk, chunk + done);
        }
        if (rc == MPG123_DONE) break;
        // Any data from this read has already been kept above; a format change is accepted only
        // while it stays mono or stereo.
        if (rc == MPG123_NEW_FORMAT) {
            if (mpg123_getformat(mh, &rate, &channels, &encoding) != MPG123_OK || channels < 1 || channels > 2) {
                error = "format change";
                return false;
            }
            continue;
        }
        if (rc != MPG123_OK) {
            if (data.empty()) {
                error = "decode error";
                return false;
            }
            break;  // keep what decoded before a damaged tail
        }
    }
    // Cuts a trailing partial frame: each frame is 2 bytes per channel, so a stereo stream is
    // trimmed to a multiple of 4 bytes.
    data.resize(data.size() - data.size() % (2 * static_cast<size_t>(channels)));
    out.data = std::move(data);
    out.channels = channels;
    out.bitsPerSample = 16;
    out.sampleRate = static_cast<int>(rate);
    return true;
}

namespace {

// Streams a WAV data chunk straight from disk. position counts the bytes consumed, so a read never
// crosses the end of the chunk.
class WavStream : public AudioStream {
public:
    bool open(const std::string& path, std::string& error) {
        file.open(path, std::ios::binary);
        if (!file) {
            error = "cannot open the file";
            return false;
        }
        if (!parseWav(file, layout, error)) return false;
        channels = layout.channels;
        bitsPerSample = layout.bits;
        sampleRate = static_cast<int>(layout.rate);
        if (layout.endsEarly) problem = "its data ends early (the file is cut short?): only what it holds plays";
        // Returns the result of rewind, which also clears any fail bits left by parseWav and
        // places the file at the first sample.
        return rewind();
    }
    size_t read(char* out, size_t frames) override {
        const uint64_t left = layout.dataLength - position;
        // Requests are clamped to the bytes left in the chunk. A request past the end returns only
        // the remaining whole frames, and 0 once nothing is left or the read fails.
        const size_t bytes = static_cast<size_t>(std::min<uint64_t>(left, frames * frameBytes()));
        if (bytes == 0 || !file.read(out, static_cast<std::streamsize>(bytes))) return 0;
        position += bytes;
        return bytes / frameBytes();
    }
    bool rewind() override {
        file.clear();
        file.seekg(static_cast<std::streamoff>(layout.dataOffset));
        position = 0;
        return static_cast<bool>(file);
    }

private:
    std::ifstream file;
    WavLayout layout;
    uint64_t position = 0;  // bytes of the data chunk read
};

// Relies on the order of stb_vorbis's error codes: those from the missing capture pattern up
// concern the Ogg container, and those from invalid setup up concern the Vorbis headers.
std::string vorbisError(int code) {
    if (code == VORBIS_unexpected_eof) return "the file ends inside its headers";
    if (code == VORBIS_outofmem) return "not enough memory";
    if (code == VORBIS_file_open_failure) return "cannot open the file";
    if (code >= VORBIS_missing_capture_pattern) return "not an Ogg Vorbis stream";
    if (code >= VORBIS_invalid_setup) return "damaged Ogg Vorbis headers";
    return "the Ogg Vorbis decoder refused it";
}

// True when the file's last Ogg page is the end of its stream; a file cut short ends without that mark.
bool oggEndsProperly(const std::string& path) {
    // Looks only at the last 64 KiB. A file that cannot be measured or read counts as ending
    // properly, so no warning is given.
    std::unique_ptr<FILE, int (*)(FILE*)> file(std::fopen(path.c_str(), "rb"), std::fclose);
    if (!file || std::fseek(file.get(), 0, SEEK_END) != 0) return true;  // nothing to judge by
    const long size = std::ftell(file.get());
    const long from = std::max(0L, size - 65536);
    std::string tail(static_cast<size_t>(std::max(0L, size - from)), '\0');
    if (std::fseek(file.get(), from, SEEK_SET) != 0 || std::fread(&tail[0], 1, tail.size(), file.get()) != tail.size())
        return true;
    // Searches backwards for a capture pattern whose version byte is 0; a match at offset 0 is
    // left to the return after the loop.
    for (size_t at = tail.rfind("OggS"); at != std::string::npos && at > 0; at = tail.rfind("OggS", at - 1)) {
        if (at + 27 > tail.size() || tail[at + 4] != 0) continue;  // not a page header
        const size_t segments = static_cast<unsigned char>(tail[at + 26]);
        // A segment table or page body that runs past the end of the file means the last page was
        // cut.
        if (at + 27 + segments > tail.size()) return false;
        size_t body = 0;
        for (size_t i = 0; i < segments; ++i) body += static_cast<unsigned char>(tail[at + 27 + i]);
        if (at + 27 + segments + body > tail.size()) return false;  // the last page is cut
        // Byte 5 is the page header type, and its bit 4 marks the last page of the stream.
        return (tail[at + 5] & 4) != 0;
    }
    // Reached when no page header lies past offset 0. Without a capture pattern at offset 0 there
    // is nothing to judge by, so the result is true; otherwise that page's end-of-stream bit
    // decides.
    return tail.compare(0, 4, "OggS") != 0 || (tail.size() > 5 && (tail[5] & 4) != 0);
}

class OggStream : public AudioStream {
public:
    ~OggStream() override {
        if (vorbis) stb_vorbis_close(vorbis);
    }
    bool open(const std::string& path, std::string& error) {
        int code = 0;
        vorbis = stb_vorbis_open_filename(path.c_str(), &code, nullptr);
        if (!vorbis) {
            error = vorbisError(code) + " (error code " + std::to_string(code) + ")";
            return false;
        }
        const stb_vorbis_info info = stb_vorbis_get_info(vorbis);
        // More than two channels are folded to stereo by the decoder.
        channels = info.channels >= 2 ? 2 : 1;
        bitsPerSample = 16;
        sampleRate = static_cast<int>(info.sample_rate);
        if (sampleRate <= 0) {
            error = "sample rate " + std::to_string(sampleRate) + " is not supported";
            return false;
        }
        if (!oggEndsProperly(path)) problem = "the file ends early (cut short?): only what it holds plays";
        return true;
    }
    // Decodes at most 4096 frames per call. stb_vorbis returns frames per channel, so done counts
    // frames and the write offset is done times channels shorts. It returns fewer than asked at
    // end of stream.
    size_t read(char* out, size_t frames) override {
        size_t done = 0;
        auto* samples = reinterpret_cast<short*>(out);
        while (done < frames) {
            const int want = static_cast<int>(std::min<size_t>(frames - done, 4096));
            const int got =
                stb_vorbis_get_samples_short_interleaved(vorbis, channels, samples + done * channels, want * channels);
            if (got <= 0) break;
            done += static_cast<size_t>(got);
        }
        return done;
    }
    bool rewind() override { return stb_vorbis_seek_start(vorbis) != 0; }

private:
    stb_vorbis* vorbis = nullptr;
};

class Mp3Stream : public AudioStream {
public:
    ~Mp3Stream() override {
        if (handle) {
            mpg123_close(handle);
            mpg123_delete(handle);
        }
    }
    bool open(const std::string& path, std::string& error) {
        // The same once-only initialisation as in decodeMp3; if it failed, handle stays null and
        // the open is refused.
        static const bool initialised = mpg123_init() == MPG123_OK;
        int err = MPG123_OK;
        if (initialised) handle = mpg123_new(nullptr, &err);
        if (!handle) {
            error = "the MP3 decoder is unavailable";
            return false;
        }
        mpg123_param(handle, MPG123_ADD_FLAGS, MPG123_QUIET, 0);
        long rate = 0;
        int encoding = 0;
        if (!(file = openMp3(handle, path)) || mpg123_getformat(handle, &rate, &channels, &encoding) != MPG123_OK ||
            rate <= 0 || (channels != 1 && channels != 2)) {
            error = "not a decodable MP3 file";
            return false;
        }
        // The output fixed to 16-bit signed at the stream's own rate and channel count.
        mpg123_format_none(handle);
        mpg123_format(handle, rate, channels, MPG123_ENC_SIGNED_16);
        sampleRate = static_cast<int>(rate);
        bitsPerSample = 16;
        return true;
    }
    // Fills the buffer across several decoder reads. A format change to the same rate and channels
    // keeps decoding. Any other failure, including a change to a different rate or channel count,
    // ends the stream for good until rewind and records problem, unless it was the normal end.
    size_t read(char* out, size_t frames) override {
        const size_t want = frames * frameBytes();
        size_t filled = 0;
        while (filled < want && !ended) {
            size_t done = 0;
            const int rc = mpg123_read(handle, reinterpret_cast<unsigned char*>(out) + filled, want - filled, &done);
            filled += done;
            if (rc == MPG123_OK || (rc == MPG123_NEW_FORMAT && sameFormat())) continue;
            if (rc != MPG123_DONE) problem = "damaged MP3 data: the rest of the file is skipped";
            ended = true;
        }
        // Only whole frames are reported, so a trailing partial frame in out is ignored.
        return filled / frameBytes();
    }
    bool rewind() override {
        ended = false;
        // Clears ended first so that reads resume after seeking back to sample 0.
        return mpg123_seek(handle, 0, SEEK_SET) >= 0;
    }

private:
    bool sameFormat() {
        long rate = 0;
        int now = 0, encoding = 0;
        return mpg123_getformat(handle, &rate, &now, &encoding) == MPG123_OK && now == channels && rate == sampleRate;
    }
    FileHandle file{nullptr, std::fclose};  // closed after the decoder, in member order
    mpg123_handle* handle = nullptr;
    bool ended = false;
};

// Creates a stream and opens it; on failure the stream is destroyed, freeing whatever open had
// acquired, and error keeps the reason.
template <class Stream>
std::unique_ptr<AudioStream> opened(const std::string& path, std::string& error) {
    auto stream = std::make_unique<Stream>();
    if (!stream->open(path, error)) return nullptr;
    return stream;
}

}  // namespace

// The numbers match the AudioFormat constants of ZVAudio.h. FLAC is recognised by probing but has
// no decoder, so it gets its own message.
std::unique_ptr<AudioStream> openAudioStream(const std::string& path, int format, std::string& error) {
    switch (format) {
        case 0:
            return opened<WavStream>(path, error);
        case 1:
            return opened<OggStream>(path, error);
        case 2:
            return opened<Mp3Stream>(path, error);
        case 3:
            error = "FLAC files are not supported (WAV, Ogg Vorbis or MP3)";
            return nullptr;
        default:
            error = "not a WAV, Ogg Vorbis or MP3 file";
            return nullptr;
    }
}

namespace {

double wavSeconds(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    WavLayout layout;
    std::string error;
    if (!file || !parseWav(file, layout, error)) return -1;
    // Bytes divided by frame size, then by rate. Example: 176400 bytes of 16-bit stereo at 44100
    // Hz is 176400 / 4 / 44100 = 1 second.
    return double(layout.dataLength) / (layout.channels * (layout.bits / 8)) / layout.rate;
}

// Up to `bytes` bytes of the file from `offset`, or its last `bytes` bytes when `offset` is negative.
std::string readPart(const std::string& path, long long offset, size_t bytes) {
    // A shorter file gives a shorter string, and a failure gives an empty one.
    FileHandle file(std::fopen(path.c_str(), "rb"), std::fclose);
    if (!file) return std::string();
    if (offset < 0) {
        if (fseeko(file.get(), 0, SEEK_END) != 0) return std::string();
        offset = std::max<long long>(0, ftello(file.get()) - static_cast<long long>(bytes));
    }
    std::string out(bytes, '\0');
    if (fseeko(file.get(), offset, SEEK_SET) != 0) return std::string();
    out.resize(std::fread(&out[0], 1, bytes, file.get()));
    return out;
}

// The sample rate of the first page's identification header, and the granule position (samples) of the last page.
double oggSeconds(const std::string& path) {
    // The identification packet begins after the 27-byte page header and the segment table whose
    // length is in byte 26. Packet type 1 and "vorbis" are checked, and the rate sits 12 bytes
    // into the packet.
    const std::string head = readPart(path, 0, 64);
    const auto* h = reinterpret_cast<const unsigned char*>(head.data());
    if (head.size() < 27 || head.compare(0, 4, "OggS") != 0) return -1;
    const size_t packet = 27 + h[26];
    if (packet + 16 > head.size() || h[packet] != 1 || head.compare(packet + 1, 6, "vorbis") != 0) return -1;
    const uint32_t rate = le32(h + packet + 12);
    if (rate == 0) return -1;
    const std::string tail = readPart(path, -1, 65536);
    const auto* t = reinterpret_cast<const unsigned char*>(tail.data());
    // Walks capture patterns from the end of the last 64 KiB back to its start, including a match
    // at offset 0.
    for (size_t at = tail.rfind("OggS"); at != std::string::npos;
         at = at ? tail.rfind("OggS", at - 1) : std::string::npos) {
        if (at + 14 > tail.size() || t[at + 4] != 0) continue;
        const uint64_t granule = le32(t + at + 6) | static_cast<uint64_t>(le32(t + at + 10)) << 32;
        // A granule of all ones marks a page where no packet ends, so an earlier page is tried.
        // Example: granule 441000 at 44100 Hz gives 10 seconds.
        if (granule != ~uint64_t(0)) return double(granule) / rate;
    }
    return -1;
}

// The first MPEG audio frame after any ID3v2 tag: its Xing/Info frame count when it has one, else the file's size at
// its bit rate.
double mp3Seconds(const std::string& path) {
    static const uint16_t kbps[5][15] = {
        {0, 32, 64, 96, 128, 160, 192, 224, 256, 288, 320, 352, 384, 416, 448},  // MPEG-1 layer I
        {0, 32, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384},     // MPEG-1 layer II
        {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320},      // MPEG-1 layer III
        {0, 32, 48, 56, 64, 80, 96, 112, 128, 144, 160, 176, 192, 224, 256},     // MPEG-2/2.5 layer I
        {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160},          // MPEG-2/2.5 layers II, III
    };
    static const int rates[3] = {44100, 48000, 32000};
    FileHandle file(std::fopen(path.c_str(), "rb"), std::fclose);
    // Only the size is needed from this handle; it is closed before the partial reads, which open
    // the file again.
    if (!file || fseeko(file.get(), 0, SEEK_END) != 0) return -1;
    const long long size = ftello(file.get());
    file.reset();
    long long offset = 0;
    const std::string tag = readPart(path, 0, 10);
    // The ID3v2 size is syncsafe, 7 bits per byte, so a byte with its top bit set is refused.
    // Example: size bytes 00 00 02 01 give 257 + 10 = 267, plus 10 more when the footer flag 0x10
    // is set.
    if (tag.size() == 10 && tag.compare(0, 3, "ID3") == 0) {
        const auto* t = reinterpret_cast<const unsigned char*>(tag.data());
        if ((t[6] | t[7] | t[8] | t[9]) & 0x80) return -1;
        offset = 10 + (t[6] << 21 | t[7] << 14 | t[8] << 7 | t[9]) + (t[5] & 0x10 ? 10 : 0);
    }
    const std::string data = readPart(path, offset, 8192);
    const auto* d = reinterpret_cast<const unsigned char*>(data.data());
    // Searches the first 8 KiB after the tag for an 11-bit frame sync whose header has no reserved
    // version, reserved layer, free or invalid bit rate, or reserved rate.
    for (size_t i = 0; i + 4 <= data.size(); ++i) {
        if (d[i] != 0xFF || (d[i + 1] & 0xE0) != 0xE0) continue;
        const int version = (d[i + 1] >> 3) & 3;  // 3 MPEG-1, 2 MPEG-2, 0 MPEG-2.5
        const int layer = (d[i + 1] >> 1) & 3;    // 3 layer I, 2 layer II, 1 layer III
        const int bitrateIndex = d[i + 2] >> 4, rateIndex = (d[i + 2] >> 2) & 3;
        if (version == 1 || layer == 0 || bitrateIndex == 0 || bitrateIndex == 15 || rateIndex == 3) continue;
        const bool mpeg1 = version == 3, mono = (d[i + 3] >> 6) == 3;
        // MPEG-2 halves the table rate and MPEG-2.5 quarters it; index 0 gives 44100, 22050 or
        // 11025 Hz.
        const int rate = rates[rateIndex] >> (mpeg1 ? 0 : version == 2 ? 1 : 2);
        const int table = mpeg1 ? 3 - layer : layer == 3 ? 3 : 4;
        const int samplesPerFrame = layer == 3 ? 384 : layer == 2 || mpeg1 ? 1152 : 576;
        // Only layer III frames carry a Xing or Info header, and it sits after the side
        // information: 17 or 32 bytes for MPEG-1 mono or stereo, 9 or 17 for the others.
        if (layer == 1) {
            const size_t xing = i + 4 + (mpeg1 ? (mono ? 17 : 32) : (mono ? 9 : 17));
            if (xing + 12 <= data.size() &&
                (data.compare(xing, 4, "Xing") == 0 || data.compare(xing, 4, "Info") == 0) && (d[xing + 7] & 1)) {
                const uint32_t frames =
                    static_cast<uint32_t>(d[xing + 8]) << 24 | d[xing + 9] << 16 | d[xing + 10] << 8 | d[xing + 11];
                return double(frames) * samplesPerFrame / rate;
            }
        }
        // The fallback assumes a constant bit rate over the bytes from this frame to the end of
        // the file. Example: 1,000,000 bytes at 128 kbps give 8,000,000 / 128,000 = 62.5 seconds.
        return double(size - offset - static_cast<long long>(i)) * 8 / (kbps[table][bitrateIndex] * 1000.0);
    }
    return -1;
}

}  // namespace

// Returns -1 for FLAC, for unknown formats and whenever a header cannot be read. Every estimate
// reads only headers and the file's tail, never the samples.
double estimateSoundSeconds(const std::string& path, int format) {
    switch (format) {
        case 0:
            return wavSeconds(path);
        case 1:
            return oggSeconds(path);
        case 2:
            return mp3Seconds(path);
        default:
            return -1;
    }
}
