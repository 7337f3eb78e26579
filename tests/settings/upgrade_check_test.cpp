/*
 * Checks the update path from both ends. The first group of tests replaces the service client with
 * a recorder and looks at what is sent: product list, company, updater parameters, and the
 * decisions taken from versions and answers. The second group runs the real HTTP client against a
 * local HTTPS server and a shell script as the package, which shows whether anything was started.
 * Both groups change process-wide settings such as KVPORTAL_DRIVES and the client or CA file, so
 * each fixture must undo them in TearDown.
 */
#include "KVTestSupport.h"
#include "LocalHttpServer.h"
#include "core/f_GlobalDefine.h"
#include "foundation/AES.h"
#include "foundation/CipherSettings.h"
#include "platform/IniFile.h"
#include "platform/KVHttpClient.h"
#include "runtime/KVConfig.h"
#include "settings/f_UpdateServiceClient.h"
#include "settings/f_UpgradeCheck.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// Records what the exports hand to the update service client.
class RecordingClient final : public IUpdateServiceClient
{
public:
    // Keeps params as they arrive, so tests can compare them later, and hands back the prepared
    // answer and result. A result of 0 means success to the callers.
    int Check(const QString& taxpayer, const QString& products, QString& params,
              QString& reply) override
    {
        this->taxpayer = taxpayer;
        this->products = products;
        this->params = params;
        reply = answer;
        return result;
    }
    int Upgrade(const QString& taxpayer, const QString& products, QString& params,
                const QString& killList) override
    {
        this->taxpayer = taxpayer;
        this->params = params;
        this->killList = killList;
        (void)products;
        return result;
    }
    bool RequestInvoiceNotices(const QString&, const QList<TNoticeRequestEntry>&, QString&) override
    {
        return false;
    }

    // This default has no "urls" entry, which the callers read as no newer version.
    QString answer = "{}";
    int result = 0;
    QString taxpayer, products, params, killList;
};

class UpgradeCheckTest : public ::testing::Test
{
protected:
    // The recorder has to be in place before a test calls an export, since the exports reach the
    // service through the client set here.
    void SetUp() override
    {
        qputenv("KVPORTAL_DRIVES", QFile::encodeName(drives.path()));
        UpdateService::SetClient(client);
    }
    // The client and the environment variable belong to the whole process and would otherwise leak
    // into later tests.
    void TearDown() override
    {
        UpdateService::SetClient(nullptr);
        qunsetenv("KVPORTAL_DRIVES");
    }

    // The tax office is derived from the company id ("7" gives "SW-7"), so the value sent reveals
    // which company was chosen. firstAccountCompany stays unset, which is the case of an
    // installation without an account.
    TUpgradeContext context() const
    {
        TUpgradeContext c;
        c.frameCode = "A01";
        c.frameInnerVersion = 42;
        c.appFolder = installation.root();
        c.companyTaxOffice = [](const QString& id) { return "SW-" + id; };
        c.allTaxpayers = [] { return QStringLiteral("N1,N2"); };
        c.programName = "KVPortalnew";
        c.extraKillList = "helper";
        return c;
    }

    KVTest::TempInstallation installation{false};
    QTemporaryDir drives; // no proxy.ini of the machine is read
    std::shared_ptr<RecordingClient> client = std::make_shared<RecordingClient>();
};

