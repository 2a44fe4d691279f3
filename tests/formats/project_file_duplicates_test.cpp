// Project files that repeat a key whose value is an object (a repeated "file" included), read when the missing "scene"
// member is added. Also built with AddressSanitizer, where a value freed while it is still being filled ends the run.
#include <gtest/gtest.h>

#include <QJsonObject>
#include <filesystem>
#include <string>

#include "formats/project/project_file.h"
#include "tests/support/temp_dir.h"

TEST(ProjectFileDuplicateKeys, ObjectValuesOfRepeatedKeysAreReadSafely) {
    const struct {
        const char* name;
        const char* before;
    } cases[] = {
        {"top level", R"({"proName":"P","a":{},"a":{"b":1,"c":{"d":[1,{"e":2}]}},"file":{"n":[]}})"},
        {"the file tree itself",
         R"({"proName":"P","file":{"n":["main.js"]},"file":{"n":["x.js"],"c":{"u":{"n":[]}}}})"},
        {"nested", R"({"proName":"P","file":{"n":[]},"o":{"k":{"x":1},"k":{"y":{"z":[{},{"w":3}]}},"after":{"q":4}}})"},
        {"inside an array", R"({"proName":"P","file":{"n":[]},"a":[{"k":{},"k":{"m":[{}]},"n":{}}],"b":{}})"},
        {"three times", R"({"proName":"P","file":{"n":[]},"r":{"a":1},"r":{"b":2},"r":{"c":{"d":5}}})"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        testsupport::TempDir dir;
        const std::filesystem::path path = dir.write("Demo.gmp", c.before);
        const QString file = QString::fromStdString(path.string());
        QJsonObject project;
        ASSERT_EQ(projectfile::readProjectFile(file, project), projectfile::ReadStatus::Ok);
        QJsonObject expected = project;
        expected.insert("scene", QJsonObject());
        // Re-serialising would lose the repeated members, so the member goes into the text as it stands.
        EXPECT_EQ(projectfile::addSceneMember(file, project), projectfile::SceneAdded::Inserted);
        EXPECT_EQ(project, expected);
        std::string after = c.before;
        after.insert(after.size() - 1, ",\"scene\":{}");
        EXPECT_EQ(testsupport::readFile(path), after);
    }
}
