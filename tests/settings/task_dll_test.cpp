// The task package written and read, and the binding over the real task library stand-in.
#include "KVTestSupport.h"
#include "core/f_GlobalDefine.h"
#include "foundation/f_BaseTaskDll.h"
#include "settings/f_J3Task.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QRegularExpression>

namespace {

// Compares the written text as a whole, so element order and escaping are both fixed, then parses
// that same text to show that the escaping is undone.
TEST(TaskPackageTest, WrittenWithEscapedTextsAndReadBack)
{
    // Each call returns the list with one more pair, so A comes before Password here and again in
    // the ParamList below.
    const QString params =
        WriteParamValue(WriteParamValue(QString(), QStringLiteral("A"), QStringLiteral("1")),
                        QStringLiteral("Password"), QStringLiteral("p<&>\"'"));
    const QString xml =
        TBaseTaskDll::BuildPackageXml({QStringLiteral("/q/a.xml"), QStringLiteral("/q/b&c.xml")},
                                      QStringLiteral("x.zip"), params);
    // The characters <, &, > and the double quote become entities, while the apostrophe stays as
    // it is.
    EXPECT_EQ(xml,
              QStringLiteral("<?xml version=\"1.0\" encoding=\"GBK\"?><Packages><Package>"
                             "<TargetName>x.zip</TargetName><Files><File>/q/a.xml</File>"
                             "<File>/q/b&amp;c.xml</File></Files><ParamList><Param><Name>A</Name>"
                             "<Value>1</Value></Param><Param><Name>Password</Name>"
                             "<Value>p&lt;&amp;&gt;&quot;'</Value></Param></ParamList></Package>"
                             "</Packages>"));

    QStringList files;
    QString read;
    ASSERT_TRUE(TBaseTaskDll::ParsePackageXml(xml, files, read));
    EXPECT_EQ(files, (QStringList{QStringLiteral("/q/a.xml"), QStringLiteral("/q/b&c.xml")}));
    EXPECT_EQ(ReadParamValue(read, QStringLiteral("Password")), QStringLiteral("p<&>\"'"));
}

TEST(TaskPackageTest, EdgeCasesOfWritingAndReading)
{
    // Without files there is no package at all, even when parameters are given.
    EXPECT_TRUE(TBaseTaskDll::BuildPackageXml({}, QStringLiteral("x.zip"), QStringLiteral("A=1;"))
                    .isEmpty());
    EXPECT_TRUE(TBaseTaskDll::BuildFilePackageXml(QString(), QString(), QString()).isEmpty());
    // Empty parameters leave the ParamList element out instead of writing an empty one.
    EXPECT_FALSE(TBaseTaskDll::BuildFilePackageXml(QStringLiteral("/a"), QString(), QString())
                     .contains(QStringLiteral("ParamList")));
    // The old entry shows that parsing clears the list first. Empty input counts as success with
    // no files, unlike the broken texts below, which fail.
    QStringList files{QStringLiteral("stale")};
    QString params;
    EXPECT_TRUE(TBaseTaskDll::ParsePackageXml(QString(), files, params));
    EXPECT_TRUE(files.isEmpty());
    EXPECT_FALSE(TBaseTaskDll::ParsePackageXml(QStringLiteral("not xml <"), files, params));
    EXPECT_FALSE(
        TBaseTaskDll::ParsePackageXml(QStringLiteral("<Packages><Package>"), files, params));
}

// Packages and reply files past the bounds of outside XML are refused whole, not read: a
// package naming more files than any task carries, a reply whose value lies past the node
// bound, a reply past the size bound.
TEST(TaskPackageTest, PackagesAndRepliesPastTheBoundsAreRefused)
{
    // Builds a package that names the same file the given number of times.
    const auto package = [](int files) {
        return QStringLiteral("<Packages><Package><Files>") +
               QStringLiteral("<File>/q/a.xml</File>").repeated(files) +
               QStringLiteral("</Files></Package></Packages>");
    };
    QStringList files;
    QString params;
    // A thousand files pass and 60000 are refused. The bound lies somewhere between and is not
    // pinned here.
    ASSERT_TRUE(TBaseTaskDll::ParsePackageXml(package(1000), files, params));
    EXPECT_EQ(files.size(), 1000);
    EXPECT_FALSE(TBaseTaskDll::ParsePackageXml(package(60000), files, params));

    KVTest::TempInstallation install;
    const QString reply = install.file(QStringLiteral("reply.xml"));
    // Puts the value behind the filler, so the reader has to get through the filler before it
    // finds TYBZ. Each call overwrites the same reply file.
    const auto replyWith = [&](const QByteArray& filler) {
        return KVTest::writeFile(reply, "<root>" + filler + "<TYBZ>1</TYBZ></root>");
    };
    ASSERT_TRUE(replyWith(QByteArray("<x/>").repeated(1000)));
    EXPECT_EQ(ReadXmlFileValue(reply, QStringLiteral("TYBZ")), u"1");
    // 200000 elements of four bytes make only about 800 KB, so it is the number of nodes that gets
    // this reply refused.
    ASSERT_TRUE(replyWith(QByteArray("<x/>").repeated(200000)));
    EXPECT_TRUE(ReadXmlFileValue(reply, QStringLiteral("TYBZ")).isEmpty());
    // 9 << 20 is 9437184 bytes in a single attribute. There are hardly any nodes, so here the size
    // alone decides.
    ASSERT_TRUE(replyWith("<x a=\"" + QByteArray(9 << 20, 'a') + "\"/>"));
    EXPECT_TRUE(ReadXmlFileValue(reply, QStringLiteral("TYBZ")).isEmpty());
}

TEST(TaskPackageTest, HeaderCarriesChannelAndTimeAlways)
{
    // With all four arguments empty the header still has its channel and a creation time of
    // exactly fourteen digits, while CPID stays empty.
    const QString header =
        TBaseTaskDll::AddPackageHeader(QString(), QString(), QString(), QString());
    EXPECT_EQ(ReadParamValue(header, QStringLiteral("Channelld")), u"VUNDCLIENT");
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^\\d{14}$"))
                    .match(ReadParamValue(header, QStringLiteral("CREATETIME")))
                    .hasMatch());
    EXPECT_TRUE(ReadParamValue(header, QStringLiteral("CPID")).isEmpty());
    EXPECT_EQ(ReadParamValue(TBaseTaskDll::AddPackageHeader(QStringLiteral("P1"), QString(),
                                                            QString(), QString()),
                             QStringLiteral("CPID")),
              u"P1");
}

