// The scene editor window: opening and creating scene files, the element tree, generated names, the rows of the
// property panel and how they are filled, and the tree's node commands.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QFileInfo>
#include <QSlider>
#include <QTreeView>

#include "tests/ide/scene/qstring_printer.h"
#include "tests/ide/scene/scene_editor_support.h"

using namespace sceneeditortest;

// A path with no file behind it makes newScene write a complete scene file at once, not just an
// empty document in memory: the test reads the bytes back before any edit.
TEST(SceneEditorFile, OpeningAMissingSceneWritesTheNewSceneFile) {
    SceneProject project;
    GameScene scene;
    scene.newScene(project.scenePath, 800, 600);
    const QByteArray bytes = readFile(project.scenePath);
    // The prefix pins the XML declaration, the newline after it and the four-space indentation of
    // the first element, so any change to how the writer formats its output fails here first.
    EXPECT_TRUE(bytes.startsWith("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<UI>\n    <element ")) << bytes.data();
    QDomDocument document;
    ASSERT_TRUE(document.setContent(bytes));
    const QDomElement element = scenefile::sceneElement(document);
    EXPECT_EQ(element.attribute("type"), "Scene");
    EXPECT_EQ(element.attribute("name"), "scene");
    QStringList children;
    // Only direct child elements are walked, so one extra attribute, a nested element or a change
    // of order shows up in the compared list.
    for (QDomElement c = element.firstChildElement(); !c.isNull(); c = c.nextSiblingElement())
        children << c.tagName() + ":" + c.attribute("name") + "=" + c.attribute("value");
    EXPECT_EQ(children, QStringList({"attribute:Name=scene", "attribute:Size=800 600"}));
    // With no children, the tree holds the scene row alone, at depth zero and so without
    // indentation.
    EXPECT_EQ(treeLines(scene), QStringList({"scene"}));
}

TEST(SceneEditorFile, NestedNodesGiveTheTreeOfTheFile) {
    // An element of another tag carries no row; its elements show as children of the enclosing element.
    SceneProject project(sceneXml(
        "<element type=\"Node\" name=\"node_\"><attribute name=\"Name\" value=\"node_\"/>"
        "<element type=\"Sprite\" name=\"hero\"/><group><element type=\"Label\" name=\"title\"/></group></element>"
        "<element type=\"CheckBox\" name=\"box\"><element type=\"Edit\" name=\"input\"/></element>"));
    // The title label sits inside a group element, which has no row; its path therefore skips the
    // group and reads scene/node_/title.
    GameScene scene;
    scene.openScene(project.scenePath);
    EXPECT_EQ(treeLines(scene), QStringList({"scene", "  node_", "    hero", "    title", "  box", "    input"}));
    // Row 0 under the invisible root is the scene, which is expected to be open after loading, so
    // its children are visible without a click.
    EXPECT_TRUE(scene.ui->treeView->isExpanded(scene.ui->treeView->model()->index(0, 0)));
    EXPECT_TRUE(scene.elementIndex.contains("scene/node_/title"));
    EXPECT_TRUE(scene.elementIndex.contains("scene/box/input"));
    // An unknown type has its row and element but no preview; clicking it must not crash.
    EXPECT_EQ(scene.elementIndex.value("scene/box").preview, nullptr);
    // The check box is of a known type, but the edit inside it is not, and box itself has no
    // preview; selecting it must still fill the panel while the canvas draws no frame.
    ASSERT_TRUE(scene.selectPath("scene/box"));
    EXPECT_TRUE(scene.nameRow->isVisibleTo(scene.ui->scrollAreaWidgetContents_2));
    EXPECT_FALSE(scene.selectionFrame->isVisibleTo(scene.ui->scrollAreaWidgetContents));
}

