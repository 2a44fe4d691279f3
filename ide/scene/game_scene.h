#pragma once
// The visual editor of one scene file: the preview canvas on the left, the element tree above the property panel on
// the right. Every change is written into the file on disk, changing only its own lines; added and deleted nodes
// reload the tree from it.
#include <QDateTime>
#include <QDomDocument>
#include <QDomElement>
#include <QHash>
#include <QMainWindow>
#include <QMap>
#include <QModelIndex>
#include <QPixmap>
#include <QPoint>
#include <QPointer>
#include <QSet>
#include <QStringList>
#include <QThreadPool>
#include <functional>
#include <memory>

#include "formats/project/project_root.h"
#include "ide/scene/scene_file.h"

class BorderImage;
class GlyphFace;
class QCheckBox;
class QFileSystemWatcher;
class QLabel;
class QLineEdit;
class QPushButton;
class QSlider;

class QTimer;
class QStandardItem;
class QStandardItemModel;
class Ui_GameScene;

// One element of the scene: its preview widget (none for kinds the editor does not draw) and its DOM element.
struct SceneElementRef {
    QWidget* preview = nullptr;
    QDomElement element;
};

class GameScene : public QMainWindow {
    Q_OBJECT
public:
    explicit GameScene(QWidget* parent = nullptr);
    ~GameScene() override;  // also deletes the central widget when a tab has taken it

    QWidget* getWidget() const;
    void openScene(const QString& path);
    void newScene(const QString& path, int width, int height);
    void loadScene(bool createPreviews);
    // Writes the document's change into the scene file. `changed`, when given, is the one element whose attribute
    // values (and those of its properties) are all the edit changed: only those bytes are replaced.
    void saveScene(const QDomElement& changed = QDomElement());
    void buildTree(QDomElement element, const QString& path, QStandardItem* parentItem, bool createPreviews);
    void initTree();
    QString uniqueNodeName(const QString& kind);
    void showSelectionFrame();
    void updateChildPreviews(const QString& path);
    void updatePreview(SceneElementRef& record);

    void initUi();
    void hidePropertyRows();
    void showProperties();

    // False while the last load failed, the file is gone or is not UTF-8: edits and node commands are refused so the
    // unreadable file survives, a removed one is not made again and a foreign encoding is not rewritten as UTF-8.
    bool canEdit() const { return !loadFailed && !sceneGone && !currentElement.isNull() && foreignEncoding.isEmpty(); }
    // canEdit after taking in a change of the scene file on disk: every edit applies to the file as it is now.
    bool beginEdit();
    // Ends the edit of a field being typed into as Enter does: its value is saved with the field's checks. False when
    // a value was refused, now or at an earlier end of its edit and not made usable, typed back or cancelled with
    // Escape since; the panel's note says why. Everything that runs, exports, saves or closes the project calls it
    // first, so it uses what the designer sees.
    bool endPendingEdit();
    // The value still refused (the one the note is about, else the oldest) as the note words it: its node, its field
    // and why; empty when none is.
    QString refusedValue() const;
    // Brings that value forward: its node selected, its field shown with the note and given the focus.
    void showRefusedValue();
    // Selects the element at `path` the way a click on its tree row does.
    bool selectPath(const QString& path);
    // The tree row of an element path, or an invalid index.
    QModelIndex indexOfPath(const QString& path) const;

    // The project folder as opened with the project: the scene file is read, written and made through it. Without
    // one (no project) the file is reached by its path, never through a link at its name.
    ProjectRoot projectRoot;
    // Where error lines go (a failed load or save); the console by default.
    std::function<void(const QString&)> logError;
    // The file dialog of the pickers: (caption, start folder, filter) -> chosen file or empty.
    std::function<QString(const QString&, const QString&, const QString&)> openFileName;

public slots:
    void on_pushButton_clicked();
    void proContextMenuEvent(const QPoint& pos);
    void onClicked(const QModelIndex& index);
    void newNode();
    void newSprite();
    void newLabel();
    void newEdit();
    void newProgressBar();
    void newSlide();
    void newScrollView();
    QString getTreeViewPath(const QModelIndex& index);
    void deleNode();
    void detachPreviews(const QString& path);

public:
    Ui_GameScene* ui;
    QPoint sceneOrigin;
    QSize sceneSize;
    QString scenePath;
    QModelIndex currentIndex;
    QMap<QString, SceneElementRef> elementIndex;
    QMap<QString, int> nameCounters;
    QWidget* currentPreview = nullptr;
    QDomElement currentElement;
    QDomDocument document;
    QStringList usedNames;
    QLabel* selectionFrame = nullptr;
    // The selection as an element path, so that it survives a reload of the document.
    QString currentPath;

