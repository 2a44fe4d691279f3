/*
 * Turns the game's picture loader and FreeType verdicts into a reason for the user, or empty when
 * the file is usable. pictureProblem reads only the header, and decodes just when an image is
 * asked for and both sides fit the texture limit. fontProblem opens the bytes as a face and
 * releases it at once.
 */
#include "ide/scene/resource_check.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <cstdlib>

#include "platform/picture_file.h"

namespace resourcecheck {

namespace {

// Only the loader's empty-file reason is translated; any other reason passes through as given.
QString reasonText(const std::string& reason) {
    if (reason == "the file is empty") return QStringLiteral("文件是空的");
    return QString::fromStdString(reason);
}

QString beyondLimit(int width, int height) {
    // Empty when both sides fit, so 16384×16384 passes and 16385×1 does not.
    if (width <= kMaxTextureSide && height <= kMaxTextureSide) return QString();
    return QStringLiteral("%1×%2 像素，超过游戏能画的 %3×%3（显卡纹理的上限）")
        .arg(width)
        .arg(height)
        .arg(kMaxTextureSide);
}

// The decoded block is freed with std::free once the last QImage sharing it goes.
void freePixels(void* pixels) {
    std::free(pixels);
}

}  // namespace

QString pictureProblem(int fd, QImage* image, QSize* size) {
    picturefile::Picture picture;
    const std::string reason = picturefile::readHeader(fd, picture);
    if (!reason.empty()) return reasonText(reason);
    // size is set before the limit check, so callers get a too-large picture's dimensions too.
    if (size) *size = QSize(picture.width, picture.height);
    const QString beyond = beyondLimit(picture.width, picture.height);
    if (!beyond.isEmpty() || !image) return beyond;
    const std::string decodeReason = picturefile::decode(fd, picture);
    if (!decodeReason.empty()) return reasonText(decodeReason);
    // The decoded block becomes the image's own: no copy of a picture that may be a gigabyte.
    unsigned char* pixels = picture.rgba.release();
    *image =
        QImage(pixels, picture.width, picture.height, picture.width * 4, QImage::Format_RGBA8888, freePixels, pixels);
    return QString();
}

QString fontProblem(const QByteArray& bytes) {
    if (bytes.isEmpty()) return QStringLiteral("文件是空的");
    FT_Library library = nullptr;
    if (FT_Init_FreeType(&library)) return QStringLiteral("FreeType 无法启动");
    FT_Face face = nullptr;
    const FT_Error error = FT_New_Memory_Face(library, reinterpret_cast<const FT_Byte*>(bytes.constData()),
                                              FT_Long(bytes.size()), 0, &face);
    // Face and library are released before the error is read, so no return leaves them open.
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
    // Example: 1536 bytes gives tenths 15, shown as 1.5 KiB; 1048575 bytes gives 1023.9 KiB.
    const qint64 tenths = bytes * 10 / unit;  // rounded down
    return QStringLiteral("%1.%2 %3").arg(tenths / 10).arg(tenths % 10).arg(mebi ? "MiB" : "KiB");
}

}  // namespace resourcecheck
