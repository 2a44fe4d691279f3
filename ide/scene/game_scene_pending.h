#pragma once
// Stand-in for the scene editor of a scene tab. Until it lands a scene tab shows an empty page; a new scene is still
// written as the scene editor writes it, because the new-scene command relies on the file existing.
#include <QObject>
#include <QString>
#include <QWidget>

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
