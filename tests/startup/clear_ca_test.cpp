/*
 * Checks the removal of other taxpayers' certificate folders, from the bare deletion up to the
 * worker thread that carries it out. CaTree builds a folder tree on disk from two lists, one of
 * folders that must survive and one of folders that must go, and the tests compare the disk with
 * those lists afterwards. The settings are first gathered into a plan, which says whether cleaning
 * is allowed and where. The plan is then carried out, either directly or by the worker after a
 * delay.
 */
#include "KVTestSupport.h"

#include "company/f_ClearOtherCA.h"
#include "runtime/KVConfig.h"
#include "runtime/KVSession.h"
#include "runtime/KVSubApps.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>

#include <gtest/gtest.h>

namespace {

// A CA folder with kept folders at several depths, a link to a folder outside, and files.
class CaTree
{
public:
    // Folders come into being by writing a file into them, so none of them is empty when the
    // deletion starts. The two links lead into a second temporary folder, whose content must
    // survive.
    CaTree()
    {
        for (const char* folder : kept)
            make(folder);
        for (const char* folder : deleted)
            make(folder);
        EXPECT_TRUE(KVTest::writeFile(m_outside.filePath(QStringLiteral("222/cert.pfx")), "x"));
        EXPECT_TRUE(QFile::link(m_outside.filePath(QStringLiteral("222")),
                                path(QStringLiteral("A/other222link"))));
        EXPECT_TRUE(QFile::link(m_outside.path(), path(QStringLiteral("B/linkroot"))));
    }
    // Ends in a slash, which path() relies on when it appends the relative part.
    QString root() const { return m_root.path() + u'/'; }
    QString path(const QString& relative) const { return root() + relative; }
    QString outside(const QString& relative) const { return m_outside.filePath(relative); }
    void make(const char* relative)
    {
        EXPECT_TRUE(
            KVTest::writeFile(path(QLatin1String(relative) + QStringLiteral("/c.pfx")), "x"));
    }

