// Frame services on a temporary installation: start-up parameters and frame code, user
// configuration, main database, message lists, difference runs, application context.
#include "KVTestSupport.h"

#include "core/Gbk.h"
#include "core/f_DataVO.h"
#include "platform/IniFile.h"
#include "runtime/KVConfig.h"
#include "runtime/KVDatabase.h"
#include "runtime/KVLog.h"
#include "runtime/KVMessages.h"
#include "runtime/KVSession.h"
#include "runtime/KVSharedServices.h"
#include "runtime/KVSubApps.h"
#include "startup/Quenzor_Application_HostInitializer.h"
#include "startup/TAppFrameWork.h"
#include "startup/f_pubfuncs.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

namespace {

// Reads the log anew on each call, so it includes lines written since the last one.
QString debugLog()
{
    return KVTest::readLines(KVRuntime::DebugLogFile()).join(u'\n');
}

// Registered sub-applications, command-line arguments and the company's ZONECODE outlast a single
// test, so the fixture clears the registry before and after and resets the other two afterwards.
class FrameWork : public ::testing::Test
{
protected:
    FrameWork() { SubApps::Clear(); }
    ~FrameWork() override
    {
        SubApps::Clear();
        SetCmdLineArguments({});
        KVRuntime::GetCompanyInfoVO()->delParameter(QStringLiteral("ZONECODE"));
    }

    // A sub-application in <root>/<folder>/ whose default package sets "who" to its folder.
    void addSubApp(const QString& code, const QString& folder, bool base = false)
    {
        TSubAppInfo info;
        info.code = code;
        info.shortCode = folder;
        info.name = folder;
        info.path = install.file(folder + u'/');
        // The path has a backslash as in a Windows configuration, while the tests write the file
        // with a forward slash, so the code under test has to convert it.
        info.sysConfigFile = QStringLiteral("AppComs\\KVCommon.ini");
        KVTest::writeFile(
            info.path + QStringLiteral("AppComs/difference/default/SysDifference.xml"),
            "<DIFF><DIFF-PARAMETERS><DIFF-PARAMETER><NAME>who</NAME><VALUE>" + folder.toUtf8() +
                "</VALUE></DIFF-PARAMETER></DIFF-PARAMETERS></DIFF>");
        // The base application is held apart from the registered sub-applications. It is found by
        // its code like them, but difference runs can leave it out.
        if (base)
            SubApps::SetMainFrameInfo(info);
        else
            SubApps::RegisterSubApp(info);
    }

    // An empty result means that the sub-application's default package has not run yet. The code
    // must be registered, because the returned pointer is used unchecked.
    QString who(const QString& code) const
    {
        return SubApps::GetpSubAppInfo(code)->params->getStringParameter(QStringLiteral("who"));
    }

    // Reads what a difference run remembered for one sub-application in the cookie.ini of its
    // folder.
    QString state(const QString& folder, const char* key) const
    {
        return IniFile::read(install.file(folder + QStringLiteral("/cookie.ini")),
                             QStringLiteral("Difference"), QString::fromUtf8(key));
    }

    KVTest::TempInstallation install;
};

} // namespace

