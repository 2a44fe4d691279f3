// The property edits: a field's value is written into the selected element and saved when its edit ends.
#include <QCheckBox>
#include <QColor>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QRegularExpression>
#include <QSlider>
#include <QStandardItemModel>

#include "formats/project/project_file.h"
#include "ide/scene/game_scene.h"
#include "ide/scene/game_scene_form.h"
#include "ide/scene/resource_check.h"
#include "ide/scene/scene_file.h"

namespace {
// The tag of the property children that findChild, savedValue, store and editPair look for; event
// handlers go under scenefile::kEventTag instead.
const QString kAttribute = QStringLiteral("attribute");

// The scene editor's refusals: a box the user confirms.
void showError(const QString& text) {
    // Runs modally: exec() blocks until the single accept button is pressed, so pickFile returns
    // only after the user has dismissed the refusal.
    QMessageBox box(QMessageBox::Information, QStringLiteral("错误"), text);
    box.addButton(QStringLiteral("确定"), QMessageBox::AcceptRole);
    box.exec();
}
}  // namespace

// Wires every panel field to the function that writes it. openFileName is a member function
// object, so pickFile opens whatever chooser it holds. By default that is the Qt file dialog with
// a translated caption and filter.
void GameScene::connectEdits() {
    openFileName = [](const QString& caption, const QString& folder, const QString& filter) {
        return QFileDialog::getOpenFileName(nullptr, GameScene::tr(caption.toUtf8().constData()), folder,
                                            GameScene::tr(filter.toUtf8().constData()));
    };
    // A field takes effect once, when its edit ends (Enter, Tab, the focus leaving), with the text it then holds. An
    // edit begins with typing: the focus only passing through a field changes nothing, also where the field still
    // shows an earlier selection's value. Typing again takes the note of an earlier refusal away, unless it is about
    // a value still refused in another field.
    auto onFinished = [this](QLineEdit* editor, std::function<void()> edit) {
        // endEdit looks the field's edit up here; a second call for the same editor replaces the
        // stored edit.
        fieldEdits.insert(editor, std::move(edit));
        // textEdited fires only for the user's typing, not for setText, so a panel refill never
        // marks a field as being typed into.
        connect(editor, &QLineEdit::textEdited, editor, [this, editor] {
            typing.insert(editor);
            // The note keeps its field and node path as dynamic properties on fieldNote; the other
            // refusal methods read them back the same way.
            auto* noted = qobject_cast<QLineEdit*>(fieldNote->property("field").value<QObject*>());
            const QString notedPath = fieldNote->property("path").toString();
            // Typing clears the note when it is about this very field on the current node, or when
            // its field and path have no refusal left. A note for a refusal still pending in
            // another field stays.
            if (noted && ((noted == editor && notedPath == currentPath) || refusalAt(notedPath, noted) < 0))
                clearNote();
        });
        // Enter or focus loss fires this even for untouched fields; endEdit does nothing unless
        // the field is in typing.
        connect(editor, &QLineEdit::editingFinished, editor, [this, editor] { endEdit(editor); });
    };
    onFinished(nameEdit, [this] { rename(); });
    // editPair arguments: which half of the pair, whether a CheckBox keeps its size, and whether
    // child previews are redrawn. Position and Size redraw children; ContentSize does neither.
    onFinished(posXEdit, [this] { editPair(posXEdit, "Position", true, false, true); });
    onFinished(posYEdit, [this] { editPair(posYEdit, "Position", false, false, true); });
    onFinished(widthEdit, [this] { editPair(widthEdit, "Size", true, true, true); });
    onFinished(heightEdit, [this] { editPair(heightEdit, "Size", false, true, true); });
    onFinished(contentWidthEdit, [this] { editPair(contentWidthEdit, "ContentSize", true, true, false); });
    onFinished(contentHeightEdit, [this] { editPair(contentHeightEdit, "ContentSize", false, true, false); });
    onFinished(colorEdit, [this] { editColor(colorEdit, "Color"); });
    onFinished(textColorEdit, [this] { editColor(textColorEdit, "TextColor"); });
    onFinished(bgColorEdit, [this] { editColor(bgColorEdit, "BGColor"); });
    onFinished(barColorEdit, [this] { editColor(barColorEdit, "BarColor"); });
    // These go through numberProblem, so only whole numbers that fit an int, or an empty field,
    // are saved.
    onFinished(maxValueEdit, [this] { editNumber(maxValueEdit, "MaxValue"); });
    onFinished(fontSizeEdit, [this] { editNumber(fontSizeEdit, "FontSize"); });
    // The last argument marks a font, which checkResource and pickFile treat differently from
    // pictures.
    onFinished(textureEdit, [this] { editResource(textureEdit, "Texture", false); });
    onFinished(bgTextureEdit, [this] { editResource(bgTextureEdit, "BGTexture", false); });
    onFinished(barTextureEdit, [this] { editResource(barTextureEdit, "BarTexture", false); });
    onFinished(textEdit, [this] { editText(textEdit, "Text"); });
    onFinished(fontEdit, [this] { editResource(fontEdit, "Font", true); });
    // Event fields are stored under the event tag, named by the event constant rather than by a
    // property.
    onFinished(textChangedEdit, [this] { editEvent(textChangedEdit, "E_TEXTCHANGED"); });
    onFinished(sliderChangedEdit, [this] { editEvent(sliderChangedEdit, "E_SLIDERCHANGED"); });
    onFinished(itemSelectedEdit, [this] { editEvent(itemSelectedEdit, "E_ITEMSELECTED"); });
    // Unlike the other number fields this is never refused. Text that toInt cannot read becomes 0,
    // e.g. "12a" is saved as "0", and it is saved even when unchanged.
    onFinished(maxLengthEdit, [this] {
        if (!beginEdit()) return;
        bool ok = false;
        const int value = maxLengthEdit->text().toInt(&ok, 10);
        maxLengthEdit->setText(QString::number(ok ? value : 0));
        store(kAttribute, "MaxLength", maxLengthEdit->text());
        // Only the file is written; no preview or selection frame is redrawn for this property.
        saveScene(currentElement);
    });
    // sliderMoved fires only while the handle is dragged, and each step writes and saves the file.
    // Clicks on the track or keyboard moves emit no sliderMoved.
    connect(opacitySlider, &QSlider::sliderMoved, opacitySlider, [this](int position) {
        if (!beginEdit()) return;
        // The slider's 0–100 becomes a fraction, e.g. 75 is saved as "0.75" and 100 as "1".
        store(kAttribute, "Opacity", QString::number(position / 100.0f, 'g', 6));
        afterStore(false);
    });
    // The kinds the game's image loader and FreeType read; the file itself is checked once chosen.
    const QString images =
        QStringLiteral("Images (*.png *.jpg *.jpeg *.bmp *.gif *.tga *.psd *.hdr *.pic *.pnm *.ppm *.pgm)");
    // The three picture buttons share one filter and differ only in field and property.
    connect(textureButton, &QPushButton::clicked, textureButton,
            [this, images] { pickFile(textureEdit, "Texture", images, false); });
    connect(bgTextureButton, &QPushButton::clicked, bgTextureButton,
            [this, images] { pickFile(bgTextureEdit, "BGTexture", images, false); });
    connect(barTextureButton, &QPushButton::clicked, barTextureButton,
            [this, images] { pickFile(barTextureEdit, "BarTexture", images, false); });
    connect(fontButton, &QPushButton::clicked, fontButton, [this] {
        pickFile(fontEdit, "Font",
                 QStringLiteral("Font (*.ttf *.ttc *.otf *.otc *.pfa *.pfb *.woff *.pcf *.bdf *.fnt *.fon)"), true);
    });
    // The two check boxes store "1" or "0" under their property names and save at once.
    for (auto box : {std::make_pair(clickBox, "Click"), std::make_pair(longClickBox, "LongClick")}) {
        QCheckBox* check = box.first;
        const QString property = QString::fromLatin1(box.second);
        connect(check, &QCheckBox::stateChanged, check, [this, check, property] {
            if (!beginEdit()) return;
            store(kAttribute, property, check->isChecked() ? QStringLiteral("1") : QStringLiteral("0"));
            afterStore(false);
        });
    }
}

