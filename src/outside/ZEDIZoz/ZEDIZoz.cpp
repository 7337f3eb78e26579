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
