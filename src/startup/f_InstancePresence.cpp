/*
 * Makes running portals visible to one another through flock locks on files named after the
 * process id. The lock is the evidence, not the file: the system drops it when its process ends,
 * even after a crash, so a leftover file can be locked by the next searcher and deleted. Enter
 * sets the own name and the two descriptors on which the searches and Leave depend.
 */
#include "startup/f_InstancePresence.h"

#include "platform/KVPaths.h"
#include "platform/RuntimeFolder.h"

#include <QDir>
#include <QFile>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace {

// Returns the descriptor that carries the lock, or -1. It must stay open, because closing it gives
// the lock up.
int holdOwnLock(const QString& folder, const QString& name)
{
    if (folder.isEmpty())
        return -1;
    const QByteArray path = QFile::encodeName(folder + name);
    const int fd = ::open(path.constData(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0)
        return -1;
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// True when a lock file of the folder other than ownName is held; stale ones are removed.
bool anotherHolder(const QString& folder, const QString& ownName)
{
    if (folder.isEmpty())
        return false;
    const QStringList names = QDir(folder).entryList({QStringLiteral("*.lock")}, QDir::Files);
    for (const QString& name : names) {
        // flock treats a second open of the same file as a rival even within one process, so the
        // own file would look like another portal.
        if (name == ownName)
            continue;
        const QByteArray path = QFile::encodeName(folder + name);
        const int fd = ::open(path.constData(), O_RDWR | O_NOFOLLOW | O_CLOEXEC);
        if (fd < 0)
            continue;
        const bool held = ::flock(fd, LOCK_EX | LOCK_NB) != 0;
        if (!held)
            ::unlink(path.constData());
        ::close(fd);
        if (held)
            return true;
    }
    return false;
}

// The file is unlinked while the lock is still held. Setting the descriptor to -1 makes a repeated
// Leave harmless, as when the destructor follows an explicit call.
void release(int& fd, const QString& folder, const QString& name)
{
    if (fd < 0)
        return;
    ::unlink(QFile::encodeName(folder + name).constData());
    ::close(fd);
    fd = -1;
}

} // namespace

TInstancePresence::~TInstancePresence()
{
    Leave();
}

QString TInstancePresence::InstallationFolder()
{
    return KVPlatform::runtimeSubFolder(
        QStringLiteral("presence-") +
        KVPlatform::fileNameFor(QDir::cleanPath(KVPaths::installRoot())));
}

QString TInstancePresence::MachineFolder()
{
    return KVPlatform::runtimeSubFolder(QStringLiteral("presence"));
}

bool TInstancePresence::Enter()
{
    if (m_installationFd >= 0)
        return true;
    m_ownName = QString::number(::getpid()) + QStringLiteral(".lock");
    m_installationFd = holdOwnLock(InstallationFolder(), m_ownName);
    m_machineFd = holdOwnLock(MachineFolder(), m_ownName);
    return m_installationFd >= 0 && m_machineFd >= 0;
}

void TInstancePresence::Leave()
{
    release(m_installationFd, InstallationFolder(), m_ownName);
    release(m_machineFd, MachineFolder(), m_ownName);
}

bool TInstancePresence::OthersInInstallation() const
{
    return anotherHolder(InstallationFolder(), m_ownName);
}

bool TInstancePresence::OthersAnywhere() const
{
    return anotherHolder(MachineFolder(), m_ownName);
}

TInstancePresence& GetInstancePresence()
{
    static TInstancePresence presence;
    return presence;
}
