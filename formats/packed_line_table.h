#pragma once
// The line table of a packed script: where each project file's lines stand in the packed text, so that an exported
// program names the project's files and lines in its errors as a run from the IDE does. The exporter stores it as
// JSON behind a NUL at the end of the plain text, where a reader's text already ends; the file's format and the text
// read back are the same as without it.
#include <string>
#include <string_view>
#include <vector>

struct PackedScriptFile {
    int firstLine = 0;  // of the packed text, from 1
    int endLine = 0;    // the first line after the file
    std::string name;   // as errors name it: project name, "/", path inside the project
};

// The plain bytes to pack: the script with the table placed before its last two bytes (which the reader drops)
// behind a NUL (where the reader's text ends). The script alone when there is no table or it is too short.
std::string withLineTable(std::string_view script, std::string_view table);

// The table's files in line order. False, with no files, for anything but a sound table: an array of
// [first, end, name] with 1 <= first < end, files that do not overlap and a name that is a string.
bool parseLineTable(const std::string& table, std::vector<PackedScriptFile>& files);
