#pragma once
#include <cstddef>
#include <limits>
#include <string>
#include <vector>

enum class ProjectLoadStatus {
    Joined,      // the text holds the project's scripts
    NotProject,  // the path does not end in ".gmp": empty text, nothing read
    OpenFailed,  // the project file cannot be read, is too large or is not a JSON object
    TooLarge,    // the joined text would exceed the limit; joining stopped before reading further files
    Refused,  // a script the project needs cannot be read as a script (missing, no regular file, too large, not text)
};

// The largest script the editor opens. The exporters read a larger one, as the game runs it, and say so.
constexpr long long kEditorScriptBytes = 32LL << 20;

// How the reading of a project bounds one listed script.
struct ProjectScriptBound {
    long long bytes = std::numeric_limits<long long>::max();  // a script larger on disk is not read
    // True: such a script refuses the load (ProjectIssue::Kind::ScriptTooLarge); false: the load stops as
    // ProjectLoadStatus::TooLarge, as when the joined text grows too large.
    bool refuses = false;
    // A script larger on disk than this (when above 0) is read and named (ProjectIssue::Kind::ScriptBeyondEditor).
    long long noted = 0;
};

// Why a script did not open.
enum class ProjectOpenFailure {
    NotThere,        // no such file
    NotRegular,      // a FIFO, a device or a socket
    OutsideProject,  // a link that leads out of the project folder
    Unreadable,      // any other error of the system
};

// Something the reading of a project met, for the program to put in its own words. Kinds marked "refused" end the
// load with ProjectLoadStatus::Refused; the others leave one file out, or say how it was read, and go on.
struct ProjectIssue {
    enum class Kind {
        ProjectUnreadable,  // path, why (the system's text)
        ProjectTooLarge,    // path, size: larger on disk than a project file may be
        ProjectInvalid,     // path, why (projectJsonRefusal's words): not a JSON object
        NameNotSingle,      // relative: a listed name that is no single file name; left out
        SceneNotCompiled,   // relative: a listed scene whose script is not there; left out
        MainMissing,        // relative: "main.js", not listed and not there; left out
        ScriptNotOpened,    // relative, failure, why: a listed script that does not open; refused
        ScriptTooLarge,     // relative, size: larger than the bound (limit) on a script; refused
        ScriptHasNul,       // relative, line: refused
        ScriptUndecodable,  // relative: neither UTF-8 nor GBK; refused
        ReadAsGbk,          // relative: not UTF-8, read as GBK
        ScriptBeyondEditor, // relative, size, limit (the bound's noted): larger than the editor opens; read
    };
    Kind kind = Kind::ProjectUnreadable;
    std::string path;      // the project file, or the script's whole path
    std::string relative;  // the script inside the project folder, "/"-separated ("scene/A.js", "lib/x.js")
    std::string name;      // the script as the editor names it: the project folder's name, "/", relative
    ProjectOpenFailure failure = ProjectOpenFailure::NotThere;
    std::string why;  // the system's text for an open failure
    long long size = 0;
    long long limit = 0;
    int line = 0;
};

enum class ProjectScriptKind { Scene, Tree, Main };

// Which of a project's scripts a reading hands over: all, the compiled scene scripts alone, or all but those (the
// scene scripts of an export are read after its staging compiled them, the others before it).
enum class ProjectScriptSet { All, Scenes, Others };

// What a program makes of a project's scripts, handed over one by one in run order.
class ProjectScriptSink {
public:
    virtual ~ProjectScriptSink() = default;
    // text: the script as UTF-8, CR LF read as LF, without a leading byte-order mark. False when the program would
    // grow too large: the load stops with ProjectLoadStatus::TooLarge.
    virtual bool script(ProjectScriptKind kind, const std::string& relative, std::string& text) = 0;
    virtual void issue(const ProjectIssue& issue) = 0;
};

// What the project file says beside its scripts.
struct ProjectFileFacts {
    std::string folder;         // the folder that holds the project file
    std::string proName;        // "proName", when a string
    bool isIdeProject = false;  // a "proName" string and a "file" object: what the IDE takes for a project
};

// Why the JSON of a project file (its text without the one leading UTF-8 byte-order mark) is not read as a project's
// JSON object, in words every program prints as they are ("line 1: Invalid value. (byte 0xEF)"); empty when it is.
// The rules of readProjectScripts below, which every reader of a project file applies first. json is left as any
// JSON parser then reads it alike (CR LF as LF, cut at a NUL byte, control characters in strings escaped).
std::string projectJsonRefusal(std::string& json);

// The one reading of a project file, shared by the runtime and the exporters, so that a project cannot mean two
// things: the compiled scene scripts in the order the project lists its scenes, the file tree's scripts except
// "main.js" in tree order, then "main.js". A project file larger than 32 MB on disk is refused unread; its JSON is
// read by projectJsonRefusal's rules, as the IDE reads it (one leading byte-order mark, nothing else before the
// object; its text ends at a NUL byte, control characters inside strings pass, bytes that are no UTF-8 pass, a
// repeated key counts by its last occurrence). A listed name that is no single file name is left out
// with an issue; so is a listed scene whose script is not compiled yet (the runtime cannot compile it), and an
// unlisted "main.js" that is not there. A listed folder adds nothing; a "c" value that is no object is no folder
// node. A listed script that does not open, resolves outside the project folder (through links too) or is not text
// refuses the whole load; one larger than the bound does as the bound says.
ProjectLoadStatus readProjectScripts(const std::string& path, ProjectScriptSink& sink,
                                     ProjectFileFacts* facts = nullptr, ProjectScriptBound bound = {},
                                     ProjectScriptSet scripts = ProjectScriptSet::All);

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

// The runtime's program text: readProjectScripts' files, each followed by "\n\n"; issues are written to standard
// error. The path is narrow (UTF-8 on this platform). The text never grows beyond maxBytes, which alone bounds a
// script: the runtime runs a script of any size its engine compiles.
ProjectLoadResult loadProjectScripts(const std::string& path, size_t maxBytes = std::numeric_limits<size_t>::max());

// The joined text alone; empty unless the project joined.
std::string loadProject(const std::string& path);

// The runtime's line for an issue (no line end).
std::string projectIssueLine(const ProjectIssue& issue);
