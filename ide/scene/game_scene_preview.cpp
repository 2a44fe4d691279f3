// Laying out and drawing one element's preview from its attributes.
#include <QFile>
#include <QFileInfo>
#include <QFileSystemWatcher>
#include <QGuiApplication>
#include <QLabel>
#include <QPixmap>
#include <QPointer>
#include <QRegion>
#include <QScreen>
#include <QThreadPool>
#include <algorithm>
#include <functional>

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "formats/project/bounded_file.h"
#include "ide/scene/border_image.h"
#include "ide/scene/game_scene.h"
#include "ide/scene/label_preview.h"
#include "ide/scene/resource_check.h"
#include "ide/scene/scene_file.h"

namespace {

void readPair(const QString& value, int& first, int& second) {
    const QStringList parts = value.split(' ');
    first = parts.value(0).toInt();  // text that is no integer counts as 0
    second = parts.value(1).toInt();
}

// A colour as the compiled scene gives it to the game: an absent or empty value leaves the game's default, a value
// that Qt's colour names do not take is opaque black.
QString gameColour(const QString& value, const QColor& gameDefault) {
    QColor colour = gameDefault;
    if (!value.isEmpty()) {
        colour.setNamedColor(value);
        if (!colour.isValid()) colour = QColor(0, 0, 0);
    }
    return QStringLiteral("rgba(%1,%2,%3,%4)")
        .arg(colour.red())
        .arg(colour.green())
        .arg(colour.blue())
        .arg(colour.alpha());
}

}  // namespace

QString GameScene::projectFolder() const {
    QStringList parts = scenePath.split('/');
    parts.removeLast();
    if (!parts.isEmpty()) parts.removeLast();
    return parts.join('/');
}

QString GameScene::resourcePath(const QString& relative) const {
    // The game reads "\" in a resource path as "/".
    QString path = relative;
    path.replace(QLatin1Char('\\'), QLatin1Char('/'));
    return projectFolder() + QStringLiteral("/resource/") + path;
}

int GameScene::openResource(const QString& value, QString& problem) const {
    // Without an open project the scene's own project folder is opened for this read.
    const ProjectRoot root = projectRoot.isOpen() ? projectRoot : ProjectRoot(projectFolder());
    const QString path = resourcePath(value);
    // The game reads resources from its copy of the resource folder only: no ".." out of it.
    if (!root.relative(path).startsWith(QStringLiteral("resource/"))) {
        problem = QStringLiteral("不在工程的 resource 文件夹中（游戏只从那里读取）");
        return -1;
    }
    ProjectRoot::Refusal refusal = ProjectRoot::Refusal::None;
    const int fd = root.openFile(path, O_RDONLY, false, &refusal);
    const int error = errno;
    if (fd >= 0) return fd;
    switch (refusal) {
        case ProjectRoot::Refusal::Missing:
            problem = QStringLiteral("在 resource 文件夹中不存在");
            break;
        case ProjectRoot::Refusal::Outside:
            problem = QStringLiteral("经由链接通往工程文件夹之外");
            break;
        case ProjectRoot::Refusal::NotRegular:
            problem = QStringLiteral("不是普通文件");
            break;
        default:
            problem = QStringLiteral("无法打开（%1）").arg(QString::fromLocal8Bit(std::strerror(error)));
            break;
    }
    return -1;
}

QString GameScene::readResource(const QString& value, QByteArray& bytes) const {
    QString problem;
    const int fd = openResource(value, problem);
    if (fd < 0) return problem;
    qint64 size = 0;
    const boundedfile::Read read = boundedfile::readOpened(fd, bytes, &size, resourcecheck::kMaxFontBytes);
    ::close(fd);
    if (read == boundedfile::Read::TooLarge)
        return QStringLiteral("有 %1，超过编辑器能读的字体文件上限 %2")
            .arg(resourcecheck::sizeText(size), resourcecheck::sizeText(resourcecheck::kMaxFontBytes));
    if (read != boundedfile::Read::Ok) return QStringLiteral("不是普通文件，或读不出来");
    return QString();
}

