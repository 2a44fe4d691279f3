/*
 * Two tools for QuickJS scripts. cutAtStatements is a light tokenizer that finds line starts
 * between top-level statements, so a script can be cut into pieces of at least minBytes each, and
 * it can also collect the names that follow `function`. readModuleNames walks the module header
 * that JS_WriteObject produces and lists the exported and top-level declared names. It resolves
 * atom numbers against kPredefinedAtoms, a table compiled from quickjs-atom.h.
 * predefinedAtomsMatch checks that table against a live context, because a mismatch would shift
 * every name.
 */
#include "ide/projects/module_pieces.h"

#include <cstring>

extern "C" {
#include "quickjs.h"
}

namespace {

// QuickJS's predefined atoms, as its library is built (with big numbers): a written module names them by number.
#define CONFIG_BIGNUM
#define CONFIG_ATOMICS
// Slot 0 is null, so each atom number indexes its own string; the macros defined above are visible
// while the header is included, so entries it guards with them are listed too.
const char* const kPredefinedAtoms[] = {
    nullptr,
#define DEF(name, str) str,
#include "quickjs-atom.h"
#undef DEF
};
#undef CONFIG_BIGNUM
#undef CONFIG_ATOMICS
// Counts the null slot, so atom numbers from this value on refer to the written module's own atom
// table.
const uint32_t kFirstTableAtom = sizeof kPredefinedAtoms / sizeof kPredefinedAtoms[0];

// Backslash (for escapes in identifiers) and every byte at or above 0x80 count as word bytes, so
// UTF-8 identifiers stay one word.
bool isWordByte(unsigned char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '$' ||
           c == '\\' || c >= 0x80;
}

// Words after which a `/` starts a regular expression rather than a division.
bool regexMayFollow(const char* word, int length) {
    static const char* const kWords[] = {"return", "typeof", "instanceof", "in",   "of",    "new",   "delete", "void",
                                         "throw",  "case",   "do",         "else", "yield", "await", "extends"};
    for (const char* w : kWords)
        if (int(std::strlen(w)) == length && std::memcmp(w, word, size_t(length)) == 0) return true;
    return false;
}

bool wordIs(const char* word, int length, const char* expected) {
    return int(std::strlen(expected)) == length && std::memcmp(word, expected, size_t(length)) == 0;
}

// How a top-level statement ends, by its first token.
enum class StatementKind {
    Other,         // at a `;` (or where the language inserts one)
    Braced,        // may also end at the `}` that brings it back to the top level: a declaration, a block
    AsyncOrOther,  // `async`: a function declaration when `function` follows
};

// A statement that starts with `{` is classed by the caller; words are compared whole, so `iffy`
// is Other.
StatementKind kindOf(const char* word, int length) {
    static const char* const kBraced[] = {"function", "class",  "if",  "else",  "for",     "while",
                                          "do",       "switch", "try", "catch", "finally", "with"};
    for (const char* w : kBraced)
        if (wordIs(word, length, w)) return StatementKind::Braced;
    return wordIs(word, length, "async") ? StatementKind::AsyncOrOther : StatementKind::Other;
}

// A statement ending in `}` goes on when the next one starts with one of these.
bool continuesStatement(const char* word, int length) {
    return wordIs(word, length, "else") || wordIs(word, length, "catch") || wordIs(word, length, "finally") ||
           wordIs(word, length, "while");
}

}  // namespace

