#include "playback/local_files.h"

#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <algorithm>

namespace {

// Empty when the file can be read.
std::string WhyUnreadable(const QString& path) {
    QFile file(path);
    if (file.open(QIODevice::ReadOnly)) return {};
    return "无法读取:" + file.errorString().toStdString();
}

void AddFolder(FilesToAdd& out, const QString& folder, const QStringList& audioPatterns) {
    QStringList found;
    QDirIterator it(folder, audioPatterns, QDir::Files,
                    QDirIterator::Subdirectories | QDirIterator::FollowSymlinks);
    while (it.hasNext()) found << it.next();
    if (found.isEmpty()) {
        out.refused.emplace_back(folder.toStdString(), "文件夹中没有音频文件");
        return;
    }
    std::sort(found.begin(), found.end());
    for (const QString& file : found) {
        const std::string why = WhyUnreadable(file);
        if (why.empty())
            out.files.push_back(file.toStdString());
        else
            out.refused.emplace_back(file.toStdString(), why);
    }
}

}  // namespace

FilesToAdd SortOutFiles(const std::vector<std::string>& paths, const QStringList& audioPatterns) {
    FilesToAdd out;
    for (const std::string& path : paths) {
        const QString name = QString::fromStdString(path);
        const QFileInfo info(name);
        std::string why;
        if (!info.exists())
            why = "文件不存在";
        else if (info.isDir())
            AddFolder(out, name, audioPatterns);
        else if (!info.isFile())
            why = "不是普通文件";
        else
            why = WhyUnreadable(name);
        if (!why.empty())
            out.refused.emplace_back(path, why);
        else if (!info.isDir())
            out.files.push_back(path);
    }
    return out;
}

QStringList FilterPatterns(const std::string& filter) {
    static const QRegularExpression pattern(R"(\*\.[A-Za-z0-9]+)");
    QStringList patterns;
    for (const QRegularExpressionMatch& match : pattern.globalMatch(QString::fromStdString(filter)))
        patterns << match.captured();
    patterns.removeDuplicates();
    return patterns;
}
