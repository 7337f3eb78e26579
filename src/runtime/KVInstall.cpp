/*
 * Lays the file tree held in the program's resources out on disk without replacing what is there,
 * and answers questions about that tree. EnsureInstallation is the way in at a start: only when
 * the configuration file is missing does it run LayDefaultInstallation, which walks the tree and
 * has layFile create each absent file. DefaultTreeHolds and DefaultTreeFiles read the resources
 * and touch no installation.
 */
#include "runtime/KVInstall.h"

#include "platform/ExclusiveFile.h"
#include "platform/KVMessageBox.h"
#include "platform/KVPaths.h"
#include "runtime/KVLog.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cerrno>
#include <cstdio>

#include <unistd.h>

namespace {

// Has no trailing '/': the functions below add it, or skip one character for it.
const QString kTreeRoot = QStringLiteral(":/install");

// Files holding keys ([DataBase] DBKey, the [Crypt] keys): for the user alone whatever the
// umask says.
bool holdsKeys(const QString& relative)
{
    return relative.compare(QStringLiteral("AppComs/Main/KVCommon.ini"), Qt::CaseInsensitive) == 0;
}

// AlreadyThere sets a file that appeared after the caller's own check apart from a real failure.
enum class Laid { Written, AlreadyThere, Failed };

Laid layFile(const QString& source, const QString& destination, mode_t mode)
{
    QFile in(source);
    if (!in.open(QIODevice::ReadOnly))
        return Laid::Failed;
    const QByteArray bytes = in.readAll();
    const int fd = KVPlatform::createExclusive(destination, mode);
    if (fd < 0)
        return errno == EEXIST ? Laid::AlreadyThere : Laid::Failed;
    const bool written = KVPlatform::writeAll(fd, bytes);
    // Close comes first in the condition so that it also runs after a failed write; its own error
    // counts as a failure too.
    const bool ok = ::close(fd) == 0 && written;
    // A half-written file would be taken for an existing one by the next run and kept, so it is
    // removed.
    if (!ok)
        QFile::remove(destination);
    return ok ? Laid::Written : Laid::Failed;
}

} // namespace

namespace KVRuntime {

bool HasInstallation(const QString& root)
{
    return QFileInfo::exists(KVPaths::withTrailingSlash(root) +
                             QStringLiteral("AppComs/Main/KVCommon.ini"));
}

bool DefaultTreeHolds(const QString& relative)
{
    QString path = kTreeRoot;
    // Resource names are case-sensitive, so each part is looked up in its folder's listing and the
    // tree's own spelling is followed: "appcoms/main" leads to ":/install/AppComs/Main".
    for (const QString& name : relative.split(u'/', Qt::SkipEmptyParts)) {
        const QStringList names =
            QDir(path).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
        const auto found = std::find_if(names.cbegin(), names.cend(), [&name](const QString& each) {
            return each.compare(name, Qt::CaseInsensitive) == 0;
        });
        if (found == names.cend())
            return false;
        path += u'/' + *found;
    }
    // A relative path without parts, such as "" or "/", never leaves the root and answers false.
    return path != kTreeRoot;
}

QStringList DefaultTreeFiles(const QString& relative, const QString& nameFilter)
{
    const QDir folder(kTreeRoot + u'/' + relative);
    QStringList files;
    for (const QString& name : folder.entryList({nameFilter}, QDir::Files))
        files << folder.filePath(name);
    return files;
}

bool LayDefaultInstallation(const QString& root, QStringList& laid, QString& error)
{
    const QString target = KVPaths::withTrailingSlash(root);
    QDirIterator it(kTreeRoot, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString source = it.next();
        // Drops the root and its '/': ":/install/AppComs/Main/KVCommon.ini" becomes
        // "AppComs/Main/KVCommon.ini".
        const QString relative = source.mid(kTreeRoot.size() + 1);
        const QString destination = target + relative;
        if (QFileInfo::exists(destination))
            continue;
        // The result is not looked at: without its folder the file cannot be created, and layFile
        // reports that.
        QDir().mkpath(QFileInfo(destination).absolutePath());
        switch (layFile(source, destination, holdsKeys(relative) ? 0600 : 0666)) {
        case Laid::Failed:
            error = QStringLiteral("无法创建文件[%1]").arg(destination);
            // Files laid before the failure stay on disk and in the list.
            return false;
        // Another process may have laid the file since the check above; it is kept and not listed
        // as laid here.
        case Laid::AlreadyThere:
            continue;
        case Laid::Written:
            laid << relative;
            break;
        }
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

int ReportStartFailure(const QString& program, const QString& error)
{
    std::fprintf(stderr, "%s: %s\n", qPrintable(program), qPrintable(error));
    std::fflush(stderr);
    if (KVMessageBox::canAsk())
        KVMessageBox::error(error);
    return 1;
}

} // namespace KVRuntime
