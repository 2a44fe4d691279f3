// libFuzzer target for the picture reader, as the editor's check and the game's loader call it. Not part of the
// build; run by hand under ASan/UBSan when the reader or stb_image changes, and keep what it finds in
// tests/fixtures/images/fuzz (picture_fixtures_test runs both callers over them):
//
//   clang++ -std=c++17 -g -O1 -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined -I. \
//     $(pkg-config --cflags Qt5Gui freetype2) -fPIC -DFUZZ_EDITOR tests/fuzz/picture_fuzz.cpp \
//     platform/picture_file.cpp ide/scene/resource_check.cpp $(pkg-config --libs Qt5Gui freetype2) -o editor_fuzz
//   (without -DFUZZ_EDITOR and resource_check.cpp for the game's loader)
//   ./editor_fuzz -max_len=65536 -timeout=10 corpus/ tests/fixtures/images/fuzz/
#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/picture_file.h"
#ifdef FUZZ_EDITOR
#include "ide/scene/resource_check.h"
#endif

namespace {
// Headers may claim up to the texture limit (a gigabyte of pixels); decoding those is not what is looked for here.
constexpr long long kDecodedPixels = 4 << 20;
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
        if (resourcecheck::pictureProblem(fd, &image).isEmpty())
            image = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    }
#else
    picturefile::Picture picture;
    if (picturefile::readHeader(fd, picture).empty() && (long long)picture.width * picture.height <= kDecodedPixels)
        picturefile::decodeFile("/proc/self/fd/" + std::to_string(fd), picture);
#endif
    close(fd);
    return 0;
}
