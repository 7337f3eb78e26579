/*
 * Provides the settings tests with keyed SQLite databases, registered sub-applications and copied
 * programs. The database helpers open a connection of their own for each call and close it before
 * returning, so no lock is held between calls. Folder arguments are joined to names without a
 * separator and must end in a slash.
 */
#include "SettingsFixtures.h"

#include "KVTestSupport.h"
#include "runtime/KVDatabase.h"
#include "runtime/KVSubApps.h"

#include <QDir>
#include <QFile>

// The SQLite header declares sqlite3_key only when this is defined before it is included.
#define SQLITE_HAS_CODEC 1
#include <sqlite3.h>

namespace SettingsTest {
namespace {

// Returns null when the file cannot be opened; otherwise the caller must close the handle. SQLite
// usually hands out a handle even when opening fails, so that one is closed here too.
sqlite3* openKeyed(const QString& file, const QByteArray& key = KVRuntime::DatabaseKey())
{
    sqlite3* db = nullptr;
    if (sqlite3_open(file.toUtf8().constData(), &db) != SQLITE_OK) {
        sqlite3_close(db);
        return nullptr;
    }
    // The key has to be set before the first statement. A wrong key does not show here but when a
    // statement first reads the file.
    sqlite3_key(db, key.constData(), int(key.size()));
    sqlite3_busy_timeout(db, 30000);
    return db;
}

} // namespace

bool execKeyed(const QString& file, const QStringList& statements)
{
    sqlite3* db = openKeyed(file);
    bool ok = db != nullptr;
    // After a failure the remaining statements are skipped. There is no surrounding transaction,
    // so those already run stay in effect.
    for (const QString& sql : statements)
        ok = ok &&
             sqlite3_exec(db, sql.toUtf8().constData(), nullptr, nullptr, nullptr) == SQLITE_OK;
    sqlite3_close(db);
    return ok;
}

QString queryKeyed(const QString& file, const QString& sql, const QByteArray& key)
{
    sqlite3* db = openKeyed(file, key.isEmpty() ? KVRuntime::DatabaseKey() : key);
    sqlite3_stmt* statement = nullptr;
    QString value;
    // A failed open, a wrong key, an SQL error, no row and a NULL column all give an empty string,
    // so callers cannot tell them apart.
    if (db &&
        sqlite3_prepare_v2(db, sql.toUtf8().constData(), -1, &statement, nullptr) == SQLITE_OK &&
        sqlite3_step(statement) == SQLITE_ROW)
        value = QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(statement, 0)));
    // The statement must be finalized before closing, since sqlite3_close refuses a connection
    // with open statements. Both calls accept null.
    sqlite3_finalize(statement);
    sqlite3_close(db);
    return value;
}

void registerSubApp(const QString& root, const QString& code, const QString& name,
                    const QStringList& sysConfigLines, const QStringList& userConfigLines)
{
    const QString folder = root + code + u'/';
    QDir().mkpath(folder);
    KVTest::writeFile(folder + QStringLiteral("SysConfig.ini"),
                      sysConfigLines.join(u'\n').toUtf8());
    KVTest::writeFile(folder + QStringLiteral("UserConfig.ini"),
                      userConfigLines.join(u'\n').toUtf8());
    TSubAppInfo info;
    // Full and short code are the same here, unlike in records where the full code has a prefix.
    info.code = code;
    info.shortCode = code;
    info.name = name;
    info.path = folder;
    info.userPath = folder;
    info.sysConfigFile = QStringLiteral("SysConfig.ini");
    info.userConfigFile = QStringLiteral("UserConfig.ini");
    info.enabled = true;
    SubApps::RegisterSubApp(info);
}

bool installProgram(const QString& program, const QString& root, const QString& name)
{
    const QString target = root + name;
    QFile::remove(target);
    // The copy takes over the source's permissions; the owner's execute right is added so that it
    // can be started.
    return QFile::copy(program, target) &&
           QFile::setPermissions(target, QFile::permissions(target) | QFile::ExeOwner);
}

bool installRecordingTool(const QString& root, const QString& name)
{
    return installProgram(KVTest::buildTree() + QStringLiteral("KVEmergency"), root, name);
}

} // namespace SettingsTest
