// What an unpacking reader may leave behind: nothing outside its target folder.
#pragma once

#include <QDirIterator>
#include <QString>
#include <QStringList>

namespace FuzzSupport {

// Every entry below root that lies outside target.
inline QStringList entriesOutside(const QString& root, const QString& target)
{
    QStringList found;
    QDirIterator it(root, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        if (path != target && !path.startsWith(target + u'/'))
            found << path;
    }
    return found;
}

} // namespace FuzzSupport
