// Prints the time to open a scene tab holding 200 nodes and the time of one property edit in the panel, ended (the
// store, the file save and the preview update of the node and its children).
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFrame>
#include <QLineEdit>
#include <algorithm>
#include <cstdio>
#include <vector>

#include "bench/bench_size.h"
#include "ide/scene/game_scene.h"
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

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    testsupport::TempDir dir;
    const QString root = QString::fromStdString(dir.str()) + "/Bench";
    QDir().mkpath(root + "/scene");
    QDir().mkpath(root + "/resource");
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
    return 0;
}