// Three nameless elements get names from the kind alone: the first sprite takes sprite_, the label
// takes label_, and the third sprite skips sprite_1 because the file already holds that name, so
// it ends at sprite_2.
TEST(SceneEditorFile, NamelessNodesGetGeneratedNamesAndTheFileStaysUntouched) {
    const QByteArray content = sceneXml(
        "<element type=\"Sprite\"><element type=\"Label\"/></element>"
        "<element type=\"Sprite\" name=\"sprite_1\"/><element type=\"Sprite\"/>");
    SceneProject project(content);
    GameScene scene;
    scene.openScene(project.scenePath);
    EXPECT_EQ(treeLines(scene), QStringList({"scene", "  sprite_", "    label_", "  sprite_1", "  sprite_2"}));
    // Generated names live only in the editor; opening must not rewrite the file, so the bytes
    // stay exactly as written.
    EXPECT_EQ(readFile(project.scenePath), content);
    // A reload binds the generated names to the re-read elements again.
    ASSERT_TRUE(scene.selectPath("scene/sprite_2"));
    // label_ is already taken by the first sprite's child, so the new label under sprite_2 becomes
    // label_1.
    scene.newLabel();
    EXPECT_EQ(treeLines(scene),
              QStringList({"scene", "  sprite_", "    label_", "  sprite_1", "  sprite_2", "    label_1"}));
    // Comparing owner documents catches an index entry that still points into the document from
    // before the add, where edits would be lost.
    EXPECT_EQ(scene.elementIndex.value("scene/sprite_/label_").element.ownerDocument(), scene.document);
}

// Each call both returns a name and records it in usedNames, so repeated calls advance: with
// nothing used, three Sprite calls give sprite_, sprite_1, sprite_2. The prefix is the kind with
// only its first letter lowered, so ProgressBar gives progressBar_.
TEST(SceneEditorFile, UniqueNodeNameSkipsUsedNames) {
    struct Case {
        QStringList used;
        QString kind;
        int calls;
        QString last;
    };
    // The node case shows that the bare name counts as taken: with node_ used, the first call
    // gives node_1 and the second node_2.
    const QList<Case> cases = {
        {{}, "Sprite", 1, "sprite_"},
        {{}, "Sprite", 3, "sprite_2"},
        {{"sprite_", "sprite_1"}, "Sprite", 1, "sprite_2"},
        {{"progressBar_"}, "ProgressBar", 1, "progressBar_1"},
        {{}, "ScrollView", 2, "scrollView_1"},
        {{"node_"}, "Node", 2, "node_2"},
        {{}, "Slide", 1, "slide_"},
        {{}, "Edit", 1, "edit_"},
    };
    // A fresh editor per case keeps one case's used names from shifting the next case's numbers.
    for (const Case& c : cases) {
        GameScene scene;
        scene.usedNames << c.used;
        QString name;
        // Only the last result is compared; the earlier calls matter only because each one takes a
        // name.
        for (int i = 0; i < c.calls; ++i) name = scene.uniqueNodeName(c.kind);
        EXPECT_EQ(name, c.last) << c.kind.toStdString() << " x" << c.calls;
        // The returned name must also be marked as used, or the next call could hand it out again.
        EXPECT_TRUE(scene.usedNames.contains(c.last));
    }
}

