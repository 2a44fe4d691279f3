#pragma once
// The line table of a packed script: where each project file's lines stand in the packed text, so that an exported
// program names the project's files and lines in its errors as a run from the IDE does. The exporter stores it as
// JSON behind a NUL at the end of the plain text, where a reader's text already ends; the file's format and the text
// read back are the same as without it.
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

struct PackedScriptFile {
    int firstLine = 0;  // of the packed text, from 1
    int endLine = 0;    // the first line after the file
    std::string name;   // as errors name it: project name, "/", path inside the project
};

// Makes the `size` bytes of script at `plain` the plain bytes to pack: the table placed before the script's last two
// bytes (which the reader drops) behind a NUL (where the reader's text ends). `plain` has room for table.size() + 1
// more bytes. Returns the new size; the script stays alone when there is no table or it is too short.
size_t placeLineTable(char* plain, size_t size, std::string_view table);

// The table's files in line order. False, with no files, for anything but a sound table: an array of
// [first, end, name] with 1 <= first < end, files that do not overlap and a name that is a string.
bool parseLineTable(const std::string& table, std::vector<PackedScriptFile>& files);
