/*
 * Lists, copies, moves and deletes folder trees on top of one listing helper, entries, which
 * includes hidden and system entries. Recursion depends on isRealDir: a link to a folder is
 * handled like a file, so a copy or deletion does not wander out of the tree. CopyDirTree and
 * copyEntry call each other to go down the levels. Copying and deleting continue after a failed
 * entry and report the failure in the result, so a false answer can leave a partly finished tree.
 */
#include "startup/f_FileUtils.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {

// System also brings in broken links. Without it a folder holding one would look empty, and
// removing that folder would fail.
constexpr QDir::Filters AllEntries =
    QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System;

bool isRealDir(const QFileInfo& info)
{
    // isDir follows links and is true for a link to a folder, hence the second test.
    return info.isDir() && !info.isSymLink();
}

unsigned attributesOf(const QFileInfo& info)
{
    unsigned attributes = isRealDir(info) ? faDirectory : faArchive;
    if (!info.isWritable())
        attributes |= faReadOnly;
    if (info.fileName().startsWith(u'.'))
        attributes |= faHidden;
    return attributes;
}

QStringList nameFilters(const QString& mask)
{
    // As a Qt wildcard "*.*" matches only names with a dot and would miss a file called README, so
    // it is turned into "*".
    if (mask.isEmpty() || mask == u"*.*")
        return {QStringLiteral("*")};
    return {mask};
}

QFileInfoList entries(const QString& folder, const QString& mask = QString())
{
    QDir dir(folder);
    dir.setNameFilters(nameFilters(mask));
    return dir.entryInfoList(AllEntries, QDir::Name);
}

bool copyEntry(const QFileInfo& entry, const QString& target, bool replaceExisting)
{
    if (isRealDir(entry)) {
        return QDir().mkpath(target) &&
               CopyDirTree(entry.absoluteFilePath(), target, replaceExisting);
    }
    // exists() follows links and is false for a broken one, which would still block the new entry;
    // the isSymLink test catches it.
    if (QFileInfo::exists(target) || QFileInfo(target).isSymLink()) {
        if (!replaceExisting)
            return true;
        ClearReadOnlyAttr(target);
        if (!QFile::remove(target))
            return false;
    }
    // The link itself is recreated, not the file behind it. symLinkTarget gives an absolute path,
    // so a relative link becomes an absolute one.
    if (entry.isSymLink())
        return QFile::link(entry.symLinkTarget(), target);
    return QFile::copy(entry.absoluteFilePath(), target);
}

} // namespace

bool MoveFileOrDir(const QString& source, const QString& target)
{
    const QFileInfo from(source);
    if (source.isEmpty() || target.isEmpty() || (!from.exists() && !from.isSymLink()))
        return false;
    QString destination = target;
    // Moving "a/x" to an existing folder "b" gives "b/x"; the test for an existing entry below
    // applies to that final path.
    if (isRealDir(QFileInfo(target)))
        destination = QDir(target).filePath(from.fileName());
    if (QFileInfo::exists(destination))
        return false;
    if (QFile::rename(source, destination))
        return true;
    // Another file system: copy, then delete the source.
    if (isRealDir(from)) {
        // The order of the && chain protects the data: the source is deleted only after every
        // entry was copied.
        return QDir().mkpath(destination) && CopyDirTree(source, destination, false) &&
               DeleteDirTree(source);
    }
    return QFile::copy(source, destination) && QFile::remove(source);
}

bool CopyDirTree(const QString& source, const QString& target, bool replaceExisting)
{
    if (source.isEmpty() || target.isEmpty() || !isRealDir(QFileInfo(source)))
        return false;
    if (!QDir().mkpath(target))
        return false;
    const QDir to(target);
    // In the loop the copy stands before "&& ok", so it still runs for the remaining entries after
    // one has failed.
    bool ok = true;
    for (const QFileInfo& entry : entries(source))
        ok = copyEntry(entry, to.filePath(entry.fileName()), replaceExisting) && ok;
    return ok;
}

void GetFileList(const QString& folder, const QString& mask, QStringList& list, bool clear)
{
    if (clear)
        list.clear();
    if (!DirectoryExistsAttr(folder))
        return;
    const QDir dir(folder);
    for (const QFileInfo& entry : entries(folder, mask)) {
        // isDir follows links here, so a link to a folder is left out of the list as well.
        if (!entry.isDir())
            list << dir.filePath(entry.fileName());
    }
}

bool FindFilesRecursive(const QString& folder, QStringList& list, const QString& mask,
                        unsigned attributes, bool fullPath, bool includeAll, bool recurse)
{
    const QDir dir(folder);
    bool found = false;
    for (const QFileInfo& entry : entries(folder, mask)) {
        // For example, a plain folder has 0x10; with attributes 0x20 the test below leaves 0x10,
        // so it is skipped and not entered. The mask applies to folders too: with "*.ini" only
        // folders whose names match are descended into.
        const unsigned own = attributesOf(entry);
        // Hidden entries and folders are found only when asked for.
        if (own & ~attributes & (faHidden | faDirectory))
            continue;
        found = true;
        const QString path = dir.filePath(entry.fileName());
        if (includeAll || (own & attributes))
            list << (fullPath ? path : entry.fileName());
        // The nested result can be dropped, since found is already true through the folder itself.
        if (recurse && (own & faDirectory))
            FindFilesRecursive(path, list, mask, attributes, fullPath, includeAll, recurse);
    }
    return found;
}

bool ListSubFolders(const QString& folder, QStringList& list, bool fullPath, bool recurse)
{
    return FindFilesRecursive(folder, list, QStringLiteral("*.*"), faDirectory, fullPath, false,
                              recurse);
}

bool DeleteDirContents(const QString& folder)
{
    if (!DirectoryExistsAttr(folder))
        return false;
    const QFileInfoList contents = entries(folder);
    if (contents.isEmpty())
        return QDir().rmdir(folder);
    bool ok = true;
    for (const QFileInfo& entry : contents) {
        const QString path = entry.absoluteFilePath();
        if (isRealDir(entry)) {
            ok = DeleteDirContents(path) && ok;
            // The recursive call has already removed a sub-folder that was empty, so rmdir is
            // needed only when it still exists.
            if (QFileInfo::exists(path))
                ok = QDir().rmdir(path) && ok;
        } else {
            ok = QFile::remove(path) && ok;
        }
    }
    return ok;
}

bool RemoveDirTree(const QString& folder)
{
    if (folder.isEmpty())
        return false;
    const bool emptied = DeleteDirContents(folder);
    // DeleteDirContents removes a folder that was empty from the start, hence the new check. A
    // folder that was missing at the call gives false.
    if (DirectoryExistsAttr(folder))
        QDir().rmdir(folder);
    return emptied && !QFileInfo::exists(folder);
}

int RecreateDir(const QString& folder)
{
    // An existing folder is emptied where it is: removing it and making it anew would cost its
    // parent two more updates on disk for the same empty folder.
    if (!entries(folder).isEmpty())
        (void)DeleteDirContents(folder);
    QDir().mkpath(folder);
    return 1;
}

void ClearDirFiles(const QString& folder)
{
    if (!folder.isEmpty())
        DeleteDirTree(folder);
}

void ClearReadOnlyAttr(const QString& fileName)
{
    QFile file(fileName);
    if (file.exists() && !(file.permissions() & QFileDevice::WriteUser))
        file.setPermissions(file.permissions() | QFileDevice::WriteUser | QFileDevice::WriteOwner);
}
