// The watch table model and what a stop report, the end marker and a clearing call do to the views.
#include <gtest/gtest.h>

#include <QJsonDocument>
#include <QStandardItemModel>
#include <memory>

#include "ide/debug/debug_views.h"
#include "tests/ide/scene/qstring_printer.h"

namespace {
// Builds the watch model from the JSON array text and flattens it to strings: the header first as
// "name|value", then each row's two cells joined by "|", so one comparison checks labels, order
// and values.
QStringList rows(const QString& json) {
    std::unique_ptr<QStandardItemModel> model(buildWatchModel(QJsonDocument::fromJson(json.toUtf8()).array(), nullptr));
    QStringList out{model->headerData(0, Qt::Horizontal).toString() + "|" +
                    model->headerData(1, Qt::Horizontal).toString()};
    for (int r = 0; r < model->rowCount(); ++r)
        out << model->index(r, 0).data().toString() + "|" + model->index(r, 1).data().toString();
    return out;
}
}  // namespace

TEST(DebugViews, WatchTableRows) {
    struct Case {
        const char* json;
        QStringList expected;
    };
    // Each JSON element gives one row: a non-string value like 5 shows an empty value cell, 7 and
    // {} each give an empty "|" row, and the two-key object yields only "z|last".
    const std::vector<Case> cases = {
        {R"([{"a":"1"},{"b":"2"}])", {"名称|值", "a|1", "b|2"}},
        {R"([{"n":5}])", {"名称|值", "n|"}},
        {R"([])", {"名称|值"}},
        {R"([{"z":"last","a":"first"}, 7, {}])", {"名称|值", "z|last", "|", "|"}},
    };
    for (const Case& c : cases) EXPECT_EQ(rows(c.json), c.expected) << c.json;
}

TEST(DebugViews, StopReportsEndMarkersAndClearing) {
    struct Case {
        QString fileName;
        int n;
        QStringList expected;
    };
    // A named file opens its tab before the line is marked; ":" ends the game, and only with line
    // -1 is the table hidden too.
    const std::vector<Case> cases = {
        {"demo/main.js", 7, {"open demo/main.js", "mark demo/main.js|7|text"}},
        {"", -1, {"mark |-1|text"}},
        {":", -1, {"kill", "hide table", "mark |-1|text"}},
        {":", 3, {"kill", "mark |3|text"}},  // ends the game but leaves the table shown
    };
    // Fresh actions per case keep each recorded sequence separate.
    for (const Case& c : cases) {
        QStringList done;
        DebugViewActions actions;
        actions.killGame = [&] { done << "kill"; };
        actions.hideWatchTable = [&] { done << "hide table"; };
        actions.openFileTab = [&](const QString& f) { done << "open " + f; };
        actions.setDebugLine = [&](const QString& f, int n, const QString& s) {
            done << QStringLiteral("mark %1|%2|%3").arg(f).arg(n).arg(s);
        };
        deBugRunNum(c.fileName, c.n, "text", actions);
        EXPECT_EQ(done, c.expected) << c.fileName.toStdString() << " " << c.n;
    }
}
