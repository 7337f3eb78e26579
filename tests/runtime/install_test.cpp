/*
 * Checks how a default installation is laid into a root folder, how a path is looked up in the
 * built-in tree, and how a failed start is reported. The laying tests run LayDefaultInstallation
 * on a fresh temporary folder and compare the list of laid files it fills with what is on disk.
 * Two tests change state of the whole process, the umask and the message box's answerer, and undo
 * that before they end.
 */
#include "KVTestSupport.h"

#include "platform/KVMessageBox.h"
#include "runtime/KVInstall.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <sys/stat.h>

#include <gtest/gtest.h>

namespace {

// A file that stat cannot reach gives 0, which equals none of the expected modes, so a missing
// file fails the comparison.
mode_t modeOf(const QString& file)
{
    struct stat st
    {
    };
    return ::stat(QFile::encodeName(file).constData(), &st) == 0 ? st.st_mode & 0777 : 0;
}

} // namespace

TEST(DefaultInstallation, LaidFilesFollowTheUmaskAndFilesHoldingKeysAreTheUsersAlone)
{
    struct Case
    {
        mode_t umask;
        mode_t plainMode;
    };
    // A plain file gets 0666 less the umask: 0666 without 022 is 0644. Under 077 both kinds of
    // file end as 0600, so only the first two cases tell them apart.
    const Case cases[] = {{022, 0644}, {002, 0664}, {077, 0600}};
    for (const Case& c : cases) {
        SCOPED_TRACE(QString::number(c.umask, 8).toStdString());
        QTemporaryDir root;
        ASSERT_TRUE(root.isValid());
        // Put back before the first assertion that could leave the test, or later tests would run
        // with this umask.
        const mode_t saved = ::umask(c.umask);
        QStringList laid;
        QString error;
        const bool ok = KVRuntime::LayDefaultInstallation(root.path(), laid, error);
        ::umask(saved);
        ASSERT_TRUE(ok) << error.toStdString();
        ASSERT_TRUE(laid.contains(QStringLiteral("AppComs/Main/KVCommon.ini")));
        for (const QString& relative : laid) {
            const mode_t expected =
                relative == QStringLiteral("AppComs/Main/KVCommon.ini") ? 0600 : c.plainMode;
            EXPECT_EQ(modeOf(root.filePath(relative)), expected) << relative.toStdString();
        }
    }
}

TEST(DefaultInstallation, ExistingFilesAndLinksAreKept)
{
    QTemporaryDir root;
    ASSERT_TRUE(root.isValid());
    const QString target = root.filePath(QStringLiteral("AppComs/Main/KVCommon.ini"));
    const QString victim = root.filePath(QStringLiteral("victim.txt"));
    ASSERT_TRUE(KVTest::writeFile(victim, "mine"));
    ASSERT_TRUE(QDir().mkpath(root.filePath(QStringLiteral("AppComs/Main"))));
    // The link stands where KVCommon.ini would be laid and points to victim.txt: a write through
    // it would change the victim's text.
    ASSERT_TRUE(QFile::link(victim, target));
    QStringList laid;
    QString error;
    ASSERT_TRUE(KVRuntime::LayDefaultInstallation(root.path(), laid, error)) << error.toStdString();
    EXPECT_FALSE(laid.contains(QStringLiteral("AppComs/Main/KVCommon.ini")));
    EXPECT_EQ(KVTest::readFile(victim), "mine");
}

TEST(StartFailure, IsShownInABoxWhereSomeoneCanAnswerIt)
{
    QStringList shown;
    KVMessageBox::setAnswerer([&shown](const KVMessageBox::Request& box) {
        shown << box.text;
        return KVMessageBox::Ok;
    });
    EXPECT_EQ(KVRuntime::ReportStartFailure(QStringLiteral("KVPortalnew"),
                                            QStringLiteral("默认安装无法建立")),
              1);
    // The answerer refers to the local list, so it is taken off before the list is gone.
    KVMessageBox::setAnswerer({});
    EXPECT_EQ(shown, QStringList{QStringLiteral("默认安装无法建立")});
}

// What the built-in tree holds is looked up by its path's names in any letter case.
TEST(DefaultInstallation, TheDefaultTreeHoldsAPathInAnyLetterCase)
{
    const struct
    {
        const char* relative;
        bool held;
    } cases[] = {
        {"AppComs/Main/KVCommon.ini", true},
        {"appcoms/MAIN/kvcommon.INI", true},
        {"AppComs/Main", true},
        {"AppComs/Main/None.ini", false},
        {"None/KVCommon.ini", false},
        {"", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(KVRuntime::DefaultTreeHolds(QString::fromLatin1(c.relative)), c.held)
            << c.relative;
}
