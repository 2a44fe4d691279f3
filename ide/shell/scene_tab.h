#pragma once
#include "ide/editor/editor_tabs.h"
#include "ide/scene/game_scene.h"

// A scene tab's editor: the scene room's GameScene behind the tabs' interface.
class GameSceneTab : public SceneTabEditor {
public:
    QWidget* page() const override { return scene.getWidget(); }
    void open(const QString& file) override;
    void shown() override { scene.on_pushButton_clicked(); }

private:
    GameScene scene;
};
