#include "runtime/KVDatabaseCopy.h"

#include "runtime/KVDatabase.h"
#include "runtime/KVStagedReplace.h"

#include <QFile>
#include <QFileInfo>
#include <QList>

#include <memory>
#define SQLITE_HAS_CODEC 1
#include <sqlite3.h>

namespace KVRuntime {
namespace {

struct DbClose
{
    void operator()(sqlite3* db) const { sqlite3_close_v2(db); }
};
using DbHandle = std::unique_ptr<sqlite3, DbClose>;

// The handle once one of `keys` is proven; *fitting, when given, is told the key that fitted.
DbHandle openKeyed(const QString& file, int flags, const QList<QByteArray>& keys, QString& error,
                   QByteArray* fitting = nullptr)
{
    QString why;
    DbHandle db(OpenKeyedHandle(QFile::encodeName(file), flags, keys, 10000, fitting, &why));
    if (!db)
        error = QStringLiteral("数据库[%1]打开失败：%2").arg(file, why);
    return db;
}

// The key itself, or when it is a raw key, its earlier form too.
QList<QByteArray> withEarlierForm(const QByteArray& key)
{
    const QByteArray earlier = EarlierKeyForm(key);
    return earlier.isEmpty() ? QList<QByteArray>{key} : QList<QByteArray>{key, earlier};
}

// The check's verdict: empty when the database passed it.
QString checkDatabase(sqlite3* db, DatabaseCheck check)
{
    sqlite3_stmt* stmt = nullptr;
    QString verdict;
    // A wrong key or a damaged first page reads as "file is not a database".
    const char* sql = check == DatabaseCheck::EveryPage
                          ? "PRAGMA quick_check"
                          : "SELECT 'ok' FROM (SELECT count(*) FROM sqlite_master)";
    if (sqlite3_prepare_v2(db, sql, -1, &stmt, nullptr) == SQLITE_OK &&
        sqlite3_step(stmt) == SQLITE_ROW)
        verdict = QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0)));
    sqlite3_finalize(stmt);
    if (verdict == QLatin1String("ok"))
        return QString();
    return verdict.isEmpty() ? QString::fromUtf8(sqlite3_errmsg(db)) : verdict;
}

// Copies every page of `from` into `to`; a write between steps would restart the copy, so the
// copy is one step that waits out writers holding the database.
bool copyPages(sqlite3* from, sqlite3* to, const QString& source, QString& error)
{
    sqlite3_backup* backup = sqlite3_backup_init(to, "main", from, "main");
    if (!backup) {
        error = QStringLiteral("数据库[%1]备份失败：%2")
                    .arg(source, QString::fromUtf8(sqlite3_errmsg(to)));
        return false;
    }
    int rc = SQLITE_OK;
    do {
        rc = sqlite3_backup_step(backup, -1);
        if (rc == SQLITE_BUSY || rc == SQLITE_LOCKED)
            sqlite3_sleep(50);
    } while (rc == SQLITE_OK || rc == SQLITE_BUSY || rc == SQLITE_LOCKED);
    sqlite3_backup_finish(backup);
    if (rc != SQLITE_DONE) {
        error = QStringLiteral("数据库[%1]备份失败：%2")
                    .arg(source, QString::fromUtf8(sqlite3_errstr(rc)));
        return false;
    }
    return true;
}

bool writeUnjournaled(sqlite3* db, const QString& file, QString& error)
{
    if (sqlite3_exec(db, "PRAGMA journal_mode=OFF;PRAGMA synchronous=OFF;", nullptr, nullptr,
                     nullptr) == SQLITE_OK)
        return true;
    error =
        QStringLiteral("数据库[%1]打开失败：%2").arg(file, QString::fromUtf8(sqlite3_errmsg(db)));
    return false;
}

bool flushFile(const QString& file, QString& error)
{
    if (SyncFile(file))
        return true;
    error = QStringLiteral("数据库[%1]写入磁盘失败").arg(file);
    return false;
}

} // namespace

bool SnapshotDatabase(sqlite3* from, const QString& source, const QString& target,
                      const QByteArray& targetKey, QString& error, SnapshotDurability durability)
{
    QFile::remove(target);
    bool copied = false;
    {
        // The target is new: a copy cut short is deleted, never repaired, so it needs no journal
        // and no flush per step; a kept copy is flushed once, whole.
        DbHandle to =
            openKeyed(target, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, {targetKey}, error);
        copied = to && writeUnjournaled(to.get(), target, error) &&
                 copyPages(from, to.get(), source, error);
    }
    if (copied && durability == SnapshotDurability::Kept)
        copied = flushFile(target, error);
    if (!copied)
        QFile::remove(target);
    return copied;
}

bool SnapshotDatabase(const QString& source, const QString& target, QString& error,
                      SnapshotDurability durability, const QByteArray& sourceKey,
                      const QByteArray& targetKey)
{
    const QList<QByteArray> keys =
        sourceKey.isEmpty() ? DatabaseKeyForms(source, &error) : withEarlierForm(sourceKey);
    if (keys.isEmpty())
        return false;
    // The source is opened writable: a reader must be able to roll back a hot journal.
    QByteArray fitted;
    DbHandle from = openKeyed(source, SQLITE_OPEN_READWRITE, keys, error, &fitted);
    return from && SnapshotDatabase(from.get(), source, target,
                                    targetKey.isEmpty() ? fitted : targetKey, error, durability);
}

Adoption AdoptDatabase(const QString& staged, const QString& live, QString& error,
                       DatabaseCheck check)
{
    QList<QByteArray> keys = DatabaseKeyForms(live, &error);
    if (keys.isEmpty())
        return Adoption::Failed;
    if (!keys.contains(ArchiveDatabaseKey()))
        keys << ArchiveDatabaseKey();
    // The staged copy is the caller's own: opened with its -wal, if it came with one, so that
    // the check reads what the database holds and keying it anew folds the -wal in.
    QByteArray fitted;
    QString why;
    DbHandle db(OpenKeyedHandle(QFile::encodeName(staged), SQLITE_OPEN_READWRITE, keys, 10000,
                                &fitted, &why));
    if (!db) {
        error = QStringLiteral("数据库[%1]打开失败：%2").arg(live, why);
        return Adoption::NoKeyFits;
    }
    if (const QString verdict = checkDatabase(db.get(), check); !verdict.isEmpty()) {
        error = QStringLiteral("数据库[%1]校验失败：%2").arg(live, verdict);
        return Adoption::Failed;
    }
    const QByteArray own = keys.first();
    if (fitted != own &&
        sqlite3_rekey(db.get(), own.constData(), static_cast<int>(own.size())) != SQLITE_OK) {
        error = QStringLiteral("数据库[%1]未能改用本机密钥：%2")
                    .arg(live, QString::fromUtf8(sqlite3_errmsg(db.get())));
        return Adoption::Failed;
    }
    return Adoption::Adopted;
}

bool IsInstallationDatabase(const QString& file)
{
    if (!QFileInfo(file).isFile())
        return false;
    QString error;
    const QList<QByteArray> keys = DatabaseKeyForms(file, &error);
    return !keys.isEmpty() && openKeyed(file, SQLITE_OPEN_READONLY, keys, error) != nullptr;
}

} // namespace KVRuntime
