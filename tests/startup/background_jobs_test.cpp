/*
 * Exercises the work around a portal start: the company list shared between processes, programs
 * started detached, environment and date checks, log cleanup, icon lookup and work held back until
 * a window has painted. Most tests run on PortalFixture, whose temporary installation (m_install)
 * holds the files they place. The usual path is to write a switch into the system configuration,
 * call the function, then read back files, log lines or recorded message boxes. Results that come
 * from another process, a helper or the event loop must be waited for before they are checked.
 */
#include "autologin_fixture.h"

#include "core/f_DataVO.h"
#include "core/f_GlobalDefine.h"
#include "foundation/f_AsyncCallsHelper.h"
#include "platform/IniFile.h"
#include "platform/KVPaths.h"
#include "runtime/KVConfig.h"
#include "runtime/KVFunctions.h"
#include "runtime/KVLog.h"
#include "runtime/KVSession.h"
#include "startup/f_AsyncExecProcess.h"
#include "startup/f_SpawnDetached.h"
#include "startup/f_StartupHelpers.h"
#include "startup/f_pubfuncs.h"

#include <QDir>
#include <QFileInfo>
#include <QTest>
#include <QWidget>

#include <sys/stat.h>

namespace {

using BackgroundJobs = PortalFixture;

// A failed ASSERT_TRUE returns from this helper only, so the calling test is marked failed but
// carries on.
void setIndividuation(const QString& key, const QString& value)
{
    ASSERT_TRUE(
        IniFile::write(KVRuntime::GetSysConfigFile(), QStringLiteral("individuation"), key, value));
}

// Copies a stand-in program of the build into the test installation.
QString installStandIn(const QString& relative)
{
    // The path is joined without a separator, so the root has to end in a slash and the relative
    // part must not begin with one.
    const QString target = KVPaths::installRoot() + relative;
    // QFile::copy creates no folders, so a nested target such as CommonFiles/quenzorCA/autorun
    // needs its parent made first.
    QDir().mkpath(QFileInfo(target).absolutePath());
    // EXPECT is needed here because ASSERT cannot be used in a function that returns a value. The
    // copy takes the source's permissions with it, which keeps the program executable, and it
    // fails if the target already exists.
    EXPECT_TRUE(QFile::copy(KVTest::buildTree() + relative, target)) << relative.toStdString();
    return target;
}

// Two real processes add keys to one ini file at the same time. If one of them read the file, the
// other saved, and the first then saved its older view, keys would vanish and the final count
// would fall below 120.
TEST_F(BackgroundJobs, TwoProcessesWritingTheSharedCompanyListLoseNoKey)
{
    constexpr int perProcess = 60;
    QProcess first;
    QProcess second;
    first.start(peer(),
                {QStringLiteral("qzcompany"), QStringLiteral("A"), QString::number(perProcess)});
    // Started before the first process is waited for, since the test only means something while
    // the two overlap.
    second.start(peer(),
                 {QStringLiteral("qzcompany"), QStringLiteral("B"), QString::number(perProcess)});
    for (QProcess* process : {&first, &second}) {
        ASSERT_TRUE(process->waitForFinished(60000));
        EXPECT_EQ(process->exitCode(), 0);
    }
    // Read only after both processes have ended. The tags A and B must give different keys, or the
    // sum of 2 * 60 could not be reached.
    const QStringList keys = IniFile(GetQZCompanyIniPath()).keys(QStringLiteral("QyList"));
    EXPECT_EQ(keys.size(), 2 * perProcess);
}

// One function serves both moments, told apart by its parameter string: an empty one records the
// log-in, and RecordLoginNsr=0 records the last company.
TEST_F(BackgroundJobs, CompanyListGetsTheLogInAtStartAndTheLastCompanyAtTheEnd)
{
    TCompanySnapshot company;
    company.appFolder = QStringLiteral("/opt/portal");
    company.appPath = QStringLiteral("/opt/portal/");
    company.taxpayerId = QStringLiteral("91420100MA4K");
    company.companyName = QStringLiteral("武汉测试有限公司");
    company.realFrameCode = QStringLiteral("A01");
    // The fixed time makes the stored texts predictable: 2 June 2026, 01:30:05 becomes 2026-06-02
    // in LoginTime and 20260602013005 in QyList.
    company.now = QDateTime(QDate(2026, 6, 2), QTime(1, 30, 5));

    EXPECT_EQ(TAsyncExecProcess::DoSyncCompanyToQZCommon(QString(), company), 0);
    IniFile ini(GetQZCompanyIniPath());
    EXPECT_EQ(ini.readString(QStringLiteral("NsrPathHZYT31"), company.appFolder),
              QStringLiteral("isTRMV=0;LoginTime=2026-06-02"));
    EXPECT_EQ(ini.readString(QStringLiteral("QyList"), company.taxpayerId),
              QStringLiteral("20260602013005"));
    EXPECT_EQ(ini.readString(QStringLiteral("NsrsbhRunPath"), company.taxpayerId),
              company.appFolder);
    // Proves that the start call leaves this section alone, so the values found in it further down
    // can only come from the second call.
    EXPECT_FALSE(ini.sectionExists(QStringLiteral("LastNsrInfo")));

    EXPECT_EQ(
        TAsyncExecProcess::DoSyncCompanyToQZCommon(QStringLiteral("RecordLoginNsr=0"), company), 0);
    // A new object is read from disk because the old one was created before the second call wrote
    // to the file.
    ini = IniFile(GetQZCompanyIniPath());
    EXPECT_EQ(ini.readString(QStringLiteral("LastNsrInfo"), QStringLiteral("Nsrmc")),
              company.companyName);
    EXPECT_EQ(ini.readString(QStringLiteral("LastNsrInfo"), QStringLiteral("AppPath")),
              company.appPath);
    EXPECT_EQ(ini.readString(QStringLiteral("LastNsrInfo"), QStringLiteral("isRunOnQdk")),
              QStringLiteral("0"));

    QString error;
    // An empty file path is refused before anything is written, and the reason comes back in
    // error. Note the argument order: error stands before the value.
    EXPECT_FALSE(WriteIniValueWithMutex(QString(), QStringLiteral("s"), QStringLiteral("k"), error,
                                        QStringLiteral("v")));
    EXPECT_EQ(error, QStringLiteral("文件路径不允许为空！"));
}

// What stands in the way of the shared file is named in the error, and nothing is written.
TEST_F(BackgroundJobs, TheSharedIniWriterNamesWhatStoodInItsWay)
{
    // Serves as a prefix for the paths below without an added separator, so it has to end in a
    // slash.
    const QString drive = KVPaths::driveFolder(u'C');
    // A plain file takes the name of the folder the first case needs, so creating that folder must
    // fail.
    ASSERT_TRUE(KVTest::writeFile(drive + QStringLiteral("Blocked"), "a file, not a folder"));
    // Here a folder takes the name of the ini file itself. Its parent exists, so the writer gets
    // past creating folders and fails only when it saves.
    ASSERT_TRUE(QDir().mkpath(drive + QStringLiteral("Common/QZCompany.ini")));
    struct Case
    {
        QString file;
        QString reason;
    };
    // The reasons are only the beginnings of the messages, because what follows them is not fixed
    // by the test. That is why they are compared with startsWith.
    const Case cases[] = {
        {drive + QStringLiteral("Blocked/QZCompany.ini"),
         QStringLiteral("创建目录失败Path:%1Blocked,LastErr:").arg(drive)},
        {drive + QStringLiteral("Common/QZCompany.ini"),
         QStringLiteral("更新文件出现异常writeQZCompanyWithMutex Err:cannot save %1Common/")
             .arg(drive)},
    };
    for (const Case& c : cases) {
        QString error;
        EXPECT_FALSE(WriteIniSectionWithMutex(c.file, QStringLiteral("QyList"),
                                              {QStringLiteral("A=1")}, error));
        EXPECT_TRUE(error.startsWith(c.reason)) << error.toStdString();
    }
}

// The certificate and phone steps after the login run their functions only when the
// installation switches them on; a function that fails is logged with its reason.
TEST_F(BackgroundJobs, TheCertificateAndPhoneStepsRunOnlyWhenSwitchedOn)
{
    struct Step
    {
        const char* key;
        const char* function;
        // The steps take no arguments and return nothing, so their effect can be seen only through
        // the registered function and the log.
        void (*run)();
    };
    for (const Step& step : {Step{"EnableAutoSetCA", "01017-01-02", &AppAutoSetCA},
                             Step{"EnableVerifyPhone", "01004-01-16-00-02", &PhoneVerify}}) {
        const QString function = QLatin1String(step.function);
        int calls = 0;
        // The handler fails on purpose and leaves its reason under ExecuteMsg in the parameters.
        // That text must reappear as err:busy in the framework log.
        KVRuntime::RegisterFunc(function, [&](void*, QString& params) {
            ++calls;
            params =
                SetFuncParamsValue(params, QStringLiteral("ExecuteMsg"), QStringLiteral("busy"));
            return false;
        });
        step.run();
        // The step runs with the switch unset, then 0, then 1. The count stays at 0 for the first
        // two, which shows that a missing switch means off.
        EXPECT_EQ(calls, 0) << step.key << " unset";
        setIndividuation(QLatin1String(step.key), QStringLiteral("0"));
        step.run();
        EXPECT_EQ(calls, 0) << step.key << " 0";
        setIndividuation(QLatin1String(step.key), QStringLiteral("1"));
        step.run();
        EXPECT_EQ(calls, 1) << step.key << " 1";
        // The handler refers to the local variable calls, so it must be gone before this pass of
        // the loop ends.
        KVRuntime::UnregisterFunc(function);
        // One line is expected although the step ran three times, because only the last run
        // reached the failing function.
        EXPECT_EQ(KVTest::readLines(KVRuntime::FrameworkLogFile())
                      .filter(QStringLiteral("执行功能点[%1],出错[err:busy]").arg(function))
                      .size(),
                  1)
            << step.key;
    }
}

// The company data is a shared object that can change while a job waits in the queue. The snapshot
// has to hold its own values from the moment it was taken, so it still says FIRST after the object
// says SECOND.
TEST_F(BackgroundJobs, SnapshotIsTakenBeforeTheJobIsQueued)
{
    TDataVO* company = KVRuntime::GetCompanyInfoVO();
    company->setStringParameter(QStringLiteral("QYSBH"), QStringLiteral("FIRST"));
    const TCompanySnapshot snapshot = TakeCompanySnapshot();
    company->setStringParameter(QStringLiteral("QYSBH"), QStringLiteral("SECOND"));
    EXPECT_EQ(snapshot.taxpayerId, QStringLiteral("FIRST"));
    // The clock stands at 17:30 UTC on 1 June. China is eight hours ahead, so the snapshot reads
    // 01:30 on 2 June.
    EXPECT_EQ(snapshot.now.date(), QDate(2026, 6, 2)) << "China date of the injected clock";
    // Takes the test value out of the shared company object again, so that it does not outlast
    // this test.
    company->delParameter(QStringLiteral("QYSBH"));
}

TEST_F(BackgroundJobs, EmergencyToolAndCARegistrationStartInsideTheInstallationOnly)
{
    const QString tool = installStandIn(QStringLiteral("KVEmergency"));
    const QString ca = installStandIn(QStringLiteral("CommonFiles/quenzorCA/autorun"));
    GetAsyncExecProcess()->StartEmergencyTool()->Wait();
    GetAsyncExecProcess()->DoCARegister()->Wait();
    QStringList toolLog;
    QStringList caLog;
    // Wait() covers the job that starts a program, not the program's own run, so the logs are
    // polled for up to ten seconds.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            toolLog = KVTest::readLines(tool + QStringLiteral(".log"));
            caLog = KVTest::readLines(ca + QStringLiteral(".log"));
            return !toolLog.isEmpty() && !caLog.isEmpty();
        },
        10000));
    // Comparing with a list of one entry also catches a program that has logged more than once.
    EXPECT_EQ(toolLog, QStringList{QDir::cleanPath(m_install.root())});
    EXPECT_EQ(caLog, QStringList{QFileInfo(ca).absolutePath()});

    QString error;
    // This file exists in the build tree, so the refusal is due to its place and not to a missing
    // program.
    EXPECT_FALSE(StartInstalledProgram(KVTest::buildTree() + QStringLiteral("KVEmergency"), {},
                                       m_install.root(), &error))
        << "outside the installation";
    // Mode 0775 lets the group write. The same file was started from the same place above, so the
    // changed mode is what makes the second refusal.
    ASSERT_EQ(::chmod(QFile::encodeName(tool).constData(), 0775), 0);
    EXPECT_FALSE(StartInstalledProgram(tool, {}, m_install.root(), &error))
        << "writable by the group";
    EXPECT_TRUE(error.contains(QStringLiteral("another user")));
}

