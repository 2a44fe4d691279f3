#include "ide/editor/VantixMgr.h"

#include <QCoreApplication>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QStringList>
#include <algorithm>

VantixMgr* VantixMgr::instance() {
    // Lives until the program ends.
    static VantixMgr* mgr = new VantixMgr();
    return mgr;
}

// The catalogue ships beside the IDE as a build output generated from the runtime's own classes, so the runtime is
// never started to make one.
void VantixMgr::load() {
    const QString folder = folder_.isEmpty() ? QCoreApplication::applicationDirPath() : folder_;
    QFile file(folder + QStringLiteral("/completer"));
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) return;
    const QString text = QString::fromUtf8(file.readAll());
    file.close();
    const QJsonDocument doc = QJsonDocument::fromJson(text.toUtf8());
    if (doc.isObject()) catalogue = doc.object();
}

QJsonObject VantixMgr::parseData() {
    if (catalogue.isEmpty()) load();
    if (!catalogue.isEmpty()) {
        classList.clear();
        for (const QJsonValue& value : catalogue.value(QStringLiteral("classarr")).toArray())
            classList.push_back(value.toString());
        methodMap = catalogue.value(QStringLiteral("fangfa")).toObject();
        QStringList keys = methodMap.keys();
        keys.sort();
        for (const QString& key : keys) {
            for (const QJsonValue& value : methodMap.value(key).toArray()) {
                const QString method = value.toString();
                if (std::find(methodList.begin(), methodList.end(), method) == methodList.end())
                    methodList.push_back(method);
            }
        }
    }
    return catalogue;
}

std::vector<QString> VantixMgr::getClassList() {
    if (classList.empty()) parseData();
    return classList;
}

QJsonObject VantixMgr::getMethodMap() {
    if (methodMap.isEmpty()) parseData();
    return methodMap;
}

std::vector<QString> VantixMgr::getMethodList() {
    if (methodList.empty()) parseData();
    return methodList;
}

void VantixMgr::reset() {
    catalogue = QJsonObject();
    classList.clear();
    methodMap = QJsonObject();
    methodList.clear();
}
