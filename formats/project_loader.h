#pragma once
#include <cstddef>
#include <limits>
#include <string>
#include <vector>

enum class ProjectLoadStatus {
    Joined,      // the text holds what could be joined (missing files are reported and left out)
    NotProject,  // the path does not end in ".gmp": empty text, nothing printed
    OpenFailed,  // the project file cannot be read or is not a JSON object (reported on standard error)
    TooLarge,    // the joined text would exceed the limit; joining stopped before reading further files
    Unreadable,  // a script is neither UTF-8 nor GBK, or holds a NUL byte (reported on standard error naming it)
};

// Where one file's text stands in the joined text.
struct ProjectScriptPart {
    std::string path;   // inside the project folder, "/"-separated: "scene/Start.js", "lib/x.js", "main.js"
    size_t offset = 0;  // of the file's first byte in the joined text
};

struct ProjectLoadResult {
    ProjectLoadStatus status = ProjectLoadStatus::Joined;
    std::string text;
    std::vector<ProjectScriptPart> parts;  // in text order; each file runs up to the next part
};

// Joins a project's scripts into one program text: the compiled scene scripts in
// the order the project lists its scenes, the file tree's scripts except
// "main.js" in tree order, then "main.js". Each file is followed by "\n\n".
// The path is narrow (UTF-8 on this platform). A listed name that is not a single
// path component, or a file that resolves outside the project folder (through
// symbolic links too), counts as a missing file: it is never read. The text never
// grows beyond maxBytes.
ProjectLoadResult loadProjectScripts(const std::string& path, size_t maxBytes = std::numeric_limits<size_t>::max());

// The joined text alone; empty when the path does not end in ".gmp" or the project
// file cannot be read.
std::string loadProject(const std::string& path);

// Reads a whole regular file, turning CR LF into LF. False when it cannot be
// opened or is not a regular file (a folder counts as a file that cannot be opened).
bool readTextFile(const std::string& path, std::string& out);