QString GameScene::checkResource(const QString& value, bool font) const {
    if (font) {
        QByteArray bytes;
        const QString problem = readResource(value, bytes);
        if (!problem.isEmpty()) return problem;
        const QString reason = resourcecheck::fontProblem(bytes);
        return reason.isEmpty() ? QString() : QStringLiteral("不是 FreeType 能打开的字体（%1）").arg(reason);
    }
    // A picture is read as the game's loader reads it, with no bound of the editor's own; its header tells whether
    // the game can draw it.
    QString problem;
    const int fd = openResource(value, problem);
    if (fd < 0) return problem;
    const QString reason = resourcecheck::pictureProblem(fd);
    ::close(fd);
    return reason.isEmpty() ? QString() : QStringLiteral("不是游戏能读的图片（%1）").arg(reason);
}

std::shared_ptr<GlyphFace> GameScene::fontFace(const QString& value) {
    const QString path = resourcePath(value);
    watchResource(path);
    const QFileInfo info(path);
    const bool present = info.isFile();
    const qint64 size = present ? info.size() : -1;
    const QDateTime modified = present ? info.lastModified() : QDateTime();
    auto found = fontFaces.find(path);
    // Each state of a font file is opened once, not at every keystroke.
    if (found != fontFaces.end() && found->size == size && found->modified == modified) return found->face;
    // Opened from a copy in memory, so a file replaced or cut short on disk cannot pull the glyphs from under it.
    // Only what FreeType opens is shown, as only that is drawn by the game; its first face, as the game takes it.
    LoadedFont loaded;
    loaded.size = size;
    loaded.modified = modified;
    QByteArray data;
    if (present && readResource(value, data).isEmpty()) loaded.face = GlyphFace::open(data);
    fontFaces.insert(path, loaded);
    return loaded.face;
}

namespace {

// Pictures of up to this many pixels, in files up to this size, are decoded at once (a few milliseconds); the others
// (a 1 MiB PNG may hold 16384 x 16384 pixels, a decode of 48 s and 2 GiB) off the window's thread. The header says
// how many pixels a picture has before any is decoded.
constexpr qint64 kInlineDecodePixels = 512 * 512;
constexpr qint64 kInlineDecodeBytes = qint64{1} << 20;

// The most pixels a side of a preview's picture needs: a node is drawn one to one, so no screen shows more of it at
// once. A larger picture is scaled down to this where it is decoded, so the window is never handed more.
int previewSide() {
    int side = 1024;
    for (const QScreen* screen : QGuiApplication::screens()) {
        const QSize pixels = screen->size() * screen->devicePixelRatio();
        side = std::max({side, pixels.width(), pixels.height()});
    }
    return std::min(side, resourcecheck::kMaxTextureSide);
}

// The picture as the preview draws it, null when the game's loader cannot read it: no side above maxSide (its shape
// kept, nearest pixel, as the preview scales it to its node), in the form the canvas draws, so that a pixmap made of it
// on the window's thread takes it as it is, without a pass over its pixels.
QImage decoded(int fd, int maxSide) {
    QImage image;
    if (!resourcecheck::pictureProblem(fd, &image).isEmpty()) return QImage();
    const int longer = std::max(image.width(), image.height());
    if (longer > maxSide) {
        const auto side = [&](int pixels) { return std::max(1, int(qint64(pixels) * maxSide / longer)); };
        image = image.scaled(side(image.width()), side(image.height()), Qt::IgnoreAspectRatio, Qt::FastTransformation);
    }
    image = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    // An opaque picture is drawn as one without alpha, as QPixmap would choose after looking at every pixel.
    for (int y = 0; y < image.height(); ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        for (int x = 0; x < image.width(); ++x)
            if (qAlpha(line[x]) != 255) return image;
    }
    return image.convertToFormat(QImage::Format_RGB32);
}

QPixmap previewPixmap(QImage&& image) {
    return image.isNull() ? QPixmap() : QPixmap::fromImage(std::move(image), Qt::NoFormatConversion);
}

}  // namespace

