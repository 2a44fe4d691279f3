// A scene built through the editor's commands and panel, compiled, and run in the real Corvex: the node shows where
// the editor placed it.
#include <gtest/gtest.h>

#include "ide/scene/scene_compiler.h"
#include "tests/ide/scene/scene_editor_support.h"
#include "tests/runtime/engine/scene/game_under_x.h"

using namespace sceneeditortest;

TEST(SceneEditorRoundTrip, ANodePlacedInTheEditorShowsThereInTheGame) {
    SceneProject project;
    GameScene scene;
    scene.newScene(project.scenePath, 800, 600);
    ASSERT_TRUE(scene.selectPath("scene"));
    type(scene.colorEdit, "0000ff");
    scene.onClicked(QModelIndex());
    scene.newNode();
    ASSERT_TRUE(scene.selectPath("scene/node_"));
    type(scene.posXEdit, "100");
    type(scene.posYEdit, "150");
    type(scene.widthEdit, "200");
    type(scene.heightEdit, "100");
    type(scene.colorEdit, "00ff00");
    // The preview sits 5050 pixels right of and below the typed position on each axis (100 + 5050
    // = 5150, 150 + 5050 = 5200), with the typed size kept as it is.
    EXPECT_EQ(scene.elementIndex.value("scene/node_").preview->geometry(), QRect(5150, 5200, 200, 100));

    const QString scriptPath = project.root + "/scene/Main.js";
    SceneCompiler compiler;
    ASSERT_TRUE(compiler.compileScene(project.scenePath, scriptPath, "MainUI", ProjectRoot()));
    // The compiled scene script is placed between game.init() and lines that build MainUI, push
    // its scene and run the game.
    const std::string script = "game.init();\n" + readFile(scriptPath).toStdString() +
                               "\nvar ui = new MainUI();\nvar frames = 0;\n"
                               "ui.scene.upDate(function () { if (++frames === 3) log('ready'); });\n"
                               "game.pushScene(ui.scene);\ngame.run();\n";
    scenetest::GameUnderX game;
    ASSERT_TRUE(game.start(script));
    const scenetest::Rgb green{0, 255, 0}, blue{0, 0, 255};
    bool ok = false;
    // Waits until (200,200), inside the node's box from (100,150) to (300,250), shows green and
    // (50,50) shows the blue scene; ok stays false if that never happens.
    const scenetest::WindowPixels pixels = game.waitForPixels(
        [&](const scenetest::WindowPixels& p) {
            return scenetest::near(p.at(200, 200), green) && scenetest::near(p.at(50, 50), blue);
        },
        &ok);
    EXPECT_TRUE(ok) << "inside the node: " << scenetest::describe(pixels.at(200, 200))
                    << ", outside: " << scenetest::describe(pixels.at(50, 50));
    // These points lie 10 pixels right of the node and 5 below it, so a node drawn too large fails
    // here.
    EXPECT_TRUE(scenetest::near(pixels.at(310, 200), blue)) << scenetest::describe(pixels.at(310, 200));
    EXPECT_TRUE(scenetest::near(pixels.at(200, 255), blue)) << scenetest::describe(pixels.at(200, 255));
    game.close();
}
