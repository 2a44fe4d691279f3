// Project file edits made in the text: only the changed entries' lines differ, laid out like their neighbours.
#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <functional>
#include <vector>

#include "formats/project/json_text_edit.h"
#include "formats/project/project_file.h"
#include "tests/support/project_fixture.h"

using projecttest::json;

namespace {

// A teammate's file: two-space indent, proName first, a folder with a node.
const char* const kTwoSpace = R"({
  "proName": "Demo",
  "file": {
    "n": [
      "ui",
      "main.js",
      "z.js"
    ],
    "c": {
      "ui": {
        "n": [
          "menu.js"
        ]
      }
    }
  },
  "scene": {}
}
)";

// Returns a copy of the project with the root folder's "n" list replaced by names.
// QJsonObject::value hands back a copy, so "file" is read out, changed and inserted again; editing
// it in place would leave the project as it was. For example, {"ui","main.js"} drops "z.js" from
// kTwoSpace's root list and leaves "c" untouched.
QJsonObject withRootNames(QJsonObject project, const QJsonArray& names) {
    QJsonObject file = project.value("file").toObject();
    file.insert("n", names);
    project.insert("file", file);
    return project;
}

// Each case pairs a source text with an edit of its parsed object and the exact text expected. The
// expectations show that untouched lines keep their bytes, and that new lines copy the indentation
// and comma style of their siblings.
TEST(JsonTextEdit, ChangesOnlyTheLinesOfTheChangedEntries) {
    const struct {
        const char* what;
        const char* before;
        std::function<QJsonObject(QJsonObject)> edit;
        const char* after;
    } cases[] = {
        {"an element added at the end", kTwoSpace,
         [](QJsonObject p) {
             return withRootNames(p, {"ui", "main.js", "z.js", "new.js"});
         },
         R"({
  "proName": "Demo",
  "file": {
    "n": [
      "ui",
      "main.js",
      "z.js",
      "new.js"
    ],
    "c": {
      "ui": {
        "n": [
          "menu.js"
        ]
      }
    }
  },
  "scene": {}
}
)"},
        {"a folder added after the leading folders, with its node", kTwoSpace,
         [](QJsonObject p) {
             // The new folder goes second in "n", and its node is added to "c". In the expected
             // text the "img" node follows "ui", although "img" sorts first. A new key is
             // therefore appended where the text has room, not placed in QJsonObject's sorted
             // order.
             p = withRootNames(p, {"ui", "img", "main.js", "z.js"});
             QJsonObject file = p.value("file").toObject();
             QJsonObject c = file.value("c").toObject();
             c.insert("img", QJsonObject{{"n", QJsonArray{"a.js"}}});
             file.insert("c", c);
             p.insert("file", file);
             return p;
         },
         R"({
  "proName": "Demo",
  "file": {
    "n": [
      "ui",
      "img",
      "main.js",
      "z.js"
    ],
    "c": {
      "ui": {
        "n": [
          "menu.js"
        ]
      },
      "img": {
        "n": [
          "a.js"
        ]
      }
    }
  },
  "scene": {}
}
)"},
        {"an element renamed, a folder's key renamed in place", kTwoSpace,
         [](QJsonObject p) {
             // Renaming along the path {"ui"} changes both the name in the root "n" list and the
             // key in "c". Each changes on its own line, and the folder's body stays as written.
             p.insert("file", projectfile::renameInFileTree("view", {"ui"}, p.value("file").toObject()));
             return p;
         },
         R"({
  "proName": "Demo",
  "file": {
    "n": [
      "view",
      "main.js",
      "z.js"
    ],
    "c": {
      "view": {
        "n": [
          "menu.js"
        ]
      }
    }
  },
  "scene": {}
}
)"},
        {"the last element removed: the line before loses its comma", kTwoSpace,
         [](QJsonObject p) {
             // Dropping "z.js" also removes the comma that ended "main.js"'s line, so the array is
             // still valid JSON.
             return withRootNames(p, {"ui", "main.js"});
         },
         R"({
  "proName": "Demo",
  "file": {
    "n": [
      "ui",
      "main.js"
    ],
    "c": {
      "ui": {
        "n": [
          "menu.js"
        ]
      }
    }
  },
  "scene": {}
}
)"},
        {"the only element removed, and a member removed", kTwoSpace,
         [](QJsonObject) {
             // The edit ignores its input and builds a new object in which "ui"'s list is empty
             // and "scene" is gone. The emptied array keeps its brackets on two lines, and
             // "file"'s closing brace loses its comma.
             return json(R"({"proName":"Demo","file":{"n":["ui","main.js","z.js"],"c":{"ui":{"n":[]}}}})");
         },
         R"({
  "proName": "Demo",
  "file": {
    "n": [
      "ui",
      "main.js",
      "z.js"
    ],
    "c": {
      "ui": {
        "n": [
        ]
      }
    }
  }
}
)"},
        {"a scene into an empty object of an indented file", kTwoSpace,
         [](QJsonObject p) {
             // An object written into "{}" is spread over lines one level deeper than "scene", at
             // the file's two-space step.
             p.insert("scene", QJsonObject{{"name", QJsonArray{"level.scene"}},
                                           {"path", QJsonObject{{"level.scene", "level.js"}}}});
             return p;
         },
         R"({
  "proName": "Demo",
  "file": {
    "n": [
      "ui",
      "main.js",
      "z.js"
    ],
    "c": {
      "ui": {
        "n": [
          "menu.js"
        ]
      }
    }
  },
  "scene": {
    "name": [
      "level.scene"
    ],
    "path": {
      "level.scene": "level.js"
    }
  }
}
)"},
        // What a new project writes stays in one line, in its own key order.
        {"a one-line file stays one line", R"({"proName":"Demo","file":{"n":["main.js"]},"scene":{}})",
         [](QJsonObject p) {
             // In one-line text, new entries are written with no spaces or breaks. "scene" stays
             // after "file", as the text has it.
             p = withRootNames(p, {"main.js", "b.js"});
             p.insert("scene", QJsonObject{{"name", QJsonArray{"a.scene"}}});
             return p;
         },
         R"({"proName":"Demo","file":{"n":["main.js","b.js"]},"scene":{"name":["a.scene"]}})"},
        // Text Qt would write otherwise: a number beyond 2^53, escapes, tabs, a repeated key (Qt reads the last).
        {"what is not changed keeps its bytes",
         "{\n\t\"id\": 12345678901234567890,\n\t\"t\": \"\\u00e9\",\n"
         "\t\"file\": {\"n\": [\"a.js\"]},\n\t\"k\": 1,\n\t\"k\": 2\n}",
         [](QJsonObject p) {
             // QJsonDocument keeps the last of the repeated "k" keys, so only the second "k" line
             // becomes 3. "new" is appended indented with tabs, like its neighbours. The large
             // number and the escape keep their bytes because their members are unchanged.
             p = withRootNames(p, {"a.js", "b.js"});
             p.insert("k", 3);
             p.insert("new", QJsonObject{{"x", 1}});
             return p;
         },
         "{\n\t\"id\": 12345678901234567890,\n\t\"t\": \"\\u00e9\",\n\t\"file\": {\"n\": [\"a.js\", \"b.js\"]},\n"
         "\t\"k\": 1,\n\t\"k\": 3,\n\t\"new\": {\n\t\t\"x\": 1\n\t}\n}"},
    };
    // projectText gets the changed object and the old text. It must give the same bytes as edited,
    // so the file writer and the text editor cannot drift apart.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const QByteArray before(c.before);
        const QJsonObject old = QJsonDocument::fromJson(before).object();
        // A case text that failed to parse would give an empty object and test nothing.
        ASSERT_FALSE(old.isEmpty());
        const QJsonObject changed = c.edit(old);
        EXPECT_EQ(jsontext::edited(before, old, changed).toStdString(), c.after);
        // The project file's writer takes the same path.
        EXPECT_EQ(projectfile::projectText(changed, before).toStdString(), c.after);
    }
}

