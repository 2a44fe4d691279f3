#pragma once
// Pictures and fonts a scene names, checked by reading them as the game does: pictures with the game's image loader,
// fonts with FreeType (the first face, as the game opens it). Never by their file names.
#include <QByteArray>
#include <QImage>
#include <QSize>
#include <QString>

namespace resourcecheck {

// The widest and highest picture the game draws: GL_MAX_TEXTURE_SIZE on the machines it runs on (Mesa's llvmpipe
// and the desktop GPUs of the last decade give 16384). A larger picture makes no texture.
constexpr int kMaxTextureSide = 16384;

// The largest font file the editor reads; a larger one is refused before it is read.
constexpr qint64 kMaxFontBytes = qint64{64} << 20;

// Why the open file fd is no picture the game can draw (the loader's reason, a picture without pixels, or a side
// beyond the texture limit), or empty. The game's own picture reader reads it. Without image only the picture's
// header is read; with it the whole picture is decoded into image. size, when given, gets the header's size.
QString pictureProblem(int fd, QImage* image = nullptr, QSize* size = nullptr);

// Why FreeType cannot open the bytes as a font (its reason), or empty.
QString fontProblem(const QByteArray& bytes);

// A file's size as said to the user: bytes below 1 KiB, else KiB or MiB with one decimal, rounded down so a size
// just over a limit never reads as the limit.
QString sizeText(qint64 bytes);

}  // namespace resourcecheck