QPixmap GameScene::picture(const QString& value) {
    const QString path = resourcePath(value);
    watchResource(path);
    const QFileInfo info(path);
    if (!info.isFile()) return QPixmap();
    auto found = pictures.find(path);
    if (found != pictures.end() && found->size == info.size() && found->modified == info.lastModified())
        return found->pixmap;
    // Decoded by the game's own image loader, so the preview shows exactly the pictures the game draws.
    LoadedPicture loaded;
    loaded.size = info.size();
    loaded.modified = info.lastModified();
    QString problem;
    const int fd = openResource(value, problem);
    QSize size;
    if (fd >= 0 && !resourcecheck::pictureProblem(fd, nullptr, &size).isEmpty()) {
        // No picture the game draws: shown as none, without decoding anything.
        ::close(fd);
        pictures.insert(path, loaded);
        return loaded.pixmap;
    }
    if (fd >= 0 && (qint64(size.width()) * size.height() > kInlineDecodePixels || info.size() > kInlineDecodeBytes)) {
        // The preview shows what it showed until the picture is decoded.
        const QPixmap before = found != pictures.end() ? found->pixmap : QPixmap();
        if (picturesDecoding.contains(path)) {
            ::close(fd);
            return before;
        }
        if (!pictureDecoder) {
            pictureDecoder = std::make_unique<QThreadPool>();
            pictureDecoder->setMaxThreadCount(1);
        }
        picturesDecoding.insert(path);
        pictureDecoder->start([this, fd, path, loaded, maxSide = previewSide()]() mutable {
            QImage image = decoded(fd, maxSide);
            ::close(fd);
            // Queued to the window's thread; dropped if the editor is gone by then (the pool is waited for first).
            QMetaObject::invokeMethod(
                this,
                [this, path, loaded, image = std::move(image)]() mutable {
                    // Taken over, not copied: the pixels are the image's.
                    loaded.pixmap = previewPixmap(std::move(image));
                    pictureDecoded(path, loaded);
                },
                Qt::QueuedConnection);
        });
        return before;
    }
    if (fd >= 0) {
        loaded.pixmap = previewPixmap(decoded(fd, previewSide()));
        ::close(fd);
    }
    pictures.insert(path, loaded);
    return loaded.pixmap;
}

void GameScene::pictureDecoded(const QString& path, const LoadedPicture& loaded) {
    picturesDecoding.remove(path);
    pictures.insert(path, loaded);
    if (!elementIndex.contains(scenefile::kSceneName)) return;
    SceneElementRef scene = elementIndex.value(scenefile::kSceneName);
    updatePreview(scene);
    updateChildPreviews(scenefile::kSceneName);
}

void GameScene::watchResource(const QString& path) {
    if (!resourceWatcher) {
        resourceWatcher = new QFileSystemWatcher(this);
        // Queued: a file written in several steps is read once it has settled into the event loop's next turn.
        connect(resourceWatcher, &QFileSystemWatcher::fileChanged, this, &GameScene::refreshPreviews,
                Qt::QueuedConnection);
        connect(resourceWatcher, &QFileSystemWatcher::directoryChanged, this, &GameScene::refreshPreviews,
                Qt::QueuedConnection);
    }
    if (QFileInfo(path).isFile() && !resourceWatcher->files().contains(path)) resourceWatcher->addPath(path);
    // The nearest folder on the way that exists: a file (or its folder) that goes or comes back, as a checkout does,
    // shows there.
    const QString top = projectFolder();
    QString folder = QFileInfo(path).absolutePath();
    while (!QFileInfo(folder).isDir() && folder.startsWith(top + QLatin1Char('/')))
        folder = QFileInfo(folder).absolutePath();
    if (QFileInfo(folder).isDir() && !resourceWatcher->directories().contains(folder)) resourceWatcher->addPath(folder);
}

void GameScene::refreshPreviews() {
    // A file replaced by a rename leaves the watch; the previews' refresh watches it again.
    if (!elementIndex.contains(scenefile::kSceneName)) return;
    // A picture rewritten at once keeps its size and modification second: every picture is read again.
    pictures.clear();
    SceneElementRef scene = elementIndex.value(scenefile::kSceneName);
    updatePreview(scene);
    updateChildPreviews(scenefile::kSceneName);
}

