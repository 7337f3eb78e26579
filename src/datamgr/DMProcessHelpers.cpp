/*
 * Ends the processes of an executable picked by its resolved path or by its file name alone. Both
 * routes hand KVOwnProcesses::EndAll a callable that finds the matches, and fill the error only
 * when it fails.
 */
#include "datamgr/DMProcessHelpers.h"

#include "platform/KVOwnProcesses.h"

#include <QFileInfo>

namespace DataMgr {

bool KillAllProcessByFileName(const QString& path, QString& error)
{
    const QString wanted = QFileInfo(path).canonicalFilePath();
    // The canonical path is empty when the file does not exist, which counts as nothing to end.
    if (wanted.isEmpty())
        return true;
    if (KVOwnProcesses::EndAll([&] { return KVOwnProcesses::OfProgram(wanted); }))
        return true;
    error = QStringLiteral("进程[%1]无法结束").arg(path);
    return false;
}

bool KillAllProcessByFileNameLike(const QString& name, QString& error)
{
    const QString wanted = QFileInfo(QString(name).replace(u'\\', u'/')).fileName();
    if (wanted.isEmpty())
        return true;
    if (KVOwnProcesses::EndAll([&] {
            return KVOwnProcesses::Find([&](const KVOwnProcesses::Process& process) {
                return QFileInfo(process.program).fileName().compare(wanted, Qt::CaseInsensitive) ==
                       0;
            });
        }))
        return true;
    error = QStringLiteral("KillAllProcessByFileNameLike [%1] 进程无法结束").arg(name);
    return false;
}

} // namespace DataMgr
