// Start-up programs: a temporary installation whose start-up files launch a probe program that
// records its arguments, across occasions, frames, run-once marks, waiting, path macros, the
// folders an entry may lie in, and entries that fail.
#include "KVTestSupport.h"

#include "core/f_DataVO.h"
#include "runtime/KVConfig.h"
#include "runtime/KVLog.h"
#include "runtime/KVSession.h"
#include "startup/f_ExcOnStartup.h"

#include <QTimer>

#include <gtest/gtest.h>

namespace {

// The defaults give an entry that starts the probe on closing, is waited for and runs in any
// frame; a test names just the fields in which it differs. The switches are text because their
// spelling is itself tested.
struct EntrySpec
{
    const char* name = "probe";
    // Written the Windows way; it has to reach the file "Tools/probe", which has no ending.
    QString path = QStringLiteral("Tools\\probe.exe");
    QString params{};
    int occasion = OccasionClosing;
    const char* always = "True";
    const char* wait = "True";
    const char* frames = "";
};

QString entryXml(const EntrySpec& e)
{
    // The six strings are filled in by one call, so a "%" in one value is not taken for the place
    // of the next; %7 is left for the number. That last arg() looks through the whole result, so
    // no value may contain a marker such as "%1". Escaping keeps quotes and "&" in paths and
    // parameters intact through the XML.
    return QStringLiteral("<app><appname>%1</appname><entrypath>%2</entrypath>"
                          "<runparams>%3</runparams><alwaysexc>%4</alwaysexc>"
                          "<waitforsingle>%5</waitforsingle><framecode>%6</framecode>"
                          "<exerunoccasion>%7</exerunoccasion></app>")
        .arg(QLatin1String(e.name), e.path.toHtmlEscaped(), e.params.toHtmlEscaped(),
             QLatin1String(e.always), QLatin1String(e.wait), QLatin1String(e.frames))
        .arg(e.occasion);
}

// Gives a test its own installation, drive folder and list of opened documents. The frame code,
// the folder list, the opener and the time-out belong to the process, not the fixture, so SetUp
// sets those a test starts from and a test that changes them relies on this.
class StartupPrograms : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_drives.isValid());
        m_oldDrives = qgetenv("KVPORTAL_DRIVES");
        qputenv("KVPORTAL_DRIVES", QFile::encodeName(m_drives.path()));
        KVRuntime::SetFrameAppCode(QStringLiteral("A01"));
        KVRuntime::SetAppVerTypeCode(QStringLiteral("10"));
        // Only the program folder, as the list names it: one empty item.
        setFolders(QStringLiteral("\"\""));
        // Stands in for the desktop: a document is noted, not opened, and true reports success.
        // The function keeps a pointer to this fixture, so TearDown must replace it before the
        // fixture ends.
        SetStartupDocumentOpener([this](const QString& file) {
            opened << file;
            return true;
        });
    }
    void TearDown() override
    {
        qputenv("KVPORTAL_DRIVES", m_oldDrives);
        SetStartupDocumentOpener({});
        // Takes back the 400 ms that the time-out test sets.
        SetStartupWaitTimeout(0);
        KVRuntime::GetMainFrameDataVO()->delParameter(QStringLiteral("VOVI_ALLSubAppPathLst"));
    }

    QString root() const { return m_install.root(); }

    static void setFolders(const QString& list)
    {
        KVRuntime::GetMainFrameDataVO()->setStringParameter(QStringLiteral("VOVI_ALLSubAppPathLst"),
                                                            list);
    }
    // A copy of the probe at `file`; answers its path.
    static QString placeProbe(const QString& file)
    {
        // QFile::copy does not overwrite, so an older copy goes first. The copy keeps the
        // executable permission, and as a probe records beside itself, the file's path tells which
        // copy was started.
        QDir().mkpath(QFileInfo(file).path());
        QFile::remove(file);
        EXPECT_TRUE(QFile::copy(QStringLiteral(STARTUP_PROBE), file));
        return file;
    }
    // `folder` must end with a slash, as the file name is appended directly. A later call for the
    // same folder replaces the entries.
    static void writeConfig(const QString& folder, const std::vector<EntrySpec>& entries)
    {
        QString xml = QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?><startup>");
        for (const EntrySpec& e : entries)
            xml += entryXml(e);
        xml += QStringLiteral("</startup>");
        ASSERT_TRUE(
            KVTest::writeFile(folder + QStringLiteral("Startup/StartupConfig.xml"), xml.toUtf8()));
    }
    // The lines the probe recorded: "start<TAB>arguments..." and "end".
    static QStringList calls(const QString& probe)
    {
        return KVTest::readLines(probe + QStringLiteral(".calls"));
    }
    // The line the probe writes for these arguments: {"tag=one", "exit=3"} gives "start",
    // "tag=one" and "exit=3" with tabs between them, so a wrongly split parameter shows.
    static QString started(const QStringList& arguments)
    {
        return (QStringList{QStringLiteral("start")} + arguments).join(u'\t');
    }

    KVTest::TempInstallation m_install{false};
    QTemporaryDir m_drives;
    QByteArray m_oldDrives;
    QStringList opened;
};

