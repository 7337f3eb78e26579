// Image file names of the view models as the main window resolves them: names may use either
// separator and are relative to a folder unless absolute.
#pragma once

#include <QFileInfo>
#include <QString>

// The name against the folder: absolute names stay, the rest is joined; separators become '/'.
inline QString GetExistsFullImagePath(const QString& folder, const QString& name)
{
    QString path = name;
    path.replace(u'\\', u'/');
    if (path.isEmpty() || QFileInfo(path).isAbsolute())
        return path;
    QString base = folder;
    base.replace(u'\\', u'/');
    if (!base.isEmpty() && !base.endsWith(u'/'))
        base += u'/';
    return base + path;
}

inline bool ImageFileExists(const QString& path)
{
    return !path.isEmpty() && QFileInfo(path).isFile();
}
