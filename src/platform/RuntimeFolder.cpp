#include "platform/RuntimeFolder.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>

#include <sys/stat.h>
#include <unistd.h>

namespace {

// Creates the folder (mode 0700) when missing; true when it is a folder of ours that nobody
// else may enter.
bool ensurePrivateFolder(const QString& path)
{
    const QByteArray native = QFile::encodeName(path);
    if (::mkdir(native.constData(), 0700) != 0 && errno != EEXIST)
        return false;
    struct stat st
    {
    };
    if (::lstat(native.constData(), &st) != 0 || !S_ISDIR(st.st_mode))
        return false;
    if (st.st_uid != ::geteuid())
        return false;
    if ((st.st_mode & 0077) != 0 && ::chmod(native.constData(), 0700) != 0)
        return false;
    return true;
}

} // namespace

namespace KVPlatform {

QString runtimeFolder()
{
    QString folder = qEnvironmentVariable("KVPORTAL_RUNTIME_DIR");
    if (folder.isEmpty()) {
        const QString xdg = qEnvironmentVariable("XDG_RUNTIME_DIR");
        folder = !xdg.isEmpty()
                     ? xdg + QStringLiteral("/KVPortal")
                     : QDir::tempPath() + QStringLiteral("/KVPortal-%1").arg(::geteuid());
    }
    folder = QDir::cleanPath(QDir(folder).absolutePath());
    if (!ensurePrivateFolder(folder))
        return QString();
    return folder + u'/';
}

QString runtimeSubFolder(const QString& name)
{
    const QString base = runtimeFolder();
    if (base.isEmpty())
        return QString();
    const QString folder = base + name;
    return ensurePrivateFolder(folder) ? folder + u'/' : QString();
}

QByteArray sharedMemoryPrefix()
{
    QByteArray prefix = "kv-" + QByteArray::number(::geteuid()) + '-';
    const QString own = qEnvironmentVariable("KVPORTAL_RUNTIME_DIR");
    if (!own.isEmpty()) {
        const QByteArray folder = QDir::cleanPath(QDir(own).absolutePath()).toUtf8();
        prefix += QCryptographicHash::hash(folder, QCryptographicHash::Sha1).toHex().left(8) + '-';
    }
    return prefix;
}

QByteArray sharedMemoryName(const QString& name)
{
    QString safe = name;
    safe.replace(u'/', u'_');
    return '/' + sharedMemoryPrefix() + safe.toUtf8();
}

QString fileNameFor(const QString& name)
{
    QString safe;
    const QByteArray utf8 = name.toUtf8();
    for (const char c : utf8) {
        const auto byte = static_cast<unsigned char>(c);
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
        safe = safe.left(kMaxName - 41) + u'~' + QString::fromLatin1(digest.left(40));
    }
    return safe;
}

} // namespace KVPlatform
