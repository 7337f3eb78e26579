// Command-line store, area codes, key=value helpers, timing trace and version information.
#include "KVTestSupport.h"

#include "core/f_DataVO.h"
#include "platform/IniFile.h"
#include "runtime/KVConfig.h"
#include "runtime/KVLog.h"
#include "runtime/KVSession.h"
#include "runtime/KVSubApps.h"
#include "startup/f_VundVer.h"
#include "startup/f_pubfuncs.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <gtest/gtest.h>

namespace {

// The arguments are kept outside the fixture and would reach the next test, so the destructor
// clears them.
class CommandLine : public ::testing::Test
{
protected:
    ~CommandLine() override { SetCmdLineArguments({}); }
    KVTest::TempInstallation install;
};

// Gives the stored text only. Tests that must show a name was not stored at all ask tagOf instead,
// which returns -1 for it.
QString mainFrameValue(const char* name)
{
    return KVRuntime::GetMainFrameDataVO()->getStringParameter(QString::fromUtf8(name));
}

} // namespace

TEST_F(CommandLine, StoresEveryItemUnderItsPrefixedName)
{
    SetCmdLineArguments({QStringLiteral("FrameCode=A01;CHKAPPRUN=1")});
    StoreCmdLineParams();
    EXPECT_EQ(mainFrameValue("VOVI_FrameCode"), u"A01");
    EXPECT_EQ(mainFrameValue("VOVI_CHKAPPRUN"), u"1");

    // Several arguments and the extra text: later items overwrite earlier ones.
    SetCmdLineArguments({QStringLiteral("Qysbh=1;Token=x=y"), QStringLiteral("Qysbh=2")});
    // The extra text is handled after the arguments, so Qysbh goes from 1 to 2 to 4. An item is
    // split at its first equals sign, which leaves x=y as the value of Token.
    StoreCmdLineParams(QStringLiteral("CZY_DM=3;Qysbh=4;"));
    EXPECT_EQ(mainFrameValue("VOVI_Qysbh"), u"4");
    EXPECT_EQ(mainFrameValue("VOVI_Token"), u"x=y");
    EXPECT_EQ(mainFrameValue("VOVI_CZY_DM"), u"3");
}

TEST_F(CommandLine, OnlyStartupParametersAreStoredTheRestIsLoggedAndDropped)
{
    // Names the portal keeps in the same bag for itself, and plain strangers.
    SetCmdLineArguments({QStringLiteral("ALLSubAppPathLst=../../evil;SyncSvr=1;x=1"),
                         QStringLiteral("UpdateProduct=A=1")});
    // User is a start-up parameter and is kept; serverTime is not, although it comes through the
    // extra text and not the command line.
    StoreCmdLineParams(QStringLiteral("User=op01;serverTime=0;"));
    EXPECT_EQ(mainFrameValue("VOVI_SyncSvr"), u"1");
    EXPECT_EQ(mainFrameValue("VOVI_User"), u"op01");
    for (const char* dropped :
         {"VOVI_ALLSubAppPathLst", "VOVI_x", "VOVI_UpdateProduct", "VOVI_serverTime"})
        EXPECT_EQ(KVRuntime::GetMainFrameDataVO()->tagOf(QString::fromUtf8(dropped)), -1)
            << dropped;
    const QStringList logged =
        KVTest::readLines(KVRuntime::DebugLogFile()).filter("no start-up parameter");
    // One line for each dropped name: ALLSubAppPathLst, x, UpdateProduct and serverTime.
    EXPECT_EQ(logged.size(), 4) << logged.join(u'\n').toStdString();

    // Every name of the table is stored; the same filter serves a forwarded command line.
    for (const QString& name : StartupParamNames())
        EXPECT_TRUE(IsStartupParamName(name.toLower())) << name.toStdString();
    // Receives the names that were dropped, not the ones kept. The empty item between the two
    // semicolons is passed over without a report, while x, which has no equals sign, is reported.
    QStringList names;
    EXPECT_EQ(
        KeepStartupParams(QStringLiteral("FrameCode=A01;ALLAppCodeLst=X;nsrsbh=9144;;x"), names),
        QStringLiteral("FrameCode=A01;nsrsbh=9144;"));
    EXPECT_EQ(names, QStringList({"ALLAppCodeLst", "x"}));
}

