// The property panel: its rows, which of them each element type shows, and filling their editors.
#include <QApplication>
#include <QCheckBox>
#include <QFileInfo>
#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSlider>
#include <QSpacerItem>
#include <QSplitter>

#include "ide/platform/working_settings.h"
#include "ide/scene/game_scene.h"
#include "ide/scene/game_scene_form.h"
#include "ide/scene/scene_file.h"

namespace {

// The layout is returned without a parent for the caller to place. An empty caption adds no label,
// which leaves only the editors (the checkbox rows use this).
QHBoxLayout* line(const QString& caption, const QList<QWidget*>& editors) {
    auto* layout = new QHBoxLayout();
    if (!caption.isEmpty()) layout->addWidget(new QLabel(caption));
    for (QWidget* editor : editors) layout->addWidget(editor);
    return layout;
}

QWidget* oneLineRow(const QString& caption, const QList<QWidget*>& editors) {
    auto* row = new QWidget();
    row->setLayout(line(caption, editors));
    return row;
}

// The caption sits on its own line above two captioned editor lines; the layout's parent is the
// row, so the row owns it.
QWidget* pairRow(const QString& caption, const QString& first, QWidget* firstEdit, const QString& second,
                 QWidget* secondEdit) {
    auto* row = new QWidget();
    auto* layout = new QVBoxLayout(row);
    layout->addWidget(new QLabel(caption));
    layout->addLayout(line(first, {firstEdit}));
    layout->addLayout(line(second, {secondEdit}));
    return row;
}

// A button with no text gets a 50 by 50 minimum size; the font button has text and keeps its
// natural size.
QPushButton* pickerButton(const QString& text = QString()) {
    auto* button = new QPushButton(text);
    if (text.isEmpty()) button->setMinimumSize(50, 50);
    return button;
}

// The pair rule: split at every blank, empty pieces kept; fewer than two pieces empty both editors.
void fillPair(const QString& value, QLineEdit* first, QLineEdit* second) {
    const QStringList pieces = value.split(' ');
    // For example "10 20" gives 10 and 20; "10  20" gives 10 and an empty second field, because
    // the piece between the two blanks is empty; "10 20 30" ignores 30; "10" empties both.
    first->setText(pieces.size() >= 2 ? pieces.at(0) : QString());
    second->setText(pieces.size() >= 2 ? pieces.at(1) : QString());
}

// Only a base-10 integer other than zero counts as checked: "1" and "-2" are true, while "0", ""
// and "yes" are false.
bool checkedValue(const QString& value) {
    bool ok = false;
    const int number = value.toInt(&ok, 10);
    return ok && number != 0;
}

// A field whose value was refused.
const QString kRefusedStyle = QStringLiteral("QLineEdit { color: #ff6b6b; }");

}  // namespace

