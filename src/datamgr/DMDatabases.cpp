#include "datamgr/DMDatabases.h"

#include "datamgr/DMLog.h"
#include "platform/KVPaths.h"
#include "runtime/KVConfig.h"
#include "runtime/KVDatabase.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutex>

#include <dlfcn.h>
#include <memory>
#define SQLITE_HAS_CODEC 1
#include <sqlite3.h>

namespace DataMgr {
namespace {

// Each list holds one line "<code>=<item>|<item>..." per sub-application (UTF-8).
using TGetSubAppDBPathLst = bool (*)(char* paths, int pathsSize, char* names, int namesSize);
constexpr int ListBufferSize = 102400;

TGetSubAppDBPathLst boundProc(QString& error)
{
    static QMutex mutex;
    static void* handle = nullptr;
    static TGetSubAppDBPathLst proc = nullptr;
    QMutexLocker lock(&mutex);
    if (proc)
        return proc;
    const QString file = KVRuntime::GetAppPath() + QStringLiteral("Modules/") +
                         KVPaths::libraryFileName(QStringLiteral("ZEDIZoz.dll"));
    if (!handle)
        handle = ::dlopen(QFile::encodeName(file).constData(), RTLD_NOW);
    if (!handle) {
        error = QStringLiteral("loadLibrary[%1] Error ! [LastErrCode:%2] ")
                    .arg(file, QString::fromLocal8Bit(::dlerror()));
        return nullptr;
    }
    proc = reinterpret_cast<TGetSubAppDBPathLst>(::dlsym(handle, "GetSubAppDBPathLst"));
    if (!proc)
        error = QStringLiteral("GetSubAppDBPathLst 未找到[%1]").arg(file);
    return proc;
}

// "02=a|b" lines into code -> items, in order.
std::vector<std::pair<QString, QStringList>> parseLines(const char* text)
{
    std::vector<std::pair<QString, QStringList>> lines;
    for (const QString& line : QString::fromUtf8(text).split(u'\n', Qt::SkipEmptyParts)) {
        const int eq = line.indexOf(u'=');
        if (eq <= 0)
            continue;
        const QString value =
            line.mid(eq + 1).trimmed().replace(QStringLiteral("\\\\"), QStringLiteral("\\"));
        lines.emplace_back(line.left(eq).trimmed(), value.split(u'|', Qt::SkipEmptyParts));
    }
    return lines;
}

struct DbClose
{
    void operator()(sqlite3* db) const { sqlite3_close_v2(db); }
};
using DbHandle = std::unique_ptr<sqlite3, DbClose>;

DbHandle openKeyed(const QString& file, int flags, const QByteArray& key, QString& error)
{
    sqlite3* raw = nullptr;
    const int rc = sqlite3_open_v2(QFile::encodeName(file).constData(), &raw, flags, nullptr);
    DbHandle db(raw);
    if (rc != SQLITE_OK || sqlite3_key(raw, key.constData(), int(key.size())) != SQLITE_OK) {
        error = QStringLiteral("数据库[%1]打开失败：%2")
                    .arg(file, raw ? QString::fromUtf8(sqlite3_errmsg(raw)) : QString());
        return nullptr;
    }
    sqlite3_busy_timeout(raw, 10000);
    return db;
}

} // namespace

bool CallGetSubAppDBPathLst(std::vector<TSubAppDB>& databases)
{
    databases.clear();
    QString error;
    const TGetSubAppDBPathLst proc = boundProc(error);
    if (!proc) {
        WriteDBBackupLog(error);
        return false;
    }
    std::unique_ptr<char[]> paths(new char[ListBufferSize]());
    std::unique_ptr<char[]> names(new char[ListBufferSize]());
    if (!proc(paths.get(), ListBufferSize, names.get(), ListBufferSize)) {
        WriteDBBackupLog(QStringLiteral("CallGetSubAppDBPathLst Err:"));
        return false;
    }
    paths[ListBufferSize - 1] = names[ListBufferSize - 1] = 0;
    const auto nameLines = parseLines(names.get());
    for (const auto& [code, items] : parseLines(paths.get())) {
        QStringList connectionNames;
        for (const auto& [nameCode, nameItems] : nameLines)
            if (nameCode.compare(code, Qt::CaseInsensitive) == 0)
                connectionNames = nameItems;
        for (int i = 0; i < items.size(); ++i)
            databases.push_back({code, items[i], connectionNames.value(i)});
    }
    return true;
}

QString ResolveDBPath(const QString& path, const QString& root)
{
    const QString local = QString(path).replace(u'\\', u'/');
    return QDir::isAbsolutePath(local) ? QDir::cleanPath(local)
                                       : QDir::cleanPath(QDir(root).filePath(local));
}

bool SnapshotDatabase(const QString& source, const QString& target, QString& error)
{
    const QByteArray key = KVRuntime::DatabaseKey(&error);
    if (key.isEmpty())
        return false;
    QFile::remove(target);
    DbHandle from = openKeyed(source, SQLITE_OPEN_READWRITE, key, error);
    DbHandle to =
        from ? openKeyed(target, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, key, error) : nullptr;
    if (!to)
        return false;
    // The same page layout on both sides: SQLCipher copies pages through its own codec.
    sqlite3_backup* backup = sqlite3_backup_init(to.get(), "main", from.get(), "main");
    if (!backup) {
        error = QStringLiteral("数据库[%1]备份失败：%2")
                    .arg(source, QString::fromUtf8(sqlite3_errmsg(to.get())));
        return false;
    }
    int rc = SQLITE_OK;
    // Whole steps: a writer between steps would make SQLite restart the copy.
    do {
        rc = sqlite3_backup_step(backup, -1);
        if (rc == SQLITE_BUSY || rc == SQLITE_LOCKED)
            sqlite3_sleep(50);
    } while (rc == SQLITE_OK || rc == SQLITE_BUSY || rc == SQLITE_LOCKED);
    sqlite3_backup_finish(backup);
    if (rc != SQLITE_DONE) {
        error = QStringLiteral("数据库[%1]备份失败：%2")
                    .arg(source, QString::fromUtf8(sqlite3_errstr(rc)));
        to.reset();
        QFile::remove(target);
        return false;
    }
    return true;
}

} // namespace DataMgr

namespace DataMgr {

bool VerifyDatabase(const QString& file, QString& error)
{
    const QByteArray key = KVRuntime::DatabaseKey(&error);
    if (key.isEmpty())
        return false;
    DbHandle db = openKeyed(file, SQLITE_OPEN_READONLY, key, error);
    if (!db)
        return false;
    sqlite3_stmt* stmt = nullptr;
    QString verdict;
    if (sqlite3_prepare_v2(db.get(), "PRAGMA quick_check", -1, &stmt, nullptr) == SQLITE_OK &&
        sqlite3_step(stmt) == SQLITE_ROW)
        verdict = QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0)));
    sqlite3_finalize(stmt);
    if (verdict != QLatin1String("ok")) {
        error = QStringLiteral("数据库[%1]校验失败：%2")
                    .arg(file,
                         verdict.isEmpty() ? QString::fromUtf8(sqlite3_errmsg(db.get())) : verdict);
        return false;
    }
    return true;
}

} // namespace DataMgr
