/*
 * Supplies the editor's colours. readNightMode reads the stored day or night choice. editorTheme
 * hands out one of two palettes, each built once on its first use in a function-local static and
 * kept for the whole run, so the returned reference stays valid and callers can look it up on
 * every repaint without building it again.
 */
#include "ide/editor/code_theme.h"

#include "ide/platform/working_settings.h"

bool readNightMode() {
    // A missing setting, or one that does not convert, gives false, which is the day look.
    return workingsettings::value(QStringLiteral("view/isNightmode"), false).toBool();
}

const EditorTheme& editorTheme(bool night) {
    // Built by a lambda that is called at once, so every field is set before the const object can
    // be seen; C++ runs this initialisation only once, even when first calls happen at the same
    // time.
    static const EditorTheme nightTheme = [] {
        EditorTheme t;
        t.night = true;
        t.background = QColor(31, 31, 31);
        t.text = QColor(0xD4, 0xD4, 0xD4);
        t.gutterBackground = QColor(0, 0, 0);
        t.lineNumber = QColor(0xa0, 0xa0, 0xa4);
        t.currentLineNumber = QColor(255, 255, 255);
        t.currentLine = QColor(42, 43, 44);
        t.selectionMatch = QColor(36, 92, 116, 130);
        t.searchMark = QColor(120, 24, 24);
        t.currentSearchHit = QColor(0, 70, 130);
        t.keyword = QColor(0xFF, 0x7B, 0x72);
        t.member = QColor(0x79, 0xC0, 0xFF);
        t.string = QColor(0xA5, 0xD6, 0xFF);
        t.call = QColor(0xD2, 0xA8, 0xFF);
        t.className = QColor(0x4E, 0xC9, 0xB0);
        t.control = QColor(0xC5, 0x86, 0xC0);
        t.literal = QColor(0x56, 0x9C, 0xD6);
        t.number = QColor(0xB5, 0xCE, 0xA8);
        t.parameter = QColor(0xFF, 0xA6, 0x57);
        t.comment = QColor(0x57, 0xA6, 0x4A);
        t.brackets[0] = QColor(0xFF, 0xD7, 0x00);
        t.brackets[1] = QColor(0xDA, 0x70, 0xD6);
        t.brackets[2] = QColor(0x17, 0x9F, 0xFF);
        return t;
    }();
    // The night colours are pale and would fade into white; the day look uses darker tones of the same hues.
    static const EditorTheme dayTheme = [] {
        EditorTheme t;
        t.background = QColor(255, 255, 255);
        t.text = QColor(0, 0, 0);
        t.gutterBackground = QColor(0, 0, 0);
        t.lineNumber = QColor(0xa0, 0xa0, 0xa4);
        t.currentLineNumber = QColor(255, 255, 255);
        t.currentLine = QColor(0xE8, 0xF0, 0xF8);
        t.selectionMatch = QColor(36, 92, 116, 60);
        t.searchMark = QColor(255, 160, 160);
        t.currentSearchHit = QColor(150, 200, 255);
        t.keyword = QColor(0xCF, 0x22, 0x2E);
        t.member = QColor(0x05, 0x50, 0xAE);
        t.string = QColor(0x0A, 0x30, 0x69);
        t.call = QColor(0x82, 0x50, 0xDF);
        t.className = QColor(0x0E, 0x6B, 0x5C);
        t.control = QColor(0x9A, 0x2A, 0x94);
        t.literal = QColor(0x1F, 0x5F, 0xA6);
        t.number = QColor(0x3B, 0x6E, 0x22);
        t.parameter = QColor(0x95, 0x38, 0x00);
        t.comment = QColor(0x2E, 0x6E, 0x24);
        t.brackets[0] = QColor(0x8A, 0x6A, 0x00);
        t.brackets[1] = QColor(0x9B, 0x2F, 0x98);
        t.brackets[2] = QColor(0x0B, 0x5C, 0xB0);
        return t;
    }();
    // Only the night palette sets the night flag; the day palette keeps the default false.
    return night ? nightTheme : dayTheme;
}
