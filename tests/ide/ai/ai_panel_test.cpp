// The AI side panel: rendering of messages, sending and its guards, the model list and the copy links.
#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QCoreApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QSettings>
#include <QTest>
#include <QTextBrowser>
#include <QTextDocument>
#include <QTimer>
#include <iterator>
#include <random>

#include "ide/ai/AiChatWidget.h"
#include "ide/ai/AiService.h"
#include "ide/ai/chat_render.h"
#include "tests/ide/ai/ai_test_util.h"
#include "tests/ide/ai/chat_server.h"

using namespace aitest;

namespace {

// Builds the text that follows "copy:" in a block's link: the code's UTF-8 bytes in URL-safe
// Base64 with padding. For example, "a" gives "YQ==".
QString link64(const QString& code) {
    return QString::fromLatin1(code.toUtf8().toBase64(QByteArray::Base64UrlEncoding));
}

int count(const QString& html, const QString& piece) {
    return html.count(piece);
}

// Each row is one message checked against messageHtml. It lists pieces that must appear in order,
// pieces that must be absent, and how many code blocks must be produced.
TEST(ChatRender, MessageTable) {
    struct Row {
        const char* name;
        QString text;
        QStringList inOrder;  // pieces that must appear, in this order
        // Pieces that must not occur anywhere in the HTML.
        QStringList absent;
        // Expected number of "<pre " tags, one per rendered code block.
        int codeBlocks;
    };
    // Every rendered code block carries a copy link that starts like this, followed by link64 of
    // its code.
    const QString codeOpen = QStringLiteral("<a href='copy:");
    const std::vector<Row> rows = {
        {"plain text is escaped, line feeds break",
         "a < b && c\n\"d\"",
         {"[AI]</b><br>", "<div style='color: #D1D5DB; margin: 5px 0;'>a &lt; b &amp;&amp; c<br>&quot;d&quot;</div>",
          "<br></div>"},
         {"<pre"},
         0},
        {"text, tagged fence, text",
         "先看\n```js\nvar a = 1;\n```\n再看",
         {">先看</div>", codeOpen + link64("var a = 1;") + "'", "</pre>", ">再看</div>"},
         {">js", "```"},
         1},
        {"an unclosed fence is text", "```js\nvar a = 1;", {"```js<br>var a = 1;"}, {"<pre"}, 0},
        {"an unknown tag opens no block", "```kotlin\nval a = 1\n```", {"```kotlin"}, {"<pre"}, 0},
        {"tags in any case", "```JSON\n{}\n```", {codeOpen + link64("{}") + "'"}, {"JSON"}, 1},
        {"file block without its name",
         "[CREATE_FILE]:src/a.js\nlog(1);\n[END_FILE]",
         {codeOpen + link64("log(1);") + "'"},
         {"src/a.js", "CREATE_FILE", "END_FILE"},
         1},
        {"percent markers stay", "100%1 done\n```\nx = '%1%2';\n```", {"100%1 done", link64("x = '%1%2';")}, {}, 1},
        {"two blocks", "```\na\n```\n```py\nb\n```", {codeOpen + link64("a"), codeOpen + link64("b")}, {}, 2},
        {"a block, then an unclosed fence", "```\na\n```\n```\nb", {codeOpen + link64("a"), "```<br>b"}, {}, 1},
    };
    // Each piece is searched from the end of the previous match, which enforces the order. A
    // missing piece leaves `from` unchanged, so the later pieces are still checked.
    for (const Row& row : rows) {
        const QString html = chatrender::messageHtml(QStringLiteral("AI"), row.text);
        int from = 0;
        for (const QString& piece : row.inOrder) {
            const int at = html.indexOf(piece, from);
            EXPECT_GE(at, 0) << row.name << ": missing " << piece.toStdString() << "\n" << html.toStdString();
            if (at >= 0) from = at + piece.size();
        }
        for (const QString& piece : row.absent)
            EXPECT_EQ(html.indexOf(piece), -1) << row.name << ": " << piece.toStdString();
        EXPECT_EQ(count(html, "<pre "), row.codeBlocks) << row.name;
        // Every message, whatever its text, opens with the same wrapper and the bold sender name.
        EXPECT_TRUE(
            html.startsWith("<div style='margin-bottom: 20px; color: white; font-style: normal;'><b "
                            "style='color:#4fc1ff;'>[AI]</b><br>"))
            << row.name;
    }
    // A sender other than AI gets its name in a different colour.
    EXPECT_TRUE(chatrender::messageHtml(QStringLiteral("我"), "x").contains("color:#ce9178;'>[我]"));
    QTextDocument shown;
    // Shown through a QTextDocument, the code must still read as the literal %1%2, with no
    // placeholder substituted.
    shown.setHtml(chatrender::messageHtml(QStringLiteral("AI"), "```\nx = '%1%2';\n```"));
    EXPECT_TRUE(shown.toPlainText().contains("x = '%1%2';")) << shown.toPlainText().toStdString();
}

// Keywords match whole words only, so "variable", "newValue" and "thisOne" stay plain. A word
// followed by spaces and "(" is a call. Only whole-word digits are numbers, so the 1 in "a1" is
// left alone.
TEST(ChatRender, CodeColouring) {
    const std::vector<std::pair<QString, QString>> rows = {
        {"variable", "variable"},
        {"var x", "<span style='color:#ff6b6b;'>var</span> x"},
        {"newValue = thisOne", "newValue = thisOne"},
        {"foo (1)", "<span style='color:#4ec9b0;'>foo</span> (<span style='color:#b5cea8;'>1</span>)"},
        {"a1 = 22", "a1 = <span style='color:#b5cea8;'>22</span>"},
    };
    for (const auto& row : rows) EXPECT_EQ(chatrender::colourCode(row.first), row.second) << row.first.toStdString();
    EXPECT_TRUE(chatrender::colourCode("// note").startsWith("<span style='color:#6a9955;'>// note"));
    EXPECT_TRUE(chatrender::colourCode("&quot;text&quot;").startsWith("<span style='color:#ce9178;'>&quot;text"));
    // The colour values of inserted tags are never coloured again.
    const QString coloured = chatrender::colourCode("return 'a'; // 6 x");
    EXPECT_FALSE(coloured.contains("#<span")) << coloured.toStdString();
    EXPECT_FALSE(coloured.contains("color:<span")) << coloured.toStdString();
}

// The colouring as the sequence of whole-text replacements it is defined by (slow on large text).
QString colourByReplacing(QString code) {
    // In the C++ literal "\\1" becomes \1, the backreference to each rule's single capture group,
    // and %1 takes the colour.
    const auto span = [](const char* colour) {
        return QStringLiteral("<span style='color:%1;'>\\1</span>").arg(colour);
    };
    // Rules run in this order over the whole text: strings, comments, keywords, calls, numbers.
    // The lazy .*? ends a string at its first closing quote, and double quotes are matched as
    // &quot; because the input is HTML-escaped.
    code.replace(QRegularExpression("(&quot;.*?&quot;|'.*?')"), span("#ce9178"));
    // The (?![^<]*>) lookahead rejects a match whose next '>' comes before any '<'. This skips
    // text inside tags that earlier rules inserted.
    code.replace(QRegularExpression("(//[^\\n]*)(?![^<]*>)"), span("#6a9955"));
    for (const char* keyword : {"var", "let", "const", "function", "return", "if", "else", "for", "while", "switch",
                                "case", "break", "new", "this", "class", "async", "await"})
        code.replace(QRegularExpression(QStringLiteral("\\b(%1)\\b(?![^<]*>)").arg(keyword)), span("#ff6b6b"));
    // An identifier counts as a call when optional whitespace and "(" follow it.
    code.replace(QRegularExpression("\\b([a-zA-Z_][a-zA-Z0-9_]*)\\b(?=\\s*\\()(?![^<]*>)"), span("#4ec9b0"));
    code.replace(QRegularExpression("\\b(\\d+)\\b(?![^<]*>)"), span("#b5cea8"));
    return code;
}

// Random code made of the pieces the rules look at, compared with the replacements: strings and comments that
// overlap or nest, words next to quotes, calls across lines and after comments, entities, non-ASCII text.
TEST(ChatRender, ColouringMatchesTheReplacementRules) {
    const char* const pieces[] = {"var", "if", "ifx", "foo", "_a1",      "x9",   "12", "3",  "(",
                                  ")",   " ",  "  ",  "\n",  "\t",       "'",    "\"", "//", "/",
                                  "&",   "<",  ">",   ";",   "function", "this", "é",  "中", "\r"};
    std::mt19937 random(7);
    std::uniform_int_distribution<size_t> pick(0, std::size(pieces) - 1);
    std::uniform_int_distribution<int> length(1, 24);
    for (int round = 0; round < 4000; ++round) {
        QString code;
        for (int i = length(random); i > 0; --i) code += QString::fromUtf8(pieces[pick(random)]);
        // Escaping first turns quotes, '&', '<' and '>' into entities, the form both colourings
        // match against.
        const QString escaped = code.toHtmlEscaped();
        // ASSERT stops at the first mismatch and prints the unescaped input that caused it.
        ASSERT_EQ(chatrender::colourCode(escaped).toStdString(), colourByReplacing(escaped).toStdString())
            << code.toStdString();
    }
}

TEST(ChatRender, LargeCodeBlockRenders) {
    // This line is 32 characters, so the loop stops at exactly 262144 characters, which is 8192
    // lines. Each line must get one var span, one foo span and one comment span.
    const QString line = QStringLiteral("var a = foo(12, 'str'); // note\n");
    QString code;
    while (code.size() < 256 * 1024) code += line;
    const QString html = chatrender::messageHtml(QStringLiteral("AI"), "```js\n" + code + "```");
    const int lines = code.count('\n');
    EXPECT_EQ(count(html, "<pre "), 1);
    EXPECT_EQ(count(html, "<span style='color:#ff6b6b;'>var</span>"), lines);
    EXPECT_EQ(count(html, "<span style='color:#4ec9b0;'>foo</span>"), lines);
    EXPECT_EQ(count(html, "<span style='color:#6a9955;'>// note</span>"), lines);
}

// The server lists three models. Nothing may be requested before show(), and the test waits for
// the combo to fill before setting a key.
class AiPanelTest : public ::testing::Test {
protected:
    void SetUp() override {
        qunsetenv("DBUS_SESSION_BUS_ADDRESS");
        QSettings().setValue(QLatin1String(kAiBaseUrlSetting), q(server.baseUrl()));
        // The ids mix a ":free-beta" suffix, a capitalised "Free" and a name without "free", for
        // the free-only filter below.
        server.setModelsReply({200, R"({"data":[{"id":"z/model"},{"id":"a/b:free-beta"},{"id":"Free/x"}]})", 0});
        panel = std::make_unique<AiChatWidget>();
        EXPECT_TRUE(server.requests().empty());  // nothing is asked before the panel shows
        panel->show();
        ASSERT_TRUE(processEventsUntil([&] { return panel->modelCombo->count() > 0; }));
        panel->apiKeyEdit->setText(QStringLiteral("test-key"));
    }
    void TearDown() override {
        panel.reset();
        QSettings().remove(QLatin1String(kAiBaseUrlSetting));
    }

