#include "ide/scene/scene_file.h"

#include <QFile>
#include <QHash>

#include "formats/project/text_file.h"

namespace scenefile {

bool load(const QString& path, QDomDocument& document, QString* error) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        if (error) *error = QStringLiteral("Cannot open file for reading: ") + file.errorString();
        return false;
    }
    QDomDocument parsed;
    if (!parsed.setContent(&file)) {
        if (error) *error = QStringLiteral("Cannot read the XML file.");
        return false;
    }
    document = parsed;
    return true;
}

QByteArray toBytes(const QDomDocument& document) {
    // The declaration is always written the same way, whatever form a parsed file had.
    QDomDocument copy = document.cloneNode(true).toDocument();
    if (copy.firstChild().isProcessingInstruction()) copy.removeChild(copy.firstChild());
    copy.insertBefore(
        copy.createProcessingInstruction(QStringLiteral("xml"), QStringLiteral("version=\"1.0\" encoding=\"UTF-8\"")),
        copy.firstChild());
    return copy.toByteArray(4);
}

bool save(const QString& path, const QDomDocument& document) {
    return textfile::writeAtomically(path, toBytes(document));
}

namespace {
QDomElement makeAttribute(QDomDocument document, const QString& tag, const QString& name, const QString& value) {
    QDomElement attribute = document.createElement(tag);
    attribute.setAttribute(QStringLiteral("name"), name);
    attribute.setAttribute(QStringLiteral("value"), value);
    return attribute;
}
}  // namespace

QDomDocument newScene(int width, int height) {
    QDomDocument document;
    document.appendChild(document.createProcessingInstruction(QStringLiteral("xml"),
                                                              QStringLiteral("version=\"1.0\" encoding=\"UTF-8\"")));
    QDomElement root = document.createElement(kRootTag);
    document.appendChild(root);
    QDomElement scene = document.createElement(kElementTag);
    scene.setAttribute(QStringLiteral("type"), kSceneType);
    scene.setAttribute(QStringLiteral("name"), kSceneName);
    root.appendChild(scene);
    scene.appendChild(makeAttribute(document, kAttributeTag, QStringLiteral("Name"), kSceneName));
    scene.appendChild(makeAttribute(document, kAttributeTag, QStringLiteral("Size"),
                                    QString::number(width) + " " + QString::number(height)));
    return document;
}

QDomElement appendNode(QDomElement parent, const QString& type, const QString& name) {
    QDomDocument document = parent.ownerDocument();
    QDomElement node = document.createElement(kElementTag);
    node.setAttribute(QStringLiteral("type"), type);
    node.setAttribute(QStringLiteral("name"), name);
    node.appendChild(makeAttribute(document, kAttributeTag, QStringLiteral("Name"), name));
    if (type == QLatin1String("ProgressBar"))
        node.appendChild(makeAttribute(document, kAttributeTag, QStringLiteral("StyleAuto"), QStringLiteral("0")));
    node.appendChild(makeAttribute(document, kAttributeTag, QStringLiteral("Size"), QStringLiteral("0 0")));
    node.appendChild(makeAttribute(document, kAttributeTag, QStringLiteral("Position"), QStringLiteral("0 0")));
    parent.appendChild(node);
    return node;
}

QDomElement sceneElement(const QDomDocument& document) {
    return document.documentElement().firstChildElement(kElementTag);
}

QString xmlText(const QString& text) {
    QString out;
    out.reserve(text.size());
    for (int i = 0; i < text.size(); ++i) {
        const ushort c = text.at(i).unicode();
        if (QChar::isHighSurrogate(c) && i + 1 < text.size() && QChar::isLowSurrogate(text.at(i + 1).unicode())) {
            out += text.at(i);
            out += text.at(++i);
            continue;
        }
        const bool allowed =
            c == 0x9 || c == 0xA || c == 0xD || (c >= 0x20 && c <= 0xD7FF) || (c >= 0xE000 && c <= 0xFFFD);
        if (allowed) out += text.at(i);
    }
    return out;
}

QString property(const QDomElement& element, const QString& name) {
    for (QDomElement child = element.firstChildElement(kAttributeTag); !child.isNull();
         child = child.nextSiblingElement(kAttributeTag)) {
        if (child.attribute(QStringLiteral("name")) == name) return child.attribute(QStringLiteral("value"));
    }
    return QString();
}

void setProperty(QDomElement element, const QString& name, const QString& value) {
    for (QDomElement child = element.firstChildElement(kAttributeTag); !child.isNull();
         child = child.nextSiblingElement(kAttributeTag)) {
        if (child.attribute(QStringLiteral("name")) == name) {
            child.setAttribute(QStringLiteral("value"), value);
            return;
        }
    }
    element.appendChild(makeAttribute(element.ownerDocument(), kAttributeTag, name, value));
}

QString elementPath(const QDomElement& element) {
    QStringList names;
    for (QDomElement at = element; !at.isNull(); at = at.parentNode().toElement()) {
        if (at.tagName() != kElementTag) continue;
        if (at.attribute(QStringLiteral("type")) == kSceneType) break;
        names.prepend(at.attribute(QStringLiteral("name")));
    }
    names.prepend(kSceneName);
    return names.join('/');
}

namespace {
const QHash<QString, QString>& prefixes() {
    static const QHash<QString, QString> table = {
        {QStringLiteral("Node"), QStringLiteral("node_")},
        {QStringLiteral("Sprite"), QStringLiteral("sprite_")},
        {QStringLiteral("Label"), QStringLiteral("label_")},
        {QStringLiteral("Edit"), QStringLiteral("edit_")},
        {QStringLiteral("ProgressBar"), QStringLiteral("progressBar_")},
        {QStringLiteral("ScrollView"), QStringLiteral("scrollView_")},
        {QStringLiteral("Slide"), QStringLiteral("slide_")},
    };
    return table;
}
}  // namespace

QString nodeClass(const QString& type) {
    return prefixes().contains(type) ? type : QStringLiteral("Node");
}

QString namePrefix(const QString& type) {
    return prefixes().value(type);
}

QStringList elementNames(const QDomDocument& document) {
    QStringList names;
    const QDomNodeList elements = document.elementsByTagName(kElementTag);
    for (int i = 0; i < elements.size(); ++i) names << elements.at(i).toElement().attribute(QStringLiteral("name"));
    return names;
}

QString generatedName(const QString& prefix, const QStringList& usedNames) {
    if (!usedNames.contains(prefix)) return prefix;
    for (int counter = 1;; ++counter) {
        const QString name = prefix + QString::number(counter);
        if (!usedNames.contains(name)) return name;
    }
}

}  // namespace scenefile
