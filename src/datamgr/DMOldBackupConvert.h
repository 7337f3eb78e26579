// Conversion of a backup of the older portal generation (a zip archive holding its database
// "AppData.mdb") into a working current installation: in a copy of the current Data folder the
// empty database set of the current portal is laid and filled by the migration; the live Data
// folder then takes the result all at once, or nothing of it when any step failed.
#pragma once

#include "datamgr/DMOldPortalDb.h"

#include <QString>

#include <functional>

namespace DataMgr {

// An unzip procedure: unpacks `archive` below `folder`; false with `message` on failure.
using TUnzipProc =
    std::function<bool(const QString& archive, const QString& folder, QString& message)>;

// Unpacks every entry below `folder`, keeping the archive's folders and refusing unsafe names.
// A missing archive gives "压缩文件[<path>不存在。", other failures "解压文件出现异常: <reason>".
[[nodiscard]] bool DefaultUnzipProc(const QString& archive, const QString& folder,
                                    QString& message);
// Runs the procedure (DefaultUnzipProc when none) on a worker thread while the calling thread
// keeps processing its events.
[[nodiscard]] bool RunUnzipThread(const QString& archive, const QString& folder, QString& message,
                                  const TUnzipProc& procedure = {});

class TRestoreKVPortal20
{
public:
    // `portalFolder`: the installation to fill; the tool's folder holds the work folders and
    // the empty database set EmptyDB/Db_01.dat.
    TRestoreKVPortal20(const QString& backupFile, const QString& portalFolder);

    void SetOldDbOpener(TOldPortalDbOpener opener) { m_openOldDb = std::move(opener); }
    void SetSoftType(int softType) { m_softType = softType; }

    [[nodiscard]] bool Execute();
    const QString& lastError() const { return m_error; }

private:
    bool unpackBackup(const QString& workData);
    bool layEmptySetAndMigrate(const QString& workFolder);
    bool fail(const QString& error);

    QString m_backupFile;
    QString m_portalFolder;
    QString m_error;
    int m_softType;
    TOldPortalDbOpener m_openOldDb = OpenAccessOldPortalDb;
};

// Reads section "Restore" of ZUZAZazeve.ini in the tool's folder and converts the backup it
// names into the installation it names (the tool's folder when empty).
[[nodiscard]] bool RunRestoreKV20(QString& error);

} // namespace DataMgr