// Returns true when nothing was typed or the edit left no note on this field; false means the
// value was refused.
bool GameScene::endEdit(QLineEdit* editor) {
    // remove() tells whether the field was being typed into; an untouched field ends with nothing
    // written.
    if (!typing.remove(editor)) return true;
    // The edit decides again on what the field holds now: a usable value, the saved one, or a refusal.
    dropRefusal(currentPath, editor);
    // While set, takeDiskChange, reached through beginEdit, can name this field in its note when
    // the node vanished on disk.
    endingEdit = editor;
    fieldEdits.value(editor)();
    endingEdit = nullptr;
    // A refused value leaves its note on this field.
    return fieldNote->property("field").value<QObject*>() != editor || fieldNote->text().isEmpty();
}

bool GameScene::endPendingEdit() {
    bool saved = true;
    // values() copies the set because endEdit removes from it. The call stands before && so every
    // field's edit runs even after one fails.
    for (QLineEdit* editor : typing.values()) saved = endEdit(editor) && saved;
    // Refusals whose field the node no longer shows are logged and dropped before deciding.
    dropGoneRefusals();
    if (refusals.isEmpty()) return saved;
    // A value refused before, whatever took the focus from its field, stops this too; the note says which.
    auto* noted = qobject_cast<QLineEdit*>(fieldNote->property("field").value<QObject*>());
    // If the note shows no pending refusal, the first one is shown so the user sees why leaving
    // was stopped.
    if (refusalAt(fieldNote->property("path").toString(), noted) < 0) {
        const Refusal& first = refusals.first();
        showNote(first.path, first.editor, first.problem);
    }
    return false;
}

