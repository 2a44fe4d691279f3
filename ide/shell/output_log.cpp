#include "ide/shell/output_log.h"

#include <QStringList>

namespace {

// A callback's exception reaches the panel as the game's "回调异常: …" line, whatever the script threw.
const QStringList& errorMarkers() {
    static const QStringList markers = {QStringLiteral("错误"), QStringLiteral("Error"), QStringLiteral("失败"),
                                        QStringLiteral("回调异常"), QStringLiteral("Failed to open file")};
    return markers;
}

bool containsAny(const QString& text, const QStringList& markers) {
    for (const QString& marker : markers) {
        if (text.contains(marker)) return true;
    }
    return false;
}

}  // namespace

QColor outputLineColor(const QString& text) {
    if (containsAny(text, errorMarkers())) return QColor(244, 71, 71);
    if (containsAny(text, {QStringLiteral("警告"), QStringLiteral("Warning")})) return QColor(204, 204, 0);
    if (containsAny(text, {QStringLiteral("成功"), QStringLiteral("Success"), QStringLiteral("完成")}))
        return QColor(117, 190, 117);
    return QColor(204, 204, 204);
}

QByteArray consoleLogLine(const QString& text) {
    const QByteArray local = text.toLocal8Bit();
    if (containsAny(text, errorMarkers()) || text.contains(QStringLiteral("[ERROR]"))) {
        if (text.contains(QStringLiteral("[ERROR]"))) return "\33[1;31m" + local + "\33[0m\n";
        return "\33[1;31m[ERROR] " + local + "\33[0m\n";
    }
    if (containsAny(text, {QStringLiteral("警告"), QStringLiteral("Warning"), QStringLiteral("[WARN]")})) {
        if (text.contains(QStringLiteral("[WARN]"))) return "\33[1;33m" + local + "\33[0m\n";
        return "\33[1;33m[WARN]  " + local + "\33[0m\n";
    }
    if (containsAny(text, {QStringLiteral("成功"), QStringLiteral("完成")}))
        return "\33[1;32m[SUCCESS] " + local + "\33[0m\n";
    return local + "\n";
}

const char* outputPanelStyle() {
    return "QPlainTextEdit { padding-left: 14px; background-color: rgb(31, 31, 31); color: rgb(204, 204, 204); border: "
           "none;"
           " font-family: 'Consolas', 'Monaco', 'Courier New', monospace; font-size: 13px;"
           " selection-background-color: rgba(38, 79, 120, 150); }"
           "QScrollBar:vertical { width: 14px; background: rgb(31, 31, 31); border: none; margin: 0px; }"
           "QScrollBar:horizontal { height: 14px; background: rgb(31, 31, 31); border: none; margin: 0px; }"
           "QScrollBar::handle { background: rgba(121, 121, 121, 100); }"
           "QScrollBar::handle:hover { background: rgba(121, 121, 121, 180); }"
           "QScrollBar::add-line, QScrollBar::sub-line { width: 0px; height: 0px; border: none; background: none; }"
           "QScrollBar::add-page, QScrollBar::sub-page { background: none; }";
}