// Puts the task library into each test's own installation, from where the binding loads it. A test
// can therefore delete its copy without touching the build tree.
class TaskLibraryTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // QFile::copy does not overwrite, so an existing file would make the copy fail.
        QFile::remove(install.file(QStringLiteral("KVtask.so")));
        ASSERT_TRUE(QFile::copy(KVTest::buildTree() + QStringLiteral("KVtask.so"),
                                install.file(QStringLiteral("KVtask.so"))));
    }
    KVTest::TempInstallation install;
};

TEST_F(TaskLibraryTest, CallsReachTheLibraryWithBasePathsAndBringItsAnswer)
{
    TBaseTaskDll task;
    // The library is loaded when the object is created; the load error explains a failure here.
    ASSERT_TRUE(task.Loaded()) << task.LoadError().toStdString();
    const QString package = TBaseTaskDll::BuildFilePackageXml(QStringLiteral("/q/公司.xml"),
                                                              QStringLiteral("x.zip"), QString());
    QString data;
    QString params = QStringLiteral("Who=me;");
    // params goes both ways: Who=me is sent along, and the same list comes back with TaskName and
    // CryptCfgBasePath added.
    EXPECT_EQ(task.Transmit(QString(), QStringLiteral("echo"), QStringLiteral("id1"), package, data,
                            params),
              0);
    EXPECT_EQ(data, package);
    EXPECT_EQ(ReadParamValue(params, QStringLiteral("TaskName")), u"echo");
    EXPECT_EQ(ReadParamValue(params, QStringLiteral("Who")), u"me");
    EXPECT_EQ(ReadParamValue(params, QStringLiteral("CryptCfgBasePath")), install.root());

    // The list still holds the previous answer, which could otherwise satisfy the next check.
    params.clear();
    EXPECT_EQ(
        task.DataImport(QString(), QStringLiteral("echo"), QString(), package, 3, 4, data, params),
        0);
    // N2 is the second of the two numbers passed, 3 and 4.
    EXPECT_EQ(ReadParamValue(params, QStringLiteral("N2")), u"4");

    params.clear();
    // The library does not know this task. Its code 9 comes back unchanged, with the message in
    // params.
    EXPECT_EQ(task.Transmit(QString(), QStringLiteral("nothing"), QString(), package, data, params),
              9);
    EXPECT_FALSE(ReadParamValue(params, QStringLiteral("ResultMsgStr")).isEmpty());

    // Each line holds the library function, the task and the id, parted by tabs, so a call without
    // an id ends in a tab. DataImport arrives as DataImportEx.
    EXPECT_EQ(KVTest::readLines(install.file(QStringLiteral("KVtask.log"))),
              (QStringList{QStringLiteral("DataTransmit\techo\tid1"),
                           QStringLiteral("DataImportEx\techo\t"),
                           QStringLiteral("DataTransmit\tnothing\t")}));

    // The library answers whether its component is set up: here, whether the file exists.
    for (const bool present : {true, false}) {
        params.clear();
        const QString cfg =
            install.file(present ? QStringLiteral("KVtask.so") : QStringLiteral("Absent.cfg"));
        EXPECT_EQ(task.IsConnected(cfg, QStringLiteral("echo"), params), present);
        EXPECT_EQ(ReadParamValue(params, QStringLiteral("Connected")), present ? u"1" : u"0");
        EXPECT_EQ(ReadParamValue(params, QStringLiteral("CryptCfgBasePath")), install.root());
    }
}