// A linear search on the exact path and field pair; -1 when none matches.
int GameScene::refusalAt(const QString& path, QLineEdit* editor) const {
    for (int i = 0; i < refusals.size(); ++i)
        if (refusals.at(i).path == path && refusals.at(i).editor == editor) return i;
    return -1;
}

void GameScene::dropRefusal(const QString& path, QLineEdit* editor) {
    const int at = refusalAt(path, editor);
    if (at >= 0) refusals.removeAt(at);
}

void GameScene::dropGoneRefusals() {
    // Walks backward so removeAt never skips the entry after one removed.
    for (int i = refusals.size() - 1; i >= 0; --i) {
        const Refusal refusal = refusals.at(i);
        // A refusal stays while hasField holds for its node and field.
        if (hasField(refusal.path, refusal.editor)) continue;
        refusals.removeAt(i);
        const QString node = refusal.path.section('/', -1);
        const QString field = fieldCaptions.value(refusal.editor);
        // Two messages: the node is still there but is now another type without that field, or the
        // node itself is gone.
        logError(elementIndex.contains(refusal.path)
                     ? QStringLiteral("警告：场景 %1 中的 %2 已没有 %3（它现在是 %4），输入的“%5”已放弃")
                           .arg(scenePath, node, field,
                                elementIndex.value(refusal.path).element.attribute(QStringLiteral("type")),
                                refusal.text)
                     : QStringLiteral("警告：场景 %1 中已没有 %2，为它的 %3 输入的“%4”已放弃")
                           .arg(scenePath, node, field, refusal.text));
    }
    // A note about a field the node no longer shows, or about a node gone, has nothing left to point at.
    auto* noted = qobject_cast<QLineEdit*>(fieldNote->property("field").value<QObject*>());
    const QString notedPath = fieldNote->property("path").toString();
    if (noted && !notedPath.isEmpty() && !hasField(notedPath, noted)) clearNote();
}

// The index of the refusal the note shows, or 0 when the note shows none. Callers check refusals
// is non-empty first.
int GameScene::shownRefusal() const {
    auto* noted = qobject_cast<QLineEdit*>(fieldNote->property("field").value<QObject*>());
    return qMax(0, refusalAt(fieldNote->property("path").toString(), noted));
}

QString GameScene::refusedValue() const {
    if (refusals.isEmpty()) return QString();
    const Refusal& refusal = refusals.at(shownRefusal());
    return noteText(refusal.path, refusal.editor, refusal.problem);
}

// Selects the refused node if needed, then shows its note, scrolls the panel to the field and
// focuses it.
void GameScene::showRefusedValue() {
    if (refusals.isEmpty()) return;
    const Refusal refusal = refusals.at(shownRefusal());
    if (refusal.path != currentPath) selectPath(refusal.path);
    showNote(refusal.path, refusal.editor, refusal.problem);
    ui->scrollArea_2->ensureWidgetVisible(refusal.editor);
    refusal.editor->setFocus(Qt::OtherFocusReason);
}

// Searches only the selected element's direct children and returns the first match. A null element
// when none matches.
QDomElement GameScene::findChild(const QString& tag, const QString& name) const {
    for (QDomElement child = currentElement.firstChildElement(tag); !child.isNull();
         child = child.nextSiblingElement(tag))
        if (child.attribute(QStringLiteral("name")) == name) return child;
    return QDomElement();
}

