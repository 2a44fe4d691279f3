/*
 * Formats the updater's console progress lines; each one starts with a carriage return, so the
 * next line written overwrites it in place.
 */
#include "ide/update/progress_line.h"

#include <cstdio>

namespace progressline {

QByteArray downloadLine(qint64 received, qint64 total) {
    if (total <= 0) return QByteArray();
    received = qBound<qint64>(0, received, total);
    const double ratio = static_cast<double>(received) / static_cast<double>(total);
    const int percent = static_cast<int>(ratio * 100);
    // Values are truncated, not rounded. For 2.5 of 10 MB the ratio is 0.25, which gives 25%,
    // seven '=' cells and '>' in cell 7; at 100% all 30 cells are '=' and no '>' fits.
    const int cells = static_cast<int>(ratio * 30);
    QByteArray bar = "[";
    for (int i = 0; i < 30; ++i) bar += i < cells ? '=' : (i == cells ? '>' : ' ');
    bar += ']';
    char line[160];
    std::snprintf(line, sizeof line, "\rDownloading: %s %3d%%  (%6.2fMB / %6.2fMB)", bar.constData(), percent,
                  static_cast<double>(received) / 1048576.0, static_cast<double>(total) / 1048576.0);
    return QByteArray(line);
}

QByteArray spinnerLine(int tick) {
    static const char steps[] = {'/', '-', '\\', '|'};
    // Adding 4 before the second modulo keeps negative ticks in 0..3, so -1 picks '|'.
    const int index = ((tick % 4) + 4) % 4;
    return QByteArray("\rUnzipping environment package... [ ") + steps[index] + " ] waiting...";
}

}  // namespace progressline
