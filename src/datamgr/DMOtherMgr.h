// Copies of the CA folder and of the user configuration files that travel with a one-click
// backup, and the process helpers of the restore (find, read the command line, end by path,
// start again).
#pragma once

#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

namespace DataMgr {

// A file of the archive and the live file it replaces.
using TFilePair = QPair<QString, QString>;

class TOtherMgr
{
public:
    explicit TOtherMgr(const QString& installFolder);

    // <source>CA/ into <target>CA/; true when there is no CA folder; false, with the error,
    // when a copy fails.
    [[nodiscard]] bool CopyCaFolder(const QString& source, const QString& target,
                                    QString& error) const;
    // Backup: the portal's UserConfig*.ini and each sub-application's UserConfig.ini into the
    // work folder; false, with the error, when a copy fails.
    [[nodiscard]] bool CopyUserConfigs(const QString& workFolder, const QStringList& codes,
                                       QString& error) const;
    // Restore of the current layout: what goes back where.
    QList<TFilePair> CaPairs(const QString& workFolder) const;
    QList<TFilePair> UserConfigPairs(const QString& workFolder, const QStringList& codes) const;
    // Restore of the older layout: the archived Crypt sections merged into copies of the live
    // files (made below `stagingFolder`), paired with the live files.
    [[nodiscard]] bool CryptV10Pairs(const QString& workFolder, const QStringList& codes,
                                     const QString& stagingFolder, QList<TFilePair>& pairs,
                                     QString& error) const;

private:
    // A sub-application's user folder and its folder relative to the main user folder.
    bool relativeUserFolder(const QString& code, QString& userFolder, QString& relative) const;

    QString m_installFolder;
};

// The first process running the program file `path` (links resolved); 0 when none.
qint64 FindProcessIdByPath(const QString& path);
// The process's command line, arguments quoted where needed; empty when unreadable.
QString GetProcessCommandLine(qint64 pid);
QString GetProcessCommandLineByPath(const QString& path);
// Ends every process of the program file but this one and a windowless run of the tool (the
// holder of its run lock); true when one was ended and none of them is left.
bool KillProcessesByPath(const QString& path);
// Starts again the programs a restore ended, one command line per line; on the portable device
// its own software (Wanderbook/Wanderbook below the tool's folder) instead.
void RestartClosedApps(const QString& list);

} // namespace DataMgr