// Normalizes the typed text through scenefile::xmlText and puts the result back, so the field
// shows what is saved.
QString GameScene::typedText(QLineEdit* editor) {
    const QString text = scenefile::xmlText(editor->text());
    if (text != editor->text()) editor->setText(text);
    return text;
}

// A missing child is appended after the element's other children. An existing one keeps its place
// and gets the new value on the first match.
void GameScene::store(const QString& tag, const QString& name, const QString& typed) {
    const QString value = scenefile::xmlText(typed);
    QDomElement child = findChild(tag, name);
    if (child.isNull()) {
        child = document.createElement(tag);
        child.setAttribute(QStringLiteral("value"), value);
        child.setAttribute(QStringLiteral("name"), name);
        currentElement.appendChild(child);
    } else {
        child.setAttribute(QStringLiteral("value"), value);
    }
}

// Only the changed element is saved. Child previews are redrawn when the property moves or sizes
// what lies below, as Position and Size do.
void GameScene::afterStore(bool descendants) {
    saveScene(currentElement);
    SceneElementRef record{currentPreview, currentElement};
    updatePreview(record);
    if (descendants) updateChildPreviews(currentPath);
    showSelectionFrame();
    updateFontNote();
}

// Reads the last match while findChild and store use the first. The two differ only when an
// element has two children of one name. Empty when none exists.
QString GameScene::savedValue(const QString& property) const {
    // The panel shows the last child of a name.
    QString value;
    for (QDomElement child = currentElement.firstChildElement(kAttribute); !child.isNull();
         child = child.nextSiblingElement(kAttribute))
        if (child.attribute(QStringLiteral("name")) == property) value = child.attribute(QStringLiteral("value"));
    return value;
}

void GameScene::refuseEdit(QLineEdit* editor, const QString& problem) {
    // The typed text is kept so dropGoneRefusals can log what was abandoned.
    refusals.append({currentPath, editor, editor->text(), problem});
    showFieldProblem(editor, problem);
}

// Empty text passes. Otherwise the text must be only digits with an optional sign and fit an int.
// E.g. "+7" is saved, but "1.5", "1e3" and "99999999999" are refused.
QString GameScene::numberProblem(const QString& text) {
    // The preview reads a whole number and the compiled scene any decimal: only text both read alike is saved.
    static const QRegularExpression whole(QStringLiteral("^[+-]?[0-9]+$"));
    bool fits = false;
    text.toInt(&fits, 10);
    if (text.isEmpty() || (whole.match(text).hasMatch() && fits)) return QString();
    return QStringLiteral("“%1”不是整数，未保存").arg(text);
}

// The property holds two numbers, "x y". E.g. with Position "10 20", ending the Y field at 30
// saves "10 30".
void GameScene::editPair(QLineEdit* editor, const QString& property, bool first, bool checkBoxGuard, bool descendants) {
    if (!beginEdit()) return;
    const QString text = typedText(editor);
    // As the panel shows it: the game's 0 where the element has no value of its own.
    const QStringList saved = savedValue(property).split(' ');
    // Position and Size read as 0 when absent; ContentSize has no such default, so an absent one
    // compares as empty.
    const bool gameDefault = findChild(kAttribute, property).isNull() && property != QLatin1String("ContentSize");
    // A stored value of fewer than two pieces compares as empty.
    const QString before = gameDefault ? QStringLiteral("0") : saved.size() >= 2 ? saved.at(first ? 0 : 1) : QString();
    // An unchanged value neither saves nor refuses.
    if (text == before) return;
    // For a CheckBox the size fields only reset their text to 16; nothing is stored.
    if (checkBoxGuard && currentElement.attribute(QStringLiteral("type")) == QLatin1String("CheckBox")) {
        editor->setText(QStringLiteral("16"));
        return;
    }
    const QString problem = numberProblem(text);
    if (!problem.isEmpty()) {
        refuseEdit(editor, problem);
        return;
    }
    QDomElement child = findChild(kAttribute, property);
    if (child.isNull()) {
        // A new pair fills the other half with 0, e.g. typing 5 into the width field gives "5 0".
        store(kAttribute, property, first ? text + QStringLiteral(" 0") : QStringLiteral("0 ") + text);
    } else {
        QStringList pieces = child.attribute(QStringLiteral("value")).split(' ');
        // Only the second half needs exactly two pieces; the first half replaces piece 0 whatever
        // the count, e.g. "7" becomes "3".
        if (!first && pieces.size() != 2) {
            refuseEdit(editor, QStringLiteral("%1 的值不是两个数，未保存").arg(property));
            return;
        }
        pieces[first ? 0 : 1] = text;
        child.setAttribute(QStringLiteral("value"), pieces.join(' '));
    }
    afterStore(descendants);
}

