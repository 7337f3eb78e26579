// Backups that come back on another installation, and restores that lay only databases this
// installation opens: the real tool, and the one-click engine it runs, on copies of the
// installation as built after the portal made its databases.
#include "restore_safety_support.h"

#include "ZipFolder.h"

#include "datamgr/DMConfig.h"
#include "datamgr/DMDatabases.h"
#include "datamgr/DMFolderBackup.h"
#include "datamgr/DMManager.h"
#include "datamgr/DMToolBase.h"
#include "datamgr/ZUZAZazeveSettings.h"
#include "foundation/KVZip.h"
#include "platform/IniFile.h"
#include "runtime/KVDatabase.h"

#include "KVTestSupport.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#define SQLITE_HAS_CODEC 1
#include <sqlite3.h>

#include <functional>

namespace restore_keys_test {
namespace {

using namespace RestoreSafetyTest;

// The key earlier installations had built in, which the portal still opens.
const QByteArray EarlierBuiltInKey = "KV@Portal#2009";

sqlite3* openWith(const QString& file, const QByteArray& key, int flags = SQLITE_OPEN_READWRITE)
{
    sqlite3* db = nullptr;
    sqlite3_open_v2(QFile::encodeName(file).constData(), &db, flags, nullptr);
    sqlite3_key(db, key.constData(), int(key.size()));
    return db;
}

// The roles the portal database holds; -1 when it does not open with the key.
int roles(const QString& file, const QByteArray& key)
{
    sqlite3* db = openWith(file, key);
    sqlite3_stmt* stmt = nullptr;
    int rows = -1;
    if (sqlite3_prepare_v2(db, "SELECT count(*) FROM KV_ROLES", -1, &stmt, nullptr) == SQLITE_OK &&
        sqlite3_step(stmt) == SQLITE_ROW)
        rows = sqlite3_column_int(stmt, 0);
    sqlite3_finalize(stmt);
    sqlite3_close(db);
    return rows;
}

// A role added as the privileges window adds one.
bool addRole(const QString& file, const QByteArray& key, const QString& code)
{
    sqlite3* db = openWith(file, key);
    const QByteArray sql =
        QStringLiteral("INSERT INTO KV_ROLES(JS_DM, JS_MC) VALUES ('%1', '角色%1')")
            .arg(code)
            .toUtf8();
    const bool ok = sqlite3_exec(db, sql.constData(), nullptr, nullptr, nullptr) == SQLITE_OK;
    sqlite3_close(db);
    return ok;
}

// A portal database made by another installation: keyed with a key this one never had.
QByteArray foreignDatabase(const QString& folder)
{
    const QString file = QDir(folder).filePath(QStringLiteral("foreign.db"));
    QByteArray secret(32, '\0');
    QRandomGenerator::global()->fillRange(reinterpret_cast<quint32*>(secret.data()), 8);
    sqlite3* db = openWith(file, KVRuntime::RawDatabaseKey(secret),
                           SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
    EXPECT_EQ(sqlite3_exec(db,
                           "CREATE TABLE KV_ROLES(JS_DM TEXT PRIMARY KEY, JS_MC TEXT);"
                           "INSERT INTO KV_ROLES VALUES ('99', '别处的角色');",
                           nullptr, nullptr, nullptr),
              SQLITE_OK);
    sqlite3_close(db);
    return KVTest::readFile(file);
}

// A zip archive holding the one file `name` with `bytes`.
QByteArray zipOf(const QString& name, const QByteArray& bytes)
{
    QTemporaryDir folder;
    EXPECT_TRUE(KVTest::writeFile(folder.filePath(QStringLiteral("in/") + name), bytes));
    QString error;
    const QString archive = folder.filePath(QStringLiteral("out.zip"));
    EXPECT_TRUE(KVTest::zipFolder(folder.filePath(QStringLiteral("in")), archive, error))
        << error.toStdString();
    return KVTest::readFile(archive);
}

// Writes the archive again as `target` with each entry `change` is given (its name, its
// bytes) changed as it says.
void rewriteArchive(const QString& archive, const QString& target,
                    const std::function<void(const QString&, QByteArray&)>& change)
{
    QTemporaryDir folder;
    QString error;
    ASSERT_TRUE(KVZip::UnZipTree(archive, folder.path(), error)) << error.toStdString();
    QDirIterator it(folder.path(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString file = it.next();
        QByteArray bytes = KVTest::readFile(file);
        change(QDir(folder.path()).relativeFilePath(file), bytes);
        ASSERT_TRUE(KVTest::writeFile(file, bytes));
    }
    QFile::remove(target);
    ASSERT_TRUE(KVTest::zipFolder(folder.path(), target, error)) << error.toStdString();
}

// What a restore may touch: the databases, the user configuration and the certificates, with
// their bytes.
QMap<QString, QByteArray> liveFiles(const ShippedInstallation& install)
{
    QMap<QString, QByteArray> files;
    for (const QString& name :
         FilesBelow(install.root(), {QStringLiteral("*.db"), QStringLiteral("*.db-wal"),
                                     QStringLiteral("UserConfig*.ini"), QStringLiteral("*.cer")}))
        if (!name.startsWith(QLatin1String("log/")))
            files.insert(name, KVTest::readFile(install.file(name)));
    for (const QString& name :
         FilesBelow(install.file(QStringLiteral("CA")), {QStringLiteral("*")}))
        files.insert(QStringLiteral("CA/") + name, KVTest::readFile(install.file("CA/" + name)));
    return files;
}

// The names of the files that are not as `before` holds them.
QStringList changedSince(const QMap<QString, QByteArray>& before,
                         const ShippedInstallation& install)
{
    const QMap<QString, QByteArray> now = liveFiles(install);
    QStringList changed;
    for (auto it = before.cbegin(); it != before.cend(); ++it)
        if (now.value(it.key()) != it.value())
            changed << it.key();
    for (auto it = now.cbegin(); it != now.cend(); ++it)
        if (!before.contains(it.key()))
            changed << it.key();
    return changed;
}

// A one-click backup made by one installation comes back in a fresh one, whose every
// installation keys its databases with a secret of its own: the roles are those of the
// backup, and the portal starts with the databases put back.
TEST(RestoreKeys, AOneClickBackupComesBackOnAnotherInstallation)
{
    QTemporaryDir kept;
    const QString carried = kept.filePath(QStringLiteral("carried.zip"));
    int rolesOfTheFirst = -1;
    QByteArray secretOfTheFirst;
    {
        ShippedInstallation first;
        ASSERT_TRUE(first.runPortalOnce());
        const QString portal = first.file(QStringLiteral("Data/KVPortal.db"));
        ASSERT_TRUE(addRole(portal, KVRuntime::DatabaseKey(), QStringLiteral("41")));
        rolesOfTheFirst = roles(portal, KVRuntime::DatabaseKey());
        secretOfTheFirst =
            KVTest::readFile(first.file(QStringLiteral("AppComs/Main/KVSecret.key")));
        QString archive;
        ASSERT_EQ(first.oneClickBackup(archive).exitCode, 0);
        ASSERT_FALSE(archive.isEmpty());
        ASSERT_TRUE(QFile::copy(archive, carried));
    }
    ShippedInstallation second;
    ASSERT_TRUE(second.runPortalOnce());
    ASSERT_NE(KVTest::readFile(second.file(QStringLiteral("AppComs/Main/KVSecret.key"))),
              secretOfTheFirst);
    const QString portal = second.file(QStringLiteral("Data/KVPortal.db"));
    ASSERT_NE(roles(portal, KVRuntime::DatabaseKey()), rolesOfTheFirst);

    QString error;
    EXPECT_EQ(second.oneClickRestore(carried, error), 0) << error.toStdString();
    EXPECT_EQ(roles(portal, KVRuntime::DatabaseKey()), rolesOfTheFirst);
    EXPECT_TRUE(KVTest::opensWithKey(second.file(QStringLiteral("KvAccount.db")),
                                     KVRuntime::AccountStoreKey()));
    EXPECT_TRUE(second.runPortalOnce());
}

// A portal database still keyed with the key earlier installations had built in opens in the
// portal: the tool's manual backup backs it up and its restore puts it back, keyed with the
// installation's own key.
TEST(RestoreKeys, ADatabaseKeyedTheEarlierWayIsBackedUpAndRestored)
{
    ShippedInstallation install;
    ASSERT_TRUE(install.runPortalOnce());
    const QString portal = install.file(QStringLiteral("Data/KVPortal.db"));
    ASSERT_TRUE(KVTest::keyFileAnew(portal, KVRuntime::DatabaseKey(), EarlierBuiltInKey));
    const int rolesAtBackup = roles(portal, EarlierBuiltInKey);
    ASSERT_GE(rolesAtBackup, 0);

    const ToolRun backup = install.tool({QStringLiteral("QuenzorDBBackupManual")});
    ASSERT_EQ(backup.exitCode, DataMgr::ExitDone) << backup.err.toStdString();
    ASSERT_TRUE(addRole(portal, EarlierBuiltInKey, QStringLiteral("42")));
    const ToolRun restore = install.tool({QStringLiteral("QuenzorDBRestore")});
    EXPECT_EQ(restore.exitCode, DataMgr::ExitDone) << restore.err.toStdString();
    EXPECT_EQ(roles(portal, KVRuntime::DatabaseKey()), rolesAtBackup);
    EXPECT_TRUE(install.runPortalOnce());
}

// Every restore refuses an archive whose portal database this installation cannot open (text
// in its place, or a database keyed with a key nobody here has), and the one-click restore an
// archive that names no database: refused whole, by the database's name, every live file as it
// was byte for byte.
TEST(RestoreKeys, ARestoreOfADatabaseThisInstallationCannotOpenIsRefusedAndChangesNothing)
{
    ShippedInstallation install;
    ASSERT_TRUE(install.runPortalOnce());
    QTemporaryDir work;
    QString oneClick;
    ASSERT_EQ(install.oneClickBackup(oneClick).exitCode, 0);
    ASSERT_FALSE(oneClick.isEmpty());
    ASSERT_EQ(install.tool({QStringLiteral("QuenzorDBBackupManual")}).exitCode, DataMgr::ExitDone);
    const QStringList manualArchives =
        FilesBelow(install.drive(QStringLiteral("Quenzor/DataBackup/Manual")),
                   {QStringLiteral("Backup_ALL_ALLDBFILE_*.dat")});
    ASSERT_EQ(manualArchives.size(), 1);
    const QString manual =
        install.drive(QStringLiteral("Quenzor/DataBackup/Manual/")) + manualArchives.first();
    const QString manualAsMade = work.filePath(QStringLiteral("manual.dat"));
    ASSERT_TRUE(QFile::copy(manual, manualAsMade));
    // The portal's automatic backup of its database is named for its sub-application and
    // connection.
    std::vector<DataMgr::TSubAppDB> databases;
    ASSERT_TRUE(DataMgr::CallGetSubAppDBPathLst(databases));
    QString automaticName;
    for (const DataMgr::TSubAppDB& db : databases)
        if (DataMgr::ResolveDBPath(db.path, install.root()).endsWith(QLatin1String("/KVPortal.db")))
            automaticName =
                QStringLiteral("Backup_%1_%2_99999999999999.bak").arg(db.code, db.connectionName);
    ASSERT_FALSE(automaticName.isEmpty());
    const QString automatic = install.file(QStringLiteral("chosen/") + automaticName);
    ASSERT_TRUE(IniFile::write(ZUZAZazeve::SettingsFile(install.root()),
                               QStringLiteral("autoBakup"), QStringLiteral("RestoreFileName"),
                               automatic));

    const struct
    {
        const char* what;
        QByteArray database; // in place of the portal database; empty: the archive names none
    } kinds[] = {
        {"text", "not a database, only text"},
        {"keyed with another key", foreignDatabase(work.path())},
        {"no database named", {}},
    };
    const QMap<QString, QByteArray> before = liveFiles(install);
    ASSERT_TRUE(before.contains(QStringLiteral("Data/KVPortal.db")));
    ASSERT_TRUE(before.contains(QStringLiteral("KvAccount.db")));
    const auto refusedByName = [](const QString& said) {
        return said.contains(QStringLiteral("KVPortal.db")) &&
               said.contains(QStringLiteral("打开失败"));
    };
    for (const auto& kind : kinds) {
        SCOPED_TRACE(kind.what);
        const QString changed = work.filePath(QStringLiteral("oneclick.zip"));
        int replaced = 0;
        rewriteArchive(oneClick, changed, [&](const QString& name, QByteArray& bytes) {
            // Where the archive names no database, its configuration is not as the live one:
            // its proxy settings would steer the suite's connections.
            if (kind.database.isEmpty() && name.endsWith(QLatin1String("UserConfig.ini")))
                bytes += "\r\n[NetWork]\r\nProxyServer=127.0.0.1\r\n";
            if (kind.database.isEmpty() && name == QLatin1String("File.xml")) {
                // The manifest's text is GBK: Latin-1 keeps its bytes while its files go.
                QString text = QString::fromLatin1(bytes);
                replaced = int(text.count(QStringLiteral("<file ")));
                text.remove(QRegularExpression(QStringLiteral("<file [^>]*/>")));
                bytes = text.toLatin1();
            } else if (!kind.database.isEmpty() && name.endsWith(QLatin1String("_KVPortal.db"))) {
                bytes = kind.database;
                ++replaced;
            }
        });
        ASSERT_GE(replaced, 1);
        QString error;
        EXPECT_NE(install.oneClickRestore(changed, error), 0);
        EXPECT_TRUE(kind.database.isEmpty()
                        ? error.contains(QStringLiteral("没有本机可还原的数据库"))
                        : refusedByName(error))
            << "one-click: " << error.toStdString();
        EXPECT_EQ(changedSince(before, install).join(u' ').toStdString(), "") << "one-click";
        if (kind.database.isEmpty())
            continue;

        // The tool's restore of its newest backup, and the restore of the automatic backup the
        // person chose.
        rewriteArchive(manualAsMade, manual, [&](const QString& name, QByteArray& bytes) {
            if (name.startsWith(QLatin1String("KVPortal_")))
                bytes = zipOf(QStringLiteral("KVPortal.db"), kind.database);
        });
        ASSERT_TRUE(
            KVTest::writeFile(automatic, zipOf(QStringLiteral("KVPortal.db"), kind.database)));
        for (const char* mode : {"QuenzorDBRestore", "QuenzorDBRestoreSpecial"}) {
            const ToolRun run = install.tool({QLatin1String(mode)});
            EXPECT_EQ(run.exitCode, DataMgr::ExitRestoreFailed) << mode;
            EXPECT_TRUE(refusedByName(run.err)) << mode << ": " << run.err.toStdString();
            EXPECT_EQ(changedSince(before, install).join(u' ').toStdString(), "") << mode;
        }
    }
}

// A one-click restore that is refused leaves the portal running: the programs that hold the
// live files are closed only once every database of the archive passed.
TEST(RestoreKeys, ARefusedOneClickRestoreLeavesThePortalRunning)
{
    ShippedInstallation install;
    ASSERT_TRUE(install.runPortalOnce());
    QString archive;
    ASSERT_EQ(install.oneClickBackup(archive).exitCode, 0);
    ASSERT_FALSE(archive.isEmpty());
    QTemporaryDir work;
    const QString refused = work.filePath(QStringLiteral("refused.zip"));
    rewriteArchive(archive, refused, [](const QString& name, QByteArray& bytes) {
        if (name.endsWith(QLatin1String("_KVPortal.db")))
            bytes = "not a database, only text";
    });

    QProcess portal;
    ASSERT_TRUE(install.startPortal(portal));
    QString error;
    EXPECT_NE(install.oneClickRestore(refused, error), 0);
    EXPECT_TRUE(error.contains(QStringLiteral("KVPortal.db"))) << error.toStdString();
    EXPECT_FALSE(portal.waitForFinished(1000)) << "the portal was ended";
    portal.terminate();
    if (!portal.waitForFinished(15000)) {
        portal.kill();
        portal.waitForFinished();
    }
}

} // namespace
} // namespace restore_keys_test