TEST_F(CommandLine, TaxpayerIdsOfAnotherFormAreDropped)
{
    const char* const ids[] = {"VOVI_NSRSBH", "VOVI_RegNsrsbh", "VOVI_Qysbh", "VOVI_SvrQysbh"};
    // The bag is shared by the whole process and another test stores Qysbh, so old values are
    // removed first; otherwise tagOf would find them and the checks below would fail.
    for (const char* name : ids)
        KVRuntime::GetMainFrameDataVO()->delParameter(QString::fromUtf8(name));
    // Each value breaks the form in its own way: a quote and an equals sign, a space, dots with
    // slashes, and in the last one, which has only letters and digits, its 27 characters.
    SetCmdLineArguments({QStringLiteral("NSRSBH=91330100MA2'=XY;RegNsrsbh=9133 0100"),
                         QStringLiteral("Qysbh=../../x;SvrQysbh=91330100MA2XY01234567890123")});
    StoreCmdLineParams(QStringLiteral("NSRMC=A'B;"));
    for (const char* dropped : ids)
        EXPECT_EQ(KVRuntime::GetMainFrameDataVO()->tagOf(QString::fromUtf8(dropped)), -1)
            << dropped;
    // The form applies to the ids only; a quote in this other parameter is stored as it is.
    EXPECT_EQ(mainFrameValue("VOVI_NSRMC"), u"A'B");

    QStringList names;
    // The refused id and the accepted one differ in their signs: the hyphen, underscore and at
    // sign are allowed. An empty id is kept too, so a caller can still pass on a blank value.
    EXPECT_EQ(KeepStartupParams(
                  QStringLiteral("nsrsbh=91330100MA2'=XY;Qysbh=91330100MA2XY0-_@;Qysbh=;"), names),
              QStringLiteral("Qysbh=91330100MA2XY0-_@;Qysbh=;"));
    EXPECT_EQ(names, QStringList({"nsrsbh"}));
}

TEST_F(CommandLine, FirstArgumentCarryingTheNameWins)
{
    SetCmdLineArguments({QStringLiteral("CHKAPPRUN=1"), QStringLiteral("FrameCode=A02"),
                         QStringLiteral("FrameCode=A03")});
    // The opposite of StoreCmdLineParams, where the last item wins: here the search stops at A02
    // and A03 is not looked at.
    EXPECT_EQ(GetCmdLineParam(QStringLiteral("FrameCode")), u"A02");
    EXPECT_EQ(GetCmdLineParam(QStringLiteral("Missing")), QString());
}

// Two digits are filled up with 00, and a leading zero is removed before that: 044 becomes 44 and
// then 4400. Blanks around the code are ignored.
TEST(StaticAreaCode, NormalisesToFourDigits)
{
    struct Case
    {
        const char* stored; // nullptr: no key at all
        const char* expected;
    };
    // An empty result and "keep" are different outcomes. A code of the wrong length, such as 44030
    // or 4, clears the caller's variable, while an empty or missing entry leaves it untouched.
    const Case cases[] = {{"44", "4400"}, {"044", "4400"}, {"4403", "4403"}, {" 4403 ", "4403"},
                          {"44030", ""},  {"4", ""},       {"", "keep"},     {nullptr, "keep"}};
    for (const Case& c : cases) {
        // A new installation for each row, so no row sees the code stored by the one before.
        KVTest::TempInstallation install;
        IniFile ini(KVRuntime::GetKVStaticFile());
        if (c.stored)
            ASSERT_TRUE(ini.writeString(QStringLiteral("StaticInfo"), QStringLiteral("areaCode"),
                                        QString::fromUtf8(c.stored)));
        else
            ini.deleteKey(QStringLiteral("StaticInfo"), QStringLiteral("areaCode"));
        ASSERT_TRUE(ini.save());
        // A preset that no area code can equal, which makes an untouched variable visible.
        QString code = QStringLiteral("keep");
        GetStaticAreaCode(code);
        EXPECT_EQ(code, QString::fromUtf8(c.expected)) << (c.stored ? c.stored : "(none)");
    }
}

