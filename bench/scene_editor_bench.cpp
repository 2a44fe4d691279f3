// Prints the time to open a scene tab holding 200 nodes, the time of one property edit in the panel, ended (the
// store, the file save and the preview update of the node and its children), the time a sprite's Texture field
// takes to accept a 60 MiB BMP (the check, the save and the preview showing the picture), the X edits of one of 200
// CJK labels (Return to the file written), the window's longest turn with a glyph of font size 16000 and a PNG of
// 16384 x 16384 pixels, and the window's longest turn while a scene that shows such a PNG opens and the picture comes
// into view.
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QFrame>
#include <QLineEdit>
#include <algorithm>
#include <cstdio>
#include <ctime>
#include <functional>
#include <vector>

#include "bench/bench_size.h"
#include "ide/scene/border_image.h"
#include "ide/scene/game_scene.h"
#include "ide/scene/scene_compiler.h"
#include "ide/scene/scene_file.h"
#include "tests/support/bmp_header.h"
#include "tests/support/temp_dir.h"

namespace {

// Top-level groups (the edits go to group3) and the runs of each measurement.
const int kGroups = benchSize(20, 4);
const int kRuns = benchSize(15, 2);
const int kKeys = benchSize(300, 10);

// kGroups top-level nodes, each with 9 children of the drawn kinds: 200 nodes in all at full size.
QByteArray sceneWithGroups() {
    const char* kinds[] = {"Sprite", "Label", "Edit", "ProgressBar", "ScrollView", "Slide", "Node", "Sprite", "Label"};
    QByteArray xml =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<UI><element type=\"Scene\" name=\"scene\">"
        "<attribute name=\"Size\" value=\"800 600\"/><attribute name=\"Color\" value=\"#336699\"/>";
    for (int i = 0; i < kGroups; ++i) {
        const QByteArray n = QByteArray::number(i);
        xml += "<element type=\"Node\" name=\"group" + n + "\"><attribute name=\"Name\" value=\"group" + n +
               "\"/><attribute name=\"Size\" value=\"300 200\"/><attribute name=\"Position\" value=\"" +
               QByteArray::number(i * 20) + " 10\"/>";
        for (int k = 0; k < 9; ++k) {
            const QByteArray name = "n" + n + "_" + QByteArray::number(k);
            xml += QByteArray("<element type=\"") + kinds[k] + "\" name=\"" + name +
                   "\"><attribute name=\"Name\" value=\"" + name +
                   "\"/><attribute name=\"Size\" value=\"40 20\"/><attribute name=\"Position\" value=\"" +
                   QByteArray::number(k * 30) +
                   " 5\"/><attribute name=\"Color\" value=\"#ff8800\"/>"
                   "<attribute name=\"Text\" value=\"label\"/></element>";
        }
        xml += "</element>";
    }
    return xml + "</element></UI>\n";
}

// The longest turn of the window's event loop until it has had nothing to do for a while, in ms.
double longestTurnUntilIdle() {
    double longest = 0;
    QElapsedTimer idle, all;
    idle.start();
    all.start();
    // At most 5 s: on a busy machine a turn with nothing to do may still take a millisecond now and then.
    while (idle.elapsed() < 200 && all.elapsed() < 5000) {
        QElapsedTimer turn;
        turn.start();
        QApplication::processEvents(QEventLoop::AllEvents, 5);
        const double ms = turn.nsecsElapsed() / 1e6;
        longest = std::max(longest, ms);
        if (ms > 2) idle.restart();
    }
    return longest;
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// 200 labels of Chinese text in a CJK font on a shown canvas, in the layout the editor writes (one element a line);
// each of 50 X edits of one label, ended with Return: the time until the file holds it, and the longest turn of the
// window after it (its repaint), first and last edits apart, so that work rising with each edit shows. The scene is
// checked first (the editor shows every label, the compile takes it) and after the edits (only the X line changed).
bool cjkLabels(const QString& root) {
    const QString cjk = "/usr/share/fonts/opentype/noto/NotoSansCJK-Regular.ttc";
    if (!QFile::exists(cjk) || !QFile::copy(cjk, root + "/resource/cjk.ttc")) {
        std::fprintf(stderr, "no CJK font at %s\n", qPrintable(cjk));
        return false;
    }
    const int labels = benchSize(200, 20);
    QByteArray xml =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<UI><element type=\"Scene\" name=\"scene\">"
        "<attribute name=\"Size\" value=\"800 600\"/>";
    for (int i = 0; i < labels; ++i) {
        const QByteArray n = QByteArray::number(i);
        xml += "<element type=\"Label\" name=\"l" + n + "\"><attribute name=\"Name\" value=\"l" + n +
               "\"/><attribute name=\"Size\" value=\"160 30\"/><attribute name=\"Position\" value=\"" +
               QByteArray::number(i % 5 * 160) + " " + QByteArray::number(i / 5 * 15) +
               "\"/><attribute name=\"Font\" value=\"cjk.ttc\"/><attribute name=\"FontSize\" value=\"24\"/>"
               "<attribute name=\"Text\" value=\"场景标签" +
               n + "号中文\"/></element>";
    }
    xml += "</element></UI>\n";
    QDomDocument made;
    if (!made.setContent(xml)) return false;
    const QByteArray laidOut = scenefile::toBytes(made);
    const QString path = root + "/scene/Labels.scene";
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly)) return false;
    file.write(laidOut);
    file.close();
    if (!SceneCompiler().compileScene(path, root + "/scene/Labels.js", "LabelsUI", ProjectRoot())) {
        std::fprintf(stderr, "the CJK scene does not compile\n");
        return false;
    }

