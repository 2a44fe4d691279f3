#pragma once
// The scene file: one XML document per scene, <UI> holding one <element type="Scene" name="scene">, whose children
// are <attribute name value>, <Event name value> and nested <element type name>. Shared by the scene compiler and the
// scene editor; QtCore and QtXml only.
#include <QByteArray>
#include <QDomDocument>
#include <QDomElement>
#include <QString>
#include <QStringList>

#include "formats/project/text_file.h"
#include "ide/scene/xml_text_edit.h"

class ProjectRoot;

namespace scenefile {

// The deepest nesting of elements a scene file may have; a deeper file is refused before it is parsed, so that no
// reader of its tree (Qt's parser, the editor, the compiler) runs out of stack. The nesting is counted by the stream
// reader, and bytes it cannot read whole are refused as well, so no tree is built that it did not count.
constexpr int kMaxSceneDepth = 256;

// Tag and attribute names of the format.
inline const QString kRootTag = QStringLiteral("UI");
inline const QString kElementTag = QStringLiteral("element");
inline const QString kAttributeTag = QStringLiteral("attribute");
inline const QString kEventTag = QStringLiteral("Event");
inline const QString kSceneType = QStringLiteral("Scene");
inline const QString kSceneName = QStringLiteral("scene");

// What a reader makes of bytes that are not UTF-8 in a file read as UTF-8 (its declaration names UTF-8 or nothing):
// Refused, with the line and column of the first such byte (the compile: the game would get other text than the
// file holds), or Replaced, each read as U+FFFD (the editor, which shows such a file and never writes it).
enum class BadBytes { Refused, Replaced };

// Every scene file of an open project is reached from root's handle; a path outside root's folder is refused while
// root is open, and reached by its path only when no project is open.

// Reads a scene file: a regular file (a FIFO or device is refused without blocking) of at most the editor's size
// limit. On failure `error` holds the diagnostic ("Cannot open file for reading: ...", the size, the nesting or
// "Cannot read the XML file.") and false is returned. raw receives the file's bytes as read; problem, the reason as
// fileProblem gives it.
bool load(const QString& path, const ProjectRoot& root, QDomDocument& document, QString* error = nullptr,
          QByteArray* raw = nullptr, QString* problem = nullptr, BadBytes bad = BadBytes::Refused);

// The scene file's bytes, read as load reads them (without blocking, bounded).
bool read(const QString& path, const ProjectRoot& root, QByteArray& bytes);

// Parses bytes as a scene file's XML unless they nest deeper than kMaxSceneDepth or the stream reader cannot read
// them.
bool parse(const QByteArray& bytes, QDomDocument& document, BadBytes bad = BadBytes::Refused);

// Why the bytes do not read as a scene file's XML, for the user: "第 N 行，第 M 列：" and Qt's reason, where a reader
// going through the file stops (at the first byte that is not UTF-8, for such bytes), or the nesting limit; empty
// when they do.
QString xmlProblem(const QByteArray& bytes);
// The same for the file at path, or why it cannot be read (read as load reads it).
QString fileProblem(const QString& path, const ProjectRoot& root);

// Empty when the bytes are UTF-8 text, the scene file's encoding; else what they are instead ("UTF-16", the
// encoding their declaration names, or "无效的 UTF-8 字节"). The editor shows such a file but never writes it: a
// rewrite would turn all of it into UTF-8.
QString foreignEncoding(const QByteArray& bytes);

// The document as the editor writes it: the XML declaration, one element per line, four blanks per level.
QByteArray toBytes(const QDomDocument& document);

// Makes the new scene file path holding the document: never over an entry that is there (existed is set then). False,
// with why set, when no file was made.
bool create(const QString& path, const ProjectRoot& root, const QDomDocument& document, QString* why = nullptr,
            bool* existed = nullptr);

// The file's bytes as last read with the document's changes edited in place (see xmltext::edited): every line the
// change does not touch stays as it was. read itself when the elements are the same; toBytes in read's form only
// when read does not parse.
QByteArray edited(const QByteArray& read, const QDomDocument& document);

// The text a scene file held when the editor last read or wrote it, as the editor's document reads it, and where its
// elements stand in it: while the file still holds it, an edit of one node's values is made in those bytes alone.
struct KnownText {
    QByteArray bytes;
    xmltext::Layout layout;
    // Takes text as the known text, reading its layout when it is not the known one already.
    void set(const QByteArray& text);
    void clear();
};

// Writes edited(read, document) into the scene file that is there unless it is read or the file holds it already;
// written receives those bytes. A file whose read bytes are not UTF-8 is never written. why says what failed.
// With known, the text the document was last read from or written as, and `changed`, the one element whose attribute
// values (and those of its children without element children) are all that may differ from it since: while read is
// that text, those values are replaced where they stand (xmltext::editValues), without reading or comparing the rest
// of the document; any other change is written as above. known then holds what the file holds, or nothing after a
// save that failed, whose change the next save must find again.
textfile::Written saveInForm(const QString& path, const ProjectRoot& root, const QDomDocument& document,
                             const QByteArray& read, QByteArray* written = nullptr, QString* why = nullptr,
                             KnownText* known = nullptr, const QDomElement& changed = QDomElement());

// Where an attribute goes in a tag the editor writes: "type", "name", "value" first, then the others by name.
bool attributeBefore(const QString& a, const QString& b);

// A new scene: <UI><element type="Scene" name="scene"> with the properties Name and Size ("width height").
QDomDocument newScene(int width, int height);

// Appends a new node of `type` named `name` as the last child of `parent`: Name, (StyleAuto "0" for a ProgressBar),
// Size "0 0" and Position "0 0". Returns the new element.
QDomElement appendNode(QDomElement parent, const QString& type, const QString& name);

// The element's scene element: the first <element> child of the root, or a null element.
QDomElement sceneElement(const QDomDocument& document);

// The value of the element's <attribute> named `name` (exact match), or an empty text.
QString property(const QDomElement& element, const QString& name);
// The text without the characters XML 1.0 cannot carry (controls other than tab, line feed and carriage return,
// U+FFFE, U+FFFF, unpaired surrogates): a file holding one is written but can no longer be read, so every typed
// value goes through this before it is stored.
QString xmlText(const QString& text);

// Sets (or adds, at the end) the element's <attribute> named `name`.
void setProperty(QDomElement element, const QString& name, const QString& value);

// "scene" followed by "/" and the name of every <element> below the scene element down to this one.
QString elementPath(const QDomElement& element);

// The class a node of this type compiles to: the type for Node, Sprite, Label, Edit, ProgressBar, ScrollView and
// Slide, Node for every other type.
QString nodeClass(const QString& type);

// The prefix of generated names for a type the editor creates ("sprite_" for Sprite), empty for other types.
QString namePrefix(const QString& type);

// The names of every <element> in the document.
QStringList elementNames(const QDomDocument& document);

// The first free generated name: the bare prefix, then prefix1, prefix2, ...
QString generatedName(const QString& prefix, const QStringList& usedNames);

}  // namespace scenefile