TEST_F(BackgroundJobs, ADetachedProgramRunsInASessionOfItsOwnAndIsReapedWhenItEnds)
{
    // The program notes its process id, its session and its working folder, then ends.
    const QString folder = m_install.file(QStringLiteral("work"));
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString note = m_install.file(QStringLiteral("note"));
    // The shell prints its process id, field 6 of its stat entry, which is the session id, and its
    // working folder. It writes to a .part file and renames that, so the polling below never sees
    // half a line. The argument "sh" fills $0, which makes the note's path $1.
    ASSERT_TRUE(SpawnDetached(QStringLiteral("/bin/sh"),
                              {QStringLiteral("-c"),
                               QStringLiteral("echo $$ $(cut -d' ' -f6 /proc/$$/stat) $(pwd) > "
                                              "\"$1.part\" && mv \"$1.part\" \"$1\""),
                               QStringLiteral("sh"), note},
                              folder));
    QStringList seen;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            seen = KVTest::readLines(note);
            return !seen.isEmpty();
        },
        10000));
    const QStringList words = seen.first().split(u' ');
    // The line is split at spaces, so exactly three words are needed before they can be indexed.
    ASSERT_EQ(words.size(), 3) << seen.first().toStdString();
    // A process leads its session when the session id equals its own process id.
    EXPECT_EQ(words[1], words[0]) << "leads a session of its own";
    // The canonical path is used because pwd may report the folder with symbolic links resolved.
    EXPECT_EQ(words[2], QDir(folder).canonicalPath());
    // Ended, it leaves no zombie behind.
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return !QFileInfo::exists(QStringLiteral("/proc/") + words[0]); }, 10000));

    QString error;
    // A program that does not exist must be reported to the caller at once, by the return value
    // and the error text.
    EXPECT_FALSE(SpawnDetached(m_install.file(QStringLiteral("none")), {}, folder, &error));
    EXPECT_TRUE(error.contains(QStringLiteral("could not be started"))) << error.toStdString();
}