// Example with minBytes 0 on "a();\nb();\n": the `;` sets lastEndsStatement, the newline queues 5,
// and `b` does not continue a statement, so 5 is committed. The final newline reaches the end of
// the text, so starts is {5}.
PieceCuts cutAtStatements(std::string_view utf8, int minBytes, bool withFunctionNames, int stopAfter) {
    PieceCuts cuts;
    const char* text = utf8.data();
    const int size = int(utf8.size());
    // Counts (, [ and { together; cuts happen only at depth 0.
    int depth = 0;                    // open brackets of any kind
    std::vector<int> templateDepths;  // depth at each open `${` of a template
    // Starts true: a `/` at the very start of a script begins a regular expression.
    bool regexAllowed = true, lastEndsStatement = false, afterFunction = false;
    int pieceStart = 0;
    // The top level is at the start of a statement; the kind of the statement under way there.
    bool atStatementStart = true;
    StatementKind statement = StatementKind::Other;
    // Line starts after a statement's end, where the text is cut unless the next token carries the statement on.
    std::vector<int> pendingCuts;
    // Scans a template's text from i (after ` or after the } closing a substitution) to its end or to a `${`.
    const auto scanTemplate = [&](int i) {
        // Returns the index just past the closing backtick, or just past `${` after recording the
        // depth, so the matching `}` can return to template text.
        while (i < size) {
            const char c = text[i];
            if (c == '\\') {
                i += 2;
            } else if (c == '`') {
                regexAllowed = false;
                return i + 1;
            } else if (c == '$' && i + 1 < size && text[i + 1] == '{') {
                templateDepths.push_back(depth);
                ++depth;
                regexAllowed = true;
                return i + 2;
            } else {
                ++i;
            }
        }
        return i;
    };
    int i = 0;
    while (i < size) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        if (c == '\n') {
            ++i;
            // lastEndsStatement is only changed by tokens, so a comment between `;` and the
            // newline still allows the cut; no cut is made at the end of the text or before a line
            // starting with '#'.
            if (lastEndsStatement && depth == 0 && templateDepths.empty() &&
                i - (pendingCuts.empty() ? pieceStart : pendingCuts.back()) >= minBytes && i < size && text[i] != '#')
                pendingCuts.push_back(i);
            continue;
        }
        if (c == ' ' || c == '\t' || c == '\r' || c == '\f' || c == '\v') {
            ++i;
            continue;
        }
        // An unterminated block comment runs to the end of the text.
        if (c == '/' && i + 1 < size && text[i + 1] == '/') {
            while (i < size && text[i] != '\n') ++i;
            continue;
        }
        if (c == '/' && i + 1 < size && text[i + 1] == '*') {
            const char* end = static_cast<const char*>(memmem(text + i + 2, size_t(size - i - 2), "*/", 2));
            i = end ? int(end - text) + 2 : size;
            continue;
        }
        const bool topLevel = depth == 0 && templateDepths.empty();
        // The word is only peeked (end); i stays at its first byte for the token handling below.
        if (!pendingCuts.empty() || (topLevel && (atStatementStart || statement == StatementKind::AsyncOrOther))) {
            int end = i;
            while (end < size && isWordByte(static_cast<unsigned char>(text[end]))) ++end;
            if (!pendingCuts.empty()) {
                // else, catch, finally or while on the next line carries the statement on, so the
                // queued cuts are dropped.
                if (!continuesStatement(text + i, end - i)) {
                    cuts.starts.insert(cuts.starts.end(), pendingCuts.begin(), pendingCuts.end());
                    pieceStart = pendingCuts.back();
                    // With stopAfter set, scanning ends once a committed piece starts past it.
                    if (stopAfter >= 0 && pieceStart > stopAfter) return cuts;
                }
                pendingCuts.clear();
            }
            if (topLevel && atStatementStart) {
                statement = c == '{' ? StatementKind::Braced : kindOf(text + i, end - i);
                atStatementStart = false;
            } else if (topLevel && statement == StatementKind::AsyncOrOther) {
                // `async function` ends at its closing brace; any other async statement ends at
                // `;`.
                statement = wordIs(text + i, end - i, "function") ? StatementKind::Braced : StatementKind::Other;
            }
        }
        // Every token but `;` clears lastEndsStatement, so a newline only queues a cut straight
        // after a statement's end.
        lastEndsStatement = c == ';';
        if (c == ';' && topLevel) atStatementStart = true;
        // A string stops at its quote or at the end of the line, skipping escaped characters.
        if (c == '\'' || c == '"') {
            ++i;
            while (i < size && text[i] != char(c) && text[i] != '\n') i += text[i] == '\\' ? 2 : 1;
            ++i;
            regexAllowed = false;
            afterFunction = false;
        } else if (c == '`') {
            i = scanTemplate(i + 1);
            afterFunction = false;
        } else if (c == '/' && regexAllowed) {
            ++i;
            bool inClass = false;
            while (i < size && text[i] != '\n' && (text[i] != '/' || inClass)) {
                if (text[i] == '\\')
                    ++i;
                else if (text[i] == '[')
                    inClass = true;
                else if (text[i] == ']')
                    inClass = false;
                ++i;
            }
            ++i;
            while (i < size && isWordByte(static_cast<unsigned char>(text[i]))) ++i;
            regexAllowed = false;
            afterFunction = false;
        } else if (isWordByte(c)) {
            const int start = i;
            while (i < size && isWordByte(static_cast<unsigned char>(text[i]))) ++i;
            const char* word = text + start;
            const int length = i - start;
            // A name containing a backslash escape sets cuts.usable to false; a digit after
            // `function` is not taken as a name.
            if (afterFunction && !(c >= '0' && c <= '9')) {
                if (std::memchr(word, '\\', size_t(length))) cuts.usable = false;
                if (withFunctionNames) cuts.functionNames.emplace(word, size_t(length));
            }
            // `*` keeps afterFunction set (see below), so the name of `function* gen` is still
            // taken.
            afterFunction = length == 8 && std::memcmp(word, "function", 8) == 0;
            // A number's exponent sign or fraction stays with it.
            if (c >= '0' && c <= '9')
                while (i < size &&
                       (text[i] == '.' ||
                        ((text[i] == '+' || text[i] == '-') && (text[i - 1] == 'e' || text[i - 1] == 'E')) ||
                        isWordByte(static_cast<unsigned char>(text[i]))))
                    ++i;
            // After an identifier or number, `/` divides; after the keywords in regexMayFollow it
            // begins a regular expression.
            regexAllowed = regexMayFollow(word, length);
        } else {
            ++i;
            if (c == '(' || c == '[' || c == '{') {
                ++depth;
            } else if (c == ')' || c == ']' || c == '}') {
                // This `}` closes a `${` substitution: depth goes back, and scanning continues in
                // the template's text.
                if (c == '}' && !templateDepths.empty() && templateDepths.back() == depth - 1) {
                    templateDepths.pop_back();
                    --depth;
                    i = scanTemplate(i);
                    afterFunction = false;
                    continue;
                }
                if (--depth < 0) {
                    // Unbalanced: QuickJS stops here anyway; no cut after it.
                    cuts.starts.clear();
                    return cuts;
                }
                // Only a `}` that closes a Braced statement at the top level ends it; the `}` of
                // an object literal in `x = {a: 1}` does not, so that statement still waits for
                // its `;`.
                if (c == '}' && depth == 0 && templateDepths.empty() && statement == StatementKind::Braced) {
                    // The end of a declaration's body or a block: a new statement (or its else, catch, ...) follows,
                    // where `/` starts a regular expression.
                    lastEndsStatement = atStatementStart = true;
                    statement = StatementKind::Other;
                    regexAllowed = true;
                    afterFunction = false;
                    continue;
                }
            }
            // A number written as `.5` is consumed whole, so its digits are not read as separate
            // tokens.
            if (c == '.' && i < size && text[i] >= '0' && text[i] <= '9') {
                while (i < size && (isWordByte(static_cast<unsigned char>(text[i])) || text[i] == '.')) ++i;
                regexAllowed = false;
            } else if ((c == '+' || c == '-') && i < size && text[i] == char(c)) {
                ++i;
                regexAllowed = false;
            } else {
                // After a closing bracket, `/` divides; after any other punctuation it begins a
                // regular expression.
                regexAllowed = !(c == ')' || c == ']' || c == '}');
            }
            // `function*` and `function *` name a generator.
            if (c != '*') afterFunction = false;
        }
    }
    return cuts;
}

