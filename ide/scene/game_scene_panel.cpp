// The property panel: its rows, which of them each element type shows, and filling their editors.
#include <QCheckBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSlider>
#include <QSpacerItem>

#include "ide/scene/game_scene.h"
#include "ide/scene/game_scene_form.h"
#include "ide/scene/scene_file.h"

namespace {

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

QWidget* pairRow(const QString& caption, const QString& first, QWidget* firstEdit, const QString& second,
                 QWidget* secondEdit) {
    auto* row = new QWidget();
    auto* layout = new QVBoxLayout(row);
    layout->addWidget(new QLabel(caption));
    layout->addLayout(line(first, {firstEdit}));
    layout->addLayout(line(second, {secondEdit}));
    return row;
}

QPushButton* pickerButton(const QString& text = QString()) {
    auto* button = new QPushButton(text);
    if (text.isEmpty()) button->setMinimumSize(50, 50);
    return button;
}

// The pair rule: split at every blank, empty pieces kept; fewer than two pieces empty both editors.
void fillPair(const QString& value, QLineEdit* first, QLineEdit* second) {
    const QStringList pieces = value.split(' ');
    first->setText(pieces.size() >= 2 ? pieces.at(0) : QString());
    second->setText(pieces.size() >= 2 ? pieces.at(1) : QString());
}

bool checkedValue(const QString& value) {
    bool ok = false;
    const int number = value.toInt(&ok, 10);
    return ok && number != 0;
}

}  // namespace