TEST_F(FrameWork, OnlyKnownFrameCodesStartAndTheCoreLibraryLoads)
{
    // An unknown, an empty and a lower-case code are all refused, so the comparison is
    // case-sensitive.
    for (const char* code : {"A04", "", "a01"}) {
        SetCmdLineArguments(
            {QStringLiteral("FrameCode=%1;CHKAPPRUN=1").arg(QString::fromUtf8(code))});
        QString error;
        EXPECT_FALSE(GetAppFrameWork()->SystemInitGlobalParam(error)) << code;
        EXPECT_TRUE(error.contains("FrameCode")) << error.toStdString();
        // The frame code is logged even for a refused start, which tells a maintainer why the
        // program ended.
        EXPECT_TRUE(debugLog().contains(
            QStringLiteral("1 gsFrameAppCode:[%1].......").arg(QString::fromUtf8(code))))
            << code;
        // The log grows over the loop, so this also covers the earlier codes: no refused start got
        // as far as loading the library.
        EXPECT_FALSE(debugLog().contains(QStringLiteral("begin Load ROVuvazuv .")));
    }

    // The library is expected in the installation folder, so it is copied there from the build
    // tree before the start that must succeed.
    ASSERT_TRUE(QFile::copy(KVTest::buildTree() + QStringLiteral("ROVuvazuv.so"),
                            install.file(QStringLiteral("ROVuvazuv.so"))));
    // This default is the source of UserConfig_A02.ini, which the start has to lay down with the
    // same content.
    KVTest::writeFile(install.file(QStringLiteral("AppComs/Main/DefaultUserConfig_A02.ini")),
                      "[User]\r\nx=1\r\n");
    SetCmdLineArguments({QStringLiteral("FrameCode=A02;pamPWD=secret1")});
    QString error;
    EXPECT_TRUE(GetAppFrameWork()->SystemInitGlobalParam(error)) << error.toStdString();
    // Ends the use of the library loaded by the start, while the installation that holds its file
    // still exists.
    QuenzorHost::FinalizeCoreLibrary();
    EXPECT_EQ(KVRuntime::gsFrameAppCode(), u"A02");
    EXPECT_EQ(KVTest::readFile(install.file(QStringLiteral("AppComs/Main/UserConfig_A02.ini"))),
              "[User]\r\nx=1\r\n");
    EXPECT_EQ(GetAppFrameWork()->TempDir(), install.file(QStringLiteral("HZYTTemp/")));
    const QString log = debugLog();
    EXPECT_TRUE(log.contains(QStringLiteral("0 startup.......")));
    EXPECT_TRUE(log.contains(QStringLiteral("1 CmdLine:[")));
    EXPECT_TRUE(log.contains(QStringLiteral("End Load ROVuvazuv .")));
    // The command line is logged, but the value of pamPWD must not be in it.
    EXPECT_FALSE(log.contains(QStringLiteral("secret1")));
}

// Started by the next test in a child process with secrets on its command line; the frame
// code is unknown, so the start ends right after its trace.
TEST(FrameWorkChild, DISABLED_TracesItsOwnCommandLine)
{
    // SetCmdLineArguments is not called here, so the arguments are those the process was really
    // started with. Run on its own, without them, this test proves nothing, which is why it is
    // disabled.
    QString error;
    EXPECT_FALSE(GetAppFrameWork()->SystemInitGlobalParam(error));
}

TEST(FrameWorkTrace, StartupTraceKeepsSecretsOfTheRealCommandLineOut)
{
    // Created before the child starts: the child writes its trace into the debug log of this
    // installation, and the parent reads it there afterwards.
    KVTest::TempInstallation install;
    // An exit code of 0 means that the child's own expectation held, so its start was refused as
    // planned.
    ASSERT_EQ(KVTest::runTestInChild("FrameWorkChild.DISABLED_TracesItsOwnCommandLine",
                                     {"FrameCode=A09;CZY_DM=op01;pamPWD=secret1;", "Token=tok9"}),
              0);
    const QStringList traced = KVTest::readLines(KVRuntime::DebugLogFile()).filter("1 CmdLine:[");
    ASSERT_EQ(traced.size(), 1);
    // Only the values are masked. The names and the harmless entries stay readable, and the two
    // arguments are joined by a space.
    EXPECT_TRUE(traced[0].contains("FrameCode=A09;CZY_DM=op01;pamPWD=******; Token=******]"))
        << traced[0].toStdString();
    EXPECT_FALSE(traced[0].contains("secret1"));
    EXPECT_FALSE(traced[0].contains("tok9"));
}

TEST_F(FrameWork, UserConfigurationIsLaidOnceNeverOverwritten)
{
    const QString folder = install.file(QStringLiteral("AppComs/Main/"));
    // Both possible sources exist here. The user file of another frame is taken before the default
    // of the frame itself, so A03 starts with "from A02".
    KVTest::writeFile(folder + QStringLiteral("UserConfig_A02.ini"), "from A02");
    KVTest::writeFile(folder + QStringLiteral("DefaultUserConfig_A03.ini"), "default A03");
    KVRuntime::SetFrameAppCode(QStringLiteral("A03"));
    InitUserConfigFile();
    EXPECT_EQ(KVTest::readFile(folder + QStringLiteral("UserConfig_A03.ini")), "from A02");

    // Once the file exists, a second call must leave the user's changes alone, although both
    // sources are still there.
    KVTest::writeFile(folder + QStringLiteral("UserConfig_A03.ini"), "edited");
    InitUserConfigFile();
    EXPECT_EQ(KVTest::readFile(folder + QStringLiteral("UserConfig_A03.ini")), "edited");
}