    // Property panel.
    QWidget *nameRow, *positionRow, *sizeRow, *contentSizeRow, *maxValueRow, *colorRow, *opacityRow, *textureRow,
        *bgColorRow, *bgTextureRow, *barColorRow, *barTextureRow, *textRow, *textColorRow, *fontRow, *maxLengthRow,
        *clickRow, *longClickRow, *textChangedRow, *sliderChangedRow, *itemSelectedRow;
    QLineEdit *nameEdit, *posXEdit, *posYEdit, *widthEdit, *heightEdit, *contentWidthEdit, *contentHeightEdit,
        *maxValueEdit, *colorEdit, *textureEdit, *bgColorEdit, *bgTextureEdit, *barColorEdit, *barTextureEdit,
        *textEdit, *textColorEdit, *fontEdit, *fontSizeEdit, *maxLengthEdit, *textChangedEdit, *sliderChangedEdit,
        *itemSelectedEdit;
    QSlider* opacitySlider;
    QPushButton *textureButton, *bgTextureButton, *barTextureButton, *fontButton;
    QCheckBox *clickBox, *longClickBox;
    // Shown under the font editors while the game would draw no text: it needs both a font and a size.
    QLabel* fontNote;
    // Shown below the rows of a slider or scroll view placed where the game gives it no pointer moves.
    QLabel* dragNote;
    // Below the editor, in room kept for it: why the last edit was not saved, naming the node and the field.
    QLabel* fieldNote;

protected:
    // Escape in a field puts the saved value back.
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void addNode(const QString& kind);
    QWidget* makePreview(const QString& kind);
    void reselect();
    void connectEdits();
    QDomElement findChild(const QString& tag, const QString& name) const;
    // The editor's text without what a scene file cannot hold; the editor is corrected to show it.
    QString typedText(QLineEdit* editor);
    // Stores the value (without what a scene file cannot hold) in the selected element's child tag/name.
    void store(const QString& tag, const QString& name, const QString& value);
    void afterStore(bool descendants);
    void updateFontNote();
    void updateDragNote();
    void editPair(QLineEdit* editor, const QString& property, bool first, bool checkBoxGuard, bool descendants);
    void editColor(QLineEdit* editor, const QString& property);
    void editNumber(QLineEdit* editor, const QString& property);
    // Why a typed number is not saved; empty when it can be (a whole number, or nothing).
    static QString numberProblem(const QString& text);
    // The value of the selected element's property as the panel shows it.
    QString savedValue(const QString& property) const;
    // An edit that cannot be used: the field keeps the designer's text, marked, the panel says why, and the value
    // stays refused (see refusals).
    void refuseEdit(QLineEdit* editor, const QString& problem);
    void editText(QLineEdit* editor, const QString& property);
    // A picture or font path typed into its field: saved when it names such a file in the resource folder.
    void editResource(QLineEdit* editor, const QString& property, bool font);
    QString resourceProblem(const QString& path, bool font) const;
    void editEvent(QLineEdit* editor, const QString& event);
    void rename();
    // Why a name cannot be given to the selected node; empty when it can.
    QString nameProblem(const QString& name) const;
    void showFieldProblem(QLineEdit* editor, const QString& problem);
    // The note about the field of the node at path; the field is marked when that node is shown.
    void showNote(const QString& path, QLineEdit* editor, const QString& problem);
    void clearNote();
    // Fills the panel from the selected element again without ending an edit in progress: the row that holds the
    // focus stays shown and a field being typed into keeps the designer's text.
    void refillPanel();
    QList<QWidget*> propertyRows() const;
    void pickFile(QLineEdit* editor, const QString& property, const QString& filter, bool font);
    QString projectFolder() const;
    QString resourcePath(const QString& relative) const;
    // The font a Font value names, opened from the file as the game opens it; null when the game cannot open it.
    std::shared_ptr<GlyphFace> fontFace(const QString& value);
    // The picture a texture value names, as the game's image loader reads it; null when the game draws none.
    QPixmap picture(const QString& value);
    // Opens the file a picture or font value names (a backslash read as "/", as the game reads it) below the resource
    // folder, through the project folder as opened, without blocking: its descriptor, or -1 with why in problem.
    int openResource(const QString& value, QString& problem) const;
    // Reads a font file whole, bounded. Why it cannot be read, or empty.
    QString readResource(const QString& value, QByteArray& bytes) const;
    // Why the game cannot draw the picture or open the font a value names, read as the game reads it; empty when it
    // can.
    QString checkResource(const QString& value, bool font) const;
    // Font and picture files the previews show are watched, so a file changed on disk is shown as it is now.
    void watchResource(const QString& path);
    void refreshPreviews();
    // Stacks the previews and their parts on the canvas in the game's drawing order.
    void restackPreviews();
    // Set while a load builds the previews: they are stacked once it is done.
    bool holdRestack = false;
    // The tree's height as the designer dragged the divider below it for this scene; 0 until then.
    int treeHeight = 0;
    // Where the scene's divider height is kept in the settings, and taking it from there.
    QString dividerKey() const;
    void restoreDivider();