// The three occasions share one probe, so its record grows from 2 to 4 to 6 lines and the checks
// go by position. The "never" entry has occasion 5, which is not called; a run of it would upset
// these counts.
TEST_F(StartupPrograms, EachOccasionLaunchesItsOwnEntries)
{
    const QString probe = placeProbe(root() + QStringLiteral("Tools/probe"));
    const QString gate = root() + QStringLiteral("gate");
    writeConfig(root(), {{.name = "closing", .params = QStringLiteral("tag=one exit=3")},
                         {.name = "deferred",
                          .params = QStringLiteral("tag=eleven gate=") + gate,
                          .occasion = OccasionDeferredLoad},
                         {.name = "start",
                          .params = QStringLiteral("\"tag=zero x\""),
                          .occasion = OccasionStartup,
                          .wait = "False"},
                         {.name = "never", .occasion = 5}});

    // Occasion 1 waits: the program has ended when the call returns.
    DoExcAppOnStartup(OccasionClosing);
    // Read at once, without polling: "end" must already be there. The exit code 3 does not keep
    // the entry from being a normal run.
    EXPECT_EQ(calls(probe),
              (QStringList{started({QStringLiteral("tag=one"), QStringLiteral("exit=3")}),
                           QStringLiteral("end")}));

    // Occasion 11 never waits: the program is still held at its gate.
    DoExcAppOnStartup(OccasionDeferredLoad);
    // Two lines from the first occasion and the new "start" make 3; "end" is held back until the
    // gate file exists.
    ASSERT_TRUE(QTest::qWaitFor([&] { return calls(probe).size() == 3; }));
    EXPECT_EQ(calls(probe).at(2),
              started({QStringLiteral("tag=eleven"), QStringLiteral("gate=") + gate}));
    ASSERT_TRUE(KVTest::writeFile(gate, "open"));
    EXPECT_TRUE(QTest::qWaitFor([&] { return calls(probe).size() == 4; }));

    // Occasion 0 starts from the async pool; a quoted parameter stays one argument.
    DoExcAppOnStartup(OccasionStartup);
    ASSERT_TRUE(QTest::qWaitFor([&] { return calls(probe).size() == 6; }));
    EXPECT_EQ(calls(probe).at(4), started({QStringLiteral("tag=zero x")}));
    // Polled, because the mark is set from the pool and may come later than the probe's own
    // record.
    EXPECT_TRUE(QTest::qWaitFor([&] { return IsStartupAppDone(root(), QStringLiteral("start")); }));
}

TEST_F(StartupPrograms, WaitingKeepsTheEventLoopRunningAndEndsAtTheTimeOut)
{
    const QString probe = placeProbe(root() + QStringLiteral("Tools/probe"));
    // Answers the program's exit code. This run also leaves two lines, "start" and "end", in the
    // record, which the counts below include.
    EXPECT_EQ(RunAndWait(probe, QStringLiteral("exit=7")), 7);

    const QString gate = root() + QStringLiteral("gate");
    writeConfig(root(), {{.name = "slow", .params = QStringLiteral("gate=") + gate}});
    // The gate stays shut during the call, so the wait can end by the 400 ms alone.
    SetStartupWaitTimeout(400);
    int ticks = 0;
    QTimer ticker;
    QObject::connect(&ticker, &QTimer::timeout, [&] { ++ticks; });
    ticker.start(20);
    DoExcAppOnStartup(OccasionClosing);
    // A tick every 20 ms gives room for about 20 in 400 ms; more than 3 shows that events were
    // handled during the wait, with slack for a loaded machine.
    EXPECT_GT(ticks, 3);
    // The program runs on after the wait was given up, and still counts as started.
    EXPECT_EQ(calls(probe).size(), 3);
    EXPECT_TRUE(IsStartupAppDone(root(), QStringLiteral("slow")));
    // Lets the program end before the test takes its folders away; its "end" is the fourth line.
    ASSERT_TRUE(KVTest::writeFile(gate, "open"));
    EXPECT_TRUE(QTest::qWaitFor([&] { return calls(probe).size() == 4; }));
}