namespace {

// A reader of JS_WriteObject's output: every read fails once the data runs out.
class Reader {
public:
    // fail() moves p_ to the end, so every later read fails too; callers can read a whole stretch
    // and then check ok() once.
    Reader(const uint8_t* data, size_t size) : p_(data), end_(data + size) {}
    bool ok() const { return ok_; }
    uint8_t u8() {
        if (p_ >= end_) return fail();
        return *p_++;
    }
    uint16_t u16() {
        if (end_ - p_ < 2) return fail();
        // Little-endian: bytes 0x34 0x12 give 0x1234.
        const uint16_t v = uint16_t(p_[0] | (p_[1] << 8));
        p_ += 2;
        return v;
    }
    // Reads at most five bytes, 7 bits each, low group first: 0x96 0x01 gives 0x16 + (1 << 7) =
    // 150; a sixth continuation fails.
    uint32_t leb128() {
        uint32_t v = 0;
        for (int shift = 0; shift < 35; shift += 7) {
            const uint8_t b = u8();
            if (!ok_) return 0;
            v |= uint32_t(b & 0x7f) << shift;
            if (!(b & 0x80)) return v;
        }
        return fail();
    }
    // A string of the atom table, as UTF-8.
    std::string string() {
        // The low bit of head selects 16-bit units; the rest is the length. 8-bit strings map each
        // byte to the same code point.
        const uint32_t head = leb128();
        const uint32_t length = head >> 1;
        std::string out;
        if (!(head & 1)) {
            if (size_t(end_ - p_) < length) {
                fail();
                return out;
            }
            for (uint32_t k = 0; k < length; ++k) appendUtf8(out, p_[k]);
            p_ += length;
            return out;
        }
        for (uint32_t k = 0; k < length && ok_; ++k) {
            uint32_t c = u16();
            // A high surrogate is joined with the next unit: 0xD83D 0xDE00 gives 0x10000 + (0x3D
            // << 10) + 0x200 = 0x1F600.
            if (c >= 0xd800 && c < 0xdc00 && k + 1 < length) {
                const uint32_t low = u16();
                ++k;
                c = 0x10000 + ((c - 0xd800) << 10) + (low - 0xdc00);
            }
            appendUtf8(out, c);
        }
        return out;
    }
    void skip(size_t n) {
        if (size_t(end_ - p_) < n)
            fail();
        else
            p_ += n;
    }

private:
    uint8_t fail() {
        ok_ = false;
        p_ = end_;
        return 0;
    }
    // Standard UTF-8: one byte below 0x80, two below 0x800, three below 0x10000, otherwise four.
    static void appendUtf8(std::string& out, uint32_t c) {
        if (c < 0x80) {
            out += char(c);
        } else if (c < 0x800) {
            out += char(0xc0 | (c >> 6));
            out += char(0x80 | (c & 0x3f));
        } else if (c < 0x10000) {
            out += char(0xe0 | (c >> 12));
            out += char(0x80 | ((c >> 6) & 0x3f));
            out += char(0x80 | (c & 0x3f));
        } else {
            out += char(0xf0 | (c >> 18));
            out += char(0x80 | ((c >> 12) & 0x3f));
            out += char(0x80 | ((c >> 6) & 0x3f));
            out += char(0x80 | (c & 0x3f));
        }
    }

