#include "formats/packed_script_writer.h"

#include <lzo/lzo1x.h>

#include <cstdio>
#include <cstring>
#include <ctime>
#include <memory>
#include <new>
#include <vector>

#include "formats/packed_script.h"

namespace {

using Header = PackedScriptHeader;

const char kWebsiteLine[] = "https://www.zorvan.com\r\n";

// LZO1X-1's worst case for incompressible input.
uint64_t compressBound(uint64_t size) {
    return size + size / 16 + 64 + 3;
}

void putU32(unsigned char* at, uint32_t value) {
    for (int i = 0; i < 4; ++i) at[i] = static_cast<unsigned char>((value >> (8 * i)) & 0xFF);
}

std::string bannerText(const std::string& packedAt, uint32_t fileLength) {
    std::string banner = "Zorvan Game Engine File\r\nVersion: 1.0.0.0\r\n";
    banner += packedAt;
    banner += "Size: " + std::to_string(fileLength) + "\r\n";
    banner += kWebsiteLine;
    banner += "\r\n";
    return banner;
}

struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

bool readWholeFile(const std::string& path, std::vector<unsigned char>& bytes) {
    File file(std::fopen(path.c_str(), "rb"));
    if (!file || std::fseek(file.get(), 0, SEEK_END) != 0) return false;
    const long size = std::ftell(file.get());
    if (size <= 0 || static_cast<uint64_t>(size) > Header::kMaxFileBytes) return false;
    std::rewind(file.get());
    bytes.resize(static_cast<size_t>(size));
    return std::fread(bytes.data(), 1, bytes.size(), file.get()) == bytes.size();
}

// Writes a new file; one that could be opened but not completed is removed again.
bool writeWholeFile(const std::string& path, const std::string& bytes) {
    std::FILE* raw = std::fopen(path.c_str(), "wb");
    if (!raw) return false;
    const bool written = std::fwrite(bytes.data(), 1, bytes.size(), raw) == bytes.size();
    const bool closed = std::fclose(raw) == 0;
    if (written && closed) return true;
    std::remove(path.c_str());
    return false;
}

}  // namespace

std::string packedTimestamp() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    char text[32] = {};
    if (!localtime_r(&now, &local) || std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &local) == 0)
        return "1970-01-01 00:00:00";
    return text;
}

std::string packScriptImage(const unsigned char* plain, size_t size, const std::string& packedAt) {
    if (!plain || size == 0 || Header::kSize + compressBound(size) > Header::kMaxFileBytes) return {};
    static const bool lzoReady = lzo_init() == LZO_E_OK;
    if (!lzoReady) return {};
    try {
        // Compressed into a buffer that is not cleared first: of its worst-case size, only the pages the payload
        // takes are ever touched. The image is then the header and that payload.
        const std::unique_ptr<unsigned char[]> payload(new unsigned char[compressBound(size)]);
        std::vector<unsigned char> work(LZO1X_1_MEM_COMPRESS);
        lzo_uint stored = static_cast<lzo_uint>(compressBound(size));
        if (lzo1x_1_compress(plain, size, payload.get(), &stored, work.data()) != LZO_E_OK) return {};
        std::string image(Header::kSize, '\0');
        image.append(reinterpret_cast<const char*>(payload.get()), stored);
        auto* out = reinterpret_cast<unsigned char*>(image.data());

        const auto plainLength = static_cast<uint32_t>(size);
        const unsigned char key = Header::scrambleByte(plainLength);
        for (size_t i = Header::kSize; i < image.size(); ++i) out[i] ^= key;

        const auto fileLength = static_cast<uint32_t>(image.size());
        std::memcpy(out + Header::kMagicOffset, Header::kMagic, Header::kMagicSize);
        const std::string banner = bannerText(packedAt, fileLength);
        if (banner.size() >= Header::kBannerSize) return {};
        std::memcpy(out + Header::kBannerOffset, banner.data(), banner.size());
        putU32(out + Header::kTotalLengthOffset, fileLength);
        putU32(out + Header::kUncompressedLengthOffset, plainLength);
        putU32(out + Header::kPayloadLengthOffset, static_cast<uint32_t>(stored));
        putU32(out + Header::kPayloadOffsetOffset, Header::kPayloadOffset);
        const std::string digits = md5Digits(out + Header::kSize, stored);
        if (digits.size() < Header::kDigestSize) return {};
        std::memcpy(out + Header::kDigestOffset, digits.data(), Header::kDigestSize);
        return image;
    } catch (const std::bad_alloc&) {
        return {};
    }
}

bool packJsData(const std::string& path) {
    try {
        std::vector<unsigned char> plain;
        if (!readWholeFile(path, plain)) return false;
        const std::string image = packScriptImage(plain.data(), plain.size(), packedTimestamp());
        if (image.empty()) return false;
        const std::string temporary = path + ".tmp";
        if (!writeWholeFile(temporary, image)) return false;
        if (std::rename(temporary.c_str(), path.c_str()) != 0) {
            std::remove(temporary.c_str());
            return false;
        }
        return true;
    } catch (const std::bad_alloc&) {
        return false;
    }
}
