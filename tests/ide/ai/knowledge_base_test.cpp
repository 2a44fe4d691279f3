// The AI assistant's knowledge base stays in step with the script API: every class the runtime installs has its own
// section, and every method and accessor is named there or in the section of the class it inherits from; the key,
// action and button codes it states are the ones the runtime delivers.
#include <GLFW/glfw3.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <regex>
#include <set>
#include <string>

#include "runtime/engine/window/ZVInputManager.h"
#include "runtime/script/JSBindings.h"
#include "tests/support/temp_dir.h"

namespace {

std::string knowledgeBase() {
    return testsupport::readFile(AI_KNOWLEDGE_BASE);
}

// The text under "## <name>" up to the next heading of that level.
std::string section(const std::string& doc, const std::string& name) {
    const std::string heading = "\n## " + name + "\n";
    const size_t start = doc.find(heading);
    if (start == std::string::npos) return std::string();
    const size_t end = doc.find("\n## ", start + heading.size());
    return doc.substr(start + heading.size(),
                      end == std::string::npos ? std::string::npos : end - start - heading.size());
}

// The section with those of the classes it says it inherits from ("继承自 `Base`").
std::string sectionWithBases(const std::string& doc, const std::string& name, std::set<std::string>& seen) {
    if (!seen.insert(name).second) return std::string();
    std::string text = section(doc, name);
    const std::string marker = "继承自 `";
    for (size_t at = text.find(marker); at != std::string::npos; at = text.find(marker, at + 1)) {
        const size_t from = at + marker.size();
        const size_t to = text.find('`', from);
        if (to != std::string::npos) text += sectionWithBases(doc, text.substr(from, to - from), seen);
    }
    return text;
}

TEST(KnowledgeBase, NamesEveryClassMethodAndAccessor) {
    const std::string doc = knowledgeBase();
    ASSERT_FALSE(doc.empty());
    const std::vector<ScriptClassInfo> classes = scriptClassList();
    EXPECT_EQ(classes.size(), 22u);
    std::string missing;
    for (const ScriptClassInfo& cls : classes) {
        std::set<std::string> seen;
        const std::string text = sectionWithBases(doc, cls.name, seen);
        if (text.empty()) {
            missing += "class " + cls.name + "\n";
            continue;
        }
        for (const std::string& method : cls.methods)
            if (text.find("`" + method + "(") == std::string::npos) missing += cls.name + "." + method + "\n";
        for (const std::string& accessor : cls.accessors)
            if (text.find("`" + accessor + "`") == std::string::npos) missing += cls.name + "." + accessor + "\n";
    }
    EXPECT_TRUE(missing.empty()) << "not in the knowledge base:\n" << missing;
}

// "<code> <name>" items, separated by "、", of the list that follows `start` in `text` up to `end`.
std::vector<std::pair<int, std::string>> statedCodes(const std::string& text, const std::string& start,
                                                     const std::string& end) {
    std::vector<std::pair<int, std::string>> codes;
    const size_t from = text.find(start);
    if (from == std::string::npos) return codes;
    const size_t begin = from + start.size();
    const std::string list = text.substr(begin, text.find(end, begin) - begin);
    const std::string separator = "、";
    size_t at = 0;
    while (at <= list.size()) {
        const size_t next = std::min(list.find(separator, at), list.size());
        std::string part = list.substr(at, next - at);
        part.erase(0, part.find_first_not_of(' '));
        part.erase(part.find_last_not_of(' ') + 1);
        const size_t digits = part.find_first_not_of("0123456789");
        if (digits > 0 && digits != std::string::npos && part[digits] == ' ')
            codes.emplace_back(std::stoi(part.substr(0, digits)), part.substr(digits + 1));
        else
            codes.emplace_back(-1, part);  // not "<code> <name>": reported as unchecked
        at = next + separator.size();
    }
    return codes;
}

// Every constant the document states for the callbacks' arguments, against the runtime's own values: key codes
// through the runtime's key table, actions and mouse buttons as GLFW reports them (the runtime passes them on).
TEST(KnowledgeBase, CallbackCodesAreTheRuntimes) {
    const std::string doc = knowledgeBase();
    const std::map<std::string, int> keys = {
        {"空格", virtualKeyCode(GLFW_KEY_SPACE)}, {"回车", virtualKeyCode(GLFW_KEY_ENTER)},
        {"Esc", virtualKeyCode(GLFW_KEY_ESCAPE)}, {"A", virtualKeyCode(GLFW_KEY_A)},
        {"0", virtualKeyCode(GLFW_KEY_0)},        {"F1", virtualKeyCode(GLFW_KEY_F1)},
        {"左", virtualKeyCode(GLFW_KEY_LEFT)},    {"上", virtualKeyCode(GLFW_KEY_UP)},
        {"右", virtualKeyCode(GLFW_KEY_RIGHT)},   {"下", virtualKeyCode(GLFW_KEY_DOWN)},
    };
    const std::map<std::string, int> actions = {{"按下", GLFW_PRESS}, {"松开", GLFW_RELEASE}, {"重复", GLFW_REPEAT}};
    const std::map<std::string, int> buttons = {{"左键", GLFW_MOUSE_BUTTON_LEFT}, {"右键", GLFW_MOUSE_BUTTON_RIGHT}};

    std::vector<std::pair<int, std::string>> example;  // "if (key === 39) ...  // 右" in the examples
    static const std::regex keyTest(R"(key === (\d+)\).*// ([^\n]+))");
    for (std::sregex_iterator it(doc.begin(), doc.end(), keyTest), end; it != end; ++it)
        example.emplace_back(std::stoi((*it)[1]), (*it)[2].str());

    struct List {
        const char* what;
        std::vector<std::pair<int, std::string>> stated;
        const std::map<std::string, int>& runtime;
    };
    const List lists[] = {
        {"key codes", statedCodes(doc, "虚拟键码（如 ", "）"), keys},
        {"key actions", statedCodes(doc, "action 为 ", " |"), actions},
        {"mouse buttons", statedCodes(doc, "点击回调；button ", " |"), buttons},
        {"key codes in the examples", example, keys},
    };
    for (const List& list : lists) {
        SCOPED_TRACE(list.what);
        EXPECT_FALSE(list.stated.empty());
        for (const auto& [code, name] : list.stated) {
            const auto it = list.runtime.find(name);
            if (it == list.runtime.end()) {
                ADD_FAILURE() << "not checked against the runtime: \"" << name << "\"";
                continue;
            }
            EXPECT_EQ(code, it->second) << name;
        }
    }
}

// The runtime prints what a callback throws, except for the key callback, whose exceptions it drops without a word:
// the note on exceptions says both.
TEST(KnowledgeBase, NoteOnCallbackExceptionsNamesTheKeyCallback) {
    const std::string doc = knowledgeBase();
    const size_t note = doc.find("\n- 回调中抛出的异常");
    ASSERT_NE(note, std::string::npos);
    const size_t end = doc.find("\n- ", note + 1);
    const std::string text = doc.substr(note, end == std::string::npos ? std::string::npos : end - note);
    EXPECT_NE(text.find("打印到标准错误"), std::string::npos) << text;
    EXPECT_NE(text.find("`setKeyCallBack`"), std::string::npos) << text;
    EXPECT_NE(text.find("丢弃"), std::string::npos) << text;
}

}  // namespace

// Only the classes that have click callbacks are said to have them: a class whose section (with those it inherits
// from) names `click(` has the method, and one that has it is said to.
TEST(KnowledgeBase, ClickIsNamedForExactlyTheClassesThatHaveIt) {
    const std::string doc = knowledgeBase();
    std::string wrong;
    for (const ScriptClassInfo& cls : scriptClassList()) {
        std::set<std::string> seen;
        const bool said = sectionWithBases(doc, cls.name, seen).find("`click(") != std::string::npos;
        const bool has = std::find(cls.methods.begin(), cls.methods.end(), "click") != cls.methods.end();
        if (said != has) wrong += cls.name + (has ? " has click, not said\n" : " is said to have click\n");
    }
    EXPECT_TRUE(wrong.empty()) << wrong;
}
