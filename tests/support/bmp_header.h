// The 54-byte header of an uncompressed 24-bit BMP, for writing large pictures row by row.
#pragma once

#include <QByteArray>

namespace testsupport {

inline QByteArray bmp24Header(qint32 width, qint32 height) {
    const qint32 pixels = width * 3 * height;
    QByteArray header(54, '\0');
    const auto put = [&](int at, qint32 value, int bytes) {
        for (int i = 0; i < bytes; ++i) header[at + i] = char((value >> (8 * i)) & 0xff);
    };
    header[0] = 'B';
    header[1] = 'M';
    put(2, 54 + pixels, 4);
    put(10, 54, 4);
    put(14, 40, 4);
    put(18, width, 4);
    put(22, height, 4);
    put(26, 1, 2);
    put(28, 24, 2);
    put(34, pixels, 4);
    return header;
}

}  // namespace testsupport
