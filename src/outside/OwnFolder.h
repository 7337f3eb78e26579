// The folder of the outside library this is compiled into, where it keeps its own files.
#pragma once

#include <QFileInfo>
#include <QString>

#include <dlfcn.h>

// With a trailing '/'; empty when the loader cannot tell. Inline functions are hidden, so each
// library asks about its own copy.
inline QString OwnLibraryFolder()
{
    Dl_info info{};
    if (::dladdr(reinterpret_cast<void*>(&OwnLibraryFolder), &info) == 0 || !info.dli_fname)
        return QString();
    return QFileInfo(QString::fromLocal8Bit(info.dli_fname)).absolutePath() + u'/';
}
