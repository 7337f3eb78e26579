/*
 * Turns a name into a lock file and takes an exclusive flock on it, so ownership belongs to the
 * open descriptor and ends when its last copy is closed, also at process exit. The blocking and
 * the polling path both finish by writing the process id into the file, and a release empties it
 * again. When the file could not be opened, locking answers false and the owner id reads 0.
 */
#include "platform/NamedMutex.h"

#include "platform/RuntimeFolder.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QThread>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

NamedMutex::NamedMutex(const QString& name, bool initialOwner) : m_name(name)
{
    const QString path = lockFilePath(name);
    if (path.isEmpty())
        return;
    m_fd = ::open(QFile::encodeName(path).constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (m_fd < 0)
        return;
    if (initialOwner && !tryOwn())
        m_alreadyExists = true;
}

NamedMutex::~NamedMutex()
{
    close();
}

QString NamedMutex::lockFilePath(const QString& name)
{
    const QString folder = KVPlatform::runtimeSubFolder(QStringLiteral("mutex"));
    if (folder.isEmpty())
        return QString();
    return folder + KVPlatform::fileNameFor(name) + QStringLiteral(".lock");
}

bool NamedMutex::tryOwn()
{
    if (m_owned)
        return true;
    if (m_fd < 0)
        return false;
    int rc;
    // LOCK_NB makes a lock held elsewhere fail at once; only a call interrupted by a signal is
    // repeated.
    do {
        rc = ::flock(m_fd, LOCK_EX | LOCK_NB);
    } while (rc != 0 && errno == EINTR);
    m_owned = rc == 0;
    recordOwner(m_owned);
    return m_owned;
}

void NamedMutex::recordOwner(bool owned)
{
    if (!owned)
        return;
    const QByteArray pid = QByteArray::number(qint64(::getpid()));
    // Emptied first because the old id may be longer: 987 written over 12345 would read as 98745.
    if (::ftruncate(m_fd, 0) == 0)
        (void)!::pwrite(m_fd, pid.constData(), size_t(pid.size()), 0);
}

qint64 NamedMutex::ownerProcessId() const
{
    if (m_fd < 0)
        return 0;
    char text[24] = {};
    const ssize_t read = ::pread(m_fd, text, sizeof(text) - 1, 0);
    return read > 0 ? QByteArray(text, int(read)).toLongLong() : 0;
}

bool NamedMutex::lock(int timeoutMs)
{
    if (m_fd < 0)
        return false;
    if (timeoutMs < 0) {
        int rc;
        do {
            rc = ::flock(m_fd, LOCK_EX);
        } while (rc != 0 && errno == EINTR);
        m_owned = rc == 0;
        recordOwner(m_owned);
        return m_owned;
    }
    // flock has no time-out: poll without blocking until the deadline.
    QDeadlineTimer deadline(timeoutMs);
    while (!tryOwn()) {
        if (deadline.hasExpired())
            return false;
        QThread::msleep(2);
    }
    return true;
}

bool NamedMutex::release()
{
    // The id is erased while the lock is still held; done after unlocking, it could wipe the next
    // owner's id.
    if (!m_owned || m_fd < 0)
        return false;
    (void)!::ftruncate(m_fd, 0); // should it fail, the next owner writes its id over this one
    ::flock(m_fd, LOCK_UN);
    m_owned = false;
    return true;
}

void NamedMutex::close()
{
    release();
    if (m_fd >= 0) {
        ::close(m_fd);
        m_fd = -1;
    }
}