// The installation is moved one level down into a folder of the test's own, so that a file can be
// placed in the parent without touching anything else.
TEST_F(BackgroundJobs, NamedOutsideProgramInTheProgramFolderOrItsParentRefusesTheStart)
{
    QTemporaryDir outer;
    const QString root = outer.filePath(QStringLiteral("portal/"));
    ASSERT_TRUE(QDir().mkpath(root + QStringLiteral("AppComs/Main")));
    KVPaths::setInstallRoot(root);
    // The configured name ends in .exe while the files placed below are called just Other, so the
    // check has to match without the extension.
    setIndividuation(QStringLiteral("3rdExeName"), QStringLiteral("Other.exe"));
    struct Case
    {
        const char* what;
        const char* check;
        QString placed;
        bool refused;
    };
    // The last row places the file exactly as the third does and differs only in the switch, so it
    // shows that 0 turns the check off.
    const Case cases[] = {
        {"no such program", "1", QString(), false},
        {"in the program folder", "1", root + QStringLiteral("Other"), true},
        {"in the parent folder", "1", outer.filePath(QStringLiteral("Other")), true},
        {"switched off", "0", outer.filePath(QStringLiteral("Other")), false},
    };
    for (const Case& c : cases) {
        setIndividuation(QStringLiteral("Check3rdExeCall"), QLatin1String(c.check));
        if (!c.placed.isEmpty()) {
            ASSERT_TRUE(KVTest::writeFile(c.placed, "#!"));
        }
        EXPECT_EQ(Check3rdExeCall(), c.refused) << c.what;
        // Removed after the check, or the file of one row would still be found in the next.
        QFile::remove(c.placed);
    }
    // The nested root disappears together with outer, so the fixture's own root is put back first.
    KVPaths::setInstallRoot(m_install.root());
}

