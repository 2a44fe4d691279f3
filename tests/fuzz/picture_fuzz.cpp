// libFuzzer targets for the picture reader, as the editor's check and preview and the game's texture loader call it.
// Built by tests/fuzz/CMakeLists.txt (a build of its own, see there); run under ASan/UBSan when the reader or
// stb_image changes, and keep what they find in tests/fixtures/images/fuzz (picture_reader_test runs both callers
// over them). With FUZZ_EDITOR: the editor's calls (ide/scene); without: the game's (ZVTexture).
#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "platform/picture_file.h"
#ifdef FUZZ_EDITOR
#include "ide/scene/resource_check.h"
#endif

namespace {
// Headers may claim up to the texture limit (a gigabyte of pixels); decoding those is not what is looked for here, and
// a decode that takes long only because it makes many pixels (an HDR picture's million powers) is no hang.
constexpr long long kDecodedPixels = 1 << 20;
volatile unsigned sink;
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const int fd = memfd_create("picture", MFD_CLOEXEC);
    if (fd < 0) return 0;
    for (size_t done = 0; done < size;) {
        const ssize_t wrote = write(fd, data + done, size - done);
        if (wrote <= 0) break;
        done += size_t(wrote);
    }
#ifdef FUZZ_EDITOR
    QSize header;
    if (resourcecheck::pictureProblem(fd, nullptr, &header).isEmpty() &&
        (long long)header.width() * header.height() <= kDecodedPixels) {
        QImage image;
        const bool taken = resourcecheck::pictureProblem(fd, &image).isEmpty();
        // The game's loader takes the same file with the same pixels, or refuses it too.
        picturefile::Picture game;
        const bool gameTook = picturefile::decodeFile("/proc/self/fd/" + std::to_string(fd), game).empty();
        if (taken != gameTook) __builtin_trap();
        if (taken) {
            if (image.width() != game.width || image.height() != game.height ||
                std::memcmp(image.constBits(), game.rgba.get(), size_t(game.width) * size_t(game.height) * 4) != 0)
                __builtin_trap();
            image = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
        }
    }
#else
    picturefile::Picture picture;
    if (picturefile::readHeader(fd, picture).empty() && (long long)picture.width * picture.height <= kDecodedPixels &&
        picturefile::decodeFile("/proc/self/fd/" + std::to_string(fd), picture).empty()) {
        // The game uploads width * height * 4 bytes: each must be there.
        unsigned sum = 0;
        const size_t bytes = size_t(picture.width) * size_t(picture.height) * 4;
        for (size_t i = 0; i < bytes; ++i) sum += picture.rgba.get()[i];
        sink = sum;
    }
#endif
    close(fd);
    return 0;
}