TEST(ParamText, MatchesWholeItemNames)
{
    struct Get
    {
        const char* text;
        const char* key;
        const char* value;
    };
    // The key k must not match the end of kk, and names are compared with their case, so a does
    // not find A. An empty value ends at its semicolon and does not run into the next item.
    const Get gets[] = {{"a=1", "a", "1"},  {"a=1;b=2;", "b", "2"}, {"kk=1;k=2;", "k", "2"},
                        {"kk=1;", "k", ""}, {"A=1;", "a", ""},      {"a=1;", "", ""},
                        {"a=;b=2", "a", ""}};
    for (const Get& g : gets)
        EXPECT_EQ(GetParamValue(QString::fromUtf8(g.text), QString::fromUtf8(g.key)),
                  QString::fromUtf8(g.value))
            << g.text << " / " << g.key;

    struct Set
    {
        const char* text;
        const char* key;
        const char* result;
    };
    // An existing item is changed in place and the text keeps its ending, so a=1 without a
    // semicolon becomes a=9 without one. A new item is appended with a semicolon. An empty key
    // changes nothing.
    const Set sets[] = {{"a=1;b=2;", "a", "a=9;b=2;"},
                        {"a=1;b=2;", "c", "a=1;b=2;c=9;"},
                        {"kk=1;", "k", "kk=1;k=9;"},
                        {"a=1", "a", "a=9"},
                        {"a=1;", "", "a=1;"}};
    for (const Set& s : sets) {
        QString text = QString::fromUtf8(s.text);
        SetParamValue(text, QString::fromUtf8(s.key), QStringLiteral("9"));
        EXPECT_EQ(text, QString::fromUtf8(s.result)) << s.text << " / " << s.key;
    }
}

TEST(TextHelpers, SplitElapsedHexAndSearchPath)
{
    QStringList parts;
    SplitStr(QStringLiteral(" a;b;;c; "), parts, QStringLiteral(";"));
    // Blanks around the parts are removed but empty parts are kept, also the last one, so
    // positions in the list still match those in the text.
    EXPECT_EQ(parts, (QStringList{"a", "b", "", "c", ""}));

    // Starts one millisecond before a full minute, so subtracting the seconds and milliseconds as
    // separate fields would go wrong.
    const QDateTime start(QDate(2024, 1, 1), QTime(12, 0, 59, 999), Qt::UTC);
    // Seconds are not carried into minutes: 65123 ms are 65 seconds and 123 ms.
    EXPECT_EQ(FormatElapsed(start, start.addMSecs(65123)), u"65.123s");
    // The part after the dot is a count of milliseconds with at least two digits, not a decimal
    // fraction: .07 stands for 7 ms, not 70.
    EXPECT_EQ(FormatElapsed(start, start.addMSecs(5007)), u"05.07s");
    EXPECT_EQ(StrToHexStr(QByteArray("\x01\xAB", 2)), u"01AB");

    const QByteArray oldPath = qgetenv("PATH");
    qputenv("PATH", "/a:/x:/b");
    RemovePathEnv(QStringLiteral("/x"));
    EXPECT_EQ(qgetenv("PATH"), "/a:/b");
    // /a is already in the path, so it must not be added a second time.
    AddPathEnv(QStringLiteral("/a"));
    EXPECT_EQ(qgetenv("PATH"), "/a:/b");
    AddPathEnv(QStringLiteral("/y"));
    // An added folder goes to the end and is followed by a separator, which is part of the
    // expected text.
    EXPECT_EQ(qgetenv("PATH"), "/a:/b:/y:");
    // Later code in this process needs the real search path. The checks above do not leave the
    // test when they fail, so this line is still reached.
    qputenv("PATH", oldPath);
}

// Function codes ON and ON2 are enabled, OFF is disabled, NONE is not configured.
class FuncCodeStates : public ::testing::Test
{
protected:
    FuncCodeStates()
    {
        TSubAppInfo app;
        app.code = QStringLiteral("APP0000000000");
        SubApps::RegisterSubApp(app);
        std::vector<TFuncConfig> funcs;
        for (const auto& [code, enabled] :
             {std::pair{"ON", true}, std::pair{"ON2", true}, std::pair{"OFF", false}}) {
            TFuncConfig func;
            func.funcCode = QString::fromLatin1(code);
            func.appCode = app.code;
            func.enabled = enabled;
            funcs.push_back(func);
        }
        (void)SubApps::PublishFuncConfigs(app.code, std::move(funcs));
    }
    // Both the registered apps and the frame code are global, and one of the tests changes the
    // frame code, so both are reset here.
    ~FuncCodeStates() override
    {
        SubApps::Clear();
        KVRuntime::SetFrameAppCode(QString());
    }
};

