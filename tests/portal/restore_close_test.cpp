// The automatic backup chosen for a restore, and the portal's real close that follows: the
// close-time automatic backup leaves the chosen file as it is, and the data manager tool that
// the close starts puts back exactly that backup's database.
#include "../datamgr/restore_safety_support.h"
#include "DefaultContainer.h"
#include "KVTestSupport.h"
#include "core/Gbk.h"
#include "mainwindow/f_MainFrameAtWork.h"
#include "mainwindow/f_PortalShutdown.h"
#include "platform/KVPaths.h"
#include "portal/f_MainFrameBinding.h"
#include "runtime/KVDatabase.h"
#include "runtime/KVPortalSchema.h"
#include "runtime/KVSubApps.h"
#include "settings/f_DbBackupRestoreInner.h"
#include "settings/f_DbRestoreRequest.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QCryptographicHash>
#include <QFile>
#include <QProcess>
#include <QTabWidget>
#include <gtest/gtest.h>

namespace restore_close_test {
namespace {

using RestoreSafetyTest::FilesBelow;

const QString kChild = QStringLiteral("RestoreAtCloseChild.DISABLED_ClosesThePortal");

std::string digestOf(const QByteArray& bytes)
{
    return QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex().toStdString();
}

// The database an archive holds under `entry`, as `unzip -p` gives it.
QByteArray entryOf(const QString& archive, const QString& entry)
{
    QProcess unzip;
    unzip.start(QStringLiteral("unzip"), {QStringLiteral("-p"), archive, entry});
    return unzip.waitForFinished(60000) && unzip.exitCode() == 0 ? unzip.readAllStandardOutput()
                                                                 : QByteArray();
}

// One run of the portal's window, in a process of its own: the backup page opened on the
// portal's database does what the arguments say ("switch-on": ticks 自动备份; "restore <file>":
// asks for the restore of that file), then the main window closes as a person closes it, and
// the close ends the process.
TEST(RestoreAtCloseChild, DISABLED_ClosesThePortal)
{
    const QStringList arguments = QCoreApplication::arguments();
    const qsizetype at = arguments.indexOf(QStringLiteral("--"));
    ASSERT_GE(at, 0);
    const QString action = arguments.value(at + 1);
    DefaultContainerScope container;
    ASSERT_TRUE(container.Load(KVPaths::installRoot()));
    // The portal's database opens as the start opens it.
    QString error;
    ASSERT_TRUE(KVRuntime::InitADOCon(SubApps::BaseAppCode(), error)) << error.toStdString();
    KVTest::MessageBoxRecorder boxes(KVMessageBox::Yes);
    {
        Tfrm_DbBackupRestoreInner page;
        const int portal = page.cbSystemName->findData(QStringLiteral("01"));
        ASSERT_GT(portal, 0);
        page.cbSystemName->setCurrentIndex(portal);
        emit page.cbSystemName->activated(portal);
        if (action == u"switch-on") {
            ASSERT_FALSE(page.cbxAutoBackup->isHidden()) << "the portal offers its backup";
            ASSERT_FALSE(page.cbxAutoBackup->isChecked());
            page.cbxAutoBackup->click();
        } else {
            ASSERT_EQ(action, QStringLiteral("restore"));
            page.pgcBackupRestore->setCurrentWidget(page.kstrnrtbshtspRestore);
            const int connection = page.cbDBConnName->findText(QStringLiteral("门户数据库"));
            ASSERT_GT(connection, 0);
            page.cbDBConnName->setCurrentIndex(connection);
            emit page.cbDBConnName->activated(connection);
            page.ChooseBackupFile(arguments.value(at + 2));
            page.tBtnOKClick();
            ASSERT_TRUE(DbRestore::PendingRestoreRequest().has_value());
        }
    }
    TMainFrameServices services;
    TPortalMainFrame frame(std::move(services));
    frame.AtWork().Shutdown().SetCloseEnabled(true);
    frame.AtWork().Shutdown().FormCloseQuery(); // ends the process
    FAIL() << "the close did not end the process";
}

TEST(RestoreAtClose, TheChosenAutomaticBackupIsWhatComesBackAndStaysAsItWas)
{
    RestoreSafetyTest::ShippedInstallation install;
    ASSERT_TRUE(install.runPortalOnce());
    const QString database = install.file(QStringLiteral("Data/KVPortal.db"));
    ASSERT_TRUE(QFileInfo::exists(database));

    // The person switches the portal's automatic backup on; the close writes the backup.
    ASSERT_EQ(KVTest::runTestInChild(kChild, {QStringLiteral("--"), QStringLiteral("switch-on")}),
              0);
    const QStringList made =
        FilesBelow(install.root(), {QStringLiteral("Backup_01_MainAppCon_99999999999999.bak")});
    ASSERT_EQ(made.size(), 1) << made.join(u' ').toStdString();
    const QString chosen = install.file(made.first());
    const QByteArray chosenBytes = KVTest::readFile(chosen);
    const QByteArray backedUp = entryOf(chosen, QStringLiteral("KVPortal.db"));
    ASSERT_FALSE(backedUp.isEmpty());

    // Another run: the portal writes its database again, then the person asks for the restore
    // of that backup and closes the portal.
    ASSERT_TRUE(install.runPortalOnce());
    const QByteArray beforeRestore = KVTest::readFile(database);
    ASSERT_NE(digestOf(beforeRestore), digestOf(backedUp));
    ASSERT_EQ(
        KVTest::runTestInChild(kChild, {QStringLiteral("--"), QStringLiteral("restore"), chosen}),
        0);
    // The tool the close started ends the restore with its line in its log.
    const auto restoreEnded = [&] {
        for (const QString& name : FilesBelow(install.root(), {QStringLiteral("*.log")})) {
            const QString text = Gbk::decode(KVTest::readFile(install.file(name)));
            if (text.contains(QStringLiteral("数据还原（门户3.0 ）")))
                return true;
        }
        return false;
    };
    ASSERT_TRUE(QTest::qWaitFor(restoreEnded, 120000));

    EXPECT_EQ(digestOf(KVTest::readFile(chosen)), digestOf(chosenBytes))
        << "the chosen backup was written over";
    // The backup carries its database keyed as every backup is; the restore keys it anew.
    const QString backedUpFile = install.file(QStringLiteral("backed-up.db"));
    ASSERT_TRUE(KVTest::writeFile(backedUpFile, backedUp));
    const QByteArray backedUpRows = KVTest::rowsOf(backedUpFile, KVRuntime::ArchiveDatabaseKey());
    ASSERT_FALSE(backedUpRows.isEmpty());
    EXPECT_EQ(KVTest::rowsOf(database, KVRuntime::DatabaseKey()), backedUpRows)
        << "the restored database is not the chosen backup's";
}

} // namespace
} // namespace restore_close_test
