#include "ide/scene/resource_check.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <memory>

// The game's own image loader, kept private to this file: the runtime has its copy.
#define STB_IMAGE_STATIC
#define STB_IMAGE_IMPLEMENTATION
#include <stb/stb_image.h>

namespace resourcecheck {

namespace {

// Pictures larger than this are not decoded into memory by the editor: 64 M pixels, 256 MB as RGBA.
constexpr qint64 kMaxPixels = qint64{1} << 26;

}  // namespace

QString pictureProblem(const QByteArray& bytes, QImage* image) {
    if (bytes.isEmpty()) return QStringLiteral("文件是空的");
    const auto* data = reinterpret_cast<const stbi_uc*>(bytes.constData());
    int width = 0, height = 0, channels = 0;
    if (!stbi_info_from_memory(data, bytes.size(), &width, &height, &channels))
        return QString::fromLatin1(stbi_failure_reason());
    if (qint64(width) * height > kMaxPixels)
        return QStringLiteral("%1×%2 像素，超过编辑器能显示的大小").arg(width).arg(height);
    std::unique_ptr<stbi_uc, void (*)(void*)> pixels(
        stbi_load_from_memory(data, bytes.size(), &width, &height, &channels, 4), stbi_image_free);
    if (!pixels) return QString::fromLatin1(stbi_failure_reason());
    if (image) *image = QImage(pixels.get(), width, height, width * 4, QImage::Format_RGBA8888).copy();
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

}  // namespace resourcecheck
