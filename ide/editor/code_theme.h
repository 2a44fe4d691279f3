#pragma once
#include <QColor>

// The editor's colours in the day and the night look. Every text colour keeps at least 4.5:1 contrast against the
// background it is drawn on.
struct EditorTheme {
    bool night = false;
    QColor background;
    QColor text;
    QColor gutterBackground;
    QColor lineNumber;
    QColor currentLineNumber;
    QColor currentLine;     // band behind the cursor's line
    QColor selectionMatch;  // other occurrences of the selected text
    QColor searchMark;
    QColor currentSearchHit;
    // Highlighter colours.
    QColor keyword, member, string, call, className, control, literal, number, parameter, comment;
    QColor brackets[3];
};

// "isNightmode" of group "view" in "./config.ini" (missing: day).
bool readNightMode();
const EditorTheme& editorTheme(bool night);
