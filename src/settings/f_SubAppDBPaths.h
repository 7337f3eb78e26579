// The databases of the installed sub-applications as the installation's IO-control library
// (Modules/ZEDIZoz) lists them through GetSubAppDBPathLst: per sub-application its database
// files and, in the same order, their connection names.
#pragma once

#include <QHash>
#include <QString>
#include <vector>

namespace SubAppDBPaths {

// One database of a sub-application, in the library's order.
struct TSubAppDB
{
    QString code;           // sub-application code, "02"
    QString path;           // as listed (a doubled backslash read as one)
    QString connectionName; // "MainAppCon"; empty when the library names none
};

// Asks GetSubAppDBPathLst of <installation>Modules/ZEDIZoz (loaded once per process). False
// with the reason when the library or its export is missing or the call fails.
[[nodiscard]] bool GetSubAppDBPathLst(std::vector<TSubAppDB>& databases, QString& error);

// The listed path as a local file: a path with a drive or an absolute one stays, a relative one
// (one leading backslash dropped) lies in the folder given.
QString LocalDBFile(const QString& path, const QString& folder);

// Per sub-application code, how many of its listed database files exist; relative paths lie in
// the sub-application's folder. False with the reason when the list cannot be had.
[[nodiscard]] bool CountExistingDBFiles(QHash<QString, int>& counts, QString& error);

} // namespace SubAppDBPaths
