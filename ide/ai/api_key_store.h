#pragma once
#include <QString>

// Where the AI key lives between runs: the desktop's secret store when one answers on the session bus, else a
// settings file readable by its owner only. The file holds the key scrambled, which only keeps it out of plain
// sight; it is not encryption.
class ApiKeyStore {
public:
    // Scrambled form of a key: its UTF-8 bytes XORed with a fixed byte, in standard Base64.
    static QString scramble(const QString& key);
    static QString unscramble(const QString& stored);

    // True when a secret service is registered on the session bus. Without a bus address nothing is asked.
    static bool secretServiceAvailable();
    // The fallback settings file.
    static QString fallbackFilePath();

    // The stored key, empty when none is stored.
    static QString load();
    static void save(const QString& key);
};
