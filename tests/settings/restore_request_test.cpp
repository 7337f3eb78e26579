// Which backup files a restore accepts, the request it registers, and the data manager tool
// started in the request's mode at shutdown (a recording program stands in for the tool).
#include "KVTestSupport.h"
#include "SettingsFixtures.h"
#include "core/f_DataVO.h"
#include "platform/IniFile.h"
#include "runtime/KVSession.h"
#include "settings/f_DbRestoreRequest.h"
#include "startup/f_DataToolHandOver.h"

#include <QFile>
#include <gtest/gtest.h>

namespace {

using DbRestore::RestoreChoice;

// Every row runs one path through AcceptsRestoreFile for one of five choices, so two rows that
// differ in a single part show which part decides. The first two paths, for instance, differ only
// in the connection name, and only AppCon belongs to the finance choice.
TEST(RestoreRequestTest, FileNameRulesForTheChosenDatabase)
{
    const QString base = QStringLiteral("01");
    // The initialiser is positional, so a field inserted into RestoreChoice would shift these
    // values. The connection index counts from 1: here it picks AppCon, the first name of the
    // list.
    const RestoreChoice finance{QStringLiteral("09"),
                                base,
                                {QStringLiteral("AppCon"), QStringLiteral("02_MainAppCon")},
                                1,
                                QStringLiteral("/data/09/Finance.mdb")};
    // Index 2 picks 02_MainAppCon. That name holds an underscore itself, so a file name cannot
    // simply be split at its underscores to find the connection.
    RestoreChoice secondConn = finance;
    secondConn.connIndex = 2;
    const RestoreChoice portal{base, base, {QStringLiteral("MainAppCon")}, 1, QString()};
    // The connection list is empty while the index is still 1, so matching has to work here
    // without looking up a name.
    const RestoreChoice all{QStringLiteral("ALL"), base, {}, 1, QString()};
    // Differs from portal only in having a database path. Both .dat names tried with it carry its
    // code 01, the second also the base name Main, and neither is accepted.
    const RestoreChoice single{
        base, base, {QStringLiteral("MainAppCon")}, 1, QStringLiteral("/x/Main.db")};
    struct Case
    {
        // Points at the locals above, which have to outlive the table.
        const RestoreChoice* choice;
        const char* file;
        bool accepted;
    };
    const Case cases[] = {
        {&finance, "/b/Backup_09_AppCon_99999999999999.bak", true},           // a: per connection
        {&finance, "/b/Backup_09_Other_99999999999999.bak", false},           // a: other connection
        {&secondConn, "/b/Backup_09_02_MainAppCon_99999999999999.bak", true}, // a: "_" in name
        {&finance, "/b/Backup_09_ALL_20240102030405.dat", true},              // c
        {&finance, "/b/Backup_09_ALL_20240102030405.DAT", true},              // c: extension case
        {&finance, "/b/backup_09_ALL_20240102030405.dat", false},             // prefixes keep case
        {&finance, "/b/Finance_09_20240102.dat", true},                       // d: older name
        {&all, "/b/Backup_ALL_ALLDBFILE_20240102030405.dat", true},           // b
        {&all, "/b/Backup_ALL_ALLDBFILE_99999999999999.bak", true},           // e
        {&all, "/b/Backup_09_ALL_20240102030405.dat", false},                 // b: other files
        {&all, "/b/Backup_09_AppCon_99999999999999.bak", false},              // e: other files
        {&finance, "/b/Backup_ALL_ALLDBFILE_20240102030405.dat", false},
        {&portal, "/b/Backup_02_MainAppCon_99999999999999.bak", true}, // f
        {&finance, "/b/Backup_02_MainAppCon_99999999999999.bak", false},
        {&single, "/b/Backup_01_MainAppCon_20240102030405.dat", false}, // single connection .dat
        {&single, "/b/Main_01_20240102.dat", false},                    // d: not for the base app
    };
    // Some paths occur twice under different choices with opposite results, such as
    // Backup_09_ALL_20240102030405.dat, which finance accepts and all refuses. A failure message
    // therefore has to be read together with the expected value.
    for (const Case& c : cases)
        EXPECT_EQ(DbRestore::AcceptsRestoreFile(*c.choice, QString::fromUtf8(c.file)), c.accepted)
            << c.file;
}

// Both paths contain 02_MainAppCon, the first in the file name and the second in a folder. A
// search over the full path would give both of them kind 2.
TEST(RestoreRequestTest, KindFollowsTheFileNameNotItsFolder)
{
    const TResotrParams older = DbRestore::BuildRestoreRequest(
        QStringLiteral("/b/Backup_02_MainAppCon_99999999999999.bak"));
    EXPECT_EQ(older.Kind, u"2");
    // The whole string is compared, so the order of the pairs and the absence of a closing
    // semicolon count too.
    EXPECT_EQ(older.Params, QStringLiteral("ConnectName=02_MainAppCon;AppCode=01"));
    EXPECT_EQ(older.BackupFile, QStringLiteral("/b/Backup_02_MainAppCon_99999999999999.bak"));

    const TResotrParams inFolder = DbRestore::BuildRestoreRequest(
        QStringLiteral("/b/02_MainAppCon/Backup_09_AppCon_99999999999999.bak"));
    EXPECT_EQ(inFolder.Kind, u"3");
    EXPECT_TRUE(inFolder.Params.isEmpty());
}

TEST(RestoreRequestTest, BackupTimeFromTheName)
{
    // The fourteen digits before the extension are read as year, month, day, hour, minute and
    // second.
    EXPECT_EQ(DbRestore::ExtractBackupTime(QStringLiteral("Backup_01_Conn_20240102030405.dat")),
              QStringLiteral("2024-01-02 03:04:05"));
    // The same digits without an extension give an empty string, so a caller has to cope with no
    // time even when the digits are complete.
    EXPECT_EQ(DbRestore::ExtractBackupTime(QStringLiteral("Backup_01_Conn_20240102030405")),
              QString());
    EXPECT_EQ(DbRestore::ExtractBackupTime(QStringLiteral("Backup_01_Conn_.dat")), QString());
}

// Nothing removes the request at the end. A later test that depends on the pending request has to
// store its own first, as the ones below do.
TEST(RestoreRequestTest, LaterRequestReplacesTheEarlierInTheMainFrameBag)
{
    DbRestore::StoreRestoreRequest(DbRestore::BuildRestoreRequest(QStringLiteral("/b/a.bak")));
    DbRestore::StoreRestoreRequest(DbRestore::BuildRestoreRequest(QStringLiteral("/b/b.bak")));
    const auto pending = DbRestore::PendingRestoreRequest();
    // Reading through an empty optional is undefined, so the test has to stop here if nothing is
    // pending.
    ASSERT_TRUE(pending.has_value());
    EXPECT_EQ(pending->BackupFile, u"/b/b.bak");
    EXPECT_EQ(KVRuntime::GetMainFrameDataVO()->getObjectParameter(QStringLiteral("RestoreParam")) !=
                  nullptr,
              true);
}

// The file a pending restore reads is known by the file on disk, whichever path names it; a
// request without a backup file reads none.
TEST(RestoreRequestTest, TheFileAPendingRestoreReadsIsTheSameFileOnDisk)
{
    KVTest::TempInstallation install;
    const QString chosen =
        install.file(QStringLiteral("b/Backup_01_MainAppCon_99999999999999.bak"));
    ASSERT_TRUE(KVTest::writeFile(chosen, "zip"));
    ASSERT_TRUE(KVTest::writeFile(install.file(QStringLiteral("b/Other.bak")), "zip"));
    // On Unix this makes l a symbolic link to folder b. Paths through l and b then differ as text
    // but lead to one file, so comparing tidied path strings would not be enough.
    ASSERT_TRUE(QFile::link(install.file(QStringLiteral("b")), install.file(QStringLiteral("l"))));
    DbRestore::StoreRestoreRequest(DbRestore::BuildRestoreRequest(chosen));
    const struct
    {
        const char* path;
        bool reads;
    } cases[] = {
        {"b/Backup_01_MainAppCon_99999999999999.bak", true},
        {"b/../b/./Backup_01_MainAppCon_99999999999999.bak", true},
        {"l/Backup_01_MainAppCon_99999999999999.bak", true}, // through a link
        {"b/Other.bak", false},
        {"b/Backup_01_MainAppCon_99999999999999.bak.~work", false}, // not there
    };
    for (const auto& c : cases)
        EXPECT_EQ(DbRestore::PendingRestoreReads(install.file(QLatin1String(c.path))), c.reads)
            << c.path;
    // Only Kind is set, which leaves BackupFile empty. An empty name must match neither an
    // existing file nor a folder such as the root.
    DbRestore::StoreRestoreRequest({.Kind = QStringLiteral("4")});
    EXPECT_FALSE(DbRestore::PendingRestoreReads(install.file(QStringLiteral("b/Other.bak"))));
    EXPECT_FALSE(DbRestore::PendingRestoreReads(install.root()));
}

// The window's request reaches the data manager tool's entry of the closing occasion: the mode
// word and the file in the section the tool reads.
TEST(RestoreRequestTest, ClosingEntryCarriesTheRequestsModeAndFile)
{
    KVTest::TempInstallation install;
    struct Case
    {
        const char* file;
        const char* mode;
        const char* section;
        const char* key;
    };
    // By the kind test above, the first name gives kind 2 and the second kind 3. Mode word,
    // section and key change together with the kind.
    const Case cases[] = {
        {"Backup_02_MainAppCon_99999999999999.bak", "QuenzorDBRestoreKV20", "Restore",
         "KVPortal20DBPath"},
        {"Backup_09_AppCon_99999999999999.bak", "QuenzorDBRestoreSpecial", "autoBakup",
         "RestoreFileName"},
    };
    for (const Case& c : cases) {
        const QString file = install.file(QString::fromUtf8(c.file));
        // PrepareDBBackupEntry is not handed the request, so it has to be stored first. The second
        // pass replaces the first one's request, and the backup file itself is never created
        // because only its path travels.
        DbRestore::StoreRestoreRequest(DbRestore::BuildRestoreRequest(file));
        TAppExtInfo entry;
        PrepareDBBackupEntry(entry, false);
        EXPECT_EQ(entry.runParams, QString::fromLatin1(c.mode)) << c.file;
        EXPECT_EQ(entry.runOccasion, OccasionClosing) << c.file;
        EXPECT_EQ(IniFile::read(GetDataToolSettingsFile(), QString::fromLatin1(c.section),
                                QString::fromLatin1(c.key)),
                  file);
    }
}

} // namespace