// Older projects were saved in Qt's indented form (sorted keys, empty containers over two lines): an edit keeps a file
// in that form exactly.
TEST(JsonTextEdit, AFileInQtsIndentedFormStaysInIt) {
    // Each edit starts from QJsonDocument::toJson of before, and the result must equal toJson of
    // after byte for byte. So inside Qt's sorted layout, new keys land where sorting puts them.
    const QJsonObject before =
        json(R"({"proName":"Demo","file":{"n":["src","main.js"],"c":{"src":{"n":["a.js"],"c":{}}}},"scene":{}})");
    const std::vector<std::function<QJsonObject(QJsonObject)>> edits = {
        [](QJsonObject p) {
            p.insert("file", projectfile::addToFileTree("img", {"src"}, p.value("file").toObject()));
            return p;
        },
        [](QJsonObject p) {
            QJsonObject file = p.value("file").toObject();
            QJsonObject c = file.value("c").toObject();
            // "app" sorts before "src" in "c", so the edit must insert it ahead of the existing
            // key. Its empty "n" and "c" must take Qt's two-line form.
            c.insert("app", QJsonObject{{"n", QJsonArray()}, {"c", QJsonObject()}});
            file.insert("c", c);
            p.insert("file", file);
            return withRootNames(p, {"app", "src", "main.js"});
        },
        [](QJsonObject p) {
            p.insert("scene", QJsonObject{{"name", QJsonArray{"a.scene"}}, {"path", QJsonObject{{"a.scene", "a.js"}}}});
            return p;
        },
    };
    for (const auto& edit : edits) {
        const QJsonObject after = edit(before);
        EXPECT_EQ(jsontext::edited(QJsonDocument(before).toJson(), before, after).toStdString(),
                  QJsonDocument(after).toJson().toStdString());
    }
}

// edited gives an empty QByteArray when the text does not parse to before. That covers an array,
// an unterminated object, or a different object.
TEST(JsonTextEdit, TextThatDoesNotReadAsTheObjectIsNotEdited) {
    const QJsonObject before = json(R"({"a":1})");
    const QJsonObject after = json(R"({"a":2})");
    EXPECT_TRUE(jsontext::edited("[1]", before, after).isEmpty());
    EXPECT_TRUE(jsontext::edited("{\"a\":1", before, after).isEmpty());
    // Another object than the one given: the edit would not give `after`.
    EXPECT_TRUE(jsontext::edited("{\"b\":[1,2]}", json(R"({"b":[1]})"), json(R"({"b":[1,3]})")).isEmpty());
    // Spaces around the colon and before the closing brace survive; only the value's bytes change.
    EXPECT_EQ(jsontext::edited("{\"a\" : 1 }", before, after), QByteArray("{\"a\" : 2 }"));
}

}  // namespace
