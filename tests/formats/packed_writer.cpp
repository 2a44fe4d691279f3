/*
 * Builds packed script files as byte strings for tests. compressLzo runs LZO1X-1. packCompressed
 * zero-fills a header, appends the payload XORed with one byte derived from the uncompressed
 * length, and calls resign to write the payload's MD5 into the digest field as lowercase hex.
 * longMatchStream hand-builds a stream, and getU32 and setU32 let tests edit header fields before
 * signing again.
 */
#include "tests/formats/packed_writer.h"

#include <lzo/lzo1x.h>
#include <openssl/evp.h>

#include <cstring>
#include <stdexcept>
#include <vector>

#include "formats/packed_script.h"
#include "formats/packed_script_writer.h"

namespace packedwriter {

using Header = PackedScriptHeader;

std::string compressLzo(const std::string& data) {
    // The static runs lzo_init once per process; if it fails, the result is kept and every call
    // throws.
    static const bool ready = lzo_init() == LZO_E_OK;
    if (!ready) throw std::runtime_error("lzo_init failed");
    // LZO1X's worst case for incompressible input.
    std::string out(data.size() + data.size() / 16 + 64 + 3, '\0');
    std::vector<unsigned char> work(LZO1X_1_MEM_COMPRESS);
    // Starts at the buffer's full capacity (237 bytes for 160 input bytes), and the compressor
    // lowers it to the count written.
    lzo_uint outLength = out.size();
    if (lzo1x_1_compress(reinterpret_cast<const unsigned char*>(data.data()), data.size(),
                         reinterpret_cast<unsigned char*>(out.data()), &outLength, work.data()) != LZO_E_OK)
        throw std::runtime_error("lzo1x_1_compress failed");
    out.resize(outLength);
    return out;
}

std::string longMatchStream(size_t zeroBytes) {
    std::string stream;
    stream += static_cast<char>(17 + 4);  // first literal run of 4
    stream += "aaaa";
    stream += static_cast<char>(0x20);  // match, length extended by what follows
    stream.append(zeroBytes, '\0');     // 255 more each
    stream += static_cast<char>(0xFF);  // then 31 + 255, plus 2
    stream.append(2, '\0');             // distance 1
    stream += static_cast<char>(0x11);  // end of stream
    stream.append(2, '\0');
    return stream;
}

size_t longMatchOutputSize(size_t zeroBytes) {
    // With 2 zero bytes: 4 literals + 510 + 31 + 255 + 2 = 802 bytes.
    return 4 + 255 * zeroBytes + 31 + 255 + 2;
}

uint32_t getU32(const std::string& file, size_t offset) {
    const auto* p = reinterpret_cast<const unsigned char*>(file.data() + offset);
    // Byte 0 is least significant, so bytes 01 02 03 04 give 0x04030201.
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
           static_cast<uint32_t>(p[3]) << 24;
}

void setU32(std::string& file, size_t offset, uint32_t value) {
    for (int i = 0; i < 4; ++i) file[offset + i] = static_cast<char>((value >> (8 * i)) & 0xFF);
}

void resign(std::string& file) {
    if (file.size() < Header::kSize) return;
    const uint64_t offset = getU32(file, Header::kPayloadOffsetOffset);
    const uint64_t length = getU32(file, Header::kPayloadLengthOffset);
    // Both fields are widened to 64 bits, so their sum cannot wrap before the bounds check.
    if (offset + length > file.size()) return;
    // Hashed here rather than with the reader's helpers, so the tests check those too.
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int digestLength = 0;
    if (EVP_Digest(file.data() + offset, length, digest, &digestLength, EVP_md5(), nullptr) != 1)
        throw std::runtime_error("MD5 failed");
    static const char kDigits[] = "0123456789abcdef";
    // Each digest byte becomes two hex digits, high nibble first (0xAB gives ab), so kDigestSize /
    // 2 digest bytes fill the field.
    for (size_t i = 0; i < Header::kDigestSize / 2; ++i) {
        file[Header::kDigestOffset + 2 * i] = kDigits[digest[i] >> 4];
        file[Header::kDigestOffset + 2 * i + 1] = kDigits[digest[i] & 0x0F];
    }
}

std::string packCompressed(const std::string& compressed, uint32_t uncompressedLength) {
    std::string file(Header::kSize, '\0');
    std::memcpy(file.data() + Header::kMagicOffset, Header::kMagic, Header::kMagicSize);
    // A banner in bytes that the reader ignores.
    const char banner[] = "Corvex packed script\r\n";
    std::memcpy(file.data() + 8, banner, sizeof banner - 1);
    setU32(file, Header::kTotalLengthOffset, static_cast<uint32_t>(Header::kSize + compressed.size()));
    setU32(file, Header::kUncompressedLengthOffset, uncompressedLength);
    setU32(file, Header::kPayloadLengthOffset, static_cast<uint32_t>(compressed.size()));
    setU32(file, Header::kPayloadOffsetOffset, Header::kPayloadOffset);

    // XOR with one byte undoes itself, so the same key, taken again from the length field,
    // unscrambles the payload.
    const char key = static_cast<char>(Header::scrambleByte(uncompressedLength));
    for (char c : compressed) file.push_back(static_cast<char>(c ^ key));
    // This runs last because resign hashes the stored, scrambled bytes that the offset and length
    // fields point at.
    resign(file);
    return file;
}

std::string packScript(const std::string& data, uint32_t uncompressedLength) {
    return packCompressed(compressLzo(data), uncompressedLength);
}

std::string packScript(const std::string& data) {
    // The exporter's own writer; the variants above craft what it never writes.
    return packScriptImage(reinterpret_cast<const unsigned char*>(data.data()), data.size(), "2024-01-02 03:04:05");
}

}  // namespace packedwriter
