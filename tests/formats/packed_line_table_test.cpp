// The line table an export stores in its packed script: carried behind the text without changing it, and read
// back only when it is sound.
#include "formats/packed_line_table.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "formats/packed_script.h"
#include "tests/formats/packed_writer.h"

namespace {

// The script with the table placed as the exporter places it.
std::string withLineTable(std::string script, const std::string& table) {
    const size_t size = script.size();
    script.resize(size + table.size() + 1);
    script.resize(placeLineTable(script.data(), size, table));
    return script;
}

PackedScript unpackImage(const std::string& file) {
    return unpackScriptImage(reinterpret_cast<const unsigned char*>(file.data()), file.size());
}

TEST(PackedLineTable, TravelsBehindTheTextWithoutChangingIt) {
    const std::string table = R"([[1,3,"G/lib.js"],[3,5,"G/main.js"]])";
    const struct {
        std::string script;
        std::string text;
    } cases[] = {
        {"a();\r\n\r\nb();\r\n", "a();\r\n\r\nb();"},
        // A NUL of the script's own ends the text where it always did; the table is still found.
        {std::string("a();\0b();\r\n", 11), "a();"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.script));
        const PackedScript plain = unpackImage(packedwriter::packScript(c.script));
        EXPECT_EQ(plain.text, c.text);
        EXPECT_EQ(plain.lineTable, c.script.find('\0') == std::string::npos ? "" : "b();");
        const PackedScript withTable = unpackImage(packedwriter::packScript(withLineTable(c.script, table)));
        EXPECT_EQ(withTable.text, c.text);
        EXPECT_EQ(withTable.lineTable, table);
    }
    // Nothing to carry, or no room before the last two bytes: the script as it is.
    EXPECT_EQ(withLineTable("a();\r\n", ""), "a();\r\n");
    EXPECT_EQ(withLineTable("\n", table), "\n");
}

TEST(PackedLineTable, OnlySoundTablesAreRead) {
    std::vector<PackedScriptFile> files;
    ASSERT_TRUE(parseLineTable(R"([[1,3,"G/lib.js"],[3,5,"G/main.js"]])", files));
    ASSERT_EQ(files.size(), 2u);
    EXPECT_EQ(files[1].firstLine, 3);
    EXPECT_EQ(files[1].endLine, 5);
    EXPECT_EQ(files[1].name, "G/main.js");
    ASSERT_TRUE(parseLineTable("[]", files));
    EXPECT_TRUE(files.empty());

    const char* const bad[] = {
        "",
        "b();",
        "{}",
        R"([[1,3]])",
        R"([[0,3,"a"]])",
        R"([[3,3,"a"]])",
        R"([[1,3,7]])",
        R"([[1.5,3,"a"]])",
        R"([[1,3,"a"],[2,4,"b"]])",
        R"([[1,3,"a"]] x)",
        R"([[1,99999999999,"a"]])",
        R"([[1,3,"a"],"x"])",
    };
    for (const char* table : bad) {
        files.assign(1, PackedScriptFile{});
        EXPECT_FALSE(parseLineTable(table, files)) << table;
        EXPECT_TRUE(files.empty()) << table;
    }
    EXPECT_FALSE(parseLineTable(std::string(100000, '[') + std::string(100000, ']'), files));
}

}  // namespace
