/*
 * Forwards the database listing and the path resolution to SubAppDBPaths, adding only a log entry
 * with the error text when the listing fails.
 */
#include "datamgr/DMDatabases.h"

#include "datamgr/DMLog.h"

namespace DataMgr {

bool CallGetSubAppDBPathLst(std::vector<TSubAppDB>& databases)
{
    QString error;
    if (SubAppDBPaths::GetSubAppDBPathLst(databases, error))
        return true;
    WriteDBBackupLog(QStringLiteral("CallGetSubAppDBPathLst Err:") + error);
    return false;
}

QString ResolveDBPath(const QString& path, const QString& root)
{
    return SubAppDBPaths::LocalDBFile(path, root);
}

} // namespace DataMgr
