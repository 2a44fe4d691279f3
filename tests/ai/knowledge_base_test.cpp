// The AI assistant's knowledge base stays in step with the script API: every class the runtime installs has its own
// section, and every method and accessor is named there or in the section of the class it inherits from.
#include <gtest/gtest.h>

#include <set>
#include <string>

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

}  // namespace
