// Image file names of the view models as the main window resolves them: names may use either
// separator and are relative to a folder unless absolute.
#pragma once

#include "uikit/f_MenuBarGraphics.h"

#include <QFileInfo>
#include <QPixmap>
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

// The picture of an image file, decoded once while the file is unchanged; null when unreadable.
inline QPixmap ImageFilePixmap(const QString& path)
{
    return QPixmap::fromImage(f_MenuBarGraphics::DecodedPictureFile(path));
}
