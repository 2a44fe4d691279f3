#include "ide/scene/resource_staging.h"

#include <QDir>

#include "ide/projects/file_operations.h"
#include "ide/scene/scene_compiler.h"

ResourceStaging::ResourceStaging(QString appFolder, Log logInfo)
    : appFolder_(std::move(appFolder)), logInfo_(std::move(logInfo)) {}

bool ResourceStaging::stageResources(const Project& project, bool exportRunning) {
    if (exportRunning) {
        if (logInfo_) logInfo_(QStringLiteral("警告：导出正在进行，资源文件未整理"));
        return true;
    }
    if (logInfo_) logInfo_(QStringLiteral("正在整理资源文件"));
    const QString data = dataFolder();
    removeDirectoryTree(data);
    QDir().mkpath(data);
    copyDirectoryTree(project.proPath + "/" + project.proName + "/resource", data);
    SceneCompiler compiler(logInfo_);
    return compiler.compileProject(project.proJson, project.proPath, project.proName);
}