    GameScene scene;
    scene.resize(1400, 900);
    scene.show();
    scene.openScene(path);
    longestTurnUntilIdle();
    if (scene.elementIndex.size() != labels + 1 || !scene.selectPath("scene/l7")) {
        std::fprintf(stderr, "the editor does not show the CJK scene's %d labels\n", labels);
        return false;
    }
    longestTurnUntilIdle();
    std::vector<double> written, turns;
    const int edits = benchSize(50, 4);
    QString text;
    for (int i = 0; i < edits; ++i) {
        text = QString::number(10 + i % 40);
        QElapsedTimer timer;
        timer.start();
        scene.posXEdit->setText(text);
        emit scene.posXEdit->textEdited(text);
        emit scene.posXEdit->returnPressed();
        emit scene.posXEdit->editingFinished();
        written.push_back(timer.nsecsElapsed() / 1e6);
        turns.push_back(longestTurnUntilIdle());
        QFile saved(path);
        if (!saved.open(QIODevice::ReadOnly) ||
            !saved.readAll().contains("<attribute name=\"Position\" value=\"" + text.toUtf8() + " 15\"/>")) {
            std::fprintf(stderr, "X edit %d was not written\n", i);
            return false;
        }
    }
    QFile saved(path);
    if (!saved.open(QIODevice::ReadOnly) ||
        saved.readAll() != QByteArray(laidOut).replace("value=\"320 15\"", "value=\"" + text.toUtf8() + " 15\"")) {
        std::fprintf(stderr, "the X edits changed more than their line\n");
        return false;
    }
    const size_t quarter = std::max<size_t>(1, written.size() / 4);
    const auto part = [&](const std::vector<double>& v, bool last) {
        return median(last ? std::vector<double>(v.end() - quarter, v.end())
                           : std::vector<double>(v.begin(), v.begin() + quarter));
    };
    std::printf(
        "X edit, %d CJK labels: written after median %.1f ms, longest %.1f ms (first quarter %.1f, last %.1f); "
        "longest window turn after it median %.1f ms (first quarter %.1f, last %.1f, longest %.1f); %zu edits\n",
        labels, median(written), *std::max_element(written.begin(), written.end()), part(written, false),
        part(written, true), median(turns), part(turns, false), part(turns, true),
        *std::max_element(turns.begin(), turns.end()), written.size());
    return true;
}