void GameScene::editNumber(QLineEdit* editor, const QString& property) {
    if (!beginEdit()) return;
    const QString text = typedText(editor);
    const QString before = savedValue(property);
    // An absent child and an empty field both read as empty, so clearing a field with no value
    // writes nothing.
    if (text == before) return;
    const QString problem = numberProblem(text);
    if (!problem.isEmpty()) {
        refuseEdit(editor, problem);
        return;
    }
    store(kAttribute, property, text);
    afterStore(false);
}

void GameScene::editColor(QLineEdit* editor, const QString& property) {
    if (!beginEdit()) return;
    const QString text = typedText(editor);
    const QString before = savedValue(property);
    // Saved as the preview and the compiled scene both read it: one of Qt's colour names or #-forms; bare hex
    // digits are taken with their "#". Empty leaves the game's default.
    QString colour = text;
    // Bare hex digits get a "#", e.g. "ff0000" becomes "#ff0000". Names such as "red" pass
    // unchanged.
    if (!text.isEmpty() && !QColor::isValidColor(colour)) colour = QStringLiteral("#") + text;
    if (!text.isEmpty() && !QColor::isValidColor(colour)) {
        refuseEdit(editor, QStringLiteral("“%1”不是可用的颜色，未保存：请填写颜色名称（如 red）或 #rrggbb").arg(text));
        return;
    }
    // The field shows the normalized form even when the value is unchanged and nothing is saved.
    editor->setText(colour);
    if (colour == before) return;  // also an empty field left without a colour
    store(kAttribute, property, colour);
    afterStore(false);
}

void GameScene::editText(QLineEdit* editor, const QString& property) {
    if (!beginEdit()) return;
    const QString text = typedText(editor);
    // Any text is accepted; only an unchanged value is skipped.
    if (text == savedValue(property)) return;
    store(kAttribute, property, text);
    afterStore(false);
}

QString GameScene::resourceProblem(const QString& path, bool font) const {
    if (path.isEmpty()) return QString();  // no picture, or the game's own font
    // checkResource gives the reason; it is wrapped with the path and a "not saved" ending for the
    // note.
    const QString problem = checkResource(path, font);
    return problem.isEmpty() ? QString() : QStringLiteral("“%1”%2，未保存").arg(path, problem);
}

void GameScene::editResource(QLineEdit* editor, const QString& property, bool font) {
    if (!beginEdit()) return;
    const QString text = typedText(editor);
    const QString before = savedValue(property);
    if (text == before) return;
    const QString problem = resourceProblem(text, font);
    if (!problem.isEmpty()) {
        refuseEdit(editor, problem);
        return;
    }
    store(kAttribute, property, text);
    afterStore(false);
}

// Unlike the property edits there is no comparison with the saved value: every ended edit writes
// and saves.
void GameScene::editEvent(QLineEdit* editor, const QString& event) {
    if (!beginEdit()) return;
    const QString text = typedText(editor);
    editor->setText(text.left(text.indexOf('(')));  // the whole text when there is no "("
    store(scenefile::kEventTag, event, editor->text());
    afterStore(false);
}

QString GameScene::nameProblem(const QString& name) const {
    if (name == currentPath.section('/', -1)) return QString();
    // The duplicate check comes before the identifier check, so a taken name is reported as taken
    // even if it is also malformed.
    if (usedNames.contains(name)) return QStringLiteral("控件名称已存在");
    // The compiled scene makes each node a property of the scene's class: this.<name>.
    if (!projectfile::isScriptIdentifier(name))
        return QStringLiteral("控件名称只能由字母、数字、_ 和 $ 组成，且不能以数字开头");
    return QString();
}