// The absolute path gives one key per file however the scene path was written.
QString GameScene::dividerKey() const {
    // The path encoded, so that no character of it means a group or needs escaping in the settings file.
    return QStringLiteral("sceneDivider/") +
           QString::fromLatin1(QFileInfo(scenePath).absoluteFilePath().toUtf8().toBase64(
               QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
}

// A missing setting reads as 0, and any height of 0 or less means nothing was stored. treeHeight
// is set even when the splitter is still too small to apply it, so the next resize in eventFilter
// applies it. Example: splitter 600, handle 5, tree 200 gives a panel of 395.
void GameScene::restoreDivider() {
    const int height = workingsettings::value(dividerKey()).toInt();
    if (height <= 0) return;
    treeHeight = height;
    const int panel = ui->splitter->height() - ui->splitter->handleWidth() - treeHeight;
    if (panel > 0) ui->splitter->setSizes({treeHeight, panel});
}

void GameScene::initUi() {
    // These sizes only set ratios, 3 to 1 between the canvas and the right column and 1 to 1
    // between tree and panel, until the designer moves a divider.
    ui->splitter_2->setSizes({30000, 10000});
    ui->splitter->setSizes({10000, 10000});
    // Once the designer moved the divider between the tree and the panel, the tree keeps that height when the editor's
    // height changes (the output panel shown or hidden, the window resized); the panel takes the difference.
    // The height is kept per scene file across restarts.
    connect(ui->splitter, &QSplitter::splitterMoved, this, [this] {
        treeHeight = ui->splitter->sizes().value(0);
        // An unsaved scene has no path to key on, so its height lives only in treeHeight.
        if (!scenePath.isEmpty()) workingsettings::setValues({{dividerKey(), treeHeight}});
    });
    // The splitter's Resize events come to eventFilter, which keeps the tree at treeHeight.
    ui->splitter->installEventFilter(this);
    ui->scrollAreaWidgetContents->setFixedSize(10000, 10000);
    // Previews are placed relative to this origin inside the fixed canvas, which leaves canvas on
    // every side for elements at negative positions.
    sceneOrigin = QPoint(5050, 5050);

    ui->treeView->setHeaderHidden(true);
    ui->treeView->setStyleSheet(QStringLiteral("QTreeView { border: 0px solid #00000000; }"));
    ui->treeView->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(ui->treeView, &QWidget::customContextMenuRequested, this, &GameScene::proContextMenuEvent);
    connect(ui->treeView, &QAbstractItemView::clicked, this, &GameScene::onClicked);

    // A child of the canvas, hidden until a selection shows it; restackPreviews raises it above
    // every preview.
    selectionFrame = new QLabel(ui->scrollAreaWidgetContents);
    selectionFrame->hide();

    auto edit = [] { return new QLineEdit(); };
    // Each editor starts without a parent; placing its row in the panel layout reparents it.
    nameEdit = edit(), posXEdit = edit(), posYEdit = edit(), widthEdit = edit(), heightEdit = edit();
    contentWidthEdit = edit(), contentHeightEdit = edit(), maxValueEdit = edit(), colorEdit = edit();
    textureEdit = edit(), bgColorEdit = edit(), bgTextureEdit = edit(), barColorEdit = edit();
    barTextureEdit = edit(), textEdit = edit(), textColorEdit = edit(), fontEdit = edit(), fontSizeEdit = edit();
    maxLengthEdit = edit(), textChangedEdit = edit(), sliderChangedEdit = edit(), itemSelectedEdit = edit();
    opacitySlider = new QSlider(Qt::Horizontal);
    // The slider holds opacity in percent; showProperties converts the stored fraction into it.
    opacitySlider->setRange(0, 100);
    opacitySlider->setValue(0);
    textureButton = pickerButton(), bgTextureButton = pickerButton(), barTextureButton = pickerButton();
    fontButton = pickerButton(QStringLiteral("选择字体"));
    clickBox = new QCheckBox(QStringLiteral("单击"));
    longClickBox = new QCheckBox(QStringLiteral("长按"));

    // Every row is built once here, and selecting an element only shows or hides rows, never
    // rebuilds them.
    nameRow = oneLineRow(QStringLiteral("name"), {nameEdit});
    positionRow = pairRow(QStringLiteral("Position"), QStringLiteral("X"), posXEdit, QStringLiteral("Y"), posYEdit);
    sizeRow = pairRow(QStringLiteral("Size"), QStringLiteral("Width"), widthEdit, QStringLiteral("Height"), heightEdit);
    contentSizeRow = pairRow(QStringLiteral("ContentSize"), QStringLiteral("Width"), contentWidthEdit,
                             QStringLiteral("Height"), contentHeightEdit);
    maxValueRow = oneLineRow(QStringLiteral("Max Value"), {maxValueEdit});
    colorRow = oneLineRow(QStringLiteral("Color"), {colorEdit});
    opacityRow = oneLineRow(QStringLiteral("opacity"), {opacitySlider});
    textureRow = oneLineRow(QStringLiteral("图片"), {textureEdit, textureButton});
    bgColorRow = oneLineRow(QStringLiteral("背景色"), {bgColorEdit});
    bgTextureRow = oneLineRow(QStringLiteral("背景图片"), {bgTextureEdit, bgTextureButton});
    barColorRow = oneLineRow(QStringLiteral("滑块颜色"), {barColorEdit});
    barTextureRow = oneLineRow(QStringLiteral("滑块图片"), {barTextureEdit, barTextureButton});
    textRow = oneLineRow(QStringLiteral("text"), {textEdit});
    textColorRow = oneLineRow(QStringLiteral("textColor"), {textColorEdit});
    fontRow = new QWidget();
    auto* fontLayout = new QVBoxLayout(fontRow);
    fontLayout->addLayout(line(QStringLiteral("字体名称"), {fontEdit, fontButton}));
    fontLayout->addLayout(line(QStringLiteral("字体大小"), {fontSizeEdit}));
    // Its room stays while it is hidden, so the rows below keep their places when a font is set.
    fontNote = new QLabel(QStringLiteral("游戏只在字体名称和字体大小都已设置时显示文字"));
    fontNote->setWordWrap(true);
    QSizePolicy keepRoom = fontNote->sizePolicy();
    keepRoom.setRetainSizeWhenHidden(true);
    fontNote->setSizePolicy(keepRoom);
    fontLayout->addWidget(fontNote);
    maxLengthRow = oneLineRow(QStringLiteral("Max Length"), {maxLengthEdit});
    // The checkbox carries its own text, so these rows get no caption label.
    clickRow = oneLineRow(QString(), {clickBox});
    longClickRow = oneLineRow(QString(), {longClickBox});
    textChangedRow = oneLineRow(QStringLiteral("E_TEXTCHANGED"), {textChangedEdit});
    sliderChangedRow = oneLineRow(QStringLiteral("E_SLIDERCHANGED"), {sliderChangedEdit});
    itemSelectedRow = oneLineRow(QStringLiteral("E_ITEMSELECTED"), {itemSelectedEdit});

    // Maps every line editor to the caption noteText puts in a note. Its keys are also the set of
    // editors that get the Escape filter and have their marks cleared on each fill.
    fieldCaptions = {{nameEdit, "name"},
                     {posXEdit, "Position X"},
                     {posYEdit, "Position Y"},
                     {widthEdit, "Size Width"},
                     {heightEdit, "Size Height"},
                     {contentWidthEdit, "ContentSize Width"},
                     {contentHeightEdit, "ContentSize Height"},
                     {maxValueEdit, "Max Value"},
                     {colorEdit, "Color"},
                     {textureEdit, QStringLiteral("图片")},
                     {bgColorEdit, QStringLiteral("背景色")},
                     {bgTextureEdit, QStringLiteral("背景图片")},
                     {barColorEdit, QStringLiteral("滑块颜色")},
                     {barTextureEdit, QStringLiteral("滑块图片")},
                     {textEdit, "text"},
                     {textColorEdit, "textColor"},
                     {fontEdit, QStringLiteral("字体名称")},
                     {fontSizeEdit, QStringLiteral("字体大小")},
                     {maxLengthEdit, "Max Length"},
                     {textChangedEdit, "E_TEXTCHANGED"},
                     {sliderChangedEdit, "E_SLIDERCHANGED"},
                     {itemSelectedEdit, "E_ITEMSELECTED"}};
    // Escape in these editors is handled by eventFilter.
    for (QLineEdit* editor : fieldCaptions.keys()) editor->installEventFilter(this);

    auto* panel = new QVBoxLayout(ui->scrollAreaWidgetContents_2);
    // The panel's order is fixed here; rowsOf decides only which rows are visible, not where they
    // appear.
    for (QWidget* row :
         {nameRow, positionRow, sizeRow, contentSizeRow, maxValueRow, colorRow, opacityRow, textureRow, bgColorRow,
          bgTextureRow, barColorRow, barTextureRow, textRow, textColorRow, fontRow, maxLengthRow})
        panel->addWidget(row);
    // Below the rows, where it moves none of them: a control the game gives no pointer moves where it lies.
    dragNote = new QLabel();
    dragNote->setWordWrap(true);
    dragNote->hide();
    panel->addWidget(dragNote);
    auto* separator = new QFrame();
    separator->setFrameShape(QFrame::HLine);
    separator->setFrameShadow(QFrame::Sunken);
    panel->addWidget(separator);
    for (QWidget* row : {clickRow, longClickRow, textChangedRow, sliderChangedRow, itemSelectedRow})
        panel->addWidget(row);
    // The expanding spacer takes the spare height, keeping the rows packed at the top.
    panel->addItem(new QSpacerItem(20, 40, QSizePolicy::Minimum, QSizePolicy::Expanding));

    // Under the whole editor, in a line kept for it even while it is empty: a note never moves a field.
    fieldNote = new QLabel();
    fieldNote->setObjectName(QStringLiteral("fieldNote"));
    fieldNote->setWordWrap(true);
    fieldNote->setStyleSheet(QStringLiteral("QLabel { color: #ff6b6b; }"));
    fieldNote->setText(QStringLiteral("中 X"));  // the room of one line, Chinese included
    // The height is measured while the label holds one line of text; an empty label's hint would
    // be smaller.
    fieldNote->setMinimumHeight(fieldNote->sizeHint().height());
    fieldNote->clear();
    // Maximum keeps the note from taking more height than its hint.
    fieldNote->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Maximum);
    ui->verticalLayout->addWidget(fieldNote);
    // Spare height goes to the splitter, not to the note line.
    ui->verticalLayout->setStretchFactor(ui->splitter_2, 1);

    // No element is selected yet, so every row starts hidden.
    hidePropertyRows();
}

// Lists every row, the click and event rows included, for hiding; dragNote and the separator are
// not rows and are handled apart.
QList<QWidget*> GameScene::propertyRows() const {
    return {nameRow,    positionRow,  sizeRow,      contentSizeRow, maxValueRow,    colorRow,         opacityRow,
            textureRow, bgColorRow,   bgTextureRow, barColorRow,    barTextureRow,  textRow,          textColorRow,
            fontRow,    maxLengthRow, clickRow,     longClickRow,   textChangedRow, sliderChangedRow, itemSelectedRow};
}

// A scene shows no name or position rows, and an unknown type gets only the four common rows.
// Example: "Label" gives name, position, size, color, text, font, textColor and texture, eight
// rows.
QList<QWidget*> GameScene::rowsOf(const QString& type) const {
    const QList<QWidget*> common = {nameRow, positionRow, sizeRow, colorRow};
    if (type == scenefile::kSceneType) return {sizeRow, colorRow, textureRow};
    if (type == QLatin1String("Sprite")) return common + QList<QWidget*>{textureRow};
    if (type == QLatin1String("Label")) return common + QList<QWidget*>{textRow, fontRow, textColorRow, textureRow};
    if (type == QLatin1String("Edit")) return common + QList<QWidget*>{textureRow, fontRow};
    if (type == QLatin1String("ProgressBar"))
        return common + QList<QWidget*>{textureRow, maxValueRow, bgColorRow, bgTextureRow};
    if (type == QLatin1String("ScrollView")) return common + QList<QWidget*>{textureRow, contentSizeRow};
    if (type == QLatin1String("Slide"))
        return common + QList<QWidget*>{maxValueRow, textureRow, barTextureRow, barColorRow};
    return common;
}

// True only when the path is indexed and the editor lies inside a row that the element's type
// shows.
bool GameScene::hasField(const QString& path, QLineEdit* editor) const {
    if (!elementIndex.contains(path)) return false;
    for (QWidget* row : rowsOf(elementIndex.value(path).element.attribute(QStringLiteral("type"))))
        if (row->isAncestorOf(editor)) return true;
    return false;
}

void GameScene::hidePropertyRows() {
    for (QWidget* row : propertyRows()) row->hide();
}

// Returns with the panel untouched when no element is current. This method shows rows but hides
// none; refillPanel hides them first, in case the type has changed.
void GameScene::showProperties() {
    if (currentElement.isNull()) return;
    // A note about an earlier edit stays (it names its node); the fields lose their marks, they show this element.
    for (QLineEdit* editor : fieldCaptions.keys()) editor->setStyleSheet(QString());
    // Together with the lines below, this gives every editor a value before the children are read,
    // so nothing from the previous element remains.
    for (QLineEdit* editor :
         {textureEdit, textEdit, fontEdit, fontSizeEdit, maxLengthEdit, textChangedEdit, colorEdit, textColorEdit,
          bgColorEdit, maxValueEdit, bgTextureEdit, contentWidthEdit, contentHeightEdit, barColorEdit, barTextureEdit})
        editor->clear();
    // Where the element has no value of its own the fields show what the game uses: its name as the tree shows it,
    // position and size 0 0, full opacity, no click.
    nameEdit->setText(currentPath.section('/', -1));
    for (QLineEdit* editor : {posXEdit, posYEdit, widthEdit, heightEdit}) editor->setText(QStringLiteral("0"));
    sliderChangedEdit->clear();
    itemSelectedEdit->clear();
    opacitySlider->setValue(100);
    // Filling is no edit: the boxes save only when the designer clicks them.
    const QSignalBlocker clickFill(clickBox), longClickFill(longClickBox);
    clickBox->setChecked(false);
    longClickBox->setChecked(false);
    const QString type = currentElement.attribute(QStringLiteral("type"));
    const QHash<QString, QLineEdit*> plain = {
        {"Name", nameEdit},           {"Color", colorEdit},       {"BGColor", bgColorEdit},
        {"TextColor", textColorEdit}, {"MaxValue", maxValueEdit}, {"Texture", textureEdit},
        {"BGTexture", bgTextureEdit}, {"BarColor", barColorEdit}, {"BarTexture", barTextureEdit},
        {"Text", textEdit},           {"Font", fontEdit},         {"FontSize", fontSizeEdit},
        {"MaxLength", maxLengthEdit}};
    const QDomElement element = currentElement;
    // Children are read in document order, so a later duplicate overwrites an earlier one. Click
    // may come from both an attribute and an event child, and whichever comes last wins.
    for (QDomElement child = element.firstChildElement(); !child.isNull(); child = child.nextSiblingElement()) {
        const QString name = child.attribute(QStringLiteral("name"));
        const QString value = child.attribute(QStringLiteral("value"));
        if (child.tagName() == scenefile::kAttributeTag) {
            if (plain.contains(name))
                plain.value(name)->setText(value);
            else if (name == QLatin1String("Size"))
                fillPair(value, widthEdit, heightEdit);
            else if (name == QLatin1String("ContentSize"))
                fillPair(value, contentWidthEdit, contentHeightEdit);
            else if (name == QLatin1String("Position"))
                fillPair(value, posXEdit, posYEdit);
            else if (name == QLatin1String("Opacity"))
                opacitySlider->setValue(int(value.toFloat() * 100));
            else if (name == QLatin1String("Click"))
                clickBox->setChecked(checkedValue(value));
            else if (name == QLatin1String("LongClick"))
                longClickBox->setChecked(checkedValue(value));
        } else if (child.tagName() == scenefile::kEventTag) {
            if (name == QLatin1String("CLICK"))
                clickBox->setChecked(checkedValue(value));
            else if (name == QLatin1String("LONGCLICK"))
                longClickBox->setChecked(checkedValue(value));
            else if (name == QLatin1String("E_TEXTCHANGED"))
                textChangedEdit->setText(value);
        }
    }
    // Rows are shown after the fill, so the refusal marks below land on visible editors.
    for (QWidget* row : rowsOf(type)) row->show();
    // A value refused for this node is shown as it was typed, until it is made usable or cancelled.
    for (const Refusal& refusal : qAsConst(refusals)) {
        if (refusal.path != currentPath) continue;
        refusal.editor->setText(refusal.text);
        refusal.editor->setStyleSheet(kRefusedStyle);
    }
    updateFontNote();
    updateDragNote();
}

void GameScene::updateDragNote() {
    // The game sends pointer moves to the top-level nodes and their children only: deeper down nothing drags.
    const QString type = currentElement.attribute(QStringLiteral("type"));
    // More than two slashes counts as deep, so a/b/c is not deep while a/b/c/d is.
    const bool deep = currentPath.count('/') > 2;
    QString what;
    if (type == QLatin1String("Slide"))
        what = QStringLiteral("这个滑块在游戏中拖不动");
    else if (type == QLatin1String("ScrollView"))
        what = QStringLiteral("这个滚动视图在游戏中不能用拖动来滚动");
    // The text is set even when the note stays hidden; visibility alone decides whether it shows.
    dragNote->setText(what + QStringLiteral("：游戏只把指针移动送给顶层节点和它们的直接子节点。"
                                            "要能拖动，请把它放在场景或顶层节点之下。"));
    dragNote->setVisible(deep && !what.isEmpty());
}

// An empty problem clears whatever note is shown, which may belong to another field, and unmarks
// this editor.
void GameScene::showFieldProblem(QLineEdit* editor, const QString& problem) {
    if (problem.isEmpty()) {
        clearNote();
        editor->setStyleSheet(QString());
        return;
    }
    showNote(currentPath, editor, problem);
}

// Gives the node's last path segment, the field's caption and the problem; an editor missing from
// fieldCaptions gets an empty caption.
QString GameScene::noteText(const QString& path, QLineEdit* editor, const QString& problem) const {
    return QStringLiteral("%1 的 %2：%3").arg(path.section('/', -1), fieldCaptions.value(editor), problem);
}

// The field and path are stored on the label itself so that clearNote and eventFilter can tell
// which field and node the note belongs to.
void GameScene::showNote(const QString& path, QLineEdit* editor, const QString& problem) {
    fieldNote->setText(noteText(path, editor, problem));
    fieldNote->setProperty("field", QVariant::fromValue<QObject*>(editor));
    fieldNote->setProperty("path", path);
    // The room only grows: were it to shrink, the panel scrolled to its end would move its rows down.
    const int needed = fieldNote->heightForWidth(fieldNote->width());
    if (needed > fieldNote->minimumHeight()) fieldNote->setMinimumHeight(needed);
    // The editors show only the current node, so a note about another node marks no field.
    if (path == currentPath) editor->setStyleSheet(kRefusedStyle);
}

void GameScene::clearNote() {
    auto* noted = qobject_cast<QLineEdit*>(fieldNote->property("field").value<QObject*>());
    // The mark is removed only when the noted node is the current one; otherwise the editor now
    // shows another node and may carry that node's own refusal mark.
    if (noted && fieldNote->property("path").toString() == currentPath) noted->setStyleSheet(QString());
    fieldNote->clear();
    fieldNote->setProperty("field", QVariant());
    fieldNote->setProperty("path", QVariant());
}

// Refills the panel without disturbing an edit in progress: rows holding the focus stay visible,
// because hiding a focused widget would move the focus away, and the typed text and cursor
// position are put back after showProperties overwrites them.
void GameScene::refillPanel() {
    QWidget* focus = QApplication::focusWidget();
    auto* edited = qobject_cast<QLineEdit*>(focus);
    // Only an editor in typing keeps its text; a focused editor that is not mid-edit shows the
    // refreshed value.
    if (!typing.contains(edited)) edited = nullptr;
    const QString typed = edited ? edited->text() : QString();
    const int cursor = edited ? edited->cursorPosition() : 0;
    for (QWidget* row : propertyRows())
        if (!focus || !row->isAncestorOf(focus)) row->hide();
    showProperties();
    if (edited) {
        edited->setText(typed);
        edited->setCursorPosition(cursor);
    }
    showSelectionFrame();
}

bool GameScene::eventFilter(QObject* watched, QEvent* event) {
    // treeHeight is 0 until the divider is moved or restored, and until then the splitter resizes
    // its parts on its own.
    if (watched == ui->splitter && event->type() == QEvent::Resize && treeHeight > 0) {
        // The splitter already has its new size; it lays its widgets out with these sizes.
        const int panel = ui->splitter->height() - ui->splitter->handleWidth() - treeHeight;
        if (panel > 0) ui->splitter->setSizes({treeHeight, panel});
        // Returning false lets the splitter handle the resize as well.
        return false;
    }
    auto* editor = qobject_cast<QLineEdit*>(watched);
    // ShortcutOverride is accepted so that no window shortcut bound to Escape fires, and the key
    // then arrives as a KeyPress.
    const bool escape = (event->type() == QEvent::ShortcutOverride || event->type() == QEvent::KeyPress) &&
                        static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape;
    // Escape is taken only while the editor is mid-edit or holds a refusal for the current node;
    // in every other case it goes to the window as usual.
    if (!editor || !escape || (!typing.contains(editor) && refusalAt(currentPath, editor) < 0))
        return QMainWindow::eventFilter(watched, event);
    // During an edit, and while the field holds a refused value, Escape is the field's, not the window's shortcut.
    event->accept();
    // The override event is only accepted; the field is reset on the KeyPress alone, so the reset
    // happens once.
    if (event->type() == QEvent::KeyPress) {
        // The field shows the saved value again (empty when there is none); nothing is written.
        typing.remove(editor);
        dropRefusal(currentPath, editor);
        if (fieldNote->property("field").value<QObject*>() == editor &&
            fieldNote->property("path").toString() == currentPath)
            clearNote();
        // The refusal is dropped before the refill, so showProperties puts back the saved value
        // rather than the refused text.
        editor->clear();
        editor->setStyleSheet(QString());
        showProperties();
    }
    return true;
}

void GameScene::updateFontNote() {
    // The note shows while either field is empty, matching the rule that the game draws text only
    // when both are set.
    fontNote->setVisible(fontEdit->text().isEmpty() || fontSizeEdit->text().isEmpty());
}
