#include "formats/packed_script.h"
#include "platform/file_descriptor.h"

#include <fcntl.h>
#include <lzo/lzo1x.h>
#include <openssl/evp.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <new>

namespace {

using Header = PackedScriptHeader;

constexpr uint64_t kMaxFileBytes = Header::kMaxFileBytes;
// An LZO1X stream decodes to less than 255 bytes per input byte (the longest
// output per input comes from match lengths extended by runs of zero bytes), so
// the decompressor can never need more room than this many times its input.
constexpr uint64_t kLzoMaxExpansion = 256;
// No script text is longer than this. Together with the expansion bound it keeps
// a damaged length field from sizing a buffer of gigabytes.
constexpr uint64_t kMaxOutputBytes = uint64_t{1} << 30;

uint32_t readU32(const unsigned char* p) {
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
           static_cast<uint32_t>(p[3]) << 24;
}

struct PayloadLayout {
    size_t offset = 0;
    size_t length = 0;
    uint32_t uncompressedLength = 0;
};

// Checks what the header promises against the file's size; nothing behind the
// header is needed for that, so a foreign or damaged file is refused before its
// payload is read.
bool checkHeader(const unsigned char* header, size_t size, PayloadLayout& layout) {
    if (size < Header::kSize || size > kMaxFileBytes) return false;
    const uint64_t offset = readU32(header + Header::kPayloadOffsetOffset);
    const uint64_t length = readU32(header + Header::kPayloadLengthOffset);
    if (offset + length > size) return false;

    if (std::memcmp(header + Header::kMagicOffset, Header::kMagic, Header::kMagicSize) != 0) return false;
    if (readU32(header + Header::kTotalLengthOffset) != size) return false;
    const uint32_t uncompressedLength = readU32(header + Header::kUncompressedLengthOffset);
    if (uncompressedLength == 0) return false;

    layout.offset = static_cast<size_t>(offset);
    layout.length = static_cast<size_t>(length);
    layout.uncompressedLength = uncompressedLength;
    return true;
}

// The digest field against the payload as stored.
bool checkDigest(const unsigned char* header, const unsigned char* payload, size_t length) {
    const std::string digits = md5Digits(payload, length);
    return digits.size() >= Header::kDigestSize &&
           std::memcmp(header + Header::kDigestOffset, digits.data(), Header::kDigestSize) == 0;
}

bool lzoReady() {
    static const bool ready = lzo_init() == LZO_E_OK;
    return ready;
}

// XORs every byte with the scramble byte, eight at a time where it can.
void unscramble(const unsigned char* from, unsigned char* to, size_t length, unsigned char key) {
    const uint64_t wide = key * uint64_t{0x0101010101010101};
    size_t i = 0;
    for (; i + 8 <= length; i += 8) {
        uint64_t word;
        std::memcpy(&word, from + i, 8);
        word ^= wide;
        std::memcpy(to + i, &word, 8);
    }
    for (; i < length; ++i) to[i] = from[i] ^ key;
}

// Decompresses the unscrambled payload into the script text and the line table behind it.
PackedScript decodePayload(const unsigned char* payload, size_t length, uint32_t uncompressedLength) {
    if (!lzoReady()) return {};
    // The output may take up to twice the uncompressed length. Output beyond the
    // expansion bound cannot occur, so capping the buffer there changes no result.
    const uint64_t capacity = std::min({uint64_t{2} * uncompressedLength, kLzoMaxExpansion * length, kMaxOutputBytes});
    if (capacity < 2) return {};

    // Decompress straight into the result, sized for the usual case of exactly the
    // uncompressed length; only longer output needs the second, larger attempt.
    std::string text;
    int status = LZO_E_OUTPUT_OVERRUN;
    lzo_uint written = 0;
    for (uint64_t room : {std::min<uint64_t>(uncompressedLength, capacity), capacity}) {
        if (room < 2) continue;
        text.resize(static_cast<size_t>(room));
        written = static_cast<lzo_uint>(room);
        status =
            lzo1x_decompress_safe(payload, length, reinterpret_cast<unsigned char*>(text.data()), &written, nullptr);
        if (status != LZO_E_OUTPUT_OVERRUN || room == capacity) break;
    }
    if (status != LZO_E_OK || written < 2) return {};

    // The exporter ends the text with a line end; the text also ends at a NUL. Behind the last NUL, the line table.
    const size_t end = written - 2;
    PackedScript packed;
    const void* nul = std::memchr(text.data(), 0, end);
    if (nul) {
        const size_t last = text.find_last_of('\0', end - 1);
        packed.lineTable = text.substr(last + 1, end - last - 1);
    }
    text.resize(nul ? static_cast<size_t>(static_cast<const char*>(nul) - text.data()) : end);
    packed.text = std::move(text);
    return packed;
}

// Reads exactly length bytes at offset. False on an error or when the file ends first.
bool readAt(int fd, unsigned char* to, size_t length, size_t offset) {
    size_t done = 0;
    while (done < length) {
        const ssize_t n = ::pread(fd, to + done, length - done, static_cast<off_t>(offset + done));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;  // an error, or the file shrank while we read it
        done += static_cast<size_t>(n);
    }
    return true;
}

// The digest field against the payload as it lies in the file, read in pieces, so
// that a damaged file is refused without holding its payload in memory.
bool fileDigestMatches(int fd, const unsigned char* header, const PayloadLayout& layout) {
    std::unique_ptr<EVP_MD_CTX, void (*)(EVP_MD_CTX*)> context(EVP_MD_CTX_new(), EVP_MD_CTX_free);
    if (!context || EVP_DigestInit_ex(context.get(), EVP_md5(), nullptr) != 1) return false;
    unsigned char piece[65536];
    for (size_t done = 0; done < layout.length;) {
        const size_t n = std::min(sizeof piece, layout.length - done);
        if (!readAt(fd, piece, n, layout.offset + done) || EVP_DigestUpdate(context.get(), piece, n) != 1) return false;
        done += n;
    }
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int digestLength = 0;
    if (EVP_DigestFinal_ex(context.get(), digest, &digestLength) != 1 || digestLength != 16) return false;
    const std::string digits = md5Hex(digest, digestLength);
    return std::memcmp(header + Header::kDigestOffset, digits.data(), Header::kDigestSize) == 0;
}

}  // namespace

