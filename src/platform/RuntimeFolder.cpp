/*
 * Chooses one base folder from the environment or the cache location, then creates and checks it
 * on each request before a path inside it is handed out. Sub-folders go through the same check,
 * and an empty string passes a failure up to the caller. Names become file names through an escape
 * that keeps them inside their folder.
 */
#include "platform/RuntimeFolder.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QSysInfo>

#include <sys/stat.h>
#include <unistd.h>

namespace {

enum class FolderState { Private, Missing, Foreign };

// Creates the folder (mode 0700) when missing; Private when it is a folder of ours that nobody
// else may enter, Foreign when what stands under its name is not.
FolderState ensurePrivateFolder(const QString& path)
{
    const QByteArray native = QFile::encodeName(path);
    // Creates one level only, so the parent must exist. EEXIST is no failure here: what already
    // stands there is judged below.
    if (::mkdir(native.constData(), 0700) != 0 && errno != EEXIST)
        return FolderState::Missing;
    struct stat st
    {
    };
    // lstat does not follow a link, so a link to a folder fails the S_ISDIR test and counts as
    // Foreign.
    if (::lstat(native.constData(), &st) != 0)
        return FolderState::Missing;
    if (!S_ISDIR(st.st_mode) || st.st_uid != ::geteuid())
        return FolderState::Foreign;
    // Any group or other bit triggers a repair: 0755 & 0077 leaves 0055, and the mode is set to
    // 0700.
    if ((st.st_mode & 0077) != 0 && ::chmod(native.constData(), 0700) != 0)
        return FolderState::Foreign;
    return FolderState::Private;
}

// Without a runtime folder of the session, one in the user's own cache folder: a fixed name in
// the shared temporary folder could be taken by another account first. The host's tag keeps
// the machines that share a home apart.
QString cacheRuntimeFolder()
{
    const QString cache = QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation);
    const QByteArray host = QSysInfo::machineHostName().toUtf8();
    const QString tag = QString::fromLatin1(
        QCryptographicHash::hash(host, QCryptographicHash::Sha1).toHex().left(8));
    const QString parent = cache + QStringLiteral("/KVPortal");
    // Needed because ensurePrivateFolder() makes only the last level, the tagged folder.
    QDir().mkpath(parent);
    return parent + QStringLiteral("/runtime-") + tag;
}

QString runtimeFolderPath()
{
    QString folder = qEnvironmentVariable("KVPORTAL_RUNTIME_DIR");
    if (folder.isEmpty()) {
        const QString xdg = qEnvironmentVariable("XDG_RUNTIME_DIR");
        folder = !xdg.isEmpty() ? xdg + QStringLiteral("/KVPortal") : cacheRuntimeFolder();
    }
    return QDir::cleanPath(QDir(folder).absolutePath());
}

} // namespace

namespace KVPlatform {

QString runtimeFolder()
{
    const QString folder = runtimeFolderPath();
    if (ensurePrivateFolder(folder) != FolderState::Private)
        return QString();
    return folder + u'/';
}

QString runtimeFolderProblem()
{
    const QString folder = runtimeFolderPath();
    switch (ensurePrivateFolder(folder)) {
    case FolderState::Private:
        return QString();
    case FolderState::Missing:
        return QStringLiteral("无法创建运行目录[%1]。").arg(folder);
    case FolderState::Foreign:
        break;
    }
    return QStringLiteral("运行目录[%1]不是当前用户的私有目录，可能已被其他账户占用。"
                          "请删除它，或将环境变量 XDG_RUNTIME_DIR 设为本用户的私有目录后重试。")
        .arg(folder);
}

QString runtimeSubFolder(const QString& name)
{
    const QString base = runtimeFolder();
    if (base.isEmpty())
        return QString();
    const QString folder = base + name;
    return ensurePrivateFolder(folder) == FolderState::Private ? folder + u'/' : QString();
}

QString sharedMemoryPath(const QString& name)
{
    const QString folder = runtimeSubFolder(QStringLiteral("shm"));
    return folder.isEmpty() ? QString() : folder + fileNameFor(name);
}

QString fileNameFor(const QString& name)
{
    QString safe;
    const QByteArray utf8 = name.toUtf8();
    for (const char c : utf8) {
        const auto byte = static_cast<unsigned char>(c);
        // A leading dot is escaped, so ".." becomes "%2E." and cannot name the parent folder. '%'
        // itself is escaped too, which keeps "a/b" (a%2Fb) apart from a literal "a%2Fb" (a%252Fb).
        const bool plain = (byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z') ||
                           (byte >= '0' && byte <= '9') || byte == '_' || byte == '-' ||
                           (byte == '.' && !safe.isEmpty());
        if (plain)
            safe += QChar(byte);
        else
            safe += QStringLiteral("%%1").arg(byte, 2, 16, QChar(u'0')).toUpper();
    }
    constexpr int kMaxName = 120;
    if (safe.size() > kMaxName) {
        const QByteArray digest =
            QCryptographicHash::hash(utf8, QCryptographicHash::Sha256).toHex();
        // 79 characters, '~' and 40 hash digits make exactly 120. The hash covers the whole name,
        // so long names with the same start still differ, and since a '~' in a name becomes %7E,
        // no short name can equal a shortened one.
        safe = safe.left(kMaxName - 41) + u'~' + QString::fromLatin1(digest.left(40));
    }
    return safe;
}

} // namespace KVPlatform
