// Completion of the script API: class names, and a class's methods after "Class.".
#include <QAbstractItemView>
#include <QJsonArray>
#include <QLoggingCategory>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QStringListModel>
#include <QTextBlock>

#include "ide/editor/MycodeEdit.h"
#include "ide/editor/VantixMgr.h"

// Per-candidate diagnostics; enable with QT_LOGGING_RULES="trenvio.editor.completion.debug=true".
Q_LOGGING_CATEGORY(lcCompletion, "trenvio.editor.completion", QtWarningMsg)

namespace {

// Texts that contain the typed part (case-sensitive) and are not equal to it, in order.
QStringList candidatesFor(const std::vector<QString>& texts, const QString& typed) {
    QStringList result;
    for (const QString& text : texts) {
        if (text.contains(typed) && text != typed)
            result << text;
        else
            qCDebug(lcCompletion) << "tmpStr=" << text << "\t tmpText=" << typed;
    }
    return result;
}

}  // namespace

void MycodeEdit::initCompleter() {
    completer = new QCompleter(new QStringListModel(this), this);
    completer->setCaseSensitivity(Qt::CaseInsensitive);
    completer->setFilterMode(Qt::MatchStartsWith);
    completer->setCompletionMode(QCompleter::UnfilteredPopupCompletion);
    completer->setWidget(this);
    completer->setWrapAround(false);
    classList = VantixMgr::instance()->getClassList();
    methodMap = VantixMgr::instance()->getMethodMap();
    connect(this, &QTextEdit::textChanged, this, &MycodeEdit::textChanged);
    connect(
        completer, QOverload<const QModelIndex&>::of(&QCompleter::highlighted), this,
        [this](const QModelIndex& index) {
            highlightedCompletion = index.data(Qt::DisplayRole).toString();
            qCDebug(lcCompletion) << highlightedCompletion;
        },
        Qt::DirectConnection);
    connect(completer, QOverload<const QString&>::of(&QCompleter::activated), this,
            &MycodeEdit::handleCompleterActivated);
}

void MycodeEdit::textChanged() {
    if (replacing_ || document()->isEmpty()) return;
    // Only the cursor's line matters: the word before the cursor never reaches past a line feed.
    const QTextCursor cursor = textCursor();
    const QString word = lastWord(cursor.block().text().left(cursor.positionInBlock()));
    const bool afterLineFeed = cursor.positionInBlock() == 0 && cursor.blockNumber() > 0;
    QAbstractItemView* popup = completer->popup();

    // Only a typed Return accepts: an undo, redo or paste can leave the cursor after a line feed too, and must not
    // swallow that line feed or insert an entry nobody chose.
    if (returnInPopup_ && popup->isVisible() && afterLineFeed && !highlightedCompletion.isEmpty()) {
        returnInPopup_ = false;
        const QString chosen = highlightedCompletion;
        {
            // Removing the line break must not run this slot again: it would offer the list anew and move the
            // highlight back to its first row.
            const QSignalBlocker quiet(this);
            textCursor().deletePreviousChar();
        }
        handleCompleterActivated(chosen);
        return;
    }

    auto classNamePath = [&]() {
        classContext.clear();
        if (word.isEmpty()) {
            if (popup->isVisible()) popup->hide();
            return;
        }
        if (std::find(classList.begin(), classList.end(), word) != classList.end()) {
            classContext = word;
            qCDebug(lcCompletion) << "选中" << word;
            if (popup->isVisible()) popup->hide();
            return;
        }
        showCompletions(candidatesFor(classList, word), true);
    };

    if (classContext.isEmpty()) {
        const int dot = word.lastIndexOf(QLatin1Char('.'));
        if (dot >= 0 && dot + 1 < word.size())
            return showCompletions(candidatesFor(VantixMgr::instance()->getMethodList(), word.mid(dot + 1)), false);
        return classNamePath();
    }
    if (searchMarksShown) return;
    const int dot = word.indexOf(QLatin1Char('.'));
    if (dot < 0) return classNamePath();
    const QString before = word.left(dot), after = word.mid(dot + 1);
    QStringList candidates;
    if (before == classContext && methodMap.contains(before)) {
        std::vector<QString> methods;
        for (const QJsonValue& value : methodMap.value(before).toArray()) methods.push_back(value.toString());
        candidates = candidatesFor(methods, after);
    }
    showCompletions(candidates, false);
}

void MycodeEdit::showCompletions(const QStringList& candidates, bool classNamePath) {
    QAbstractItemView* popup = completer->popup();
    if (candidates.isEmpty()) {
        if (popup->isVisible()) popup->hide();
        return;
    }
    // The completer deletes the previous model, its child.
    completer->setModel(new QStringListModel(candidates, completer));
    QTextCursor start = textCursor();
    start.movePosition(QTextCursor::StartOfWord);
    QRect rect = cursorRect(start);
    const int width = popup->sizeHintForColumn(0) + popup->verticalScrollBar()->sizeHint().width();
    rect.setWidth(width);
    if (classNamePath) rect.translate(width / 2, 0);
    completer->complete(rect);
    popup->setCurrentIndex(completer->completionModel()->index(0, 0));
}

void MycodeEdit::handleCompleterActivated(const QString& text) {
    QTextCursor c = textCursor();
    c.movePosition(QTextCursor::StartOfWord, QTextCursor::KeepAnchor);
    const QString sel = c.selectedText();
    const QString w = lastWord(sel);
    const QString ins = classContext.isEmpty() ? text : text + QStringLiteral("()");
    c.movePosition(QTextCursor::StartOfWord);
    const int start = c.position() + (sel.contains(QLatin1Char('.')) ? 1 : 0);
    c.setPosition(start);
    c.setPosition(start + w.size(), QTextCursor::KeepAnchor);
    setTextCursor(c);
    c.insertText(ins);
    setTextCursor(c);
    highlightedCompletion.clear();
    qCDebug(lcCompletion) << "Selected text:" << text;
}