    const uint8_t* p_;
    const uint8_t* end_;
    bool ok_ = true;
};

const uint8_t kTagFunctionBytecode = 14, kTagModule = 15;
const uint8_t kExportLocal = 0;

}  // namespace

// Compares the context's name for every predefined atom number with the compiled table; false at
// the first difference, or when a name cannot be obtained.
bool predefinedAtomsMatch(JSContext* ctx) {
    for (uint32_t atom = 1; atom < kFirstTableAtom; ++atom) {
        const char* name = JS_AtomToCString(ctx, atom);
        const bool same = name && std::strcmp(name, kPredefinedAtoms[atom]) == 0;
        JS_FreeCString(ctx, name);
        if (!same) return false;
    }
    return true;
}

// Reads the fields in this order: version, atom table, module tag and body, then the header of the
// module's function up to its closure variables; its code is never reached. False on truncation, a
// wrong tag or an atom number that cannot be resolved.
bool readModuleNames(const uint8_t* data, size_t size, ModuleNames* names) {
    Reader in(data, size);
    in.u8();  // version
    std::vector<std::string> table(in.leb128());
    for (std::string& name : table) name = in.string();
    if (!in.ok()) return false;
    bool known = true;
    // Odd values are integers: 7 gives "3". Even values are indexes: 2 gives kPredefinedAtoms[1],
    // and 2 * kFirstTableAtom gives table[0]; 0 and indexes past the table clear known.
    const auto atom = [&]() -> std::string {
        const uint32_t v = in.leb128();
        if (v & 1) return std::to_string(v >> 1);  // an integer name
        const uint32_t index = v >> 1;
        if (index > 0 && index < kFirstTableAtom) return kPredefinedAtoms[index];
        if (index >= kFirstTableAtom && index - kFirstTableAtom < table.size()) return table[index - kFirstTableAtom];
        known = false;
        return std::string();
    };
    if (in.u8() != kTagModule) return false;
    atom();                                                        // the module's name
    for (uint32_t n = in.leb128(); n > 0 && in.ok(); --n) atom();  // required modules
    for (uint32_t n = in.leb128(); n > 0 && in.ok(); --n) {
        // A local export carries one number before its exported name; any other kind carries a
        // number and a name first.
        if (in.u8() == kExportLocal) {
            in.leb128();
        } else {
            in.leb128();
            atom();
        }
        // Each entry's last atom is the name it is exported as.
        names->exported.push_back(atom());
    }
    for (uint32_t n = in.leb128(); n > 0 && in.ok(); --n) in.leb128();  // star exports
    for (uint32_t n = in.leb128(); n > 0 && in.ok(); --n) {  // imports: their names are closure variables too
        in.leb128();
        atom();
        in.leb128();
    }
    if (in.u8() != kTagFunctionBytecode) return false;
    in.u16();            // flags
    in.u8();             // mode
    atom();              // name
    // Only counts[4], the closure variables, is used later; the rest are read to move past them.
    uint32_t counts[7];  // arguments, variables, defined arguments, stack, closure variables, constants, code
    for (uint32_t& count : counts) count = in.leb128();
    // Each local variable entry is skipped: a name, two numbers and a byte.
    for (uint32_t n = in.leb128(); n > 0 && in.ok(); --n) {  // local variables
        atom();
        in.leb128();
        in.leb128();
        in.u8();
    }
    // The module's closure variables are its imports and its top-level declarations.
    for (uint32_t n = counts[4]; n > 0 && in.ok(); --n) {
        ModuleNames::Declared declared;
        declared.name = atom();
        in.leb128();
        const uint8_t flags = in.u8();
        // Bit 0 is read as local and the 8 bit as lexical; a closure variable that is not local is
        // listed as lexical.
        const bool local = flags & 1, lexical = flags & 8;
        declared.lexical = lexical || !local;
        names->declared.push_back(std::move(declared));
    }
    // A failure in the closure list still leaves the names read so far in names.
    return in.ok() && known;
}