// An element without a type attribute, like i, is expected to get the same rows as a Node.
TEST(SceneEditorPanel, RowsShownPerElementType) {
    SceneProject project(
        sceneXml("<element type=\"Node\" name=\"a\"/><element type=\"Sprite\" name=\"b\"/>"
                 "<element type=\"Label\" name=\"c\"/><element type=\"Edit\" name=\"d\"/>"
                 "<element type=\"ProgressBar\" name=\"e\"/><element type=\"ScrollView\" name=\"f\"/>"
                 "<element type=\"Slide\" name=\"g\"/><element type=\"CheckBox\" name=\"h\"/>"
                 "<element name=\"i\"/>"));
    GameScene scene;
    scene.openScene(project.scenePath);
    const QList<QPair<QString, QWidget*>> rows = {{"name", scene.nameRow},
                                                  {"position", scene.positionRow},
                                                  {"size", scene.sizeRow},
                                                  {"contentSize", scene.contentSizeRow},
                                                  {"maxValue", scene.maxValueRow},
                                                  {"color", scene.colorRow},
                                                  {"opacity", scene.opacityRow},
                                                  {"texture", scene.textureRow},
                                                  {"bgColor", scene.bgColorRow},
                                                  {"bgTexture", scene.bgTextureRow},
                                                  {"barColor", scene.barColorRow},
                                                  {"barTexture", scene.barTextureRow},
                                                  {"text", scene.textRow},
                                                  {"textColor", scene.textColorRow},
                                                  {"font", scene.fontRow},
                                                  {"maxLength", scene.maxLengthRow},
                                                  {"click", scene.clickRow},
                                                  {"longClick", scene.longClickRow},
                                                  {"textChanged", scene.textChangedRow},
                                                  {"sliderChanged", scene.sliderChangedRow},
                                                  {"itemSelected", scene.itemSelectedRow}};
    // Names are collected in the order of the rows list, so each expected string must follow that
    // order, not the order of the panel.
    auto shown = [&] {
        QStringList names;
        for (const auto& row : rows)
            if (row.second->isVisibleTo(scene.ui->scrollAreaWidgetContents_2)) names << row.first;
        return names;
    };
    EXPECT_EQ(shown(), QStringList());  // nothing before the first click
    const QString common = "name position size color";
    // The scene has no name or position row. None of the cases expects the opacity row or any
    // event row, so showing one of them for these types fails the comparison.
    const QList<QPair<QString, QString>> cases = {
        {"scene", "size color texture"},
        {"scene/a", common},
        {"scene/b", common + " texture"},
        {"scene/c", common + " texture text textColor font"},
        {"scene/d", common + " texture font"},
        {"scene/e", "name position size maxValue color texture bgColor bgTexture"},
        {"scene/f", "name position size contentSize color texture"},
        {"scene/g", "name position size maxValue color texture barColor barTexture"},
        {"scene/h", common},
        {"scene/i", common},
    };
    for (const auto& c : cases) {
        // ASSERT stops the loop at the first path that cannot be selected, since the row check
        // after it would only repeat that failure.
        ASSERT_TRUE(scene.selectPath(c.first)) << c.first.toStdString();
        EXPECT_EQ(shown(), c.second.split(' ')) << c.first.toStdString();
    }
}

// The pairs node reads malformed values: Size has one number, Position has a double space,
// ContentSize has three numbers and Color appears twice.
TEST(SceneEditorPanel, FillingTheEditors) {
    SceneProject project(
        sceneXml("<element type=\"Node\" name=\"pairs\"><attribute name=\"Size\" value=\"5\"/>"
                 "<attribute name=\"Position\" value=\"7  9\"/><attribute name=\"ContentSize\" value=\"1 2 3\"/>"
                 "<attribute name=\"Opacity\" value=\"0.559\"/><attribute name=\"Click\" value=\"2\"/>"
                 "<attribute name=\"Color\" value=\"#111111\"/><attribute name=\"Color\" value=\"#222222\"/></element>"
                 "<element type=\"Node\" name=\"bare\"><attribute name=\"Opacity\" value=\"x\"/>"
                 "<attribute name=\"Click\" value=\"yes\"/></element>"
                 "<element type=\"Node\" name=\"event\"><Event name=\"CLICK\" value=\"1\"/></element>"));
    GameScene scene;
    scene.openScene(project.scenePath);
    ASSERT_TRUE(scene.selectPath("scene/pairs"));
    // A Size with a single number fills neither width nor height, leaving them empty; a missing
    // Size, as on bare below, shows 0 instead.
    EXPECT_EQ(scene.widthEdit->text(), "");
    EXPECT_EQ(scene.heightEdit->text(), "");
    EXPECT_EQ(scene.posXEdit->text(), "7");
    // With the double space in "7  9", X gets 7 while Y is left empty rather than 9.
    EXPECT_EQ(scene.posYEdit->text(), "");
    EXPECT_EQ(scene.contentWidthEdit->text(), "1");
    EXPECT_EQ(scene.contentHeightEdit->text(), "2");
    // An opacity of 0.559 shows as 55, so the fraction is cut off, not rounded up to 56.
    EXPECT_EQ(scene.opacitySlider->value(), 55);
    // A Click value of "2" checks the box, while "yes" on bare below leaves it unchecked.
    EXPECT_TRUE(scene.clickBox->isChecked());
    EXPECT_EQ(scene.colorEdit->text(), "#222222");  // the last of repeated attributes shows

    // Without a Name, Position or Size the fields show what the game uses, never the node before; the colour editor
    // is emptied; bad numbers read as 0. Filling writes nothing.
    const QByteArray saved = readFile(project.scenePath);
    // Selecting bare right after pairs proves no field keeps the previous node's value: position
    // and width fall back to 0, not 7 and empty.
    ASSERT_TRUE(scene.selectPath("scene/bare"));
    EXPECT_EQ(scene.nameEdit->text(), "bare");
    EXPECT_EQ(scene.posXEdit->text(), "0");
    EXPECT_EQ(scene.posYEdit->text(), "0");
    EXPECT_EQ(scene.widthEdit->text(), "0");
    EXPECT_EQ(scene.colorEdit->text(), "");
    EXPECT_EQ(scene.opacitySlider->value(), 0);
    EXPECT_FALSE(scene.clickBox->isChecked());

    // The CLICK event checks the box; a node without either shows it unchecked and at full opacity.
    ASSERT_TRUE(scene.selectPath("scene/event"));
    // Here the check comes from an Event child named CLICK, not a Click attribute, and a missing
    // Opacity reads as the full 100.
    EXPECT_TRUE(scene.clickBox->isChecked());
    EXPECT_EQ(scene.opacitySlider->value(), 100);
    // Switching away and back again must fill the panel twice without writing, so the bytes still
    // match those read before bare was selected.
    ASSERT_TRUE(scene.selectPath("scene/pairs"));
    ASSERT_TRUE(scene.selectPath("scene/event"));
    EXPECT_EQ(readFile(project.scenePath), saved);
}

