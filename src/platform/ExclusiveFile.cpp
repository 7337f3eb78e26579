/*
 * Creates new files with raw POSIX calls and fills them through the returned descriptor, which the
 * caller must close.
 */
#include "platform/ExclusiveFile.h"

#include <QFile>

#include <cerrno>

#include <fcntl.h>
#include <unistd.h>

namespace KVPlatform {

int createExclusive(const QString& path, mode_t mode)
{
    return ::open(QFile::encodeName(path).constData(),
                  O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
}

bool writeAll(int fd, const QByteArray& bytes)
{
    // Bytes taken so far: after 3 of 10, the next call offers the 7 from offset 3.
    qsizetype written = 0;
    while (written < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.constData() + written, size_t(bytes.size() - written));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        written += n;
    }
    return true;
}

} // namespace KVPlatform