// Work that grows with what a file makes, not with its size: a label at font size 16000 and a 1 MiB PNG of 16384 x
// 16384 pixels; the longest turn of the window's event loop from the edit until the window is idle.
bool largeWork(const QString& root) {
    const QString dejavu = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
    QFile::copy(dejavu, root + "/resource/big.ttf");
    const QString path = root + "/scene/Large.scene";
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly)) return false;
    file.write(
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<UI><element type=\"Scene\" name=\"scene\">"
        "<attribute name=\"Size\" value=\"800 600\"/><element type=\"Label\" name=\"big\"><attribute "
        "name=\"Size\" value=\"300 200\"/><attribute name=\"Font\" value=\"big.ttf\"/><attribute name=\"FontSize\" "
        "value=\"20\"/><attribute name=\"Text\" value=\"W\"/></element><element type=\"Sprite\" name=\"s\">"
        "<attribute name=\"Size\" value=\"40 40\"/></element></element></UI>\n");
    file.close();
    // 16384 rows of 16384 grey pixels, deflated: about a megabyte.
    const int side = benchSize(16384, 2048);
    QImage picture(side, side, QImage::Format_Grayscale8);
    picture.fill(0x80);
    if (!picture.save(root + "/resource/huge.png")) return false;
    picture = QImage();

    GameScene scene;
    scene.resize(1400, 900);
    scene.show();
    scene.openScene(path);
    longestTurnUntilIdle();
    const auto edit = [&](const char* node, QLineEdit* editor, const QString& value) {
        scene.selectPath(node);
        QElapsedTimer timer;
        timer.start();
        editor->setText(value);
        emit editor->textEdited(value);
        emit editor->editingFinished();
        const double held = timer.nsecsElapsed() / 1e6;
        return std::max(held, longestTurnUntilIdle());
    };
    const double glyph = edit("scene/big", scene.fontSizeEdit, QString::number(benchSize(16000, 3000)));
    const double huge = edit("scene/s", scene.textureEdit, "huge.png");
    std::printf(
        "font size %d on a label: window's longest turn %.1f ms; texture of a %.1f MiB PNG of %dx%d: window's longest "
        "turn %.1f ms\n",
        benchSize(16000, 3000), glyph, QFileInfo(root + "/resource/huge.png").size() / 1048576.0, side, side, huge);
    return true;
}

