#pragma once
#include <string>

// Joins a project's scripts into one program text: the compiled scene scripts in
// the order the project lists its scenes, the file tree's scripts except
// "main.js" in tree order, then "main.js". Each file is followed by "\n\n".
// The path is narrow (UTF-8 on this platform); the result is empty when the
// path does not end in ".gmp" or the project file cannot be read.
std::string loadProject(const std::string& path);

// Reads a whole regular file, turning CR LF into LF. False when it cannot be
// opened or is not a regular file (a folder counts as a file that cannot be opened).
bool readTextFile(const std::string& path, std::string& out);
