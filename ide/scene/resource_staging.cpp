#include "ide/scene/resource_staging.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonArray>

#include "formats/project/project_bounds.h"
#include "ide/projects/file_operations.h"
#include "ide/scene/scene_compiler.h"

ResourceStaging::ResourceStaging(QString appFolder, Log logInfo)
    : appFolder_(std::move(appFolder)), logInfo_(std::move(logInfo)) {}

void ResourceStaging::fail(const QString& line) const {
    if (logInfo_) logInfo_(QStringLiteral("错误：") + line);
}

bool ResourceStaging::stageResources(const Project& project, bool exportRunning) {
    if (exportRunning) {
        if (logInfo_) logInfo_(QStringLiteral("警告：导出正在进行，资源文件未整理"));
        return false;
    }
    if (logInfo_) logInfo_(QStringLiteral("正在整理资源文件"));
    // Every step runs whatever the one before reported; any failure fails the whole staging.
    bool staged = true;
    const QString data = dataFolder();
    if (!removeDirectoryTree(data)) {
        fail(QStringLiteral("无法清空资源目录 ") + data);
        staged = false;
    }
    const bool made = QDir().mkpath(data);
    if (!made) {
        fail(QStringLiteral("无法创建资源目录 ") + data);
        staged = false;
    }
    const QString folder = project.location.folder();
    const ProjectBounds bounds(folder);
    const QString resource = folder + QStringLiteral("/resource");
    if (!bounds.contains(resource)) {
        fail(QStringLiteral("resource 文件夹链接到工程之外，已拒绝：") + resource);
        staged = false;
    } else if (made && QFileInfo(resource).isDir()) {
        // Links inside the project are copied as what they point to; the staged folder holds no link.
        const bool copied = copyDirectoryContents(
            resource, data, bounds,
            [this](const QString& link) { fail(QStringLiteral("资源链接到工程之外，已拒绝：") + link); },
            [this](const QString& entry) { fail(QStringLiteral("文件复制失败 ") + entry); });
        if (!copied) {
            fail(QStringLiteral("资源文件复制失败"));
            staged = false;
        }
    }
    SceneCompiler compiler(logInfo_);
    if (!compiler.compileProject(project.proJson, project.location)) staged = false;
    return staged;
}
