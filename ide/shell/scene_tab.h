#pragma once
#include <functional>

#include "ide/editor/editor_tabs.h"
#include "ide/scene/game_scene.h"

// A scene tab's editor: the scene room's GameScene behind the tabs' interface.
class GameSceneTab : public SceneTabEditor {
public:
    // log: where the scene editor's error lines go.
    explicit GameSceneTab(std::function<void(const QString&)> log) { scene.logError = std::move(log); }
    QWidget* page() const override { return scene.getWidget(); }
    void open(const QString& file, const ProjectRoot& root) override;
    void shown() override { scene.on_pushButton_clicked(); }
    bool endFieldEdit() override { return scene.endPendingEdit(); }
    QString refusedValue() const override { return scene.refusedValue(); }
    void showRefusedValue() override { scene.showRefusedValue(); }
    GameScene& editor() { return scene; }

private:
    GameScene scene;
};
