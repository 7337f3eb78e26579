// Which portal processes of this user run, per installation and on the machine: each running
// portal holds a lock file of its own in a presence folder; a lock that nobody holds any more
// belongs to a process that ended and is removed. Shared folders (the temporary folders) are
// tidied only when no other process is present.
#pragma once

#include <QString>

class TInstancePresence
{
public:
    TInstancePresence() = default;
    ~TInstancePresence();
    TInstancePresence(const TInstancePresence&) = delete;
    TInstancePresence& operator=(const TInstancePresence&) = delete;

    // Announces this process for the installation root (and the machine); again a no-op.
    [[nodiscard]] bool Enter();
    void Leave();

    // Whether another live portal of this installation (of any installation) is present.
    bool OthersInInstallation() const;
    bool OthersAnywhere() const;

    // Presence folders: one per installation root, one for all installations.
    static QString InstallationFolder();
    static QString MachineFolder();

private:
    int m_installationFd = -1;
    int m_machineFd = -1;
    QString m_ownName;
};

TInstancePresence& GetInstancePresence();
