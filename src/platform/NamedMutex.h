// Named mutexes shared between the processes of one user: a lock file in the runtime folder
// held with flock, naming its owner's process id while owned. Creating one that another holder
// owns answers "already exists".
#pragma once

#include "platform/KVExport.h"

#include <QString>

class KVRT_API NamedMutex
{
public:
    // Opens (creating when missing) the mutex of that name. With initialOwner the caller tries
    // to own it at once; when another holder owns it, alreadyExists() is true and this object
    // stays a non-owning handle.
    explicit NamedMutex(const QString& name, bool initialOwner = true);
    ~NamedMutex(); // releases and closes
    NamedMutex(const NamedMutex&) = delete;
    NamedMutex& operator=(const NamedMutex&) = delete;

    // False when the lock file could not be opened (the handle is empty).
    bool isValid() const { return m_fd >= 0; }
    // The mutex was owned by another holder when this object tried to own it.
    bool alreadyExists() const { return m_alreadyExists; }
    bool isOwned() const { return m_owned; }
    const QString& name() const { return m_name; }

    // Waits up to timeoutMs (-1: without limit) to own the mutex; true when owned.
    bool lock(int timeoutMs = -1);
    // False when this object does not own it.
    bool release();
    // Releases and closes the handle.
    void close();

    // The process that owns the mutex now (as its lock file names it); 0 when unknown.
    qint64 ownerProcessId() const;

    // The lock file that stands for the name.
    static QString lockFilePath(const QString& name);

private:
    bool tryOwn();
    void recordOwner(bool owned);

    QString m_name;
    int m_fd = -1;
    bool m_owned = false;
    bool m_alreadyExists = false;
};

// Owns a NamedMutex for one scope.
class KVRT_API NamedMutexLocker
{
public:
    NamedMutexLocker(NamedMutex& mutex, int timeoutMs = -1)
        : m_mutex(mutex), m_locked(mutex.lock(timeoutMs))
    {
    }
    ~NamedMutexLocker()
    {
        if (m_locked)
            m_mutex.release();
    }
    NamedMutexLocker(const NamedMutexLocker&) = delete;
    NamedMutexLocker& operator=(const NamedMutexLocker&) = delete;
    bool isLocked() const { return m_locked; }

private:
    NamedMutex& m_mutex;
    bool m_locked;
};