void GameScene::updatePreview(SceneElementRef& record) {
    if (!record.preview || record.element.isNull()) return;
    const QString type = record.element.attribute(QStringLiteral("type"));

    QRect reference(sceneOrigin, sceneSize);
    QString path;
    for (auto it = elementIndex.cbegin(); it != elementIndex.cend(); ++it) {
        if (it.value().preview != record.preview) continue;
        path = it.key();
        QStringList parts = it.key().split('/');
        parts.removeLast();
        if (!parts.isEmpty()) {
            const QWidget* parent = elementIndex.value(parts.join('/')).preview;
            if (parent && parent->geometry().left() > 1) reference = parent->geometry();
        }
        break;
    }

    int x = sceneOrigin.x(), y = sceneOrigin.y(), width = 0, height = 0, contentWidth = 0, contentHeight = 0;
    // Empty: not set (a preview box shows white).
    QString color, bgColor, textColor;
    QString horizontal, vertical, texture, bgTexture, text, font, fontSize, barColor, barTexture;
    for (QDomElement child = record.element.firstChildElement(scenefile::kAttributeTag); !child.isNull();
         child = child.nextSiblingElement(scenefile::kAttributeTag)) {
        const QString name = child.attribute(QStringLiteral("name"));
        const QString value = child.attribute(QStringLiteral("value"));
        if (name == QLatin1String("Size")) {
            readPair(value, width, height);
        } else if (name == QLatin1String("ContentSize")) {
            readPair(value, contentWidth, contentHeight);
        } else if (name == QLatin1String("BarColor")) {
            barColor = value;
        } else if (name == QLatin1String("BarTexture")) {
            barTexture = value;
        } else if (name == QLatin1String("Position")) {
            int dx = 0, dy = 0;
            readPair(value, dx, dy);
            x = reference.left() + dx;
            y = reference.top() + dy;
        } else if (name == QLatin1String("Color")) {
            color = value;
        } else if (name == QLatin1String("BGColor")) {
            bgColor = value;
        } else if (name == QLatin1String("TextColor")) {
            textColor = value;
        } else if (name == QLatin1String("HorizontalAlignment")) {
            horizontal = value;
        } else if (name == QLatin1String("VerticalAlignment")) {
            vertical = value;
        } else if (name == QLatin1String("Texture")) {
            texture = value;
        } else if (name == QLatin1String("BGTexture")) {
            bgTexture = value;
        } else if (name == QLatin1String("Text")) {
            text = value;
        } else if (name == QLatin1String("Font")) {
            font = value;
        } else if (name == QLatin1String("FontSize")) {
            fontSize = value;
        }
    }
    if (type == scenefile::kSceneType) sceneSize = QSize(width, height);

    if (horizontal == QLatin1String("HA_LEFT"))
        x = reference.left();
    else if (horizontal == QLatin1String("HA_CENTER"))
        x = reference.left() + int((reference.width() - width) * 0.5);
    else if (horizontal == QLatin1String("HA_RIGHT"))
        x = reference.left() + reference.width() - width;
    if (vertical == QLatin1String("VA_TOP"))
        y = reference.top();
    else if (vertical == QLatin1String("VA_CENTER"))
        y = reference.top() + int((reference.height() - height) * 0.5);
    else if (vertical == QLatin1String("VA_BOTTOM"))
        y = reference.top() + reference.height() - height;
    record.preview->setGeometry(x, y, width, height);
    // The game clips every node to the boxes of all its ancestors, and draws nothing below a label.
    QRect ancestors;
    bool nested = false, drawn = true;
    for (QStringList parts = path.split('/'); parts.size() > 2;) {
        parts.removeLast();
        const SceneElementRef ancestor = elementIndex.value(parts.join('/'));
        if (ancestor.element.attribute(QStringLiteral("type")) == QLatin1String("Label")) drawn = false;
        if (ancestor.preview) {
            ancestors = nested ? ancestors & ancestor.preview->geometry() : ancestor.preview->geometry();
            nested = true;
        }
    }
    const auto clip = [drawn](QWidget* widget, const QRect& visible) {
        const QRect shown = visible & widget->geometry();
        widget->setVisible(drawn && !shown.isEmpty());
        if (shown == widget->geometry())
            widget->clearMask();
        else if (!shown.isEmpty())
            widget->setMask(QRegion(shown.translated(-widget->geometry().topLeft())));
    };
    clip(record.preview, nested ? ancestors : record.preview->geometry());

    auto* image = qobject_cast<BorderImage*>(record.preview);
    // The picture as its file is now: one removed or unreadable on disk shows none, as the game would.
    const auto showPicture = [this](BorderImage* target, const QString& value) {
        const QPixmap shown = value.isEmpty() ? QPixmap() : picture(value);
        if (shown.isNull())
            target->clearImage();
        else
            target->setImage(shown);
    };
    // What the game draws over a scroll view (its bars while the content exceeds the view) and a slider (its thumb
    // at value 0): each part a track colour, a thumb colour and a box.
    struct Part {
        QString colour, texture;
        QRect box;
    };
    QList<Part> parts;
    if (type == QLatin1String("ScrollView")) {
        const QString track = QStringLiteral("#ffffff"), thumb = QStringLiteral("#ff0000");
        const int bar = 20;
        if (height > 0 && height < contentHeight) {
            parts.append({track, QString(), QRect(x + width - bar, y, bar, height)});
            parts.append({thumb, QString(), QRect(x + width - bar, y, bar, height * height / contentHeight)});
        }
        if (width > 0 && contentWidth > width) {
            const int length = width - bar;
            parts.append({track, QString(), QRect(x, y + height - bar, length, bar)});
            parts.append({thumb, QString(), QRect(x, y + height - bar, qMax(0, length * width / contentWidth), bar)});
        }
    } else if (type == QLatin1String("Slide")) {
        const int side = qMin(width, height);
        parts.append({barColor, barTexture, QRect(x, y, side, side)});
    }
    QList<QPointer<BorderImage>>& shown = overlays[record.preview];
    while (shown.size() > parts.size()) delete shown.takeLast().data();
    bool created = false;
    for (int i = 0; i < parts.size(); ++i) {
        if (i == shown.size() || !shown.at(i)) {
            created = true;
            auto* widget = new BorderImage(record.preview->parentWidget());
            connect(record.preview, &QObject::destroyed, widget, &QObject::deleteLater);
            if (i == shown.size())
                shown.append(widget);
            else
                shown[i] = widget;
        }
        BorderImage* widget = shown.at(i);
        widget->setGeometry(parts.at(i).box);
        widget->setColor(parts.at(i).colour);
        showPicture(widget, parts.at(i).texture);
        // Drawn after the node's own clipping ends: only its ancestors clip a scroll view's bars.
        clip(widget, nested ? ancestors : widget->geometry());
    }
    // A new part lies over everything until it takes its place in the drawing order.
    if (created) restackPreviews();

    if (type == QLatin1String("Label")) {
        auto* label = qobject_cast<LabelPreview*>(record.preview);
        if (!label) return;
        // The game's label is a white box with black text until the scene sets its colours.
        label->setStyleSheet(QStringLiteral("QLabel {background-color:") + gameColour(color, Qt::white) +
                             QStringLiteral(";color: ") + gameColour(textColor, Qt::black) + QStringLiteral(";}"));
        // The game draws a label's text only with both a font and a size (the panel says so).
        const bool drawsText = !font.isEmpty() && !fontSize.isEmpty();
        label->setText(drawsText ? text : QString());
        // The game's font size is in pixels of the design size, which the canvas shows one to one. The game's text
        // starts (height - size) / 2 below the label's top for one line, 5 for several.
        const double size = fontSize.toDouble();
        label->setTextLayout(drawsText ? fontFace(font) : nullptr, text.contains('\n') ? 5 : (height - size) / 2, size);
    } else if (type == QLatin1String("ProgressBar")) {
        if (!image) return;
        showPicture(image, bgTexture);
        image->setColor(bgColor);
    } else if (QStringList{"Node", "Sprite", "Edit", "ScrollView", "Slide", "Scene"}.contains(type)) {
        if (!image) return;
        showPicture(image, texture);
        image->setColor(color);
    }
}

void GameScene::restackPreviews() {
    if (holdRestack) return;
    // The canvas stacks its children in the order they are raised: raised in the order the game draws, each part
    // lies over what the game draws before it. A node draws its box, then its children, then its bars or thumb.
    const QList<SceneElementRef> records = elementIndex.values();
    const auto previewOf = [&records](const QDomElement& element) -> QWidget* {
        for (const SceneElementRef& record : records)
            if (record.element == element) return record.preview;
        return nullptr;
    };
    std::function<void(const QDomElement&)> raiseInOrder = [&](const QDomElement& element) {
        QWidget* preview = previewOf(element);
        if (preview) preview->raise();
        for (QDomElement child = element.firstChildElement(scenefile::kElementTag); !child.isNull();
             child = child.nextSiblingElement(scenefile::kElementTag))
            raiseInOrder(child);
        if (preview)
            for (BorderImage* part : overlays.value(preview))
                if (part) part->raise();
    };
    raiseInOrder(scenefile::sceneElement(document));
    selectionFrame->raise();
}