void GameScene::initUi() {
    ui->splitter_2->setSizes({30000, 10000});
    ui->splitter->setSizes({10000, 10000});
    ui->scrollAreaWidgetContents->setFixedSize(10000, 10000);
    sceneOrigin = QPoint(5050, 5050);

    ui->treeView->setHeaderHidden(true);
    ui->treeView->setStyleSheet(QStringLiteral("QTreeView { border: 0px solid #00000000; }"));
    ui->treeView->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(ui->treeView, &QWidget::customContextMenuRequested, this, &GameScene::proContextMenuEvent);
    connect(ui->treeView, &QAbstractItemView::clicked, this, &GameScene::onClicked);

    selectionFrame = new QLabel(ui->scrollAreaWidgetContents);
    selectionFrame->hide();

    auto edit = [] { return new QLineEdit(); };
    nameEdit = edit(), posXEdit = edit(), posYEdit = edit(), widthEdit = edit(), heightEdit = edit();
    contentWidthEdit = edit(), contentHeightEdit = edit(), maxValueEdit = edit(), colorEdit = edit();
    textureEdit = edit(), bgColorEdit = edit(), bgTextureEdit = edit(), barColorEdit = edit();
    barTextureEdit = edit(), textEdit = edit(), textColorEdit = edit(), fontEdit = edit(), fontSizeEdit = edit();
    maxLengthEdit = edit(), textChangedEdit = edit(), sliderChangedEdit = edit(), itemSelectedEdit = edit();
    opacitySlider = new QSlider(Qt::Horizontal);
    opacitySlider->setRange(0, 100);
    opacitySlider->setValue(0);
    textureButton = pickerButton(), bgTextureButton = pickerButton(), barTextureButton = pickerButton();
    fontButton = pickerButton(QStringLiteral("选择字体"));
    clickBox = new QCheckBox(QStringLiteral("单击"));
    longClickBox = new QCheckBox(QStringLiteral("长按"));

    // An editor whose text may not be usable, over the note that says why.
    auto noted = [this](QLineEdit* editor) {
        auto* box = new QWidget();
        auto* layout = new QVBoxLayout(box);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(editor);
        auto* note = new QLabel();
        note->setObjectName(QStringLiteral("fieldNote"));
        note->setWordWrap(true);
        note->setStyleSheet(QStringLiteral("QLabel { color: #c00000; }"));
        note->hide();
        layout->addWidget(note);
        fieldNotes.insert(editor, note);
        return box;
    };
    nameRow = oneLineRow(QStringLiteral("name"), {noted(nameEdit)});
    positionRow =
        pairRow(QStringLiteral("Position"), QStringLiteral("X"), noted(posXEdit), QStringLiteral("Y"), noted(posYEdit));
    // Under the position: a control the game gives no pointer moves where it lies.
    dragNote = new QLabel();
    dragNote->setWordWrap(true);
    dragNote->hide();
    positionRow->layout()->addWidget(dragNote);
    sizeRow = pairRow(QStringLiteral("Size"), QStringLiteral("Width"), noted(widthEdit), QStringLiteral("Height"),
                      noted(heightEdit));
    contentSizeRow = pairRow(QStringLiteral("ContentSize"), QStringLiteral("Width"), noted(contentWidthEdit),
                             QStringLiteral("Height"), noted(contentHeightEdit));
    maxValueRow = oneLineRow(QStringLiteral("Max Value"), {noted(maxValueEdit)});
    colorRow = oneLineRow(QStringLiteral("Color"), {noted(colorEdit)});
    opacityRow = oneLineRow(QStringLiteral("opacity"), {opacitySlider});
    textureRow = oneLineRow(QStringLiteral("图片"), {textureEdit, textureButton});
    bgColorRow = oneLineRow(QStringLiteral("背景色"), {noted(bgColorEdit)});
    bgTextureRow = oneLineRow(QStringLiteral("背景图片"), {bgTextureEdit, bgTextureButton});
    barColorRow = oneLineRow(QStringLiteral("滑块颜色"), {noted(barColorEdit)});
    barTextureRow = oneLineRow(QStringLiteral("滑块图片"), {barTextureEdit, barTextureButton});
    textRow = oneLineRow(QStringLiteral("text"), {textEdit});
    textColorRow = oneLineRow(QStringLiteral("textColor"), {noted(textColorEdit)});
    fontRow = new QWidget();
    auto* fontLayout = new QVBoxLayout(fontRow);
    fontLayout->addLayout(line(QStringLiteral("字体名称"), {fontEdit, fontButton}));
    fontLayout->addLayout(line(QStringLiteral("字体大小"), {noted(fontSizeEdit)}));
    fontNote = new QLabel(QStringLiteral("游戏只在字体名称和字体大小都已设置时显示文字"));
    fontNote->setWordWrap(true);
    fontLayout->addWidget(fontNote);
    maxLengthRow = oneLineRow(QStringLiteral("Max Length"), {maxLengthEdit});
    clickRow = oneLineRow(QString(), {clickBox});
    longClickRow = oneLineRow(QString(), {longClickBox});
    textChangedRow = oneLineRow(QStringLiteral("E_TEXTCHANGED"), {textChangedEdit});
    sliderChangedRow = oneLineRow(QStringLiteral("E_SLIDERCHANGED"), {sliderChangedEdit});
    itemSelectedRow = oneLineRow(QStringLiteral("E_ITEMSELECTED"), {itemSelectedEdit});

    auto* panel = new QVBoxLayout(ui->scrollAreaWidgetContents_2);
    for (QWidget* row :
         {nameRow, positionRow, sizeRow, contentSizeRow, maxValueRow, colorRow, opacityRow, textureRow, bgColorRow,
          bgTextureRow, barColorRow, barTextureRow, textRow, textColorRow, fontRow, maxLengthRow})
        panel->addWidget(row);
    auto* separator = new QFrame();
    separator->setFrameShape(QFrame::HLine);
    separator->setFrameShadow(QFrame::Sunken);
    panel->addWidget(separator);
    for (QWidget* row : {clickRow, longClickRow, textChangedRow, sliderChangedRow, itemSelectedRow})
        panel->addWidget(row);
    panel->addItem(new QSpacerItem(20, 40, QSizePolicy::Minimum, QSizePolicy::Expanding));

    hidePropertyRows();
}