TEST(SceneEditorCommands, AddingNodesNamesThemAndKeepsTheTreeInStepWithTheFile) {
    SceneProject project;
    GameScene scene;
    scene.newScene(project.scenePath, 800, 600);
    scene.onClicked(QModelIndex());  // a right click on the empty area selects the scene
    // Adding does not move the selection to the new node: both sprites and the label land directly
    // under the scene, in the order they were added.
    scene.newSprite();
    scene.newSprite();
    scene.newLabel();
    EXPECT_EQ(treeLines(scene), QStringList({"scene", "  sprite_", "  sprite_1", "  label_"}));
    ASSERT_TRUE(scene.selectPath("scene/sprite_1"));
    scene.newProgressBar();
    EXPECT_EQ(treeLines(scene), QStringList({"scene", "  sprite_", "  sprite_1", "    progressBar_", "  label_"}));
    QStringList children;
    // savedElement finds the bar by name anywhere in the file, so the nesting is checked through
    // the index entry's parent below.
    const QDomElement bar = savedElement(project.scenePath, "progressBar_");
    EXPECT_EQ(bar.attribute("type"), "ProgressBar");
    EXPECT_EQ(
        scene.elementIndex.value("scene/sprite_1/progressBar_").element.parentNode().toElement().attribute("name"),
        "sprite_1");
    for (QDomElement c = bar.firstChildElement(); !c.isNull(); c = c.nextSiblingElement())
        children << c.attribute("name") + "=" + c.attribute("value");
    // A new progress bar carries exactly these four attributes in this order, with a zero size and
    // position.
    EXPECT_EQ(children, QStringList({"Name=progressBar_", "StyleAuto=0", "Size=0 0", "Position=0 0"}));
    // The new node shows below its parent; the rows not touched keep how they were.
    const QAbstractItemModel* model = scene.ui->treeView->model();
    EXPECT_TRUE(scene.ui->treeView->isExpanded(model->index(0, 0)));
    // Row 1 under the scene is sprite_1, opened to show its new bar; row 0, sprite_, was never
    // opened and must stay closed.
    EXPECT_TRUE(scene.ui->treeView->isExpanded(model->index(1, 0, model->index(0, 0))));
    EXPECT_FALSE(scene.ui->treeView->isExpanded(model->index(0, 0, model->index(0, 0))));
}

TEST(SceneEditorCommands, AnEditRightAfterAnAddIsSaved) {
    SceneProject project;
    GameScene scene;
    scene.newScene(project.scenePath, 800, 600);
    ASSERT_TRUE(scene.selectPath("scene"));
    scene.newNode();
    type(scene.colorEdit, "ff0000");  // still the scene, now in the re-read document
    // The colour typed without "#" is stored with it, and the node from the add is still in the
    // file, so the edit's save did not overwrite the add.
    EXPECT_EQ(savedProperty(project.scenePath, "scene", "Color"), "#ff0000");
    EXPECT_EQ(savedElement(project.scenePath, "node_").attribute("type"), "Node");
}

