// The IO-control library as the portal uses it: the ADO connection string of a sub-application
// database, kept in ZEDIZoz.ini beside the library ([ADOConStr] <code><key>=<connection
// string>). The library's other services are not used by the suite and not offered here.
#include "core/f_GlobalDefine.h"
#include "outside/OwnFolder.h"
#include "platform/IniFile.h"
#include "platform/KVExport.h"

KV_EXPORT_C bool GetSubAppADOConStr(const char* code, const char* key, char** buffer)
{
    if (!buffer || !*buffer)
        return false;
    const QString name = QString::fromUtf8(code) + QString::fromUtf8(key);
    const QString value = IniFile::read(OwnLibraryFolder() + QStringLiteral("ZEDIZoz.ini"),
                                        QStringLiteral("ADOConStr"), name);
    if (!WriteBufferText(*buffer, 204800, value))
        return false;
    return !value.isEmpty();
}

// The suite never runs from the portable tax device here.
KV_EXPORT_C bool ISRunAtQDK()
{
    return false;
}

namespace {

// One line "<code>=<value>" per key of the section, in the file's order.
QString sectionLines(const IniFile& file, const QString& section)
{
    QString lines;
    for (const QString& key : file.keys(section))
        lines += key + u'=' + file.readString(section, key) + u'\n';
    return lines;
}

} // namespace

// The databases of the installed sub-applications, from ZEDIZoz.ini beside the library:
// [SubAppDBPath] <code>=<path>|<path>... and [SubAppDBConName] <code>=<name>|<name>... in the
// same order. Each buffer receives those lines (UTF-8, zero-terminated).
KV_EXPORT_C bool GetSubAppDBPathLst(char* paths, int pathsSize, char* names, int namesSize)
{
    if (!paths || !names || pathsSize <= 0 || namesSize <= 0)
        return false;
    const IniFile file(OwnLibraryFolder() + QStringLiteral("ZEDIZoz.ini"));
    return WriteBufferText(paths, size_t(pathsSize),
                           sectionLines(file, QStringLiteral("SubAppDBPath"))) &&
           WriteBufferText(names, size_t(namesSize),
                           sectionLines(file, QStringLiteral("SubAppDBConName")));
}
