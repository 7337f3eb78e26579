#include "KVTestSupport.h"

#include "platform/IniFile.h"
#include "runtime/KVConfig.h"
#include "runtime/KVDatabase.h"
#include "runtime/KVDatabaseCopy.h"
#include "runtime/KVPortalSchema.h"
#include "runtime/KVRestoreReplace.h"
#include "runtime/KVSecrets.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QThread>

#define SQLITE_HAS_CODEC 1
#include <sqlite3.h>

#include <atomic>
#include <sys/stat.h>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

namespace database_keys_test {

using namespace KVRuntime;

namespace {

const QByteArray BuiltInKey = "KV@Portal#2009";

// Whether the file opens with the key, read directly with SQLCipher.
bool opensWith(const QString& file, const QByteArray& key)
{
    sqlite3* db = nullptr;
    sqlite3_open_v2(file.toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr);
    const bool ok = sqlite3_key(db, key.constData(), int(key.size())) == SQLITE_OK &&
                    sqlite3_exec(db, "SELECT count(*) FROM sqlite_master", nullptr, nullptr,
                                 nullptr) == SQLITE_OK;
    sqlite3_close_v2(db);
    return ok;
}

// Whether this process holds the file open: the database behind a connection is open exactly
// as long as something may still use it.
bool heldOpen(const QString& file)
{
    const QString wanted = QFileInfo(file).canonicalFilePath();
    const QDir descriptors(QStringLiteral("/proc/self/fd"));
    for (const QString& fd : descriptors.entryList(QDir::Files | QDir::System)) {
        if (QFileInfo(descriptors.filePath(fd)).symLinkTarget() == wanted)
            return true;
    }
    return false;
}

// How many descriptors of this process are open on the file.
int descriptorsOn(const QString& file)
{
    const QString wanted = QFileInfo(file).canonicalFilePath();
    const QDir descriptors(QStringLiteral("/proc/self/fd"));
    int count = 0;
    for (const QString& fd : descriptors.entryList(QDir::Files | QDir::System))
        count += QFileInfo(descriptors.filePath(fd)).symLinkTarget() == wanted ? 1 : 0;
    return count;
}

// Waits until something of this process opened the file; false after ten seconds.
bool waitUntilHeld(const QString& file)
{
    const QDeadlineTimer deadline(10000);
    while (!heldOpen(file)) {
        if (deadline.hasExpired())
            return false;
        QThread::msleep(1);
    }
    return true;
}

// Every core kept busy while it lives, as a loaded machine's are.
class BusyCores
{
public:
    BusyCores()
    {
        for (unsigned i = 0; i < std::max(2u, std::thread::hardware_concurrency()); ++i)
            m_threads.emplace_back([this] {
                while (!m_stop.load(std::memory_order_relaxed))
                    ;
            });
    }
    ~BusyCores()
    {
        m_stop = true;
        for (std::thread& thread : m_threads)
            thread.join();
    }

private:
    std::atomic<bool> m_stop{false};
    std::vector<std::thread> m_threads;
};

bool makeStore(const QString& alias, const QString& file, const QByteArray& key, int value)
{
    QString error;
    if (!OpenDBConnection(alias, file, key, error))
        return false;
    auto command = GetDBConnection(alias, error)->database()->newCommand();
    const bool made = command->execute(QStringLiteral("CREATE TABLE T(V INTEGER)")) &&
                      command->execute(QStringLiteral("INSERT INTO T VALUES(?)"), {value});
    CloseDBConnection(alias);
    return made;
}

QByteArray rawKey(const QByteArray& bytes)
{
    return "x'" + bytes.toHex() + "'";
}

qint64 count(const QString& alias, const QString& table)
{
    QString error;
    auto query = GetDBConnection(alias, error)->database()->newQuery();
    if (!query->open(QStringLiteral("SELECT count(*) AS N FROM ") + table))
        return -1;
    return query->fields()->fieldByName(QStringLiteral("N"))->asInteger();
}

} // namespace

TEST(DatabaseKeys, NewDatabaseIsKeyedWithTheInstallationsOwnSecret)
{
    KVTest::TempInstallation install;
    QString error;
    ASSERT_TRUE(InitADOCon(QStringLiteral("01099"), error)) << error.toStdString();
    const QString file = install.file(QStringLiteral("Data/KVPortal.db"));
    auto command = GetDBConnection(QLatin1String(MainAppCon), error)->database()->newCommand();
    ASSERT_TRUE(command->execute(QStringLiteral("CREATE TABLE T(V TEXT)")));
    command.reset();
    CloseAllDBConn();

    EXPECT_FALSE(opensWith(file, BuiltInKey)) << "the built-in key opens a new installation's data";
    EXPECT_TRUE(opensWith(file, rawKey(Secrets::InstallationKey(QStringLiteral("DataBase")))));
    EXPECT_TRUE(QFileInfo::exists(Secrets::InstallationSecretFile()));

    // Another installation, with a secret of its own, cannot open a copy.
    KVTest::TempInstallation other;
    ASSERT_TRUE(QDir().mkpath(other.file(QStringLiteral("Data"))));
    ASSERT_TRUE(QFile::copy(file, other.file(QStringLiteral("Data/KVPortal.db"))));
    EXPECT_FALSE(InitADOCon(QStringLiteral("01099"), error));
}

TEST(DatabaseKeys, DatabaseMadeWithTheBuiltInKeyStillOpens)
{
    KVTest::TempInstallation install;
    const QString file = install.file(QStringLiteral("Data/KVPortal.db"));
    QString error;
    ASSERT_TRUE(OpenDBConnection(QStringLiteral("old"), file, BuiltInKey, error));
    ASSERT_TRUE(GetDBConnection(QStringLiteral("old"), error)
                    ->database()
                    ->newCommand()
                    ->execute(QStringLiteral("CREATE TABLE OLD_ROWS(V TEXT)")));
    CloseAllDBConn();

    ASSERT_TRUE(InitADOCon(QStringLiteral("01099"), error)) << error.toStdString();
    EXPECT_EQ(count(QLatin1String(MainAppCon), QStringLiteral("OLD_ROWS")), 0);
    CloseAllDBConn();
    EXPECT_TRUE(opensWith(file, BuiltInKey)) << "the file keeps its key for older programs";

    // The suite's database was never keyed with the earlier form of its raw key: that form is
    // not tried, which would stretch a passphrase at every start of such an installation.
    const QByteArray earlier =
        EarlierKeyForm(rawKey(Secrets::InstallationKey(QStringLiteral("DataBase"))));
    ASSERT_TRUE(KVTest::keyFileAnew(file, BuiltInKey, earlier));
    EXPECT_FALSE(InitADOCon(QStringLiteral("01099"), error));
    CloseAllDBConn();
    EXPECT_TRUE(opensWith(file, earlier)) << "a file that does not open is left as it is";
    ASSERT_TRUE(KVTest::keyFileAnew(file, earlier, BuiltInKey));

    // A configured key is the only key tried.
    ASSERT_TRUE(IniFile::write(GetSysConfigFile(), QStringLiteral("DataBase"),
                               QStringLiteral("DBKey"), QStringLiteral("configured")));
    EXPECT_FALSE(InitADOCon(QStringLiteral("01099"), error));
}

// A restore takes a product's file that a backup carried as it lay (no database of the suite's
// keys) as it is, but never in the place of a database of this installation, and an archive
// of such files alone is no restore. A backup's database of the configured backup key is keyed
// anew with the installation's own key.
TEST(RestoreReplaceKeys, AFileCarriedAsItLayNeverReplacesADatabaseOfTheInstallation)
{
    KVTest::TempInstallation install;
    ASSERT_TRUE(IniFile::write(GetSysConfigFile(), QStringLiteral("DataBase"),
                               QStringLiteral("BackupKey"), QStringLiteral("configured backup")));
    QString error;
    ASSERT_TRUE(InitADOCon(QStringLiteral("01099"), error)) << error.toStdString();
    CloseAllDBConn();
    const QString live = install.file(QStringLiteral("Data/KVPortal.db"));
    const QString productDatabase = install.file(QStringLiteral("Apps/P1/Data/p1.db"));
    ASSERT_TRUE(QDir().mkpath(QFileInfo(productDatabase).path()));
    ASSERT_TRUE(QFile::copy(live, productDatabase));
    const QByteArray productBytes = KVTest::readFile(productDatabase);

    // A backup's databases: one of the backup key, and a product's file as it lay.
    const QString staging = install.file(QStringLiteral("staging/"));
    ASSERT_TRUE(QDir().mkpath(staging));
    const QString backedUp = staging + QStringLiteral("KVPortal.db");
    ASSERT_TRUE(QFile::copy(live, backedUp));
    ASSERT_TRUE(KVTest::keyFileAnew(backedUp,
                                    rawKey(Secrets::InstallationKey(QStringLiteral("DataBase"))),
                                    ArchiveDatabaseKey()));
    ASSERT_EQ(ArchiveDatabaseKey(), QByteArray("configured backup"));
    const QString asItLay = staging + QStringLiteral("notes.dat");
    ASSERT_TRUE(KVTest::writeFile(asItLay, "a product's own file"));
    using Unkeyed = RestoreReplace::Unkeyed;

    const struct
    {
        const char* what;
        QString target;            // where the product's file goes
        Unkeyed unkeyed;           // how the caller takes it
        bool withDatabase;         // the backup's portal database goes too
        const char* refusalNaming; // empty: the restore goes through
    } cases[] = {
        {"a product's file of its own", install.file(QStringLiteral("Apps/P1/Data/notes.dat")),
         Unkeyed::LayAsItLies, true, ""},
        {"in the place of an installation database", productDatabase, Unkeyed::LayAsItLies, true,
         "p1.db"},
        {"a database the caller knows is keyed", install.file(QStringLiteral("Apps/P1/x.db")),
         Unkeyed::Refuse, true, "x.db"},
        {"no database of the installation's", install.file(QStringLiteral("Apps/P1/notes.dat")),
         Unkeyed::LayAsItLies, false, "没有本机可还原的数据库"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Each restore takes copies of its own: a restore keys its databases in their place.
        QDir(install.file(QStringLiteral("copies"))).removeRecursively();
        ASSERT_TRUE(QDir().mkpath(install.file(QStringLiteral("copies"))));
        const QString database = install.file(QStringLiteral("copies/KVPortal.db"));
        const QString file = install.file(QStringLiteral("copies/notes.dat"));
        ASSERT_TRUE(QFile::copy(backedUp, database));
        ASSERT_TRUE(QFile::copy(asItLay, file));
        const QByteArray liveBytes = KVTest::readFile(live);
        RestoreReplace restore;
        if (c.withDatabase)
            restore.AddDatabase(database, live);
        restore.AddDatabase(file, c.target, false, DatabaseCheck::EveryPage, c.unkeyed);
        QString why;
        const bool applied = restore.Apply(why) && restore.Commit(why);
        if (QByteArray(c.refusalNaming).isEmpty()) {
            EXPECT_TRUE(applied) << why.toStdString();
            EXPECT_EQ(KVTest::readFile(c.target), QByteArray("a product's own file"));
            EXPECT_TRUE(
                opensWith(live, rawKey(Secrets::InstallationKey(QStringLiteral("DataBase")))));
            continue;
        }
        EXPECT_FALSE(applied);
        EXPECT_TRUE(why.contains(QString::fromUtf8(c.refusalNaming))) << why.toStdString();
        EXPECT_EQ(KVTest::readFile(live), liveBytes);
        EXPECT_EQ(KVTest::readFile(productDatabase), productBytes);
        EXPECT_FALSE(QFileInfo::exists(c.target) && c.target != productDatabase);
    }
}

// A backup's database whose pages do not add up is refused, and the check's own
// finding is the reason given.
TEST(RestoreReplaceKeys, ADatabaseThatFailsItsCheckIsRefusedWithWhatTheCheckFound)
{
    KVTest::TempInstallation install;
    QString error;
    ASSERT_TRUE(InitADOCon(QStringLiteral("01099"), error)) << error.toStdString();
    CloseAllDBConn();
    const QString live = install.file(QStringLiteral("Data/KVPortal.db"));
    const QString staged = install.file(QStringLiteral("staged.db"));
    ASSERT_TRUE(QFile::copy(live, staged));
    // Two tables on one page, and the page of one of them in no table.
    const QByteArray key = rawKey(Secrets::InstallationKey(QStringLiteral("DataBase")));
    sqlite3* db = nullptr;
    ASSERT_EQ(
        sqlite3_open_v2(QFile::encodeName(staged).constData(), &db, SQLITE_OPEN_READWRITE, nullptr),
        SQLITE_OK);
    ASSERT_EQ(sqlite3_key(db, key.constData(), int(key.size())), SQLITE_OK);
    const int written = sqlite3_exec(
        db,
        "CREATE TABLE T(C TEXT); CREATE TABLE U(C TEXT); PRAGMA writable_schema=ON;"
        "UPDATE sqlite_master SET rootpage=(SELECT rootpage FROM sqlite_master WHERE name='T')"
        " WHERE name='U';",
        nullptr, nullptr, nullptr);
    sqlite3_close_v2(db);
    ASSERT_EQ(written, SQLITE_OK);

    EXPECT_EQ(AdoptDatabase(staged, live, error, DatabaseCheck::EveryPage), Adoption::Failed);
    EXPECT_TRUE(error.contains(QStringLiteral("is never used"))) << error.toStdString();
}

TEST(DatabaseKeys, NoSecretNoKeyNoDatabaseInTheClear)
{
    KVTest::TempInstallation install;
    ASSERT_FALSE(Secrets::InstallationSecret().isEmpty());
    ASSERT_EQ(::chmod(QFile::encodeName(Secrets::InstallationSecretFile()).constData(), 0644), 0);
    QString error;
    EXPECT_FALSE(InitADOCon(QStringLiteral("01099"), error));
    EXPECT_TRUE(error.contains(QStringLiteral("owner-only"))) << error.toStdString();
    EXPECT_FALSE(QFileInfo::exists(install.file(QStringLiteral("Data/KVPortal.db"))));

    const QString file = install.file(QStringLiteral("Data/clear.db"));
    EXPECT_FALSE(OpenDBConnection(QStringLiteral("clear"), file, QByteArray(), error));
    EXPECT_FALSE(QFileInfo::exists(file));
}

TEST(DatabaseConnections, AHolderKeepsItsConnectionThroughCloseAndReopen)
{
    KVTest::TempInstallation install;
    QString error;
    const QString first = install.file(QStringLiteral("Data/first.db"));
    const QString second = install.file(QStringLiteral("Data/second.db"));
    ASSERT_TRUE(OpenDBConnection(QStringLiteral("Work"), first, "k1", error));
    auto held = GetDBConnection(QStringLiteral("work"), error);
    ASSERT_TRUE(held);
    ASSERT_TRUE(
        held->database()->newCommand()->execute(QStringLiteral("CREATE TABLE A(V INTEGER)")));

    // Reopening the alias on another file, then closing everything, leaves the holder working
    // on the file it had.
    ASSERT_TRUE(OpenDBConnection(QStringLiteral("Work"), second, "k2", error));
    EXPECT_EQ(GetDBConnection(QStringLiteral("Work"), error)->filePath(), second);
    CloseAllDBConn();
    EXPECT_EQ(GetDBConnection(QStringLiteral("Work"), error), nullptr);
    ASSERT_TRUE(heldOpen(first)) << "closed under its holder";

    EXPECT_EQ(held->filePath(), first);
    EXPECT_TRUE(
        held->database()->newCommand()->execute(QStringLiteral("INSERT INTO A VALUES(?)"), {5}));
    QString transactionError;
    EXPECT_TRUE(held->beginTrans(transactionError)) << transactionError.toStdString();
    EXPECT_TRUE(held->rollbackTrans(transactionError)) << transactionError.toStdString();
    held.reset();
    EXPECT_FALSE(heldOpen(first));
}

// A restore closes every connection and opens them again on their files with their keys; one
// that no longer opens is named, the others are open again all the same.
TEST(DatabaseConnections, ConnectionsClosedTogetherOpenAgainWithTheirKeys)
{
    KVTest::TempInstallation install;
    const QString first = install.file(QStringLiteral("Data/first.db"));
    const QString second = install.file(QStringLiteral("Data/second.db"));
    ASSERT_TRUE(makeStore(QStringLiteral("First"), first, "k1", 1));
    ASSERT_TRUE(makeStore(QStringLiteral("Second"), second, "k2", 2));
    QString error;
    ASSERT_TRUE(OpenDBConnection(QStringLiteral("First"), first, "k1", error));
    ASSERT_TRUE(OpenDBConnection(QStringLiteral("Second"), second, "k2", error));

    CloseAllDBConn();
    EXPECT_EQ(GetDBConnection(QStringLiteral("First"), error), nullptr);
    ASSERT_TRUE(ReopenClosedDBConn(error)) << error.toStdString();
    ASSERT_NE(GetDBConnection(QStringLiteral("First"), error), nullptr);
    ASSERT_NE(GetDBConnection(QStringLiteral("Second"), error), nullptr);
    EXPECT_EQ(count(QStringLiteral("First"), QStringLiteral("T")), 1);
    EXPECT_EQ(count(QStringLiteral("Second"), QStringLiteral("T")), 1);

    CloseAllDBConn();
    // The second file is now a database of another key.
    ASSERT_TRUE(QFile::remove(second));
    ASSERT_TRUE(makeStore(QStringLiteral("Other"), second, "k3", 3));
    EXPECT_FALSE(ReopenClosedDBConn(error));
    EXPECT_TRUE(error.contains(second)) << error.toStdString();
    ASSERT_NE(GetDBConnection(QStringLiteral("First"), error), nullptr);
    EXPECT_EQ(count(QStringLiteral("First"), QStringLiteral("T")), 1);
    EXPECT_EQ(GetDBConnection(QStringLiteral("Second"), error), nullptr);
}

TEST(DatabaseConnections, QueriesKeepTheirDatabaseOpenAfterTheConnectionIsGone)
{
    KVTest::TempInstallation install;
    QString error;
    const QString file = install.file(QStringLiteral("Data/q.db"));
    ASSERT_TRUE(OpenDBConnection(QStringLiteral("Work"), file, "k1", error));
    std::shared_ptr<KVDB::IDBQuery> query;
    std::shared_ptr<KVDB::IDBCommand> command;
    {
        const auto connection = GetDBConnection(QStringLiteral("Work"), error);
        query = connection->database()->newQuery();
        command = connection->database()->newCommand();
    }
    CloseDBConnection(QStringLiteral("Work"));
    ASSERT_TRUE(heldOpen(file)) << "closed under its queries";

    ASSERT_TRUE(command->execute(QStringLiteral("CREATE TABLE B(V TEXT)")))
        << command->lastError().toStdString();
    ASSERT_TRUE(
        command->execute(QStringLiteral("INSERT INTO B VALUES(?)"), {QStringLiteral("留")}));
    ASSERT_TRUE(query->open(QStringLiteral("SELECT V FROM B"))) << query->lastError().toStdString();
    ASSERT_EQ(query->recordCount(), 1);
    EXPECT_EQ(query->fields()->field(0)->asString(), QStringLiteral("留"));
    query.reset();
    command.reset();
    EXPECT_FALSE(heldOpen(file));
}

// A store opened ahead on a thread of its own becomes the connection of the first opening of
// the same file with the same key, which waits for it: written at once, every core busy, and
// held open once. Another key, a file replaced meanwhile or a missing file never get it.
TEST(DatabaseConnections, AnOpeningAheadServesOnlyItsOwnFileAndKey)
{
    KVTest::TempInstallation install;
    QString error;
    const QString file = install.file(QStringLiteral("Data/ahead.db"));
    const QByteArray key = "a passphrase, derived slowly";
    ASSERT_TRUE(makeStore(QStringLiteral("Make"), file, key, 0));
    BusyCores busy;

    for (int round = 1; round <= 4; ++round) {
        OpenDBConnectionAhead(file, key);
        if (round > 2) // else asked for while the opening ahead is still starting
            ASSERT_TRUE(waitUntilHeld(file));
        ASSERT_TRUE(OpenDBConnection(QStringLiteral("Store"), file, key, error))
            << error.toStdString();
        EXPECT_EQ(descriptorsOn(file), 1) << "round " << round;
        {
            auto command =
                GetDBConnection(QStringLiteral("Store"), error)->database()->newCommand();
            ASSERT_TRUE(command->execute(QStringLiteral("INSERT INTO T VALUES(?)"), {round}))
                << command->lastError().toStdString();
        }
        EXPECT_EQ(count(QStringLiteral("Store"), QStringLiteral("T")), round + 1);
        CloseDBConnection(QStringLiteral("Store"));
        EXPECT_FALSE(heldOpen(file));
    }

    // A wrong key is refused as ever, and the opening ahead is closed.
    OpenDBConnectionAhead(file, key);
    EXPECT_FALSE(OpenDBConnection(QStringLiteral("Store"), file, "wrong", error));
    EXPECT_FALSE(heldOpen(file));

    // A file replaced after it was opened ahead (a restore) is opened anew.
    const QString replacement = install.file(QStringLiteral("Data/replacement.db"));
    ASSERT_TRUE(makeStore(QStringLiteral("Make"), replacement, key, 42));
    OpenDBConnectionAhead(file, key);
    ASSERT_TRUE(waitUntilHeld(file));
    ASSERT_EQ(
        ::rename(QFile::encodeName(replacement).constData(), QFile::encodeName(file).constData()),
        0);
    ASSERT_TRUE(OpenDBConnection(QStringLiteral("Store"), file, key, error));
    auto query = GetDBConnection(QStringLiteral("Store"), error)->database()->newQuery();
    ASSERT_TRUE(query->open(QStringLiteral("SELECT V FROM T")));
    ASSERT_EQ(query->recordCount(), 1);
    EXPECT_EQ(query->fields()->field(0)->asInteger(), 42);
    query.reset();
    CloseDBConnection(QStringLiteral("Store"));

    // A missing file is made by the opening proper alone; an opening nobody takes is dropped
    // with the connections.
    const QString missing = install.file(QStringLiteral("Data/missing.db"));
    OpenDBConnectionAhead(missing, key);
    EXPECT_FALSE(QFileInfo::exists(missing));
    OpenDBConnectionAhead(file, key);
    ASSERT_TRUE(waitUntilHeld(file));
    CloseAllDBConn();
    EXPECT_FALSE(heldOpen(file));
}

} // namespace database_keys_test
