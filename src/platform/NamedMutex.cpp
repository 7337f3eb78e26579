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
    do {
        rc = ::flock(m_fd, LOCK_EX | LOCK_NB);
    } while (rc != 0 && errno == EINTR);
    m_owned = rc == 0;
    return m_owned;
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
    if (!m_owned || m_fd < 0)
        return false;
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
