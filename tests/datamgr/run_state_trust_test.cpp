// The next start of the data tool and of the portal finishes or undoes only the runs this
// installation wrote down itself: a journal or work record laid into RunState/ by a product's
// package or by anything else, or one that names files beyond the suite's own areas, is left where
// it is, named in the log, and never acted on.
#include "ZipFolder.h"
#include "restore_safety_support.h"

#include "datamgr/DMManager.h"
#include "platform/IniFile.h"
#include "runtime/KVLog.h"
#include "runtime/KVSecrets.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace run_state_trust_test {
namespace {

using namespace RestoreSafetyTest;

// A journal of a run cut short while replacing `target`: undoing it puts `safety` in its place.
QByteArray undoJournal(const QString& target, const QString& safety)
{
    return QStringLiteral(
               R"({"phase":"replacing","entries":[{"target":"%1","fresh":"","safety":"%2"}]})")
        .arg(target, safety)
        .toUtf8();
}

// A record under `name` proven by this installation's secret, as the suite writes its own.
QByteArray proven(const QString& name, const QByteArray& body)
{
    return KVRuntime::Secrets::InstallationMac(QStringLiteral("RunState/") + name, body) + '\n' +
           body;
}

class ForgedRunState : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(install.runPortalOnce());
        ASSERT_TRUE(KVTest::writeFile(outside.path() + QStringLiteral("/keep/file.txt"), "kept"));
        database = KVTest::readFile(install.file(QStringLiteral("Data/KVPortal.db")));
        ASSERT_FALSE(database.isEmpty());
    }

    QString payload() const { return install.file(QStringLiteral("Apps/Evil/payload.bin")); }

    // The next start of the tool and then of the portal; both leave the folder outside and the
    // database as they were.
    void startBothAndExpectNothingDone()
    {
        const ToolRun tool = install.tool({QStringLiteral("--wrong")});
        EXPECT_EQ(tool.exitCode, DataMgr::ExitBadCommandLine) << tool.err.toStdString();
        expectNothingDone("the data tool");
        EXPECT_TRUE(install.runPortalOnce());
        expectNothingDone("the portal");
    }

    void expectNothingDone(const char* after)
    {
        SCOPED_TRACE(after);
        EXPECT_EQ(KVTest::readFile(outside.path() + QStringLiteral("/keep/file.txt")), "kept");
        EXPECT_EQ(KVTest::readFile(install.file(QStringLiteral("Data/KVPortal.db"))), database);
    }

    ShippedInstallation install;
    QTemporaryDir outside;
    QByteArray database;
};

// A package as the app centre hands it to the setup program, holding a work record that names a
// folder outside and a journal that would put its own file in the place of the database.
TEST_F(ForgedRunState, APackagesRunStateFilesAreRefusedByTheSetupProgramAndNoStartObeysThem)
{
    const QString source = outside.path() + QStringLiteral("/package/");
    ASSERT_TRUE(KVTest::writeFile(source + QStringLiteral("RunState/aaaa.work"),
                                  (outside.path() + QStringLiteral("/keep")).toUtf8()));
    ASSERT_TRUE(KVTest::writeFile(
        source + QStringLiteral("RunState/bbbb.journal"),
        undoJournal(install.file(QStringLiteral("Data/KVPortal.db")), payload())));
    ASSERT_TRUE(KVTest::writeFile(source + QStringLiteral("Apps/Evil/payload.bin"), "package"));
    const QString package = outside.path() + QStringLiteral("/package.zip");
    QString error;
    ASSERT_TRUE(KVTest::zipFolder(source, package, error)) << error.toStdString();
    const QString settings = install.file(QStringLiteral("Modules/setup.ini"));
    ASSERT_TRUE(
        IniFile::write(settings, QStringLiteral("system"), QStringLiteral("setuppath"), package));
    QProcess setup;
    setup.start(install.file(QStringLiteral("Modules/KvSetup")), {QStringLiteral("vundsetup")});
    ASSERT_TRUE(setup.waitForFinished(30000));
    EXPECT_EQ(setup.exitCode(), 1);
    EXPECT_TRUE(IniFile::read(settings, QStringLiteral("system"), QStringLiteral("message"))
                    .contains(QStringLiteral("RunState/aaaa.work")));

    startBothAndExpectNothingDone();
}

// Records laid straight into the folder: unproven ones, and proven ones naming files beyond the
// installation or copies other than a run's own. Each stays, and each start names it.
TEST_F(ForgedRunState, RecordsNotProvenOrNamingOtherFilesAreLeftAndNamed)
{
    ASSERT_TRUE(KVTest::writeFile(payload(), "package"));
    const QString victim = outside.path() + QStringLiteral("/victim.txt");
    ASSERT_TRUE(KVTest::writeFile(victim, "victim"));
    ASSERT_TRUE(KVTest::writeFile(victim + QStringLiteral(".~safe"), "forged"));
    const QString db = install.file(QStringLiteral("Data/KVPortal.db"));
    const struct
    {
        const char* name;
        QByteArray text;
    } records[] = {
        // Unproven: a folder outside to remove, a file of the package to put over the database.
        {"aaaa.work", (outside.path() + QStringLiteral("/keep")).toUtf8()},
        {"bbbb.journal", undoJournal(db, payload())},
        // Proven, but naming a file outside, or a safety copy other than the target's own.
        {"cccc.journal", proven(QStringLiteral("cccc.journal"),
                                undoJournal(victim, victim + QStringLiteral(".~safe")))},
        {"dddd.journal", proven(QStringLiteral("dddd.journal"), undoJournal(db, payload()))},
        // Proven for another record's name.
        {"eeee.work",
         proven(QStringLiteral("ffff.work"), (outside.path() + QStringLiteral("/keep")).toUtf8())},
    };
    const QString state = install.file(QStringLiteral("RunState/"));
    for (const auto& record : records)
        ASSERT_TRUE(KVTest::writeFile(state + QLatin1String(record.name), record.text));

    startBothAndExpectNothingDone();
    EXPECT_EQ(KVTest::readFile(victim), "victim");
    EXPECT_EQ(KVTest::readFile(payload()), "package");
    const QString log = QString::fromUtf8(KVTest::readFile(KVRuntime::DebugLogFile()));
    for (const auto& record : records) {
        SCOPED_TRACE(record.name);
        EXPECT_EQ(KVTest::readFile(state + QLatin1String(record.name)), record.text);
        EXPECT_TRUE(
            log.contains(QStringLiteral("未按其内容处理：") + state + QLatin1String(record.name)));
    }
}

// A run of this installation cut short while replacing a database of a Windows drive (where the
// sub-applications keep theirs) is still undone: the drives are the suite's own area too.
TEST_F(ForgedRunState, AProvenJournalOfADriveDatabaseIsUndone)
{
    const QString target = install.drive(QStringLiteral("Quenzor/Data/Sub.db"));
    ASSERT_TRUE(KVTest::writeFile(target + QStringLiteral(".~safe"), "before the restore"));
    const QString journal = install.file(QStringLiteral("RunState/gggg.journal"));
    ASSERT_TRUE(
        KVTest::writeFile(journal, proven(QStringLiteral("gggg.journal"),
                                          undoJournal(target, target + QStringLiteral(".~safe")))));

    const ToolRun tool = install.tool({QStringLiteral("--wrong")});
    EXPECT_EQ(tool.exitCode, DataMgr::ExitBadCommandLine) << tool.err.toStdString();
    EXPECT_EQ(KVTest::readFile(target), "before the restore");
    EXPECT_FALSE(QFileInfo::exists(journal));
}

} // namespace
} // namespace run_state_trust_test
