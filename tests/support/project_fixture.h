#pragma once
#include <QAbstractItemModel>
#include <QByteArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QString>
#include <string>

#include "tests/support/temp_dir.h"

namespace projecttest {

inline QString qs(const std::string& s) {
    return QString::fromStdString(s);
}

inline QJsonObject json(const char* text) {
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(QByteArray(text), &error);
    EXPECT_EQ(error.error, QJsonParseError::NoError) << text;
    return document.object();
}

// The project tree's row of a tree path ("Demo/src/a.js"), found by display texts; invalid when there is none.
inline QModelIndex treeRow(const QAbstractItemModel* model, const QString& path) {
    QModelIndex index;
    for (const QString& part : path.split('/')) {
        QModelIndex next;
        for (int r = 0; r < model->rowCount(index); ++r)
            if (model->index(r, 0, index).data().toString() == part) next = model->index(r, 0, index);
        if (!next.isValid()) return QModelIndex();
        index = next;
    }
    return index;
}

inline std::string compact(const QJsonObject& object) {
    return QJsonDocument(object).toJson(QJsonDocument::Compact).toStdString();
}

// A project folder <tmp>/<name> with its project file; files are written relative to the project folder.
class ProjectDir {
public:
    explicit ProjectDir(const std::string& projectJson, const std::string& name = "Demo") : name_(name) {
        gmp_ = dir_.write(name + "/" + name + ".gmp", projectJson).string();
    }
    void file(const std::string& relative, const std::string& content) const {
        dir_.write(name_ + "/" + relative, content);
    }
    std::string folder() const { return dir_.str() + "/" + name_; }
    QString proPath() const { return qs(dir_.str()); }
    QString proName() const { return qs(name_); }
    QString gmp() const { return qs(gmp_); }
    std::string gmpBytes() const { return testsupport::readFile(gmp_); }
    const testsupport::TempDir& root() const { return dir_; }

private:
    testsupport::TempDir dir_;
    std::string name_;
    std::string gmp_;
};

}  // namespace projecttest
