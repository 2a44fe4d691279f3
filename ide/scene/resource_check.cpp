#include "ide/scene/resource_check.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>

// The game's own image loader, kept private to this file: the runtime has its copy.
#define STB_IMAGE_STATIC
#define STB_IMAGE_IMPLEMENTATION
#include <stb/stb_image.h>

namespace resourcecheck {

namespace {

// The file as stb_image's reader sees it: read from offset 0 on through a buffer of its own (stb_image asks for 128
// bytes at a time), never moving the descriptor.
struct FileReader {
    explicit FileReader(int fd) : fd(fd) {}
    int fd;
    off_t offset = 0;  // of the buffer's first byte in the file
    QByteArray buffer;
    int used = 0;  // bytes of the buffer handed out
    bool atEnd = false;
};

int readBytes(void* user, char* data, int size) {
    auto* file = static_cast<FileReader*>(user);
    int done = 0;
    while (done < size && !file->atEnd) {
        if (file->used == file->buffer.size()) {
            file->offset += file->buffer.size();
            file->buffer.resize(1 << 20);
            ssize_t got;
            do got = ::pread(file->fd, file->buffer.data(), size_t(file->buffer.size()), file->offset);
            while (got < 0 && errno == EINTR);
            file->buffer.resize(int(qMax<ssize_t>(got, 0)));
            file->used = 0;
            if (got <= 0) {
                file->atEnd = true;
                break;
            }
        }
        const int part = qMin(size - done, int(file->buffer.size()) - file->used);
        std::memcpy(data + done, file->buffer.constData() + file->used, size_t(part));
        file->used += part;
        done += part;
    }
    return done;
}

void skipBytes(void* user, int n) {
    auto* file = static_cast<FileReader*>(user);
    const qint64 at = qMax<qint64>(0, qint64(file->offset) + file->used + n);
    // Within the buffer, or read again from the new place.
    if (at >= file->offset && at <= qint64(file->offset) + file->buffer.size()) {
        file->used = int(at - file->offset);
        return;
    }
    file->offset = off_t(at);
    file->buffer.clear();
    file->used = 0;
    file->atEnd = false;
}

int atEnd(void* user) {
    return static_cast<FileReader*>(user)->atEnd ? 1 : 0;
}

const stbi_io_callbacks kCallbacks = {readBytes, skipBytes, atEnd};

void freePixels(void* pixels) {
    stbi_image_free(pixels);
}

}  // namespace

QString pictureProblem(int fd, QImage* image) {
    FileReader header(fd);
    int width = 0, height = 0, channels = 0;
    if (!stbi_info_from_callbacks(&kCallbacks, &header, &width, &height, &channels)) {
        if (header.offset == 0 && header.buffer.isEmpty()) return QStringLiteral("文件是空的");
        return QString::fromLatin1(stbi_failure_reason());
    }
    if (width > kMaxTextureSide || height > kMaxTextureSide)
        return QStringLiteral("%1×%2 像素，超过游戏能画的 %3×%3（显卡纹理的上限）")
            .arg(width)
            .arg(height)
            .arg(kMaxTextureSide);
    if (!image) return QString();
    FileReader whole(fd);
    stbi_set_flip_vertically_on_load(0);
    stbi_uc* pixels = stbi_load_from_callbacks(&kCallbacks, &whole, &width, &height, &channels, 4);
    if (!pixels) return QString::fromLatin1(stbi_failure_reason());
    // The decoded block becomes the image's own: no copy of a picture that may be a gigabyte.
    *image = QImage(pixels, width, height, width * 4, QImage::Format_RGBA8888, freePixels, pixels);
    return QString();
}

QString fontProblem(const QByteArray& bytes) {
    if (bytes.isEmpty()) return QStringLiteral("文件是空的");
    FT_Library library = nullptr;
    if (FT_Init_FreeType(&library)) return QStringLiteral("FreeType 无法启动");
    FT_Face face = nullptr;
    const FT_Error error = FT_New_Memory_Face(library, reinterpret_cast<const FT_Byte*>(bytes.constData()),
                                              FT_Long(bytes.size()), 0, &face);
    if (face) FT_Done_Face(face);
    FT_Done_FreeType(library);
    if (!error) return QString();
    if (error == FT_Err_Unknown_File_Format) return QStringLiteral("不是 FreeType 认得的字体格式");
    const char* text = FT_Error_String(error);
    return text ? QString::fromLatin1(text) : QStringLiteral("FreeType 错误 %1").arg(error);
}

QString sizeText(qint64 bytes) {
    if (bytes < 1024) return QStringLiteral("%1 字节").arg(bytes);
    const bool mebi = bytes >= (qint64{1} << 20);
    const qint64 unit = mebi ? qint64{1} << 20 : 1024;
    const qint64 tenths = bytes * 10 / unit;  // rounded down
    return QStringLiteral("%1.%2 %3").arg(tenths / 10).arg(tenths % 10).arg(mebi ? "MiB" : "KiB");
}

}  // namespace resourcecheck