TEST_F(FrameWork, MainDatabaseNeedsTheBaseApplication)
{
    QString error;
    // Without a base application the load fails with message 70017005, and the same call succeeds
    // once one is registered.
    EXPECT_FALSE(GetAppFrameWork()->LoadMainDBConnect(error));
    EXPECT_TRUE(error.contains(QStringLiteral("70017005"))) << error.toStdString();

    addSubApp(QStringLiteral("BASE0000000000"), QStringLiteral("Base"), true);
    ASSERT_TRUE(GetAppFrameWork()->LoadMainDBConnect(error)) << error.toStdString();
    EXPECT_NE(KVRuntime::GetDBConnection(QLatin1String(KVRuntime::MainAppCon), error), nullptr);
}

TEST_F(FrameWork, AMissingMainDatabaseIsToldAndTheInstallationsOwnOpens)
{
    addSubApp(QStringLiteral("BASE0000000000"), QStringLiteral("Base"), true);
    QString error;
    // The first load prepares the installation's own database, which the second load has to fall
    // back to.
    ASSERT_TRUE(GetAppFrameWork()->LoadMainDBConnect(error)) << error.toStdString();
    KVRuntime::CloseAllDBConn();
    // The setting now names a Windows path that does not exist. The connections were closed
    // before, so the next load has to choose a file again.
    ASSERT_TRUE(IniFile::write(KVRuntime::GetSysConfigFile(), QStringLiteral("DataBase"),
                               QStringLiteral("MainDB"), QStringLiteral("D:\\gone\\KVPortal.db")));

    KVTest::MessageBoxRecorder boxes;
    ASSERT_TRUE(GetAppFrameWork()->LoadMainDBConnect(error)) << error.toStdString();
    // The load succeeds, but not silently: a single box gives the reason and the path, and the
    // path goes to the debug log as well.
    ASSERT_EQ(boxes.requests().size(), 1u);
    EXPECT_TRUE(boxes.requests()[0].text.contains(QStringLiteral("不存在"))) << "the box says why";
    EXPECT_TRUE(boxes.requests()[0].text.contains(QStringLiteral("gone"))) << "and where";
    EXPECT_EQ(KVRuntime::GetDBConnection(QLatin1String(KVRuntime::MainAppCon), error)->filePath(),
              install.file(QStringLiteral("Data/KVPortal.db")));
    EXPECT_TRUE(debugLog().contains(QStringLiteral("gone"))) << debugLog().toStdString();
    // The fixture does not close connections, so the test does it before the installation is
    // destroyed.
    KVRuntime::CloseAllDBConn();
}

TEST_F(FrameWork, MessageListsLoadUntilTheFirstFailure)
{
    addSubApp(QStringLiteral("SUBA0000000000"), QStringLiteral("SubA"));
    addSubApp(QStringLiteral("SUBB0000000000"), QStringLiteral("SubB"));
    // Works on a copy and registers it again, which replaces the entry with the same code.
    TSubAppInfo a = *SubApps::GetpSubAppInfo(QStringLiteral("SubA"));
    a.msgListFile = QStringLiteral("AppComs\\Msg.ini");
    SubApps::RegisterSubApp(a);
    // The list is GBK-encoded. The %s is filled from the argument of GetMsgA, so "1" gives the
    // text ending in 1.
    KVTest::writeFile(a.path + QStringLiteral("AppComs/Msg.ini"),
                      Gbk::encode(QStringLiteral("[Messages]\r\n990001=子系统消息%s\r\n")));

    QString error;
    // SubB names no message list at this point, and that is not a failure.
    ASSERT_TRUE(GetAppFrameWork()->LoadMessagesProc(error)) << error.toStdString();
    EXPECT_EQ(KVRuntime::GetMsgA(QStringLiteral("990001"), a.code, QStringLiteral("1")),
              u"子系统消息1");

    // A list that exists but cannot be read (a folder in its place) stops the loading.
    TSubAppInfo b = *SubApps::GetpSubAppInfo(QStringLiteral("SubB"));
    b.msgListFile = QStringLiteral("Broken.ini");
    SubApps::RegisterSubApp(b);
    QDir().mkpath(b.path + QStringLiteral("Broken.ini"));
    EXPECT_FALSE(GetAppFrameWork()->LoadMessagesProc(error));
    // The failure is written to the framework log with the short code, so the log tells which
    // sub-application stopped the loading.
    EXPECT_TRUE(
        KVTest::readLines(KVRuntime::FrameworkLogFile())
            .join(u'\n')
            .contains(QStringLiteral("[70017009]装载错误信息时出错，返回：[子系统编号：SubB :")));
}

