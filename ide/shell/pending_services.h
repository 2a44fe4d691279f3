#pragma once
// Stand-ins for the services that the shell uses from the editor, run/debug, scene, export, AI and update parts of the
// IDE. Each does nothing visible and produces no results of its own; a batch job that reaches one ends with an error
// line and exit code 1 instead of waiting forever. Each goes away when the part that owns it lands.
#include <QObject>
#include <QString>
#include <QWidget>

#include "editor/CodeHighLighter.h"
#include "editor/VantixMgr.h"
#include "search/ColorDelegate.h"

// Scene editor of a scene tab (scene editor part). Until it lands a scene tab shows an empty page; a new scene is
// still written as the scene editor writes it, because the new-scene command relies on the file existing.
class GameScene : public QObject {
    Q_OBJECT
public:
    explicit GameScene(QObject* parent = nullptr);
    ~GameScene() override;
    QWidget* getWidget() const { return page; }
    void openScene(const QString& path) { scenePath = path; }
    void newScene(const QString& path, int width, int height);
    void on_pushButton_clicked() {}

private:
    QWidget* page;
    QString scenePath;
};

// Android release options, filled from the command line or the export dialog (export part).
struct AndroidReleaseConfig {
    QString appName, packageName, versionName;
    int versionCode = 0;
    QString iconPath, splashPath, keystorePath, keyAlias, keyPassword, orientation;
};

// Checks and completes the command-line release options (release options part). Until it exists the given values are
// taken as they are.
bool checkAndroidOptions(const QString& name, const QString& pkg, const QString& ver, int code, const QString& keystore,
                         const QString& storepass, const QString& alias, const QString& icon, const QString& splash,
                         AndroidReleaseConfig& config, bool portrait);

// AI chat side panel (AI part); never created yet.
class AiChatWidget : public QWidget {
    Q_OBJECT
public:
    explicit AiChatWidget(QWidget* parent = nullptr) : QWidget(parent) {}
};

class ReadDbg;             // debug poller (run and debug part)
class AutoUpdater;         // updater (update part)
class Wxset;               // WeChat export settings (export part)
class DeepSeekMcpService;  // AI chat client (AI part)