TEST(SceneEditorCommands, DeletingRemovesTheSubtreeAndNeverTheScene) {
    SceneProject project(
        sceneXml("<element type=\"Node\" name=\"node_\"><element type=\"Sprite\" name=\"sprite_\">"
                 "<element type=\"Label\" name=\"label_\"/></element></element>"
                 "<element type=\"Sprite\" name=\"keep\"/>"));
    GameScene scene;
    scene.openScene(project.scenePath);
    // The sprite's preview must exist before the delete, or the count of labels below would not
    // show that previews go with their nodes.
    QWidget* child = scene.elementIndex.value("scene/node_/sprite_").preview;
    ASSERT_NE(child, nullptr);
    const int previews = scene.ui->scrollAreaWidgetContents->findChildren<QLabel*>().size();
    ASSERT_TRUE(scene.selectPath("scene/node_"));
    scene.deleNode();
    EXPECT_EQ(treeLines(scene), QStringList({"scene", "  keep"}));
    EXPECT_TRUE(savedElement(project.scenePath, "label_").isNull());
    // The removed subtree holds three elements, node_, sprite_ and label_, and the canvas loses
    // exactly three labels.
    EXPECT_EQ(scene.ui->scrollAreaWidgetContents->findChildren<QLabel*>().size(), previews - 3);
    // Deleting the selected node clears the selection: no frame on the canvas and no rows in the
    // panel.
    EXPECT_FALSE(scene.selectionFrame->isVisibleTo(scene.ui->scrollAreaWidgetContents));
    EXPECT_FALSE(scene.nameRow->isVisibleTo(scene.ui->scrollAreaWidgetContents_2));

    // A deleted name is not handed out again.
    ASSERT_TRUE(scene.selectPath("scene"));
    scene.newSprite();
    EXPECT_EQ(treeLines(scene), QStringList({"scene", "  keep", "  sprite_2"}));

    // The scene element itself stays.
    const QByteArray before = readFile(project.scenePath);
    ASSERT_TRUE(scene.selectPath("scene"));
    // The scene is selected and deleNode runs, but both the file bytes and the tree must stay as
    // they were.
    scene.deleNode();
    EXPECT_EQ(readFile(project.scenePath), before);
    EXPECT_EQ(treeLines(scene), QStringList({"scene", "  keep", "  sprite_2"}));
}

// A deleted node's name is free again, unless another node of the file (a hand-written one may have two) still has it.
TEST(SceneEditorCommands, ADeletedNameStaysTakenWhileAnotherNodeHasIt) {
    SceneProject project(
        sceneXml("<element type=\"Node\" name=\"box\"><element type=\"Sprite\" name=\"dup\"/></element>"
                 "<element type=\"Label\" name=\"dup\"/><element type=\"Node\" name=\"other\"/>"));
    GameScene scene;
    scene.openScene(project.scenePath);
    ASSERT_TRUE(scene.selectPath("scene/box"));
    // Deleting box also removes the sprite named dup inside it, but the label dup elsewhere in the
    // file keeps that name taken.
    scene.deleNode();
    ASSERT_TRUE(scene.selectPath("scene/other"));
    type(scene.nameEdit, "dup");
    EXPECT_TRUE(note(scene.nameEdit).endsWith("控件名称已存在")) << note(scene.nameEdit).toStdString();
    // The refused rename leaves other in the file under its own name.
    EXPECT_FALSE(savedElement(project.scenePath, "other").isNull());
    type(scene.nameEdit, "box");
    // box went with the delete, so it is free again and the rename to it is saved.
    EXPECT_EQ(savedElement(project.scenePath, "box").attribute("type"), "Node");
}