// "listed" carries "A01,A03" and so is left out in frame A02; "everywhere" has an empty list,
// which sets no limit. The results are compared in order, so the entries must also run in the
// order of the file.
TEST_F(StartupPrograms, FrameCodesLimitWhereAnEntryRuns)
{
    const QString probe = placeProbe(root() + QStringLiteral("Tools/probe"));
    writeConfig(root(),
                {{.name = "listed", .params = QStringLiteral("listed"), .frames = "A01,A03"},
                 {.name = "everywhere", .params = QStringLiteral("everywhere")}});
    const struct
    {
        const char* frame;
        QStringList ran;
    } cases[] = {
        {"A01", {QStringLiteral("listed"), QStringLiteral("everywhere")}},
        {"A02", {QStringLiteral("everywhere")}},
        {"A03", {QStringLiteral("listed"), QStringLiteral("everywhere")}},
    };
    for (const auto& c : cases) {
        // Starts the record afresh, so a frame's result holds nothing of the frame before.
        QFile::remove(probe + QStringLiteral(".calls"));
        KVRuntime::SetFrameAppCode(QLatin1String(c.frame));
        DoExcAppOnStartup(OccasionClosing);
        QStringList ran;
        // Drops the "end" lines and keeps what follows the first tab, the arguments.
        for (const QString& line : calls(probe))
            if (line.startsWith(u"start"))
                ran << line.section(u'\t', 1);
        EXPECT_EQ(ran, c.ran) << c.frame;
    }
}

// The same entry is tried with kvportal30=0 and then 1. Both would write to one record, so the
// single pair of lines shows that the first was not started.
TEST_F(StartupPrograms, TheShortcutToolRunsForTheNewPortalOnlyAndIsToldTheArea)
{
    const QString probe = placeProbe(root() + QStringLiteral("Tools/probe"));
    ASSERT_TRUE(KVRuntime::WriteIniValueString(KVRuntime::GetKVStaticFile(),
                                               QStringLiteral("StaticInfo"),
                                               QStringLiteral("areaCode"), QStringLiteral("4201")));
    for (const char* portal : {"0", "1"}) {
        writeConfig(root(), {{.name = "AppShortcut",
                              .params = QStringLiteral("kvportal30=") + QLatin1String(portal)}});
        DoExcAppOnStartup(OccasionClosing);
    }
    // The area code from the static file is put in front of the entry's own parameters.
    EXPECT_EQ(
        calls(probe),
        (QStringList{started({QStringLiteral("areacode=4201"), QStringLiteral("kvportal30=1")}),
                     QStringLiteral("end")}));
}

// An entry marked as started is passed over next time unless it is to run always. "0" and "False"
// mean run once; any other word, such as "odd" here, counts as always.
TEST_F(StartupPrograms, RunOnceEntriesRunUntilTheyStartOnce)
{
    const QString probe = placeProbe(root() + QStringLiteral("Tools/probe"));
    // "Tools\broken.exe" is no program this user may start (not executable).
    ASSERT_TRUE(KVTest::writeFile(root() + QStringLiteral("Tools/broken"), "not a program"));
    writeConfig(
        root(),
        {{.name = "once", .params = QStringLiteral("once"), .always = "0"},
         {.name = "always", .params = QStringLiteral("always"), .always = "odd"},
         {.name = "broken", .path = QStringLiteral("Tools\\broken.exe"), .always = "False"}});
    // Two rounds: "once" starts in the first, "always" in both, and "broken" fails in both.
    DoExcAppOnStartup(OccasionClosing);
    DoExcAppOnStartup(OccasionClosing);
    const QStringList lines = calls(probe);
    EXPECT_EQ(lines.count(started({QStringLiteral("once")})), 1);
    EXPECT_EQ(lines.count(started({QStringLiteral("always")})), 2);
    EXPECT_TRUE(IsStartupAppDone(root(), QStringLiteral("once")));
    // The mark is set for entries that run always as well; it does not hold them back.
    EXPECT_TRUE(IsStartupAppDone(root(), QStringLiteral("always")));
    // A start that failed leaves the entry due for the next time.
    EXPECT_FALSE(IsStartupAppDone(root(), QStringLiteral("broken")));
}