// A scene whose sprite shows a PNG of 16384 x 16384 pixels, opened: the longest turn of the window's event loop from
// the open until the picture is shown and the window is idle again, in time and in the window thread's own processor
// time (the work it did; on a busy machine a turn may also wait for a processor).
bool bigPictureOnOpen(const QString& root) {
    const int side = benchSize(16384, 2048);
    {
        QImage picture(side, side, QImage::Format_Grayscale8);
        picture.fill(0x80);
        if (!picture.save(root + "/resource/open_huge.png")) return false;
    }
    const QString path = root + "/scene/Picture.scene";
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly)) return false;
    file.write(
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<UI><element type=\"Scene\" name=\"scene\">"
        "<attribute name=\"Size\" value=\"800 600\"/><element type=\"Sprite\" name=\"s\"><attribute name=\"Size\" "
        "value=\"400 300\"/><attribute name=\"Texture\" value=\"open_huge.png\"/></element></element></UI>\n");
    file.close();

    GameScene scene;
    scene.resize(1400, 900);
    scene.show();
    longestTurnUntilIdle();
    const auto threadMs = [] {
        timespec now{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
        return now.tv_sec * 1e3 + now.tv_nsec / 1e6;
    };
    double longest = 0, longestWork = 0;
    QElapsedTimer timer;
    const BorderImage* preview = nullptr;
    const auto pass = [&](const std::function<void()>& work) {
        QElapsedTimer turn;
        turn.start();
        const double before = threadMs();
        work();
        longestWork = std::max(longestWork, threadMs() - before);
        const double ms = turn.nsecsElapsed() / 1e6;
        longest = std::max(longest, ms);
        return ms;
    };
    timer.start();
    pass([&] { scene.openScene(path); });
    preview = qobject_cast<BorderImage*>(scene.elementIndex.value("scene/s").preview);
    const auto shownNow = [&] {
        if (!preview || !preview->hasImage) return false;
        const QImage shown = preview->pixmap(Qt::ReturnByValue).toImage();
        return shown.size() == QSize(400, 300) && shown.pixel(200, 150) == qRgb(0x80, 0x80, 0x80);
    };
    while (!shownNow() && timer.elapsed() < 120000) pass([] { QApplication::processEvents(QEventLoop::AllEvents, 5); });
    const double shown = timer.nsecsElapsed() / 1e6;
    if (!shownNow()) {
        std::fprintf(stderr, "the %dx%d picture was not shown\n", side, side);
        return false;
    }
    QElapsedTimer idle;
    idle.start();
    while (idle.elapsed() < 200 && timer.elapsed() < 125000)
        if (pass([] { QApplication::processEvents(QEventLoop::AllEvents, 5); }) > 2) idle.restart();
    std::printf(
        "open scene, one %dx%d picture: longest window pass %.1f ms (%.1f ms of the window thread's processor time); "
        "shown after %.0f ms (%s)\n",
        side, side, longest, longestWork, shown, qPrintable(QGuiApplication::platformName()));
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    // Offscreen unless a platform is named (QT_QPA_PLATFORM=xcb under Xvfb: the real window).
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    testsupport::TempDir dir;
    const QString root = QString::fromStdString(dir.str()) + "/Bench";
    QDir().mkpath(root + "/scene");
    QDir().mkpath(root + "/resource");
    // "labels", "large" or "picture": that part alone.
    const QString part = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QString();
    if (part == QLatin1String("labels")) return cjkLabels(root) ? 0 : 1;
    if (part == QLatin1String("large")) return largeWork(root) ? 0 : 1;
    if (part == QLatin1String("picture")) return bigPictureOnOpen(root) ? 0 : 1;
    const QString path = root + "/scene/Main.scene";
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly)) return 1;
    file.write(sceneWithGroups());
    file.close();

    std::vector<double> opens;
    for (int run = 0; run < kRuns; ++run) {
        QElapsedTimer timer;
        timer.start();
        GameScene scene;
        scene.openScene(path);
        scene.on_pushButton_clicked();
        opens.push_back(timer.nsecsElapsed() / 1e6);
    }
    std::printf("open scene tab, %d nodes: median %.2f ms (best %.2f ms, %zu runs)\n", kGroups * 10, median(opens),
                *std::min_element(opens.begin(), opens.end()), opens.size());

    // The grid as a thousand line frames, the way it could be built instead of painting it.
    std::vector<double> frames;
    for (int run = 0; run < kRuns; ++run) {
        QElapsedTimer timer;
        timer.start();
        QWidget canvas;
        canvas.setFixedSize(10000, 10000);
        for (int y = 0; y < 10000; y += 20) {
            auto* line = new QFrame(&canvas);
            line->setGeometry(0, y, 10000, 1);
            line->setFrameShape(QFrame::HLine);
            line->setFrameShadow(QFrame::Sunken);
        }
        for (int x = 0; x < 10000; x += 20) {
            auto* line = new QFrame(&canvas);
            line->setGeometry(x, 0, 1, 10000);
            line->setFrameShape(QFrame::VLine);
            line->setFrameShadow(QFrame::Sunken);
        }
        frames.push_back(timer.nsecsElapsed() / 1e6);
    }
    std::printf("grid as 1000 line frames would add: median %.2f ms (%.0f%% of the open above)\n", median(frames),
                100.0 * median(frames) / median(opens));

    GameScene scene;
    scene.openScene(path);
    if (!scene.selectPath("scene/group3")) return 1;
    std::vector<double> keys;
    for (int i = 0; i < kKeys; ++i) {
        const QString text = QString::number(40 + i % 7);
        QElapsedTimer timer;
        timer.start();
        scene.posXEdit->setText(text);
        emit scene.posXEdit->textEdited(text);
        emit scene.posXEdit->editingFinished();  // Position: save, preview and the nine children
        keys.push_back(timer.nsecsElapsed() / 1e6);
    }
    std::printf("property edit (Position of a node with 9 children): median %.3f ms (best %.3f ms, %zu edits)\n",
                median(keys), *std::min_element(keys.begin(), keys.end()), keys.size());

    // 24-bit BMPs of 4096 columns, 60 MiB each at full size; one file per run, so none is read from the preview's
    // cache.
    const int rows = benchSize(5120, 64);
    // What the edits above left queued is handled first: the turns measured below are the picture's alone.
    for (int i = 0; i < 50; ++i) QApplication::processEvents(QEventLoop::AllEvents, 20);
    std::vector<double> held, shown;
    double longestTurn = 0;
    for (int run = 0; run < 3; ++run) {
        const QString name = QStringLiteral("big%1.bmp").arg(run);
        QFile bmp(root + "/resource/" + name);
        if (!bmp.open(QIODevice::WriteOnly)) return 1;
        const qint32 width = 4096, row = width * 3;
        bmp.write(testsupport::bmp24Header(width, rows));
        const QByteArray line(row, char(0x40 + run));
        for (int y = 0; y < rows; ++y) bmp.write(line);
        bmp.close();
        if (!scene.selectPath("scene/group3/n3_0")) return 1;  // a sprite, 40 x 20
        QElapsedTimer timer;
        timer.start();
        scene.textureEdit->setText(name);
        emit scene.textureEdit->textEdited(name);
        emit scene.textureEdit->editingFinished();
        held.push_back(timer.nsecsElapsed() / 1e6);
        // The figure is that of an accepted picture, shown: the preview takes it when it is decoded.
        auto* preview = qobject_cast<BorderImage*>(scene.elementIndex.value("scene/group3/n3_0").preview);
        const QRgb grey = qRgb(0x40 + run, 0x40 + run, 0x40 + run);
        const auto shownNow = [&] {
            return preview && preview->hasImage && preview->image.copy(0, 0, 1, 1).toImage().pixel(0, 0) == grey;
        };
        while (!shownNow() && timer.elapsed() < 60000) {
            QElapsedTimer turn;
            turn.start();
            QApplication::processEvents(QEventLoop::AllEvents, 5);
            longestTurn = std::max(longestTurn, turn.nsecsElapsed() / 1e6);
        }
        shown.push_back(timer.nsecsElapsed() / 1e6);
        QFile saved(path);
        if (!saved.open(QIODevice::ReadOnly) || !saved.readAll().contains(name.toUtf8()) || !shownNow()) {
            std::fprintf(stderr, "%s was not accepted and shown\n", qPrintable(name));
            return 1;
        }
    }
    const double mib = (54.0 + 4096.0 * 3 * rows) / (1 << 20);
    std::printf(
        "texture edit accepting a %.1f MiB BMP: window held median %.1f ms (best %.1f ms); preview shows it after "
        "median %.1f ms, the longest turn of the window's event loop meanwhile %.1f ms (%zu runs)\n",
        mib, median(held), *std::min_element(held.begin(), held.end()), median(shown), longestTurn, held.size());
    return cjkLabels(root) && largeWork(root) && bigPictureOnOpen(root) ? 0 : 1;
}