TEST(SceneEditorCommands, AFileThatFailsToLoadBlocksEveryChange) {
    // The text breaks off inside the scene element's start tag, so the XML parser fails on it.
    const QByteArray broken = "<?xml version=\"1.0\"?><UI><element type=\"Scene\"";
    SceneProject project(broken);
    GameScene scene;
    QStringList errors;
    scene.logError = [&](const QString& line) { errors << line; };
    scene.openScene(project.scenePath);
    // Exactly one error is logged for the failed load; later refused actions must not add more.
    ASSERT_EQ(errors.size(), 1);
    EXPECT_TRUE(errors.first().startsWith("Cannot read the XML file.")) << errors.first().toStdString();
    // A selection, an add, a delete and a colour edit are each tried in turn, and none of them may
    // write over the broken file.
    scene.onClicked(QModelIndex());
    scene.newSprite();
    scene.deleNode();
    type(scene.colorEdit, "#00ff00");
    EXPECT_EQ(readFile(project.scenePath), broken);

    // Once the file reads again, the editor works again.
    writeFile(project.scenePath, sceneXml(""));
    // Opening again after the file is repaired must reset the load failure, or the add below would
    // still be blocked.
    scene.openScene(project.scenePath);
    scene.onClicked(QModelIndex());
    scene.newSprite();
    EXPECT_EQ(savedElement(project.scenePath, "sprite_").attribute("type"), "Sprite");
}

TEST(SceneEditorCommands, AFailedSaveIsLogged) {
    SceneProject project;
    GameScene scene;
    QStringList errors;
    scene.logError = [&](const QString& line) { errors << line; };
    // A folder stands at the scene file's path, so writing the file fails while the folders around
    // it exist.
    QDir().mkpath(project.scenePath);  // a folder where the file must go
    scene.newScene(project.scenePath, 800, 600);
    // newScene logs exactly one error, and it names the path so the user can tell which file could
    // not be written.
    ASSERT_EQ(errors.size(), 1);
    EXPECT_TRUE(errors.first().contains(project.scenePath));
}

// A scene file removed while its editor is open is not made again by the next edit; the editor says so.
TEST(SceneEditorCommands, AnEditNeverBringsBackARemovedSceneFile) {
    SceneProject project(sceneXml(""));
    GameScene scene;
    QStringList errors;
    scene.logError = [&](const QString& line) { errors << line; };
    scene.openScene(project.scenePath);
    // The file is removed after a successful open, so the editor's document is still valid when
    // the edit is made.
    QFile::remove(project.scenePath);
    ASSERT_TRUE(scene.selectPath("scene"));
    type(scene.colorEdit, "ff0000");
    // The edit must not create the file anew; its loss is reported through logError instead.
    EXPECT_FALSE(QFileInfo::exists(project.scenePath));
    EXPECT_TRUE(errors.contains("警告：场景文件 " + project.scenePath + " 已不在磁盘上，修改未写入"))
        << errors.join("\n").toStdString();
}

TEST(SceneEditorCommands, TheContextMenuSelectsTheClickedRowAndAddsBelowIt) {
    SceneProject project(
        sceneXml("<element type=\"Node\" name=\"node_\"><element type=\"Sprite\" name=\"s\"/>"
                 "</element>"));
    GameScene scene;
    scene.openScene(project.scenePath);
    // The window is shown so the tree has real geometry; visualRect and the viewport height are
    // only meaningful after that.
    scene.show();
    QTreeView* tree = scene.ui->treeView;
    const QString all = "Node|Sprite|Label|Edit|ProgressBar|ScrollView|Slide|删除节点";
    ModalAnswerer answerer;
    answerer.choose = "Label";
    // The point is the centre of node_'s row; the answerer picks Label from the menu this opens,
    // so the new label goes under node_, after s.
    scene.proContextMenuEvent(tree->visualRect(scene.indexOfPath("scene/node_")).center());
    EXPECT_EQ(treeLines(scene), QStringList({"scene", "  node_", "    s", "    label_"}));
    EXPECT_EQ(savedElement(project.scenePath, "label_").attribute("type"), "Label");
    // The empty area below the rows selects the scene.
    scene.proContextMenuEvent(QPoint(5, tree->viewport()->height() - 5));
    EXPECT_EQ(treeLines(scene), QStringList({"scene", "  node_", "    s", "    label_", "  label_1"}));
    // Both menus list the same eight actions in the same order, whether a row or the empty area
    // was clicked.
    EXPECT_EQ(answerer.menus, QStringList({all, all}));
}