std::string md5Hex(const unsigned char* bytes, size_t n) {
    static const char kDigits[] = "0123456789abcdef";
    std::string hex(n * 2, '0');
    for (size_t i = 0; i < n; ++i) {
        hex[2 * i] = kDigits[bytes[i] >> 4];
        hex[2 * i + 1] = kDigits[bytes[i] & 0x0F];
    }
    return hex;
}

std::string md5Digits(const unsigned char* bytes, size_t n) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int digestLength = 0;
    if (EVP_Digest(bytes, n, digest, &digestLength, EVP_md5(), nullptr) != 1 || digestLength != 16) return {};
    return md5Hex(digest, digestLength);
}

PackedScript unpackScriptImage(const unsigned char* data, size_t size) {
    try {
        PayloadLayout layout;
        if (!data || !checkHeader(data, size, layout)) return {};
        if (!checkDigest(data, data + layout.offset, layout.length)) return {};
        std::unique_ptr<unsigned char[]> payload(new unsigned char[std::max<size_t>(layout.length, 1)]);
        unscramble(data + layout.offset, payload.get(), layout.length, Header::scrambleByte(layout.uncompressedLength));
        return decodePayload(payload.get(), layout.length, layout.uncompressedLength);
    } catch (const std::bad_alloc&) {
        return {};
    }
}

PackedScript readPackedScriptFile(const std::string& path) {
    try {
        // Non-blocking, so a FIFO in the file's place cannot hang the open; it is then refused below.
        FileDescriptor fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
        if (fd.get() < 0) return {};
        struct stat info {};
        if (::fstat(fd.get(), &info) != 0 || !S_ISREG(info.st_mode)) return {};
        if (info.st_size < static_cast<off_t>(Header::kSize) || static_cast<uint64_t>(info.st_size) > kMaxFileBytes)
            return {};
        const size_t size = static_cast<size_t>(info.st_size);

        unsigned char header[Header::kSize];
        PayloadLayout layout;
        if (!readAt(fd.get(), header, Header::kSize, 0) || !checkHeader(header, size, layout)) return {};

        // Only the payload is read into memory, and only once the header and the digest have been found sound. The
        // digest is checked again on what was read, in case the file changed in between.
        if (!fileDigestMatches(fd.get(), header, layout)) return {};
        std::unique_ptr<unsigned char[]> payload(new unsigned char[std::max<size_t>(layout.length, 1)]);
        if (!readAt(fd.get(), payload.get(), layout.length, layout.offset)) return {};
        if (!checkDigest(header, payload.get(), layout.length)) return {};
        unscramble(payload.get(), payload.get(), layout.length, Header::scrambleByte(layout.uncompressedLength));
        return decodePayload(payload.get(), layout.length, layout.uncompressedLength);
    } catch (const std::bad_alloc&) {
        return {};
    }
}

std::string readPackedScript(const std::string& path) {
    return readPackedScriptFile(path).text;
}

std::string unpackScript(const unsigned char* data, size_t size) {
    return unpackScriptImage(data, size).text;
}