// The first variable that is not empty decides, in the order LC_ALL, LC_MESSAGES, LANG. So zh_TW
// in LC_MESSAGES wins over en_US in LANG, while C in LC_ALL overrides two Chinese settings.
TEST_F(BackgroundJobs, LanguageCheckReadsTheMessagesLocale)
{
    const QByteArray saved[3] = {qgetenv("LC_ALL"), qgetenv("LC_MESSAGES"), qgetenv("LANG")};
    struct Case
    {
        const char* all;
        const char* messages;
        const char* lang;
        bool chinese;
    };
    const Case cases[] = {
        {"", "", "zh_CN.UTF-8", true}, {"", "", "en_US.UTF-8", false},
        {"", "zh_TW", "en_US", true},  {"C", "zh_CN", "zh_CN", false},
        {"", "", "", false},
    };
    for (const Case& c : cases) {
        qputenv("LC_ALL", c.all);
        qputenv("LC_MESSAGES", c.messages);
        qputenv("LANG", c.lang);
        EXPECT_EQ(IsChineseEnvironment(), c.chinese) << c.all << "/" << c.messages << "/" << c.lang;
    }
    // The environment belongs to the whole process and is put back for later tests. A variable
    // that was unset returns as an empty one, which the check passes over in the same way.
    qputenv("LC_ALL", saved[0]);
    qputenv("LC_MESSAGES", saved[1]);
    qputenv("LANG", saved[2]);
}