TEST_F(UpgradeCheckTest, ProductListSources)
{
    // This file is the third source of products, after the configured list and the device version.
    // It adds LP1=V1.0.000 only when the frame code is not A01.
    ASSERT_TRUE(KVTest::writeFile(installation.file("qzt/lpVersion.ini"),
                                  "[info]\r\ncpbm=LP1\r\nversion=V1.0.000\r\n"));
    struct Case
    {
        const char* name;
        const char* products;
        bool qdk;
        const char* qdkVersion;
        const char* frame;
        QString expected;
    };
    // In the first case spaces and commas both separate entries, quotes are dropped, P1=V9 loses
    // to the earlier P1=V1, and P5 is left out for want of a version. The device product is added
    // only on the device and only below V5.2.000. Versions compare by number: V5.10.000 is newer
    // than V5.2.000, though as text it would sort before it. A device product already in the
    // configured list keeps its configured version.
    const Case cases[] = {
        {"first version of a product wins", "P1=V1 P2=V2,P1=V9, \"P3=V3\" =V4 P5=", false, "",
         "A01", "P1=V1;P2=V2;P3=V3;"},
        {"old device", "", true, "V5.1.999", "A01", "07040100050000=V5.1.999;"},
        {"current device", "", true, "V5.2.000", "A01", ""},
        {"newer device", "", true, "V5.10.000", "A01", ""},
        {"device version off the device", "", false, "V5.1.999", "A01", ""},
        {"lpVersion off frame A01", "P1=V1", false, "", "A02", "P1=V1;LP1=V1.0.000;"},
        {"device product named first", "07040100050000=V1", true, "V5.0.000", "A01",
         "07040100050000=V1;"},
    };
    for (const Case& c : cases) {
        // Adds the case name to a failure message, since the cases share one expectation line.
        SCOPED_TRACE(c.name);
        TUpgradeContext ctx = context();
        ctx.updateProducts = c.products;
        ctx.runsAtQdk = c.qdk;
        ctx.qdkVersion = c.qdkVersion;
        ctx.frameCode = c.frame;
        EXPECT_EQ(BuildProductList(ctx), c.expected);
    }
}

TEST_F(UpgradeCheckTest, CheckFallsBackToTheFirstAccountCompanyThenToNone)
{
    TUpgradeContext ctx = context();
    QString answer;
    // An entry the caller already had must still be there after the request has added its own.
    QString params = "Keep=1;";
    client->answer = "{\"urls\":[]}";
    EXPECT_EQ(RequestUpgradeCheck(ctx, answer, params), 0);
    EXPECT_EQ(answer, client->answer);
    // Without an account company the request uses fifteen zeros as taxpayer and company id 0,
    // which gives SW-0 below.
    EXPECT_EQ(client->taxpayer, "000000000000000");
    EXPECT_EQ(GetFuncParamsValue(params, "SWJG_DM"), "SW-0");
    EXPECT_EQ(GetFuncParamsValue(params, "nsrsbhlist"), "N1,N2");
    EXPECT_EQ(GetFuncParamsValue(params, "cpxllx"), "A01");
    EXPECT_EQ(GetFuncParamsValue(params, "gdsVer"), "42");
    EXPECT_EQ(GetFuncParamsValue(params, "Keep"), "1");

    // params still holds SWJG_DM=SW-0 from the first call, so the check for SW-7 also proves that
    // an old entry is replaced.
    ctx.firstAccountCompany = [](QString& taxpayer, QString& id) {
        taxpayer = "T1";
        id = "7";
        return true;
    };
    EXPECT_EQ(RequestUpgradeCheck(ctx, answer, params), 0);
    EXPECT_EQ(client->taxpayer, "T1");
    EXPECT_EQ(GetFuncParamsValue(params, "SWJG_DM"), "SW-7");

    // UpgradeApp takes the login company of its parameters first.
    params = "LoginQysbh=T9;LoginQyId=9;";
    // The login company T9 with id 9 wins over firstAccountCompany, which would still return T1
    // and 7.
    EXPECT_EQ(StartUpgrade(ctx, params), 0);
    EXPECT_EQ(client->taxpayer, "T9");
    EXPECT_EQ(GetFuncParamsValue(params, "SWJG_DM"), "SW-9");
    // The kill list is the program name followed by the extra list, joined by a semicolon.
    EXPECT_EQ(client->killList, "KVPortalnew;helper");
}

TEST_F(UpgradeCheckTest, UpgradeStateFromTheAnswer)
{
    // Only a non-empty "urls" array means a new version. An empty array and a missing one both
    // mean the latest version is installed.
    const std::pair<const char*, TUpgradeState> cases[] = {
        {"{\"urls\":[\"x\"]}", TUpgradeState::NewVersion},
        {"{\"urls\":[]}", TUpgradeState::Latest},
        {"{}", TUpgradeState::Latest},
    };
    for (const auto& [answer, state] : cases) {
        client->answer = answer;
        EXPECT_EQ(CheckUpgradeState(context()), state) << answer;
    }
    // The recorder still holds "{}", which alone would mean Latest, so a non-zero result must be
    // judged before the answer is read.
    client->result = 3;
    EXPECT_EQ(CheckUpgradeState(context()), TUpgradeState::Unknown);
}