// The result has to be read together with allMode. Without it, "ON,OFF" gives 1 and "OFF,NONE"
// gives 2, so 2 means that no code is enabled. With it, "ON, ON2" gives 2 and "ON,OFF" gives 1, so
// there 2 means that all counted codes are enabled. 0 means that there was nothing to count.
TEST_F(FuncCodeStates, EnableStateCountsByModeAndUnknownCodes)
{
    const struct
    {
        const char* own;
        const char* list;
        // checkOwn brings in the own code: OFF with the list "ON" gives 2 with it and 1 without.
        // unknownDisabled counts a code that is not configured as disabled instead of leaving it
        // out, which turns "NONE" from 0 into 2.
        bool checkOwn, unknownDisabled, allMode;
        int state;
    } cases[] = {
        {"", "ON,OFF", false, false, false, 1}, {"", "ON,OFF", false, false, true, 1},
        {"", "ON, ON2", false, false, true, 2}, {"", "OFF,NONE", false, false, false, 2},
        {"", "NONE", false, false, false, 0},   {"", "NONE", false, true, false, 2},
        {"", "ON,NONE", false, false, true, 2}, {"", "ON,NONE", false, true, true, 1},
        {"", "", false, true, false, 0},        {"", " , ", false, true, true, 0},
        {"OFF", "ON", true, false, false, 2},   {"OFF", "ON", false, false, false, 1},
        {"NONE", "ON", true, false, false, 1},  {"NONE", "ON", true, true, false, 2},
        {"ON", "", true, true, false, 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(GetFuncCodesEnableState(QString::fromLatin1(c.own), QString::fromLatin1(c.list),
                                          c.checkOwn, c.unknownDisabled, c.allMode),
                  c.state)
            << c.own << " [" << c.list << "] " << c.checkOwn << c.unknownDisabled << c.allMode;
}

TEST_F(FuncCodeStates, VisibleStateIgnoresUnknownCodesAndChecksTheOwnOnlyInTheTallFrames)
{
    // A single enabled code is enough for 1, wherever it stands in the list; 2 needs at least one
    // configured code and none enabled.
    EXPECT_EQ(GetFuncCodesVisibleState(QString(), QStringLiteral("NONE,OFF,ON"), false), 1);
    EXPECT_EQ(GetFuncCodesVisibleState(QString(), QStringLiteral("NONE,OFF"), false), 2);
    EXPECT_EQ(GetFuncCodesVisibleState(QString(), QStringLiteral("NONE"), false), 0);
    for (const auto& [frame, state] :
         {std::pair{"A01", 1}, std::pair{"A02", 2}, std::pair{"A03", 2}}) {
        KVRuntime::SetFrameAppCode(QString::fromLatin1(frame));
        // The own code is OFF and the list is ON. A01 goes by the list alone and gets 1; in A02
        // and A03 the disabled own code decides and gives 2.
        EXPECT_EQ(GetFuncCodesVisibleState(QStringLiteral("OFF"), QStringLiteral("ON"), true),
                  state)
            << frame;
        EXPECT_EQ(GetFuncCodesVisibleState(QStringLiteral("NONE"), QString(), true), 0) << frame;
    }
}

TEST(TimingTrace, WritesLabelsAndElapsedTimesToTheDebugLog)
{
    KVTest::TempInstallation install;
    // Sets the starting point for the times that follow and writes a line of its own, which is the
    // first of the three.
    ResetTimeConsume(QStringLiteral("0 startup......."));
    TraceTimeConsume(QStringLiteral("1 SystemInit_GlobalParam consume："));
    // The line before this was written with debugging off and is still expected in the log; the
    // switch matters for the bracketed part of the next one.
    KVRuntime::SetDebug(true);
    TraceTimeConsume(QStringLiteral("2 LoadBaseAppContainer consume："), true);
    KVRuntime::SetDebug(false);

    const QStringList lines = KVTest::readLines(KVRuntime::DebugLogFile());
    // An ASSERT, because the checks below index the list and would read past its end if a line
    // were missing.
    ASSERT_EQ(lines.size(), 3);
    EXPECT_TRUE(lines[0].endsWith(QStringLiteral("0 startup.......0ms")));
    EXPECT_TRUE(lines[1].contains(
        QRegularExpression(QStringLiteral("1 SystemInit_GlobalParam consume：\\d+ms$"))));
    // The time in the brackets has at least two digits on both sides of the dot, the shape
    // FormatElapsed gives.
    EXPECT_TRUE(lines[2].contains(QRegularExpression(
        QStringLiteral("2 LoadBaseAppContainer consume：\\[RT:\\d\\d+\\.\\d\\d+s,\\]\\d+ms$"))))
        << lines[2].toStdString();
}

TEST(PortalFolders, TemporaryFolderAndCookieFile)
{
    KVTest::TempInstallation install;
    // The path ends with a slash, so callers can append a file name directly. The call is also
    // expected to leave the folder in place, which the next check looks at.
    EXPECT_EQ(GetTempDir(), install.root() + QStringLiteral("HZYTTemp/"));
    EXPECT_TRUE(QFileInfo(install.root() + QStringLiteral("HZYTTemp")).isDir());

    ASSERT_TRUE(
        WriteCookieIni(QStringLiteral("AppInfo"), QStringLiteral("gdsVer"), QStringLiteral("2")));
    EXPECT_EQ(IniFile::read(install.file(QStringLiteral("cookie.ini")), QStringLiteral("AppInfo"),
                            QStringLiteral("gdsVer")),
              u"2");
}

// ---- Version information ----

namespace {

// Sets the two static values that come before the version table in the decision. They are saved to
// the file, as the version functions do not see this object.
void writeStatic(int innerVerType, int userType)
{
    IniFile ini(KVRuntime::GetKVStaticFile());
    ASSERT_TRUE(ini.writeString(QStringLiteral("StaticInfo"), QStringLiteral("InnerVerType"),
                                QString::number(innerVerType)));
    ASSERT_TRUE(ini.writeString(QStringLiteral("StaticInfo"), QStringLiteral("UserType"),
                                QString::number(userType)));
    ASSERT_TRUE(ini.save());
}

// Clears first, so the list holds exactly the given codes. The entry is filled by position with
// the code as its first member, so a change to the members of TSubAppInfo has to be followed here.
void registerCodes(const QStringList& codes)
{
    SubApps::Clear();
    for (const QString& code : codes)
        SubApps::RegisterSubApp(TSubAppInfo{code, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}});
}

} // namespace

TEST(PortalVersion, TypeFromStaticInfoAndVersionTable)
{
    // SUBA and SUBB have version 2; the other three rows are the exceptions: an older one, a
    // higher one and one that is not a number.
    const QByteArray table = "<?xml version=\"1.0\"?><list>"
                             "<app name=\"SUBA\" ver=\"2\"/><app name=\"SUBB\" ver=\"2\"/>"
                             "<app name=\"SUBC\" ver=\"1\"/><app name=\"SUBD\" ver=\"3\"/>"
                             "<app name=\"SUBE\" ver=\"x\"/></list>";
    struct Case
    {
        int inner, user;
        bool withTable;
        QStringList codes;
        int expected;
    };
    // The first rows set a stronger source against a weaker one that says otherwise. In the third,
    // for example, the table has version 2 for SUBA, yet inner type 1 gives 1. Only with both
    // static values at 0 does the table decide.
    const Case cases[] = {
        {2, 1, true, {"suba"}, 3},             // user type 1 wins over everything
        {2, 0, false, {"subc"}, 2},            // inner type 2 without the table
        {1, 0, true, {"suba"}, 1},             // inner type 1
        {0, 0, false, {"suba"}, 1},            // no table
        {0, 0, true, {"suba", "SUBB"}, 2},     // all generation 2 (case-insensitive)
        {0, 0, true, {"suba", "subc"}, 1},     // one of generation 1
        {0, 0, true, {"suba", "unlisted"}, 2}, // an unlisted code changes nothing
        {0, 0, true, {"suba", "subd"}, 1},     // ver 3 counts as generation 1
        {0, 0, true, {"suba", "sube"}, 2},     // a non-number counts as neither
    };
    for (const Case& c : cases) {
        // The version file of one row must not be found by the next, which may expect that there
        // is none.
        KVTest::TempInstallation install;
        writeStatic(c.inner, c.user);
        if (c.withTable)
            KVTest::writeFile(install.file(QStringLiteral("AppComs/Main/PortalVer.cfg")), table);
        registerCodes(c.codes);
        EXPECT_EQ(ReadPortalVerType(install.root()), c.expected)
            << c.inner << "/" << c.user << " " << c.codes.join(u',').toStdString();
    }
    SubApps::Clear();
}

TEST(PortalVersion, BrokenTableLeavesNoRows)
{
    KVTest::TempInstallation install;
    const QString good = install.file(QStringLiteral("good.cfg"));
    const QString bad = install.file(QStringLiteral("bad.cfg"));
    KVTest::writeFile(good, "<r><a name=\"X\" ver=\"2\"/></r>");
    // The closing tag of the root is missing, but the row for Y is complete, so a reader may
    // already have taken it before it meets the error.
    KVTest::writeFile(bad, "<r><a name=\"Y\" ver=\"2\"/>");
    ASSERT_TRUE(LoadPortalVerCfg(good));
    // The table has X in upper case; the lookup does not depend on case.
    EXPECT_EQ(FindPortalVer(QStringLiteral("x")), u"2");
    EXPECT_FALSE(LoadPortalVerCfg(bad));
    // Neither the rows of the good file nor the row read before the error may remain.
    EXPECT_TRUE(PortalVerTable().empty());
    // A name without a row gives this text and not an empty one; code that compares with it has to
    // use the same spelling.
    EXPECT_EQ(FindPortalVer(QStringLiteral("X")), u"unKnow");
}