    // A folder stays if its name contains the id in upper or lower case, and so does what lies
    // below it, such as deep/old. Folders leading to a match stay too, like A/mid. REVENUE_root
    // stays without any id, and B stays although nothing below it matches.
    static constexpr const char* kept[] = {
        "A",
        "A/91420100MA4K",
        "A/x-91420100ma4k-y/deep/old",
        "A/REVENUE_root",
        "A/mid/deeper/91420100MA4K",
        "A/mid",
        "A/mid/deeper",
        "B",
        "C/91420100MA4K@x",
    };
    // 91420100 is only the beginning of the id, so that folder does not count as a match and goes
    // together with 444.
    static constexpr const char* deleted[] = {
        "A/222", "A/mid/333", "A/mid/deeper/444", "A/mid/deeper/444/91420100", "B/555/666",
    };

private:
    QTemporaryDir m_root;
    QTemporaryDir m_outside;
};

TEST(ClearOtherCA, KeepsTheTaxpayersFoldersAtEveryDepthAndTheWayToThem)
{
    CaTree tree;
    // The id is given in lower case while most of the folder names have it in upper case, so the
    // comparison must ignore case.
    DeleteOtherCaFolders(tree.root(), QStringLiteral("91420100ma4k"));
    for (const char* folder : CaTree::kept)
        EXPECT_TRUE(QDir(tree.path(QLatin1String(folder))).exists()) << folder;
    for (const char* folder : CaTree::deleted)
        EXPECT_FALSE(QDir(tree.path(QLatin1String(folder))).exists()) << folder;
    EXPECT_TRUE(QFile::exists(tree.outside(QStringLiteral("222/cert.pfx"))))
        << "a link is never followed";
    EXPECT_TRUE(QFile::exists(tree.path(QStringLiteral("A/mid/c.pfx"))))
        << "a folder on the way to a kept folder keeps its files";
}

TEST(ClearOtherCA, EmptyIdOrSwitchedOffDeletesNothing)
{
    CaTree tree;
    DeleteOtherCaFolders(tree.root(), QString());
    // Apart from enabled the plan is complete, so nothing but the switch can hold the deletion
    // back.
    TCaCleanupPlan plan{.enabled = false,
                        .userCaFolder = tree.root(),
                        .programCaFolder = tree.root(),
                        .taxpayerId = QStringLiteral("91420100MA4K")};
    ClearOtherTaxpayerCA(plan);
    // Checked once, after both calls, so a deletion by either of them would show.
    for (const char* folder : CaTree::deleted)
        EXPECT_TRUE(QDir(tree.path(QLatin1String(folder))).exists()) << folder;
}

TEST(ClearOtherCA, PlanNeedsTheEnterpriseEditionTheSwitchAndTwoFolders)
{
    KVTest::TempInstallation install;
    const TCaCleanupPlan plain = TakeCaCleanupPlan();
    EXPECT_FALSE(plain.enabled);
    // The program's folder is filled in even when the plan is not enabled.
    EXPECT_EQ(plain.programCaFolder, install.file(QStringLiteral("CA/")));

    // In the tax-agent edition the other folders are the clients' certificates.
    struct Case
    {
        const char* edition;
        const char* clearSwitch;
        const char* userFolder; // below the installation, "" its root; none without
        // Only the first row is enabled, and the others each break one condition: the edition, the
        // switch or the user folder. An empty userFolder gives the installation root, which does
        // not count as a separate user folder.
        bool enabled;
    } const cases[] = {
        {"10", "1", "User/", true},  {"100", "1", "User/", false}, {"50", "1", "User/", false},
        {"10", "0", "User/", false}, {"10", "1", nullptr, false},  {"10", "1", "", false},
    };
    for (const Case& c : cases) {
        KVRuntime::SetAppVerTypeCode(QLatin1String(c.edition));
        ASSERT_TRUE(KVRuntime::WriteIniValueString(
            KVRuntime::GetSysConfigFile(), QStringLiteral("SysCofig"),
            QStringLiteral("ClearExcludeCA"), QLatin1String(c.clearSwitch)));
        TSubAppInfo frame;
        frame.code = QStringLiteral("07620100010000");
        frame.userPath = c.userFolder ? install.file(QLatin1String(c.userFolder)) : QString();
        SubApps::SetMainFrameInfo(frame);
        EXPECT_EQ(TakeCaCleanupPlan().enabled, c.enabled)
            << c.edition << " switch " << c.clearSwitch << " folder "
            << (c.userFolder ? c.userFolder : "none");
    }
    // The edition and the main frame's data outlive this test's installation, so both are reset.
    KVRuntime::SetAppVerTypeCode(QString());
    SubApps::Clear();
}

TEST(ClearOtherCA, WorkerCutsItsWaitShortWhenToldToStop)
{
    CaTree tree;
    TCaCleanupPlan plan{.enabled = true,
                        .userCaFolder = tree.root(),
                        .programCaFolder = tree.root(),
                        .taxpayerId = QStringLiteral("91420100MA4K@agent")};
    // The part from the @ on is cut off, which leaves 91420100MA4K. With the suffix still there,
    // the folder A/91420100MA4K would not contain the id and would be deleted.
    plan.taxpayerId = plan.taxpayerId.left(plan.taxpayerId.indexOf(u'@'));
    TClearOtherCAThread worker(plan, 60000);
    QElapsedTimer timer;
    timer.start();
    worker.start();
    // The request may arrive before the thread has begun to wait, and it must take effect then as
    // well.
    worker.RequestStop();
    // The limit of 20 seconds is well below the worker's delay of 60, so a wait that is not cut
    // short fails here.
    ASSERT_TRUE(worker.wait(20000));
    EXPECT_LT(timer.elapsed(), 20000);
    // Stopping ends only the delay: the cleanup itself is still carried out.
    EXPECT_FALSE(QDir(tree.path(QStringLiteral("A/222"))).exists());
    EXPECT_TRUE(QDir(tree.path(QStringLiteral("A/91420100MA4K"))).exists());
}

} // namespace
