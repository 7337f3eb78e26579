// What an unpacking reader may leave behind: nothing outside its target folder.
#pragma once

#include <QDir>
#include <QString>
#include <QStringList>

namespace FuzzSupport {

// Every entry directly in root but the target. Whatever a reader wrote below root and outside
// its target shows among these, so the target's own tree is never walked.
inline QStringList entriesOutside(const QString& root, const QString& target)
{
    QStringList found;
    const QDir folder(root);
    const QStringList names =
        folder.entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System);
    for (const QString& name : names) {
        const QString path = folder.filePath(name);
        if (path != target)
            found << path;
    }
    return found;
}

} // namespace FuzzSupport