TEST_F(BackgroundJobs, ServerDateDifferentInChinaOnlyWarnsAndTheSameDateSaysNothing)
{
    KVTest::MessageBoxRecorder boxes;
    // 17:40 UTC is still 2 June in China, like the local clock (17:30 UTC).
    OnSaveServerTime(QStringLiteral("https://time.test"),
                     QDateTime(QDate(2026, 6, 1), QTime(17, 40), Qt::UTC));
    EXPECT_TRUE(boxes.requests().empty());
    // 15:00 UTC is 1 June in China although it is the same UTC date.
    OnSaveServerTime(QStringLiteral("https://time.test"),
                     QDateTime(QDate(2026, 6, 1), QTime(15, 0), Qt::UTC));
    // 15:00 UTC is 23:00 on 1 June in China, while the local clock is already at 2 June there. The
    // single box must name both dates.
    ASSERT_EQ(boxes.requests().size(), 1u);
    EXPECT_TRUE(boxes.requests()[0].text.contains(QStringLiteral("2026年06月01日")));
    EXPECT_TRUE(boxes.requests()[0].text.contains(QStringLiteral("2026年06月02日")));
    // The difference only warns: a server time has still been stored in the main frame's data.
    EXPECT_NE(KVRuntime::GetMainFrameDataVO()->getDateTimeParameter(QStringLiteral("Now")), 0.0);
}

} // namespace

