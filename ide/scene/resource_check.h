#pragma once
// Pictures and fonts a scene names, checked by reading them as the game does: pictures with the game's image loader,
// fonts with FreeType (the first face, as the game opens it). Never by their file names.
#include <QByteArray>
#include <QImage>
#include <QString>

namespace resourcecheck {

// The largest picture or font file the editor reads; a larger one is refused before it is read.
constexpr qint64 kMaxResourceBytes = qint64{64} << 20;

// Why the bytes are no picture the game can draw (the loader's reason), or empty. image receives the decoded picture.
QString pictureProblem(const QByteArray& bytes, QImage* image = nullptr);

// Why FreeType cannot open the bytes as a font (its reason), or empty.
QString fontProblem(const QByteArray& bytes);

}  // namespace resourcecheck