// The updater gets the token with a fresh time and the operator's code, never a password; no
// hand-over, which reaches only a process the portal starts itself.
TEST_F(UpgradeCheckTest, UpdaterParamsRefreshTheTokenAndNameTheOperatorWithoutCredential)
{
    const QByteArray key = CipherSettings::LoginTokenKey().toUtf8();
    // The token carries an outdated Time=1, so an unchanged token would fail the comparison below.
    const QString token = EncryptString("user=op;pwd=secret;Time=1", key, false);
    const QDateTime now = QDateTime(QDate(2026, 3, 1), QTime(8, 0), Qt::UTC);
    // With the clock fixed, the new time in the token can be compared exactly and not within a
    // tolerance.
    KVTest::FixedClockScope clock(now);

    TUpgradeContext ctx = context();
    ctx.programArguments = {"/silent", "Token=" + token + ";Mode=1"};
    ctx.operatorCode = "op";
    const QString line = BuildUpdaterParams(ctx);

    ASSERT_TRUE(line.startsWith("/silent Token=")) << line.toStdString();
    // Section 1 between spaces is the second argument, "Token=...;Mode=1", so this relies on the
    // token holding no space.
    const QString refreshed = GetFuncParamsValue(line.section(' ', 1, 1), "Token");
    const std::optional<QByteArray> plain = DecryptString(refreshed, key, false);
    ASSERT_TRUE(plain.has_value());
    // Only the time changes: it becomes the fixed clock in seconds since the epoch, while the
    // other entries such as user stay.
    EXPECT_EQ(ReadParamValue(QString::fromUtf8(*plain), "Time"),
              QString::number(now.toSecsSinceEpoch()));
    EXPECT_EQ(ReadParamValue(QString::fromUtf8(*plain), "user"), "op");
    EXPECT_TRUE(line.contains(";Mode=1"));

    EXPECT_FALSE(line.contains("PWD"));
    EXPECT_FALSE(line.contains("HandOver"));
    EXPECT_TRUE(line.endsWith(" CZY_DM=op;")) << line.toStdString();

    // Arguments that name the operator already get nothing appended; a foreign token stays.
    ctx.programArguments = {"CZY_DM=x", "Token=NOTATOKEN"};
    // CZY_DM is present, so no second one is appended. A token that cannot be decrypted is passed
    // on as it came and does not stop the updater.
    EXPECT_EQ(BuildUpdaterParams(ctx), "CZY_DM=x Token=NOTATOKEN");
}