// Four copies of the probe stand in different places, and the copy that recorded a call shows
// where a path led: the program folder, a listed sub-folder, the common folder on drive C, or a
// folder outside them all.
TEST_F(StartupPrograms, EntryPathsResolveOnlyInsideTheAllowedFolders)
{
    const QString inRoot = placeProbe(root() + QStringLiteral("Tools/probe"));
    const QString inSub = placeProbe(root() + QStringLiteral("Apps/Sub1/tools/probe"));
    // Drive letters are folders under KVPORTAL_DRIVES here, so %SysQuenzorPath% leads to
    // "C/QuenZor" in it.
    const QString common = placeProbe(m_drives.path() + QStringLiteral("/C/QuenZor/probe"));
    QTemporaryDir elsewhere;
    const QString outside = placeProbe(elsewhere.path() + QStringLiteral("/probe"));
    // The empty item before the comma is the program folder itself, the second the
    // sub-application's folder.
    setFolders(QStringLiteral(",Apps\\Sub1"));
    // "macro" and "common" resolve into allowed folders. "outside" gives a full path and "climb"
    // goes up by "..", and neither may start anything.
    writeConfig(root(), {{.name = "macro",
                          .path = QStringLiteral("%KVPath%Tools\\probe.exe"),
                          .params = QStringLiteral("macro")},
                         {.name = "common",
                          .path = QStringLiteral("%SysQuenzorPath%probe.exe"),
                          .params = QStringLiteral("common")},
                         {.name = "outside",
                          .path = outside + QStringLiteral(".exe"),
                          .params = QStringLiteral("outside")},
                         {.name = "climb",
                          .path = QStringLiteral("..\\") + QFileInfo(elsewhere.path()).fileName() +
                                  QStringLiteral("\\probe.exe"),
                          .params = QStringLiteral("climb")}});
    // A relative path counts from the folder whose configuration names it, so this one must reach
    // the copy under Apps/Sub1 and not the one under the program's Tools.
    writeConfig(root() + QStringLiteral("Apps/Sub1/"), {{.name = "relative",
                                                         .path = QStringLiteral("tools\\probe.exe"),
                                                         .params = QStringLiteral("relative")}});
    DoExcAppOnStartup(OccasionClosing);
    EXPECT_EQ(calls(inRoot),
              (QStringList{started({QStringLiteral("macro")}), QStringLiteral("end")}));
    EXPECT_EQ(calls(common),
              (QStringList{started({QStringLiteral("common")}), QStringLiteral("end")}));
    EXPECT_EQ(calls(inSub),
              (QStringList{started({QStringLiteral("relative")}), QStringLiteral("end")}));
    EXPECT_TRUE(calls(outside).isEmpty());
    // A refused entry is not marked as started.
    EXPECT_FALSE(IsStartupAppDone(root(), QStringLiteral("outside")));
}

// Three folders are read in turn: one with XML that breaks off, one without a main configuration,
// and one where a missing program, a script and a document come before the probe. The probe's run
// shows that none of these ended the round.
TEST_F(StartupPrograms, ABrokenEntryOrFolderDoesNotStopTheOthers)
{
    const QString probe = placeProbe(root() + QStringLiteral("Apps/Good/probe"));
    setFolders(QStringLiteral("Apps\\Bad,Apps\\Missing,Apps\\Good"));
    ASSERT_TRUE(KVTest::writeFile(root() + QStringLiteral("Apps/Bad/Startup/StartupConfig.xml"),
                                  "<startup><app><appname>x"));
    // A folder with only the common file takes no part.
    ASSERT_TRUE(
        KVTest::writeFile(root() + QStringLiteral("Apps/Missing/Startup/StartupConfig_Common.xml"),
                          entryXml({.path = QStringLiteral("..\\Good\\probe.exe"),
                                    .params = QStringLiteral("common")})
                              .toUtf8()));
    const QString good = root() + QStringLiteral("Apps/Good/");
    ASSERT_TRUE(KVTest::writeFile(good + QStringLiteral("run.sh"), "#!/bin/sh\n"));
    // The owner may execute the script, so its permissions are not what keeps it from running.
    QFile(good + QStringLiteral("run.sh"))
        .setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    ASSERT_TRUE(KVTest::writeFile(good + QStringLiteral("readme.txt"), "notes"));
    writeConfig(
        good,
        {{.name = "gone", .path = QStringLiteral("gone.exe")},
         {.name = "script", .path = QStringLiteral("run.sh")},
         {.name = "notes",
          .path = QStringLiteral("readme.txt"),
          .params = QStringLiteral("ignored")},
         {.name = "probe", .path = QStringLiteral("probe.exe"), .params = QStringLiteral("good")}});
    DoExcAppOnStartup(OccasionClosing);
    // A run with "common" would appear in this same record if the common file had been used.
    EXPECT_EQ(calls(probe),
              (QStringList{started({QStringLiteral("good")}), QStringLiteral("end")}));
    // Only the document reached the desktop; the script was neither opened nor run.
    EXPECT_EQ(opened, QStringList{good + QStringLiteral("readme.txt")});
    // The broken configuration is named in the log; the folder without one is not.
    const QStringList log = KVTest::readLines(KVRuntime::DebugLogFile()).filter(u"StartUp: ");
    // Exactly one line: the broken file is reported once in the round, not again for its entries.
    EXPECT_EQ(log.filter(u"Apps/Bad/Startup/StartupConfig.xml").size(), 1)
        << log.join(u'\n').toStdString();
    EXPECT_TRUE(log.filter(u"Apps/Missing/").isEmpty()) << log.join(u'\n').toStdString();
}

