#include "runtime/KVInstall.h"

#include "platform/KVPaths.h"
#include "runtime/KVLog.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>

namespace {
const QString kTreeRoot = QStringLiteral(":/install");
}

namespace KVRuntime {

bool HasInstallation(const QString& root)
{
    return QFileInfo::exists(KVPaths::withTrailingSlash(root) +
                             QStringLiteral("AppComs/Main/KVCommon.ini"));
}

bool LayDefaultInstallation(const QString& root, QStringList& laid, QString& error)
{
    const QString target = KVPaths::withTrailingSlash(root);
    QDirIterator it(kTreeRoot, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString source = it.next();
        const QString relative = source.mid(kTreeRoot.size() + 1);
        const QString destination = target + relative;
        if (QFileInfo::exists(destination))
            continue;
        QDir().mkpath(QFileInfo(destination).absolutePath());
        if (!QFile::copy(source, destination)) {
            error = QStringLiteral("无法创建文件[%1]").arg(destination);
            return false;
        }
        // Resource files are read-only; the installation's copies are the user's to edit.
        QFile::setPermissions(destination, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup |
                                               QFile::ReadOther);
        laid << relative;
    }
    return true;
}

bool EnsureInstallation(QString& error)
{
    const QString root = KVPaths::installRoot();
    if (HasInstallation(root))
        return true;
    QStringList laid;
    if (!LayDefaultInstallation(root, laid, error))
        return false;
    WriteDebugLog(
        QStringLiteral("default installation laid in %1 (%2 files)").arg(root).arg(laid.size()));
    return true;
}

} // namespace KVRuntime
