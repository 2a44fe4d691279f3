#pragma once
#include <QByteArray>
#include <QColor>
#include <QString>

// Colour of a line in the output panel, chosen by the words it contains.
QColor outputLineColor(const QString& text);

// The console form of a log line in batch mode: ANSI colours and a tag by its class, ending with a line break.
QByteArray consoleLogLine(const QString& text);

// The output panel's style sheet: dark, monospaced, with thin scroll bars.
const char* outputPanelStyle();