namespace {

// The month is taken from the file name, not from the file's age. With three months kept and a
// date in June 2026, March (202603) is the oldest that stays and 202602 goes. Names without a
// six-digit month, such as Debug_2026.log, are left alone.
TEST(HistoryLog, MonthlyLogsOlderThanTheKeptMonthsGo)
{
    QTemporaryDir folder;
    const std::pair<const char*, bool> files[] = {
        {"Debug_202606.log", true}, {"KVLog_202603.log", true}, {"KVLog_202602.log", false},
        {"DB_202512.log", false},   {"notes.txt", true},        {"Debug_2026.log", true},
    };
    for (const auto& [name, kept] : files)
        ASSERT_TRUE(KVTest::writeFile(folder.filePath(QLatin1String(name)), "x"));
    // The return value is the number of files deleted, here 202602 and 202512.
    EXPECT_EQ(ClearHistoryLog(folder.path(), 3, QDate(2026, 6, 2)), 2);
    for (const auto& [name, kept] : files)
        EXPECT_EQ(QFile::exists(folder.filePath(QLatin1String(name))), kept) << name;
}

TEST(HistoryLog, TheStartsCleanupRunsOnTheSecondHelper)
{
    KVTest::TempInstallation install;
    // Named after the month one year back in China time, which is well outside the default of
    // three months.
    const QString old =
        KVRuntime::GetLogFolder() +
        QStringLiteral("KVLog_%1.log")
            .arg(KVRuntime::ChinaNow().addYears(-1).toString(QStringLiteral("yyyyMM")));
    ASSERT_TRUE(KVTest::writeFile(old, "x"));
    // Finishes earlier work first, so that the count of 1 below can only be the cleanup just
    // queued.
    GetAsyncCallsHelper2()->WaitAll();
    ClearHistoryLogAsync();
    ASSERT_EQ(GetAsyncCallsHelper2()->Count(), 1);
    // The file may be checked only once the helper is done, and the helper must be done before the
    // temporary installation is removed.
    GetAsyncCallsHelper2()->WaitAll();
    EXPECT_FALSE(QFileInfo::exists(old));
}

// "LogKeepMonths" of the system configuration decides how long monthly logs stay; a value that
// is not a positive number keeps the three months of the default.
TEST(HistoryLog, TheStartsCleanupKeepsTheConfiguredMonths)
{
    KVTest::TempInstallation install;
    const auto monthsAgo = [](int months) {
        return KVRuntime::GetLogFolder() +
               QStringLiteral("KVLog_%1.log")
                   .arg(
                       KVRuntime::ChinaNow().addMonths(-months).toString(QStringLiteral("yyyyMM")));
    };
    const QString lastYear = monthsAgo(12);
    const QString recent = monthsAgo(2);
    struct Case
    {
        const char* months;
        bool lastYearKept, recentKept;
    };
    // 24 months keep both files, and 1 month deletes even the one from two months ago. With 0 and
    // x the default of three applies: the year-old file goes and the recent one stays.
    for (const Case& c : {Case{"24", true, true}, Case{"1", false, false}, Case{"0", false, true},
                          Case{"x", false, true}}) {
        // Both files are written anew for each case, because an earlier one may have deleted them.
        ASSERT_TRUE(KVTest::writeFile(lastYear, "x"));
        ASSERT_TRUE(KVTest::writeFile(recent, "x"));
        ASSERT_TRUE(IniFile::write(KVRuntime::GetSysConfigFile(), QStringLiteral("SysCofig"),
                                   QStringLiteral("LogKeepMonths"), QLatin1String(c.months)));
        ClearHistoryLogAsync();
        GetAsyncCallsHelper2()->WaitAll();
        EXPECT_EQ(QFileInfo::exists(lastYear), c.lastYearKept) << c.months;
        EXPECT_EQ(QFileInfo::exists(recent), c.recentKept) << c.months;
    }
}

} // namespace