    bool loadFailed = false;
    // What the scene file is encoded in when that is not UTF-8 (as last read); empty for UTF-8.
    QString foreignEncoding;
    // The scene file is not on disk (said once in the output); edits are refused until it is back.
    bool sceneGone = false;
    QStandardItemModel* model = nullptr;
    // Names given in memory to nameless nodes of the file, in document order, so a reload binds them again.
    QStringList generatedNames;
    int namelessSeen = 0;
    // A font file as opened from memory (null when refused) and the file's state when it was read.
    struct LoadedFont {
        std::shared_ptr<GlyphFace> face;
        qint64 size = -1;
        QDateTime modified;
    };
    QHash<QString, LoadedFont> fontFaces;
    // Pictures as decoded, by path, with the file's state when it was read.
    struct LoadedPicture {
        qint64 size = -1;
        QDateTime modified;
        QPixmap pixmap;
    };
    QHash<QString, LoadedPicture> pictures;
    // Large pictures are decoded off the window's thread; the previews take each when it is done.
    QSet<QString> picturesDecoding;
    std::unique_ptr<QThreadPool> pictureDecoder;
    void pictureDecoded(const QString& path, const LoadedPicture& loaded);
    QFileSystemWatcher* resourceWatcher = nullptr;

    // The scene file on disk: its bytes as last read or written (the editor's own writes are no outside change), and
    // the watch that rereads it when it changes outside the IDE.
    QByteArray diskBytes;
    // The text the document was last read from or written as: empty while they may differ (a save failed).
    scenefile::KnownText sceneText;
    QFileSystemWatcher* sceneWatcher = nullptr;
    QTimer* sceneSettle = nullptr;
    // An edit took in a change on disk: the panel shows the reread element once the edit is saved.
    bool panelStale = false;
    // Why the last edit that was not a field's was refused, so that a repeated one is not reported again.
    QString lastRefusal;
    void followSceneFile();
    // Rereads a scene file whose bytes changed on disk, rebuilding the tree and the previews, with a line; showPanel
    // fills the panel from the reread element at once.
    void takeDiskChange(bool showPanel);
    void writeScene(const QDomElement& changed = QDomElement());
    // Each field's name in the panel's notes.
    QHash<QLineEdit*, QString> fieldCaptions;
    // The fields typed into since their edit last ended, and the field whose edit is ending.
    QSet<QLineEdit*> typing;
    // Each field's edit, run when its edit ends.
    QHash<QLineEdit*, std::function<void()>> fieldEdits;
    // Runs the edit of the field when it was typed into; false when its value was refused.
    bool endEdit(QLineEdit* editor);
    QLineEdit* endingEdit = nullptr;
    // Values refused when their edit ended, whatever ended it (a key, a click elsewhere): each stays with its field
    // until the edit ends on a usable value or on the saved one, or Escape puts the saved value back. The field shows
    // it again, marked, whenever its node is shown.
    struct Refusal {
        QString path;  // the node it was typed for
        QLineEdit* editor = nullptr;
        QString text;
        QString problem;
    };
    QList<Refusal> refusals;
    int refusalAt(const QString& path, QLineEdit* editor) const;
    void dropRefusal(const QString& path, QLineEdit* editor);
    // Forgets, with a line, refusals whose node is no longer in the scene or no longer has the field (the file
    // changed on disk): their values have nowhere to go. A note about such a field goes too.
    void dropGoneRefusals();
    int shownRefusal() const;
    // The rows the panel shows for an element type.
    QList<QWidget*> rowsOf(const QString& type) const;
    // Whether the node at path exists and shows the field.
    bool hasField(const QString& path, QLineEdit* editor) const;
    QString noteText(const QString& path, QLineEdit* editor, const QString& problem) const;
    // The parts the game draws over a preview: a scroll view's bars, a slider's thumb.
    QHash<QWidget*, QList<QPointer<BorderImage>>> overlays;
};