TEST_F(FrameWork, IndividualDifferenceRunsOnlyTheListedSubApplications)
{
    addSubApp(QStringLiteral("BASE0000000000"), QStringLiteral("Base"), true);
    addSubApp(QStringLiteral("SUBA0000000000"), QStringLiteral("SubA"));
    addSubApp(QStringLiteral("SUBB0000000000"), QStringLiteral("SubB"));
    addSubApp(QStringLiteral("SUBC0000000000"), QStringLiteral("SubC"));
    // The title is longer than the 100 characters a name may have, so a name of exactly 100 is
    // expected below, cut from 120.
    KVTest::writeFile(install.file(QStringLiteral("SubA/AppComs/KVCommon.ini")),
                      "[individuation]\r\ntitle=" + QByteArray(120, 'T') + "\r\n");
    // The company's code has a leading character that the run drops: X4201 is remembered as 4201.
    KVRuntime::GetCompanyInfoVO()->setStringParameter(QStringLiteral("ZONECODE"),
                                                      QStringLiteral("X4201"));

    // Only SubA and SubC are listed, so SubB and the base application keep an empty "who", and
    // SubB keeps its name.
    ASSERT_TRUE(GetAppFrameWork()->DoDifference(
        QStringLiteral("DiffType=IndivSubApp;SubAppCodes=SUBA0000000000,SUBC0000000000;")));
    EXPECT_EQ(who(QStringLiteral("SubA")), u"SubA");
    EXPECT_EQ(who(QStringLiteral("SubB")), QString());
    EXPECT_EQ(who(QStringLiteral("SubC")), u"SubC");
    EXPECT_EQ(who(QStringLiteral("Base")), QString());
    EXPECT_EQ(state(QStringLiteral("SubA"), "lastRevenueCode"), u"4201");
    EXPECT_EQ(SubApps::GetpSubAppInfo(QStringLiteral("SubA"))->name, QString(100, u'T'));
    EXPECT_EQ(SubApps::GetpSubAppInfo(QStringLiteral("SubB"))->name, u"SubB");

    // Without a DiffType the run covers the base application and the sub-applications not listed
    // before. The RevenueCode given here wins over the company's ZONECODE, so 4403 is remembered
    // and not 4201.
    ASSERT_TRUE(GetAppFrameWork()->DoDifference(QStringLiteral("RevenueCode=4403;")));
    EXPECT_EQ(who(QStringLiteral("Base")), u"Base");
    EXPECT_EQ(state(QStringLiteral("SubB"), "lastRevenueCode"), u"4403");
}

TEST_F(FrameWork, ThePortalParameterDecidesWhetherTheStaticAreaCodeStandsInForTheCompanys)
{
    addSubApp(QStringLiteral("BASE0000000000"), QStringLiteral("Base"), true);
    addSubApp(QStringLiteral("SUBA0000000000"), QStringLiteral("SubA"));
    QString error;
    // The switch tested here is a database parameter, so the main database has to be open before
    // the difference runs.
    ASSERT_TRUE(GetAppFrameWork()->LoadMainDBConnect(error)) << error.toStdString();
    ASSERT_TRUE(IniFile::write(KVRuntime::GetKVStaticFile(), QStringLiteral("StaticInfo"),
                               QStringLiteral("areaCode"), QStringLiteral("4403")));
    KVRuntime::GetCompanyInfoVO()->setStringParameter(QStringLiteral("ZONECODE"),
                                                      QStringLiteral("X4201"));

    // The parameter is not set yet, so the company's X4201 decides, although a static area code
    // exists.
    ASSERT_TRUE(GetAppFrameWork()->DoDifference(QString()));
    EXPECT_EQ(state(QStringLiteral("SubA"), "lastRevenueCode"), u"4201");

    ASSERT_TRUE(KVRuntime::KVParamsSet(QStringLiteral("DIFFERENCE"), QStringLiteral("USEAREACODE"),
                                       QStringLiteral("1"), error))
        << error.toStdString();
    // The parameter is now "1", so the same call remembers the static 4403 and overrides the 4201
    // of the run before.
    ASSERT_TRUE(GetAppFrameWork()->DoDifference(QString()));
    EXPECT_EQ(state(QStringLiteral("SubA"), "lastRevenueCode"), u"4403");
    KVRuntime::CloseAllDBConn();
}