void GameScene::rename() {
    // The scene element itself keeps its name.
    if (!beginEdit() || currentElement.attribute(QStringLiteral("type")) == scenefile::kSceneType) return;
    const QString newName = nameEdit->text();
    const QString oldName = currentPath.section('/', -1);  // a nameless node goes by its generated name
    if (newName == oldName) return;
    const QString problem = nameProblem(newName);
    if (!problem.isEmpty()) {
        refuseEdit(nameEdit, problem);
        return;
    }
    // A Name property child, if present, is kept equal to the element's name attribute.
    currentElement.setAttribute(QStringLiteral("name"), newName);
    QDomElement nameChild = findChild(kAttribute, QStringLiteral("Name"));
    if (!nameChild.isNull()) nameChild.setAttribute(QStringLiteral("value"), newName);

    // The element and everything below it move to the new path.
    const QString oldPath = currentPath;
    // Only the last segment changes, e.g. "Scene/a/b" renamed to c becomes "Scene/a/c".
    const QString newPath = oldPath.left(oldPath.lastIndexOf('/') + 1) + newName;
    // Entries are gathered here so the loop never meets a key it has just inserted into
    // elementIndex.
    QMap<QString, SceneElementRef> moved;
    for (auto it = elementIndex.begin(); it != elementIndex.end();) {
        if (it.key() == oldPath || it.key().startsWith(oldPath + '/')) {
            // The part below the old path is kept, e.g. "Scene/a/b/x" becomes "Scene/a/c/x".
            moved.insert(newPath + it.key().mid(oldPath.size()), it.value());
            it = elementIndex.erase(it);
        } else {
            ++it;
        }
    }
    // The renamed element's own entry is rebuilt from the current preview and element.
    moved.insert(newPath, SceneElementRef{currentPreview, currentElement});
    // Pending refusals follow their nodes, so refusalAt still finds them under the new path.
    for (Refusal& refusal : refusals)
        if (refusal.path == oldPath || refusal.path.startsWith(oldPath + '/'))
            refusal.path = newPath + refusal.path.mid(oldPath.size());
    for (auto it = moved.cbegin(); it != moved.cend(); ++it) elementIndex.insert(it.key(), it.value());
    currentPath = newPath;
    saveScene(currentElement);
    // The old name's slot takes the new name; a name not yet listed is appended.
    const int used = usedNames.indexOf(oldName);
    if (used >= 0)
        usedNames[used] = newName;
    else
        usedNames << newName;
    const int generated = generatedNames.indexOf(oldName);
    if (generated >= 0) generatedNames.removeAt(generated);
    // The tree row is relabelled only when a row is selected and the model accepts the edit.
    if (currentIndex.isValid() && model->setData(currentIndex, newName, Qt::EditRole)) model->submit();
}

void GameScene::pickFile(QLineEdit* editor, const QString& property, const QString& filter, bool font) {
    if (!beginEdit()) return;
    QString resource = projectFolder() + QStringLiteral("/resource");
    // For pictures doubled slashes are collapsed in both the folder and the chosen path; font
    // paths are left as they are.
    if (!font) resource.replace(QStringLiteral("//"), QStringLiteral("/"));
    QString chosen = openFileName(QStringLiteral("Open File"), resource, filter);
    if (!font) chosen.replace(QStringLiteral("//"), QStringLiteral("/"));
    // An empty result means the dialog was cancelled.
    if (chosen.isEmpty()) return;
    // Canonical paths, so a link or ".." never passes for a file inside the resource folder.
    const QString base = QFileInfo(resource).canonicalFilePath();
    const QString file = QFileInfo(chosen).canonicalFilePath();
    // The trailing "/" keeps a sibling such as "resource2/a.png" from passing for a file inside
    // "resource".
    if (base.isEmpty() || file.isEmpty() || !file.startsWith(base + '/')) {
        // Games load resources from the project's resource folder only.
        showError(QStringLiteral("只能使用工程 resource 文件夹中的文件，请先把文件放入该文件夹：\n") + resource +
                  QStringLiteral("\n\n所选文件：") + chosen);
        return;
    }
    // The stored value is relative to the resource folder, e.g. ".../resource/img/a.png" becomes
    // "img/a.png".
    const QString chosenValue = file.mid(base.size() + 1);
    const QString problem = resourceProblem(chosenValue, font);
    if (!problem.isEmpty()) {
        // Shown as a note only, not recorded as a refusal, so it does not stop endPendingEdit.
        showFieldProblem(editor, problem);
        editor->setStyleSheet(QString());  // the field still shows the value in use
        return;
    }
    // setText fires no textEdited, so the picked value is stored here directly rather than through
    // endEdit.
    editor->setText(chosenValue);
    store(kAttribute, property, editor->text());
    afterStore(false);
}