void GameScene::hidePropertyRows() {
    for (QWidget* row :
         {nameRow,    positionRow,  sizeRow,      contentSizeRow, maxValueRow,    colorRow,         opacityRow,
          textureRow, bgColorRow,   bgTextureRow, barColorRow,    barTextureRow,  textRow,          textColorRow,
          fontRow,    maxLengthRow, clickRow,     longClickRow,   textChangedRow, sliderChangedRow, itemSelectedRow})
        row->hide();
}

void GameScene::showProperties() {
    if (currentElement.isNull()) return;
    for (auto it = fieldNotes.cbegin(); it != fieldNotes.cend(); ++it) showFieldProblem(it.key(), QString());
    for (QLineEdit* editor :
         {textureEdit, textEdit, fontEdit, fontSizeEdit, maxLengthEdit, textChangedEdit, colorEdit, textColorEdit,
          bgColorEdit, maxValueEdit, bgTextureEdit, contentWidthEdit, contentHeightEdit, barColorEdit, barTextureEdit})
        editor->clear();
    const QString type = currentElement.attribute(QStringLiteral("type"));
    const QHash<QString, QLineEdit*> plain = {
        {"Name", nameEdit},           {"Color", colorEdit},       {"BGColor", bgColorEdit},
        {"TextColor", textColorEdit}, {"MaxValue", maxValueEdit}, {"Texture", textureEdit},
        {"BGTexture", bgTextureEdit}, {"BarColor", barColorEdit}, {"BarTexture", barTextureEdit},
        {"Text", textEdit},           {"Font", fontEdit},         {"FontSize", fontSizeEdit},
        {"MaxLength", maxLengthEdit}};
    // The element is read again for every child: a check box's edit may change it while it is being filled.
    const QDomElement element = currentElement;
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
    const QList<QWidget*> common = {nameRow, positionRow, sizeRow, colorRow};
    QList<QWidget*> rows;
    if (type == scenefile::kSceneType)
        rows = {sizeRow, colorRow, textureRow};
    else if (type == QLatin1String("Sprite"))
        rows = common + QList<QWidget*>{textureRow};
    else if (type == QLatin1String("Label"))
        rows = common + QList<QWidget*>{textRow, fontRow, textColorRow, textureRow};
    else if (type == QLatin1String("Edit"))
        rows = common + QList<QWidget*>{textureRow, fontRow};
    else if (type == QLatin1String("ProgressBar"))
        rows = common + QList<QWidget*>{textureRow, maxValueRow, bgColorRow, bgTextureRow};
    else if (type == QLatin1String("ScrollView"))
        rows = common + QList<QWidget*>{textureRow, contentSizeRow};
    else if (type == QLatin1String("Slide"))
        rows = common + QList<QWidget*>{maxValueRow, textureRow, barTextureRow, barColorRow};
    else
        rows = common;
    for (QWidget* row : rows) row->show();
    updateFontNote();
    updateDragNote();
}

void GameScene::updateDragNote() {
    // The game sends pointer moves to the top-level nodes and their children only: deeper down nothing drags.
    const QString type = currentElement.attribute(QStringLiteral("type"));
    const bool deep = currentPath.count('/') > 2;
    QString what;
    if (type == QLatin1String("Slide"))
        what = QStringLiteral("这个滑块在游戏中拖不动");
    else if (type == QLatin1String("ScrollView"))
        what = QStringLiteral("这个滚动视图在游戏中不能用拖动来滚动");
    dragNote->setText(what + QStringLiteral("：游戏只把指针移动送给顶层节点和它们的直接子节点。"
                                            "要能拖动，请把它放在场景或顶层节点之下。"));
    dragNote->setVisible(deep && !what.isEmpty());
}

void GameScene::showFieldProblem(QLineEdit* editor, const QString& problem) {
    QLabel* note = fieldNotes.value(editor);
    if (!note) return;
    note->setText(problem);
    note->setVisible(!problem.isEmpty());
    editor->setStyleSheet(problem.isEmpty() ? QString() : QStringLiteral("QLineEdit { color: #c00000; }"));
}

void GameScene::updateFontNote() {
    fontNote->setVisible(fontEdit->text().isEmpty() || fontSizeEdit->text().isEmpty());
}