TEST_F(FrameWork, RememberedAreaCodesOfElevenCharactersLoseTheirFirst)
{
    addSubApp(QStringLiteral("SUBA0000000000"), QStringLiteral("SubA"));
    addSubApp(QStringLiteral("SUBB0000000000"), QStringLiteral("SubB"));
    // X4201000000 has eleven characters and becomes 4201000000. The six characters of 420100 in
    // SubB are left as they are.
    KVTest::writeFile(install.file(QStringLiteral("SubA/cookie.ini")),
                      "[Difference]\r\nlastRevenueCode=X4201000000\r\n");
    KVTest::writeFile(install.file(QStringLiteral("SubB/cookie.ini")),
                      "[Difference]\r\nlastRevenueCode=420100\r\n");

    bool changed = false;
    // The code 4400 passed here is not what ends up in the files: each sub-application keeps its
    // own remembered code.
    ASSERT_TRUE(GetAppFrameWork()->RunDifference(dkSubApps, 3, QString(), changed, true,
                                                 QStringLiteral("4400")));
    EXPECT_TRUE(changed);
    EXPECT_EQ(state(QStringLiteral("SubA"), "lastRevenueCode"), u"4201000000");
    EXPECT_EQ(state(QStringLiteral("SubB"), "lastRevenueCode"), u"420100");
}

TEST_F(FrameWork, ThePortalsOwnDifferenceRunsUnderTheStaticAreaCode)
{
    addSubApp(QStringLiteral("BASE0000000000"), QStringLiteral("Base"), true);
    addSubApp(QStringLiteral("SUBA0000000000"), QStringLiteral("SubA"));
    ASSERT_TRUE(IniFile::write(KVRuntime::GetKVStaticFile(), QStringLiteral("StaticInfo"),
                               QStringLiteral("areaCode"), QStringLiteral("4403")));
    // No company code is set in this test, so the static area code is the one that is used and
    // remembered, for the base application and SubA alike.
    ASSERT_TRUE(GetAppFrameWork()->DoPortalDifference());
    EXPECT_EQ(who(QStringLiteral("Base")), u"Base");
    EXPECT_EQ(who(QStringLiteral("SubA")), u"SubA");
    EXPECT_EQ(state(QStringLiteral("SubA"), "lastRevenueCode"), u"4403");
}

TEST_F(FrameWork, ResetAppContextKeepsExactlyTheKeepList)
{
    TDataVO* bag = KVRuntime::GetMainFrameDataVO();
    // Runs from the last entry to the first, because a deletion moves the later entries down and a
    // forward loop would skip some.
    for (int i = bag->getCount() - 1; i >= 0; --i)
        bag->delParameter(bag->GetParamName(i));
    for (const QString& name : AppContextKeepList)
        bag->setStringParameter(name, QStringLiteral("kept"));
    // Neither of these two names may survive. The second one differs in case from what the list
    // keeps, so names must be compared case-sensitively.
    bag->setStringParameter(QStringLiteral("VOVI_FrameCode"), QStringLiteral("A01"));
    bag->setStringParameter(QStringLiteral("sysconfig"), QStringLiteral("other case"));
    KVRuntime::SetCurFunc(QStringLiteral("01021"), QStringLiteral("F01"));

    QString error;
    // The reset returns true and still leaves message 70017020 in error, so a caller must go by
    // the return value and not by an empty error text.
    ASSERT_TRUE(GetAppFrameWork()->ResetAppContext(error));
    EXPECT_TRUE(error.contains(QStringLiteral("70017020")));
    // Fixes the size of the list, so adding or removing a kept name has to be a deliberate change
    // here as well.
    ASSERT_EQ(AppContextKeepList.size(), 21);
    QStringList left;
    for (int i = 0; i < bag->getCount(); ++i)
        left << bag->GetParamName(i);
    // Compares the order too: the entries were set in list order, and the reset must not rearrange
    // them.
    EXPECT_EQ(left, AppContextKeepList);
    // The current function is part of the context and is cleared with it.
    EXPECT_TRUE(KVRuntime::GetCurFuncCode().isEmpty());
}