TEST_F(TaskLibraryTest, MissingLibraryCallsNothingAndFails)
{
    // Undoes the copy made by SetUp and has to happen before the object is created, since that is
    // when loading takes place.
    QFile::remove(install.file(QStringLiteral("KVtask.so")));
    TBaseTaskDll task;
    EXPECT_FALSE(task.Loaded());
    QString data, params;
    // The call must fail without crashing; only a code other than 0 is required, not a particular
    // one.
    EXPECT_NE(task.Transmit(QString(), QStringLiteral("echo"), QString(), QString(), data, params),
              0);
    EXPECT_FALSE(task.IsConnected(QString(), QStringLiteral("echo"), params));
}

// Three sends over two configurations need two logins: a.cfg logs in once for its two sends, and
// the change to b.cfg logs in again. The log therefore reads login, echo, echo, login, echo.
TEST_F(TaskLibraryTest, NationalProtocolLogsInOncePerConfigurationAndStampsTheHeader)
{
    const QString seq = TJ3Task::NewTranSeq();
    ASSERT_EQ(seq.size(), 32);
    // The positions count from 1, so the characters checked are those at indexes 8, 13, 18 and 23.
    for (int position : {9, 14, 19, 24})
        EXPECT_EQ(seq.at(position - 1), u'0') << position;

    TJ3Task task;
    // The < has to be escaped in the login request and come back as itself in the session id,
    // which is SID- followed by this number.
    task.FNsrsbh = QStringLiteral("91440300A<B");
    QString data;
    QString params;
    EXPECT_EQ(task.Transmit(QStringLiteral("a.cfg"), QStringLiteral("echo"), QString(), QString(),
                            data, params),
              0);
    EXPECT_EQ(task.SessionId(), QStringLiteral("SID-91440300A<B"));
    EXPECT_EQ(ReadParamValue(params, QStringLiteral("sessionId")), task.SessionId());
    EXPECT_EQ(ReadParamValue(params, QStringLiteral("clientNo")), u"99999999999");
    // Sets a lower limit only, so further header items do not break the test.
    EXPECT_EQ(GetParamItemCount(params) >= 20, true);
    // Clears the session id and header left by the first send, so the second cannot take them from
    // the caller's list.
    params.clear();
    EXPECT_EQ(task.Transmit(QStringLiteral("a.cfg"), QStringLiteral("echo"), QString(), QString(),
                            data, params),
              0);
    params.clear();
    EXPECT_EQ(task.Transmit(QStringLiteral("b.cfg"), QStringLiteral("echo"), QString(), QString(),
                            data, params),
              0);
    EXPECT_EQ(KVTest::readLines(install.file(QStringLiteral("KVtask.log"))),
              (QStringList{
                  QStringLiteral("DataTransmit\tlogin\t"), QStringLiteral("DataTransmit\techo\t"),
                  QStringLiteral("DataTransmit\techo\t"), QStringLiteral("DataTransmit\tlogin\t"),
                  QStringLiteral("DataTransmit\techo\t")}));
    // The login request's folder does not stay behind.
    EXPECT_TRUE(QDir(install.file(QStringLiteral("temp")))
                    .entryList(QDir::NoDotAndDotDot | QDir::AllEntries)
                    .isEmpty());
}

// The failed login must not be remembered: the same object, once it has a number, has to log in
// again before it sends.
TEST_F(TaskLibraryTest, FailedLoginSendsNothingAndTriesAgainNextTime)
{
    TJ3Task task; // no taxpayer number: the library refuses the login
    QString data;
    QString params;
    EXPECT_EQ(task.Transmit(QStringLiteral("a.cfg"), QStringLiteral("echo"), QString(), QString(),
                            data, params),
              -1);
    // The library's own message reaches the caller through params, next to the -1.
    EXPECT_EQ(ReadParamValue(params, QStringLiteral("ResultMsgStr")),
              QStringLiteral("纳税人识别号为空"));
    // No configuration is noted as logged in, which is what makes the next send try again.
    EXPECT_TRUE(task.LoginCfgFile().isEmpty());
    task.FNsrsbh = QStringLiteral("123");
    params.clear();
    EXPECT_EQ(task.Transmit(QStringLiteral("a.cfg"), QStringLiteral("echo"), QString(), QString(),
                            data, params),
              0);
    // The refused login makes one line, the second login and its echo two more. A fourth would
    // mean that the first send went out without a session.
    EXPECT_EQ(KVTest::readLines(install.file(QStringLiteral("KVtask.log"))).size(), 3);
}

} // namespace
