/*
 * Opens an existing scene file, or creates an 800 by 600 scene at that path.
 */
#include "ide/shell/scene_tab.h"

#include <QFileInfo>

void GameSceneTab::open(const QString& file, const ProjectRoot& root) {
    scene.projectRoot = root;
    if (QFileInfo(file).isFile())
        scene.openScene(file);
    else
        scene.newScene(file, 800, 600);
}
