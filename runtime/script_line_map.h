#pragma once
// Where each line of the joined game script comes from: the project's files are joined into one script behind the
// prelude, and errors, the debugger and the IDE name a file of the project and the line inside it instead.
#include <string>
#include <vector>

#include "formats/packed_line_table.h"
#include "formats/project_loader.h"

class ScriptLineMap {
public:
    struct Location {
        std::string file;  // as the IDE's editor names it: project name, "/", path inside the project
        int line = 0;      // inside that file, from 1
    };

    ScriptLineMap() = default;
    // script: the whole joined script; partsBase: where the project's text starts in it (the prelude's length).
    ScriptLineMap(const std::string& script, size_t partsBase, const std::vector<ProjectScriptPart>& parts,
                  const std::string& projectName);
    // From an exported program's line table, whose lines count from where the packed text starts in the script.
    ScriptLineMap(const std::string& script, size_t textBase, const std::vector<PackedScriptFile>& files);

    bool empty() const { return files_.empty(); }
    // Lines inside a file counted as the IDE's editor counts them (only LF ends a line; a lone CR, U+2028 and U+2029
    // stay inside it) instead of as JavaScript counts them: for locate(), shownLine() and joinedLine().
    void countEditorLines(bool on) { editorLines_ = on; }
    // The file and line of a line of the joined script (from 1); false for the prelude and for lines beyond it.
    bool locate(int joinedLine, Location& out) const;
    // For a line of the prelude (before the project's first file): the project line that declares `Game` again
    // (class, let, const or function), which is how the prelude's `new Game()` can fail. False elsewhere, or when no
    // file holds such a declaration.
    bool locatePreludeCause(int joinedLine, Location& out) const;
    // The line to show for a location whose line counts JavaScript's line ends inside the file: the same, or the
    // editor's line with countEditorLines.
    int shownLine(const Location& location) const;
    // The joined script's line for a line (from 1) of the file with this path inside the project; 0 when the file is
    // not part of the script or the line lies beyond it.
    int joinedLine(const std::string& pathInProject, int line) const;
    // The text of a joined line, without its line end; empty beyond the script.
    std::string lineText(int joinedLine) const;
    // A comment for the script's end that gives the DevTools front end an inline source map: every project file
    // under its own name, with its own lines and text.
    std::string sourceMappingComment(const std::string& scriptName) const;

private:
    struct File {
        std::string path;  // inside the project
        std::string name;  // as the editor names it
        int firstLine;     // joined line of the file's first line
        int lineCount;     // joined lines up to the next file (the two separating blank lines included)
        size_t offset, length;
    };
    void indexLines();
    int lineAt(size_t offset) const;
    size_t lineStart(int line) const;
    // A file's line (from 1, JavaScript's count) from a joined line inside it, in the count shown.
    int lineInFile(const File& file, int joinedLine) const;

    std::vector<File> files_;
    std::vector<size_t> lineStarts_;  // offset of each joined line
    std::vector<size_t> lineFeeds_;   // offset of each LF, the editor's line ends
    std::string script_;
    bool editorLines_ = false;
};