TEST_F(UpgradeCheckTest, EnvironmentVersionsTable)
{
    struct Case
    {
        bool checkEnv;
        const char* installed;
        const char* configured;
        bool ok;
    };
    // An entry passes when the installed version is at least the configured one. V5.1.001 against
    // V5.1.002 shows that the last part counts too. An empty configured version or a switched-off
    // check passes, while an installed version that cannot be read fails against a configured one.
    const Case cases[] = {
        {true, "V5.0.001", "V5.1.000", false}, {true, "V5.1.000", "V5.1.000", true},
        {true, "V5.2.000", "V5.1.000", true},  {true, "V5.0.001", "", true},
        {false, "V5.0.001", "V5.1.000", true}, {true, "garbled", "V5.1.000", false},
        {true, "V5.1.001", "V5.1.002", false}, {true, "V5.1.003", "V5.1.002", true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(CheckAppVersions({{"App", "01001", c.checkEnv, c.installed, c.configured}}), c.ok)
            << c.installed << " " << c.configured;
    }
}

TEST_F(UpgradeCheckTest, EnvironmentCheckNeverGoesOnSilently)
{
    struct Run
    {
        QStringList actions;
        int exitCode = 0;
    };
    // Runs the login check with scripted states and records the order of the actions. Each
    // upgradeState call takes the next state, so the list needs as many entries as the check asks
    // for. The record is shared because several callbacks write to it, and upgradeState is mutable
    // because it consumes its own copy of the list.
    auto run = [](bool ok, QList<TUpgradeState> states) {
        auto result = std::make_shared<Run>();
        TEnvironmentActions actions;
        actions.environmentIsOk = [ok] { return ok; };
        actions.upgradeState = [states, result]() mutable {
            result->actions << "state";
            return states.takeFirst();
        };
        actions.runForcedUpgrade = [result] { result->actions << "upgrade"; };
        actions.offerManualDownload = [result] { result->actions << "download"; };
        actions.endProgram = [result](int code) {
            result->actions << "end";
            result->exitCode = code;
        };
        CheckEnvironmentOnLogin(actions);
        return *result;
    };
    {
        // Cancel declines another attempt. After an unknown state the user is then offered the
        // manual download before the program ends with -1.
        KVTest::MessageBoxRecorder boxes(KVMessageBox::Cancel);
        EXPECT_TRUE(run(true, {}).actions.isEmpty());
        const Run unknown = run(false, {TUpgradeState::Unknown});
        EXPECT_EQ(unknown.actions, QStringList({"state", "download", "end"}));
        EXPECT_EQ(unknown.exitCode, -1);
        // Latest means there is nothing to upgrade to, so no download is offered: the message
        // tells of a damaged environment and the program ends.
        const Run latest = run(false, {TUpgradeState::Latest});
        EXPECT_EQ(latest.actions, QStringList({"state", "end"}));
        // Two boxes in three runs: the run with a sound environment shows none, and index 1
        // belongs to the run with Latest.
        ASSERT_EQ(boxes.requests().size(), 2u);
        EXPECT_EQ(boxes.requests()[1].text,
                  "经检测，您的软件环境可能已损坏，建议您重启软件或联系服务提供商！");
    }
    // Ok asks for the state again after Unknown. The second answer is NewVersion, which leads to
    // the forced upgrade without "end" being called.
    KVTest::MessageBoxRecorder retry(KVMessageBox::Ok);
    EXPECT_EQ(run(false, {TUpgradeState::Unknown, TUpgradeState::NewVersion}).actions,
              QStringList({"state", "state", "upgrade"}));
}

TEST_F(UpgradeCheckTest, EnvironmentCheckRunsOnceOnTheDeviceAndFailsClosed)
{
    int reads = 0;
    TEnvironmentCheck failing([&]() -> QList<TEnvCheckApp> {
        ++reads;
        throw std::runtime_error("unreadable");
    });
    // Off the device the check passes without reading anything, and it does not use up the single
    // run.
    EXPECT_TRUE(failing.IsOk(false));
    EXPECT_EQ(reads, 0);
    // A reader that throws counts as a failed check. The failure is reported once: the next call
    // returns true without reading again, so a caller has to act on the first result.
    EXPECT_FALSE(failing.IsOk(true));
    EXPECT_TRUE(failing.IsOk(true));
    EXPECT_EQ(reads, 1);

    TEnvironmentCheck older([] {
        return QList<TEnvCheckApp>{{"App", "01001", true, "V5.0.001", "V5.1.000"}};
    });
    EXPECT_FALSE(older.IsOk(true));
}

// Builds the server list in the given order, which is also the order of the attempts. Hosts go in
// unescaped and may carry a scheme; without one the bare address is used as it stands.
QByteArray communication(const QList<std::pair<QString, quint16>>& servers)
{
    QByteArray xml = "<ROOT><COMMUNICATIONS><C><NAME>AUTHCOMMUNICATION</NAME><SERVERS>";
    for (const auto& [host, port] : servers) {
        xml += "<S><SERVERIP>" + host.toUtf8() + "</SERVERIP><PORT>" + QByteArray::number(port) +
               "</PORT><SERVERACTION>/ping</SERVERACTION></S>";
    }
    return xml + "</SERVERS></C></COMMUNICATIONS></ROOT>";
}

TEST_F(UpgradeCheckTest, TestUpdateServerStopsAtTheFirstAnsweringServer)
{
    KVTest::LocalHttpServer first;
    KVTest::LocalHttpServer second;
    const QString file = installation.file("MainCommunication.ncc");
    // The first server refuses the connection, so the search must go on to the second, and the
    // third must not be asked once the second has answered.
    ASSERT_TRUE(KVTest::writeFile(file, communication({{"127.0.0.1", KVTest::refusedPort()},
                                                       {"http://127.0.0.1", first.port()},
                                                       {"127.0.0.1", second.port()}})));
    EXPECT_TRUE(AnyUpdateServerAnswers());
    EXPECT_EQ(first.requests().size(), 1);
    EXPECT_TRUE(second.requests().isEmpty());

    ASSERT_TRUE(KVTest::writeFile(file, communication({{"127.0.0.1", KVTest::refusedPort()}})));
    EXPECT_FALSE(AnyUpdateServerAnswers());
    // An unfinished XML file counts as having no server and gives false.
    ASSERT_TRUE(KVTest::writeFile(file, "<ROOT>"));
    EXPECT_FALSE(AnyUpdateServerAnswers());
}

// The HTTP client against a local HTTPS update server: a package runs only when its digest
// matches, and its parameters never travel on its command line.
class UpdateClientTest : public ::testing::Test
{
protected:
    // The server's certificate has to be known to the HTTP client before the first request, and
    // the communication file points the client to this server. The package appends its arguments
    // to the marker file, so the marker exists only if the package ran and has one line for each
    // run.
    void SetUp() override
    {
        qputenv("KVPORTAL_DRIVES", QFile::encodeName(drives.path()));
        KVHttp::setDefaultExtraCaFile(server.certificateFile());
        ASSERT_TRUE(KVTest::writeFile(installation.file("MainCommunication.ncc"),
                                      communication({{"https://127.0.0.1", server.port()}})));
        server.setReply("/ping", {200, {}, "ok"});
        package = "#!/bin/sh\necho \"$@\" >> '" + marker.toUtf8() + "'\n";
    }
    // The extra CA file is a default for the whole process, so it is cleared for the tests that
    // follow.
    void TearDown() override
    {
        KVHttp::setDefaultExtraCaFile(QString());
        qunsetenv("KVPORTAL_DRIVES");
    }

    // The digest is passed in and not computed here, so a test can announce one that does not fit
    // the package served under /pkg.
    void answerWithDigest(const QByteArray& digest)
    {
        server.setReply("/pkg", {200, {}, package});
        const QJsonObject item{{"url", server.url("/pkg")},
                               {"sha256", QString::fromLatin1(digest)}};
        server.setReply("/upgrade/check",
                        {200, {}, QJsonDocument(QJsonObject{{"urls", QJsonArray{item}}}).toJson()});
    }

    KVTest::TempInstallation installation{false};
    QTemporaryDir drives;
    KVTest::LocalHttpServer server{KVTest::LocalHttpServer::Scheme::Https};
    QTemporaryDir output;
    // Built from output, which must therefore be declared before it, because members are
    // initialized in declaration order.
    QString marker = output.filePath("started");
    QByteArray package;
    THttpUpdateServiceClient client;
};

TEST_F(UpdateClientTest, PackageWithAWrongDigestIsNeverStarted)
{
    const QByteArray good = QCryptographicHash::hash(package, QCryptographicHash::Sha256).toHex();
    QByteArray bad = good;
    // Changing one hex digit keeps the digest well-formed, so the refusal comes from the
    // comparison and not from its format.
    bad[0] = bad[0] == '0' ? '1' : '0';
    answerWithDigest(bad);
    QString params = "AppCMDParams=Token=abc;";
    EXPECT_EQ(client.Upgrade("T1", "P=V;", params, "first"), THttpUpdateServiceClient::NotVerified);
    EXPECT_TRUE(GetFuncParamsValue(params, "ResultMsgStr").startsWith("升级包校验失败"));
    // The last request was the package itself: it was downloaded first and refused only after its
    // digest was computed.
    EXPECT_EQ(server.requests().last().path, "/pkg");

    // A verified run afterwards is the only one that ever writes the marker.
    answerWithDigest(good);
    ASSERT_EQ(client.Upgrade("T1", "P=V;", params, "second"), THttpUpdateServiceClient::Success);
    // The package runs as a separate process, so its output appears some time after Upgrade
    // returns; wait up to ten seconds for it.
    ASSERT_TRUE(QTest::qWaitFor([&] { return QFileInfo(marker).size() > 0; }, 10000));
    const QStringList runs = KVTest::readLines(marker);
    // A single line proves that the package with the wrong digest did not run, even late.
    ASSERT_EQ(runs.size(), 1);
    EXPECT_TRUE(runs.first().contains("KillProcess=second"));
    // Takes the path between "ParamsFile=" and the next space and removes its folder, which is
    // still there after the run.
    QDir(QFileInfo(runs.first().section("ParamsFile=", 1).section(' ', 0, 0)).absolutePath())
        .removeRecursively();
}

// Packages wait in memory for their digest check: an answer that never ends stops at the
// download ceiling of the system settings and nothing is written or started.
TEST_F(UpdateClientTest, AnEndlessPackageStopsAtTheDownloadCeiling)
{
    ASSERT_TRUE(QDir().mkpath(KVRuntime::GetMainConfigFolder()));
    // The ceiling is 64 KiB, while the answer below adds 16 MiB, 256 times as much, so the
    // download must stop early.
    ASSERT_TRUE(IniFile::write(KVRuntime::GetSysConfigFile(), QStringLiteral("SysCofig"),
                               QStringLiteral("DownloadMaxBytes"), QStringLiteral("65536")));
    answerWithDigest(QCryptographicHash::hash(package, QCryptographicHash::Sha256).toHex());
    KVTest::HttpReply endless{200, {}, package};
    // Without a length in the header the client cannot refuse the package up front and has to
    // count the bytes as they arrive.
    endless.withoutLength = true;
    endless.extraBytes = 16LL * 1024 * 1024;
    // Must follow answerWithDigest, which sets the ordinary reply for the same path.
    server.setReply("/pkg", endless);
    QString params = "AppCMDParams=Token=abc;";
    EXPECT_EQ(client.Upgrade("T1", "P=V;", params, "first"),
              THttpUpdateServiceClient::DownloadFailed);
    EXPECT_TRUE(GetFuncParamsValue(params, "ResultMsgStr").startsWith("升级包下载失败"));
    EXPECT_FALSE(QFileInfo::exists(marker));
}

TEST_F(UpdateClientTest, VerifiedPackageStartsWithItsParametersInAPrivateFile)
{
    answerWithDigest(QCryptographicHash::hash(package, QCryptographicHash::Sha256).toHex());
    QString params = "AppCMDParams=Token=abc;";
    ASSERT_EQ(client.Upgrade("T1", "P=V;", params, "KVPortalnew;"),
              THttpUpdateServiceClient::Success)
        << GetFuncParamsValue(params, "ResultMsgStr").toStdString();
    ASSERT_TRUE(QTest::qWaitFor([&] { return QFileInfo(marker).size() > 0; }, 10000));
    const QString arguments = QString::fromUtf8(KVTest::readFile(marker)).trimmed();
    EXPECT_FALSE(arguments.contains("Token"));
    const QString paramsFile = arguments.section("ParamsFile=", 1).section(' ', 0, 0);
    // Holds the permission bits of group and others. The owner's bits are left out, since the
    // owner must be able to read the file.
    const QFile::Permissions others = QFile::ReadGroup | QFile::WriteGroup | QFile::ExeGroup |
                                      QFile::ReadOther | QFile::WriteOther | QFile::ExeOther;
    EXPECT_TRUE(QFileInfo::exists(paramsFile));
    EXPECT_EQ(QFile::permissions(paramsFile) & others, QFile::Permissions());
    // The parameters do reach the updater, only through the file and not through the arguments
    // checked above.
    EXPECT_TRUE(KVTest::readFile(paramsFile).contains("Token=abc"));
    // The check request carried the products but never the updater's parameters.
    const KVTest::HttpRequest check = server.requests().at(server.requests().size() - 2);
    EXPECT_EQ(check.path, "/upgrade/check");
    EXPECT_FALSE(check.body.contains("abc"));
    // The updater's parameter folder outlives the call, so the test removes it itself.
    QDir(QFileInfo(paramsFile).absolutePath()).removeRecursively();
}

TEST_F(UpdateClientTest, PackagesOverPlainHttpOrWithoutDigestAreRefused)
{
    // The three items are a plain HTTP address with a well-formed digest, an HTTPS address without
    // a digest, and a bare address in place of an object.
    for (const QJsonValue& item :
         {QJsonValue(QJsonObject{{"url", "http://127.0.0.1:1/pkg"}, {"sha256", QString(64, '0')}}),
          QJsonValue(QJsonObject{{"url", server.url("/pkg")}}), QJsonValue(server.url("/pkg"))}) {
        server.setReply("/upgrade/check",
                        {200, {}, QJsonDocument(QJsonObject{{"urls", QJsonArray{item}}}).toJson()});
        QString params;
        // BadAnswer and not DownloadFailed: the item is refused while the answer is read, before a
        // download is tried.
        EXPECT_EQ(client.Upgrade("T1", "", params, ""), THttpUpdateServiceClient::BadAnswer);
    }
    EXPECT_FALSE(QFileInfo::exists(marker));
}

} // namespace
