#pragma once
// A long module checked piece by piece: QuickJS finds each name of a scope by a linear search, so the compile of one
// text with n top-level declarations costs n squared, while n pieces of a bounded size cost n. A text whose pieces
// all compile and whose pieces declare no top-level name the way QuickJS would refuse in one text compiles whole too.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

struct JSContext;

// Where a module text can be cut between top-level statements, and the names that may be function declarations.
struct PieceCuts {
    // Offsets where the pieces after the first begin, each at a line start at least minBytes after the last.
    std::vector<int> starts;
    // Every name that follows the keyword `function` (and `*`), at any depth, as UTF-8.
    std::unordered_set<std::string> functionNames;
    // False when the text has something the cut does not follow (a name written with an escape after `function`).
    bool usable = true;
};

// Cuts only after a line whose last token ends a top-level statement (what follows a comment on the line aside): a `;`
// outside any bracket, string, comment, template or regular expression, or the `}` that closes the body of a function
// or class declaration, or the block of a statement (if, for, while, switch, try, with, a plain block), back at the top
// level. Never before a line starting with `#`, nor where the next token carries the statement on (else, catch,
// finally, while). A cut the scan misplaces (inside a literal QuickJS reads differently) leaves a piece that does not
// compile.
// Without withFunctionNames, functionNames stays empty. With stopAfter (an offset), the scan ends at the first cut
// after it: the cuts up to there are those of the whole text, unless a bracket the rest leaves unbalanced would have
// cleared them all.
PieceCuts cutAtStatements(std::string_view utf8, int minBytes, bool withFunctionNames = true, int stopAfter = -1);

// The top-level names of a compiled module as JS_WriteObject writes it (QuickJS 2021-03-27).
struct ModuleNames {
    struct Declared {
        std::string name;      // UTF-8
        bool lexical = false;  // let, const, class or an import
    };
    std::vector<Declared> declared;
    std::vector<std::string> exported;
};
// False when data is no module in the format expected.
bool readModuleNames(const uint8_t* data, size_t size, ModuleNames* names);
// The runtime of ctx names its predefined atoms as readModuleNames expects (the same QuickJS, built the same way).
bool predefinedAtomsMatch(JSContext* ctx);