TEST(StartupConfigFile, EntriesReadAsTheirTablesSay)
{
    KVTest::TempInstallation install(false);
    // The element names differ from those that entryXml writes: <list>, <a> and <b> are read just
    // like <startup> and <app>.
    ASSERT_TRUE(
        KVTest::writeFile(install.file(QStringLiteral("Startup/StartupConfig.xml")),
                          "<list><a><appname> A&amp;amp;B </appname><entrypath>x.EXE</entrypath>"
                          "<alwaysexc>false</alwaysexc><waitforsingle>2</waitforsingle>"
                          "<exerunoccasion>x</exerunoccasion><runonqdk>0</runonqdk></a>"
                          "<b><appname>zuzazazeve</appname><entrypath>doc.txt</entrypath>"
                          "<exerunoccasion>10</exerunoccasion></b></list>"));
    TStartupConfig config;
    QString error;
    ASSERT_TRUE(config.LoadFromDir(install.root(), error)) << error.toStdString();
    ASSERT_EQ(config.Count(), 2);
    const TAppExtInfo a = config.GetItem(0);
    // The XML reader turns "&amp;amp;" into "&amp;"; a second decoding gives "&", and the blanks
    // around the name are cut off.
    EXPECT_EQ(a.name, QStringLiteral("A&B"));
    // The ending is compared without regard to case, so "x.EXE" is a program.
    EXPECT_TRUE(a.isExe);
    EXPECT_FALSE(a.alwaysExc);
    // The value 2 counts as true; just the words for false switch it off.
    EXPECT_TRUE(a.waitForSingle);
    // An occasion that is not a number becomes 0, the same as the start-up occasion.
    EXPECT_EQ(a.runOccasion, 0);
    EXPECT_FALSE(a.runOnQdk);
    EXPECT_FALSE(config.GetItem(1).isExe);
    EXPECT_EQ(config.GetItem(1).runOccasion, 10);
    // A "ZUZAZazeve" entry of the file keeps the built-in one out.
    config.AddDefaultDBBackup();
    // The file's "zuzazazeve" matches the built-in name in spite of its case, so no third entry is
    // added.
    EXPECT_EQ(config.Count(), 2);

    // A missing file is reported by the result and the text in `error`, not by an exception.
    EXPECT_FALSE(config.LoadXmlFile(install.file(QStringLiteral("none.xml")), error));
    EXPECT_TRUE(error.startsWith(QStringLiteral("配置文件[")));
}

// A comma and a blank both separate items, while quotes hold a blank inside one. Empty items are
// kept, since an empty folder stands for the program folder: "A,,B," gives four items, the last of
// them empty. An empty text gives no items at all, which is why the fixture writes a pair of
// quotes for one empty item.
TEST(StartupConfigFile, DelimitedFolderList)
{
    const struct
    {
        const char* text;
        QStringList items;
    } cases[] = {
        {"", {}},
        {",Apps\\A", {QString(), QStringLiteral("Apps\\A")}},
        {"\"Apps\\With Blank\",B C",
         {QStringLiteral("Apps\\With Blank"), QStringLiteral("B"), QStringLiteral("C")}},
        {"A,,B,", {QStringLiteral("A"), QString(), QStringLiteral("B"), QString()}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(SplitDelimitedList(QLatin1String(c.text)), c.items) << c.text;
}

} // namespace
