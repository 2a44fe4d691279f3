#pragma once
#include <QJsonObject>
#include <QObject>
#include <QString>
#include <vector>

// The program-wide script-API catalogue, read from the file "completer" beside the IDE.
class VantixMgr : public QObject {
    Q_OBJECT
public:
    static VantixMgr* instance();

    // Reads the catalogue file. A missing, unreadable or non-object file leaves the catalogue as it was.
    void load();
    QJsonObject parseData();
    std::vector<QString> getClassList();
    QJsonObject getMethodMap();
    std::vector<QString> getMethodList();

    // The folder that holds "completer"; the application folder unless a test points it elsewhere.
    void setCatalogueFolder(const QString& folder) { folder_ = folder; }
    // Forgets everything read so far (tests).
    void reset();

    QJsonObject catalogue;
    std::vector<QString> classList;
    QJsonObject methodMap;
    std::vector<QString> methodList;

private:
    VantixMgr() = default;
    QString folder_;
};