namespace {

using AppIcon = PortalFixture;

// Both icons are configured from the beginning and the files appear one at a time: with none the
// result is empty, with only the logo it is the logo, and with both the individuation icon wins.
// The configured backslashes must be turned into slashes for the files to be found.
TEST_F(AppIcon, IndividuationIconBeforeTheSystemLogoAndMissingFilesSkipped)
{
    ASSERT_TRUE(IniFile::write(KVRuntime::GetSysConfigFile(), QStringLiteral("SysCofig"),
                               QStringLiteral("logoico"), QStringLiteral("Images\\logo.ico")));
    setIndividuation(QStringLiteral("appIco"), QStringLiteral("Images\\app.ico"));
    EXPECT_TRUE(FindAppIconFile().isEmpty());
    ASSERT_TRUE(KVTest::writeFile(m_install.file(QStringLiteral("Images/logo.ico")), "ico"));
    EXPECT_EQ(FindAppIconFile(), m_install.file(QStringLiteral("Images/logo.ico")));
    ASSERT_TRUE(KVTest::writeFile(m_install.file(QStringLiteral("Images/app.ico")), "ico"));
    EXPECT_EQ(FindAppIconFile(), m_install.file(QStringLiteral("Images/app.ico")));
}

} // namespace

namespace {

// Work held back for a window runs after its first paint has ended, once; a hidden or minimised
// window's work is only queued, and a window gone before painting drops it.
TEST(AfterFirstPaint, WorkWaitsForTheWindowsFirstPaintAndRunsOnce)
{
    struct PaintCountingWindow : QWidget
    {
        int paints = 0;
        void paintEvent(QPaintEvent*) override { ++paints; }
    };
    PaintCountingWindow window;
    window.resize(80, 60);
    // show() does not wait for painting, so the window is still unpainted when the work is handed
    // over.
    window.show();
    int runs = 0;
    int paintsAtRun = -1;
    RunAfterFirstPaint(&window, [&] {
        ++runs;
        paintsAtRun = window.paints;
    });
    EXPECT_EQ(runs, 0);
    ASSERT_TRUE(QTest::qWaitFor([&] { return runs > 0; }, 5000));
    // Exactly one paint had happened when the work ran: neither none, which would be too early,
    // nor two.
    EXPECT_EQ(paintsAtRun, 1);
    // Forces a second paint and then delivers whatever it may have queued, to show that the work
    // is not triggered again.
    window.repaint();
    QCoreApplication::processEvents();
    EXPECT_EQ(runs, 1);

    QWidget hidden;
    QWidget minimised;
    minimised.showMinimized();
    int unseenRuns = 0;
    RunAfterFirstPaint(&hidden, [&] { ++unseenRuns; });
    RunAfterFirstPaint(&minimised, [&] { ++unseenRuns; });
    // Even without a paint to wait for, the work must not run inside the call itself; it comes
    // with the next round of events.
    EXPECT_EQ(unseenRuns, 0);
    QCoreApplication::processEvents();
    EXPECT_EQ(unseenRuns, 2);

    int droppedRuns = 0;
    {
        // The window is destroyed at the end of this block, before the event loop has had a chance
        // to paint it.
        QWidget gone;
        gone.show();
        RunAfterFirstPaint(&gone, [&] { ++droppedRuns; });
    }
    // Gives left-over events time to arrive. The counter lives outside the block, so a late run
    // would still be noticed.
    QTest::qWait(50);
    EXPECT_EQ(droppedRuns, 0);
}

} // namespace