    void type(const QString& text) { panel->inputEdit->setPlainText(text); }
    QString shown() const { return panel->chatView->toPlainText(); }

    ChatServer server;
    std::unique_ptr<AiChatWidget> panel;
};

// The server's ids plus the fallback model appear sorted without regard to case, which puts
// "Free/x" after the fallback and before "z/model". The fallback model is selected first.
TEST_F(AiPanelTest, ModelListFreeOnlyAndFallback) {
    QStringList items;
    for (int i = 0; i < panel->modelCombo->count(); ++i) items << panel->modelCombo->itemText(i);
    EXPECT_EQ(items, (QStringList{"a/b:free-beta", "arcee-ai/trinity-large-preview:free", "Free/x", "z/model"}));
    EXPECT_EQ(panel->modelCombo->currentText(), QLatin1String(kAiFallbackModel));

    panel->modelCombo->setCurrentText("z/model");
    // Free-only drops "Free/x" and the selected "z/model", so the selection falls back to the
    // fallback model.
    panel->freeOnlyButton->setChecked(true);
    items.clear();
    for (int i = 0; i < panel->modelCombo->count(); ++i) items << panel->modelCombo->itemText(i);
    EXPECT_EQ(items, (QStringList{"a/b:free-beta", "arcee-ai/trinity-large-preview:free"}));
    EXPECT_EQ(panel->modelCombo->currentText(), QLatin1String(kAiFallbackModel));

    panel->modelCombo->setCurrentText("a/b:free-beta");
    // Turning the filter off keeps the current choice instead of resetting it.
    panel->freeOnlyButton->setChecked(false);
    EXPECT_EQ(panel->modelCombo->currentText(), "a/b:free-beta");
}

TEST_F(AiPanelTest, QuestionAnswerAndThinkingLine) {
    server.setChatReply({200, R"({"choices":[{"message":{"content":"答：\n```js\nvar n = 1;\n```"}}]})", 1500});
    // The question contains the thinking line's own words. After the answer, only the trailing
    // dots tell the removed thinking line from the kept question.
    type(QStringLiteral("  正在思考中 是什么意思？ "));
    panel->onSendClicked();
    EXPECT_TRUE(panel->isWaiting);
    EXPECT_TRUE(panel->sendButton->isHidden());
    EXPECT_FALSE(panel->stopButton->isHidden());
    EXPECT_TRUE(panel->inputEdit->toPlainText().isEmpty());
    EXPECT_TRUE(shown().contains(QStringLiteral("正在思考中.")));
    // The line is animated in place: waiting longer adds nothing.
    const int blocks = panel->chatView->document()->blockCount();
    ASSERT_TRUE(processEventsUntil([&] { return shown().contains(QStringLiteral("正在思考中..")); }));
    EXPECT_EQ(panel->chatView->document()->blockCount(), blocks);

    ASSERT_TRUE(processEventsUntil([&] { return !panel->isWaiting; }));
    EXPECT_FALSE(shown().contains(QStringLiteral("正在思考中.")));
    EXPECT_TRUE(shown().contains(QStringLiteral("正在思考中 是什么意思？")));  // the question itself stays
    EXPECT_TRUE(shown().contains(QStringLiteral("var n = 1;")));
    EXPECT_FALSE(panel->sendButton->isHidden());
    EXPECT_TRUE(panel->stopButton->isHidden());

    const auto requests = server.requests();
    ASSERT_EQ(server.chatRequestCount(), 1u);
    EXPECT_EQ(requests.back().headers.at("authorization"), "Bearer test-key");
    // With no model chosen, the request body names the fallback model.
    EXPECT_NE(requests.back().body.find("\"model\": \"arcee-ai/trinity-large-preview:free\""), std::string::npos);
}

// Empty input sends nothing and shows nothing. A blank key shows a prompt, leaves the question in
// the input and makes no request.
TEST_F(AiPanelTest, SendGuards) {
    type(QString());
    panel->onSendClicked();
    EXPECT_TRUE(shown().trimmed().isEmpty());

    panel->apiKeyEdit->setText(QStringLiteral("   "));
    type(QStringLiteral("问"));
    panel->onSendClicked();
    EXPECT_TRUE(shown().contains(QStringLiteral("请先输入 API Key！")));
    EXPECT_EQ(panel->inputEdit->toPlainText(), QStringLiteral("问"));
    EXPECT_EQ(server.chatRequestCount(), 0u);
}

// While an answer is awaited, neither Enter nor the button sends a second question.
TEST_F(AiPanelTest, OverlappingSendIsRefused) {
    server.setChatReply({200, R"({"choices":[{"message":{"content":"first answer"}}]})", 800});
    type(QStringLiteral("first"));
    // Return sends the first question. Keypad Enter and the button are then refused while it is
    // pending, and the second text stays in the input.
    QTest::keyClick(panel->inputEdit, Qt::Key_Return);
    ASSERT_TRUE(panel->isWaiting);
    type(QStringLiteral("second"));
    QTest::keyClick(panel->inputEdit, Qt::Key_Enter);
    panel->sendButton->click();
    EXPECT_EQ(panel->inputEdit->toPlainText(), QStringLiteral("second"));
    ASSERT_TRUE(processEventsUntil([&] { return !panel->isWaiting; }));
    EXPECT_EQ(server.chatRequestCount(), 1u);
    EXPECT_TRUE(shown().contains("first answer"));
    // "[我]" is the user's name header, so this checks that "second" was never shown as a user
    // message.
    EXPECT_FALSE(shown().contains("[我]\nsecond"));
}

TEST_F(AiPanelTest, EnterKeys) {
    server.setChatReply({200, R"({"choices":[{"message":{"content":"ok"}}]})", 0});
    type(QString());
    QTest::keyClick(panel->inputEdit, Qt::Key_Return);  // empty: nothing
    EXPECT_FALSE(panel->isWaiting);
    QTest::keyClicks(panel->inputEdit, "ab");
    // Shift+Return inserts a line feed, and a plain Return sends. The body holds it JSON-escaped,
    // as a backslash and n.
    QTest::keyClick(panel->inputEdit, Qt::Key_Return, Qt::ShiftModifier);
    QTest::keyClicks(panel->inputEdit, "c");
    EXPECT_EQ(panel->inputEdit->toPlainText(), "ab\nc");
    QTest::keyClick(panel->inputEdit, Qt::Key_Return);
    EXPECT_TRUE(panel->isWaiting);
    ASSERT_TRUE(processEventsUntil([&] { return !panel->isWaiting; }));
    EXPECT_NE(server.requests().back().body.find("ab\\nc"), std::string::npos);
}

TEST_F(AiPanelTest, StopAbortsTheRequest) {
    server.setChatReply({200, R"({"choices":[{"message":{"content":"late"}}]})", 20000});
    type(QStringLiteral("q"));
    panel->onSendClicked();
    // The test waits until the server has the request, so Stop aborts a request in flight, not one
    // that was never sent.
    ASSERT_TRUE(processEventsUntil([&] { return server.chatRequestCount() == 1; }));
    panel->stopButton->click();
    ASSERT_TRUE(processEventsUntil([&] { return !panel->isWaiting; }));
    EXPECT_TRUE(shown().contains(QStringLiteral("对话已终止：请求被手动取消。")));
    EXPECT_FALSE(shown().contains(QStringLiteral("正在思考中.")));
}

// An answer of megabytes (under the service's cap) is shown while the window's events go on being handled: a timer
// ticks while it fills in. It arrives whole and in order, before a message that came after it, and the thinking line
// of the next question is still taken away from its own place.
TEST_F(AiPanelTest, AHugeAnswerIsShownWithoutHoldingTheWindow) {
    QString answer;
    // The answer is over 3.5 million UTF-16 units: lines with markup-like text, entities and an
    // emoji, then a code block and a last line.
    for (int i = 0; answer.size() < 3500000; ++i)
        answer += QStringLiteral("第 %1 行：var x%1 = call(%1); // <b>&amp; 中文 😀\n").arg(i);
    answer += QStringLiteral("```js\nvar last = 1;\n```\n最后一行");
    // Measured in QString units, the same units that characterCount compares against below.
    const int whole = answer.size();
    QTextDocument* doc = panel->chatView->document();
    int ticksWhileFilling = 0;
    QTimer tick;
    tick.setInterval(0);
    // A zero-interval timer fires each time the event loop runs. More than ten firings while the
    // document is shorter than the answer shows that the window kept handling events during the
    // fill.
    QObject::connect(&tick, &QTimer::timeout, [&] {
        if (doc->characterCount() < whole) ++ticksWhileFilling;
    });
    tick.start();
    panel->appendMessage(QStringLiteral("AI"), answer);
    // Appended straight away, this message must still land after the whole answer.
    panel->appendMessage(QStringLiteral("系统"), QStringLiteral("之后的消息"));
    ASSERT_TRUE(processEventsUntil([&] { return doc->characterCount() > whole; }, 120000));
    EXPECT_GT(ticksWhileFilling, 10);
    // The view holds no more than it was given: the tail of what is still coming does not grow it past that.
    ASSERT_TRUE(testsupport::processEventsUntilQuiet(10000));
    const QString text = shown();
    // The answer's start is found by its first 200 characters. The full length from there must
    // then equal the answer exactly.
    const int at = text.indexOf(answer.left(200));
    ASSERT_GE(at, 0);
    EXPECT_EQ(text.mid(at, whole), answer);
    EXPECT_GT(text.indexOf(QStringLiteral("之后的消息")), at + whole - 10);
    // The document stays within 1000 characters of the answer, so nothing was filled in twice.
    EXPECT_LT(doc->characterCount(), whole + 1000);

    // The next question's thinking line goes when its answer comes, whatever was filled in above it.
    server.setChatReply({200, R"({"choices":[{"message":{"content":"short"}}]})", 300});
    // A second huge answer is still filling in when the question is sent. The thinking line then
    // sits below text that is still arriving, and it must still be removed.
    panel->appendMessage(QStringLiteral("AI"), answer);
    type(QStringLiteral("again"));
    panel->onSendClicked();
    ASSERT_TRUE(processEventsUntil([&] { return !panel->isWaiting; }));
    ASSERT_TRUE(processEventsUntil([&] { return doc->characterCount() > 2 * whole; }, 120000));
    ASSERT_TRUE(testsupport::processEventsUntilQuiet(10000));
    EXPECT_FALSE(shown().contains(QStringLiteral("正在思考中.")));
    // The short answer comes after the huge answer's last line.
    EXPECT_GT(shown().lastIndexOf(QStringLiteral("short")), shown().lastIndexOf(QStringLiteral("最后一行")));
}

TEST_F(AiPanelTest, CopyLinksCarryTheExactCode) {
    const QString code = QStringLiteral("var s = \"<a & b>\"; // ?>~ 中文 %1");
    // The code is indented two spaces with two trailing spaces, and a second block is empty. The
    // clipboard must receive the code without that surrounding space.
    panel->appendMessage(QStringLiteral("AI"), "```js\n  " + code + "  \n```\n```\n\n```");
    // The link is taken from messageHtml of the same block, so it matches what the panel rendered.
    const QString html = chatrender::messageHtml(QStringLiteral("AI"), "```js\n  " + code + "  \n```");
    const QRegularExpressionMatch link = QRegularExpression("href='(copy:[^']*)'").match(html);
    ASSERT_TRUE(link.hasMatch());
    QApplication::clipboard()->setText(QStringLiteral("before"));
    panel->onAnchorClicked(QUrl(link.captured(1)));
    EXPECT_EQ(QApplication::clipboard()->text(), code);

    // The view's own anchors decode the same way; an empty block copies nothing.
    QApplication::clipboard()->setText(QStringLiteral("before"));
    // An empty "copy:" link and a non-copy URL both leave the clipboard as it was.
    panel->onAnchorClicked(QUrl(QStringLiteral("copy:")));
    panel->onAnchorClicked(QUrl(QStringLiteral("https://example.com/")));
    EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("before"));
    // The view's HTML holds the same href, stored either escaped or as is.
    EXPECT_TRUE(panel->chatView->toHtml().contains(link.captured(1).toHtmlEscaped()) ||
                panel->chatView->toHtml().contains(link.captured(1)));
}

}  // namespace
