#include "settings/f_DBAutoBackup.h"

#include "platform/IniFile.h"
#include "platform/KVPaths.h"
#include "runtime/KVDatabase.h"
#include "runtime/KVLog.h"
#include "runtime/KVSharedServices.h"
#include "runtime/KVSubApps.h"
#include "uikit/f_MainFrameMsg.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <cstdio>
#define SQLITE_HAS_CODEC 1
#include <sqlite3.h>
#include <zip.h>

namespace AutoBackup {
namespace {

constexpr char kSourceMissing[] = "[70021001]\r\n数据源文件不存在！";
constexpr char kNoSpace[] = "[70021002]\r\n目标磁盘空间不足！";
constexpr char kPackFailed[] = "[70021003]\r\n文件复制出错！";

QString sqliteError(sqlite3* db)
{
    return db ? QString::fromUtf8(sqlite3_errmsg(db)) : QStringLiteral("out of memory");
}

bool exec(sqlite3* db, const char* sql, QString& error)
{
    if (sqlite3_exec(db, sql, nullptr, nullptr, nullptr) == SQLITE_OK)
        return true;
    error = sqliteError(db);
    return false;
}

bool attach(sqlite3* db, const QString& target, const QByteArray& key, QString& error)
{
    sqlite3_stmt* statement = nullptr;
    const QByteArray path = target.toUtf8();
    bool ok = sqlite3_prepare_v2(db, "ATTACH DATABASE ? AS kvsnapshot KEY ?", -1, &statement,
                                 nullptr) == SQLITE_OK &&
              sqlite3_bind_text(statement, 1, path.constData(), int(path.size()),
                                SQLITE_TRANSIENT) == SQLITE_OK &&
              sqlite3_bind_blob(statement, 2, key.constData(), int(key.size()), SQLITE_TRANSIENT) ==
                  SQLITE_OK &&
              sqlite3_step(statement) == SQLITE_DONE;
    if (!ok)
        error = sqliteError(db);
    sqlite3_finalize(statement);
    return ok;
}

struct ZipCloser
{
    void operator()(zip_t* archive) const
    {
        if (archive)
            zip_discard(archive);
    }
};
using ZipHandle = std::unique_ptr<zip_t, ZipCloser>;

QString zipError(zip_t* archive)
{
    return QString::fromUtf8(zip_strerror(archive));
}

} // namespace

QString PutPathEnd(const QString& path)
{
    return KVPaths::withTrailingSlash(path.trimmed());
}

QString AutoBackupFileName(const QString& folder, const QString& code, const QString& connection)
{
    return PutPathEnd(folder) +
           QStringLiteral("Backup_%1_%2_99999999999999.bak").arg(code, connection);
}

bool IsSubAppAutoBackupOn(const QString& code)
{
    const QString offered = SubApps::GetSubAppSysConfigParam(
        code, QStringLiteral("individuation"), QStringLiteral("UseAutoBackupLocalDB"));
    // A missing key reads as "0"; only a key present without a value reads as empty.
    const QString on = SubApps::GetSubAppUserConfigParam(
        code, QStringLiteral("DBBackup"), QStringLiteral("AutoDBBackup"), QStringLiteral("0"));
    if (offered == u"1")
        return on == u"1";
    if (offered == u"2")
        return on == u"1" || on.isEmpty();
    return false;
}

bool SnapshotDatabase(const QString& source, const QByteArray& key, const QString& target,
                      QString& error)
{
    if (key.isEmpty()) {
        error = QStringLiteral("no database key");
        return false;
    }
    if (!QFileInfo(source).isFile()) {
        error = QStringLiteral("no database file %1").arg(source);
        return false;
    }
    // Attached databases open with the flags of the connection: the copy must be creatable.
    sqlite3* db = nullptr;
    const int opened = sqlite3_open_v2(source.toUtf8().constData(), &db,
                                       SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    std::unique_ptr<sqlite3, int (*)(sqlite3*)> guard(db, sqlite3_close_v2);
    if (opened != SQLITE_OK) {
        error = sqliteError(db);
        return false;
    }
    sqlite3_busy_timeout(db, 30000);
    if (sqlite3_key(db, key.constData(), int(key.size())) != SQLITE_OK) {
        error = sqliteError(db);
        return false;
    }
    // The first read of the transaction takes the shared lock that the export then keeps:
    // no writer can commit between the tables it copies. A database is attached only outside
    // a transaction.
    if (!exec(db, "SELECT count(*) FROM sqlite_master", error) || !attach(db, target, key, error) ||
        !exec(db, "BEGIN", error))
        return false;
    const bool copied = exec(db, "SELECT count(*) FROM main.sqlite_master", error) &&
                        exec(db, "SELECT sqlcipher_export('kvsnapshot')", error);
    QString closeError;
    if (!exec(db, copied ? "COMMIT" : "ROLLBACK", closeError) && copied) {
        error = closeError;
        return false;
    }
    return copied && exec(db, "DETACH DATABASE kvsnapshot", error);
}

bool ZipFile(const QString& file, const QString& archive, QString& error)
{
    int code = 0;
    ZipHandle zip(
        zip_open(QFile::encodeName(archive).constData(), ZIP_CREATE | ZIP_TRUNCATE, &code));
    if (!zip) {
        zip_error_t failure;
        zip_error_init_with_code(&failure, code);
        error = QString::fromUtf8(zip_error_strerror(&failure));
        zip_error_fini(&failure);
        return false;
    }
    zip_source_t* source = zip_source_file(zip.get(), QFile::encodeName(file).constData(), 0, 0);
    const QByteArray entry = QFileInfo(file).fileName().toUtf8();
    const zip_int64_t index =
        source ? zip_file_add(zip.get(), entry.constData(), source, ZIP_FL_ENC_UTF_8) : -1;
    if (index < 0) {
        error = zipError(zip.get());
        if (source)
            zip_source_free(source);
        return false;
    }
    if (zip_set_file_compression(zip.get(), zip_uint64_t(index), ZIP_CM_DEFLATE, 6) != 0 ||
        zip_close(zip.get()) != 0) {
        error = zipError(zip.get());
        return false;
    }
    zip.release();
    return true;
}

bool VerifyArchive(const QString& archive, const QString& entry, QString& error)
{
    int code = 0;
    ZipHandle zip(
        zip_open(QFile::encodeName(archive).constData(), ZIP_RDONLY | ZIP_CHECKCONS, &code));
    if (!zip) {
        error = QStringLiteral("archive does not open (%1)").arg(code);
        return false;
    }
    zip_stat_t stat;
    zip_stat_init(&stat);
    if (zip_stat(zip.get(), entry.toUtf8().constData(), 0, &stat) != 0) {
        error = zipError(zip.get());
        return false;
    }
    zip_file_t* file = zip_fopen_index(zip.get(), stat.index, 0);
    if (!file) {
        error = zipError(zip.get());
        return false;
    }
    // Reading to the end checks the entry's CRC.
    char buffer[65536];
    zip_uint64_t total = 0;
    zip_int64_t read = 0;
    while ((read = zip_fread(file, buffer, sizeof buffer)) > 0)
        total += zip_uint64_t(read);
    if (read < 0 || total != stat.size)
        error = QString::fromUtf8(zip_error_strerror(zip_file_get_error(file)));
    zip_fclose(file);
    return error.isEmpty() && read == 0 && total == stat.size;
}

bool BackupDBFile(const QString& code, const QString& folder, QString& message)
{
    message.clear();
    QList<SubApps::TDBConnInfo> connections;
    QString error;
    if (!SubApps::GetADOConNamePath(code, connections, error))
        return false;
    const SubApps::TDBConnInfo& first = connections.constFirst();
    const QString target = AutoBackupFileName(folder, code, first.name);
    if (first.dbType != QLatin1String(KVRuntime::DBTypeSQLite))
        return false;
    const QFileInfo source(first.file);
    if (!source.isFile()) {
        message = QString::fromUtf8(kSourceMissing);
        return false;
    }
    if (KVRuntime::MDiskFree(PutPathEnd(folder)) <= source.size()) {
        message = QString::fromUtf8(kNoSpace);
        return false;
    }
    // Work files live beside the target, so the final rename stays on one volume.
    QTemporaryDir work(PutPathEnd(folder) + QStringLiteral(".kvbackup-XXXXXX"));
    const QString snapshot = work.filePath(source.fileName());
    const QString packed = target + QStringLiteral(".tmp");
    QFile::remove(packed);
    const bool done =
        work.isValid() &&
        SnapshotDatabase(source.absoluteFilePath(), KVRuntime::DatabaseKey(&error), snapshot,
                         error) &&
        ZipFile(snapshot, packed, error) && VerifyArchive(packed, source.fileName(), error) &&
        std::rename(QFile::encodeName(packed).constData(), QFile::encodeName(target).constData()) ==
            0;
    if (!done) {
        QFile::remove(packed);
        message = QString::fromUtf8(kPackFailed);
        KVRuntime::WriteDebugLog(QStringLiteral("[BackupDBFile] %1: %2").arg(target, error));
    }
    return done;
}

void BackupAppDBOnAuto()
{
    ShowSplashStatus(QStringLiteral("正在进行数据备份操作，请稍候..."));
    QStringList codes = SubApps::GetALLSubAppCodeList();
    if (const TSubAppInfo* frame = SubApps::GetMainFrameInfo())
        codes << frame->shortCode;
    for (const QString& code : codes) {
        if (!IsSubAppAutoBackupOn(code))
            continue;
        const QString folder = KVPaths::fromConfig(SubApps::GetSubAppUserConfigParam(
            code, QStringLiteral("DBBackup"), QStringLiteral("AutoDBBackupPath"),
            QStringLiteral("C:\\Quenzor\\")));
        QDir().mkpath(folder);
        QString message;
        if (!BackupDBFile(code, folder, message) && !message.isEmpty())
            KVRuntime::Log(KVRuntime::LogLevel::Error, QStringLiteral("0"),
                           QStringLiteral("数据自动备份失败：") + message);
    }
    CloseSplashStatus();
}

} // namespace AutoBackup
