// Deployment on demand against local servers: the app URL list, the downloader, the app
// centre's details and whole deployments with a small installer script.
#include "../company/device_standin.h"
#include "ContainerFixture.h"
#include "LocalHttpServer.h"
#include "container/deploy/f_AppCenter.h"
#include "container/deploy/f_AppUrls.h"
#include "container/deploy/f_Deployment.h"
#include "container/deploy/f_ISDownloadHelper.h"
#include "container/f_FuncExecution.h"
#include "core/Gbk.h"
#include "core/f_DataVO.h"
#include "platform/IniFile.h"
#include "platform/KVHttpClient.h"
#include "runtime/KVConfig.h"
#include "runtime/KVFunctions.h"
#include "runtime/KVSession.h"

#include <QCryptographicHash>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <QUrlQuery>

namespace {

// Both the GBK writer below and the tests that write or read raw bytes take the path from here, so
// they refer to the same file of the temporary installation.
QString appUrlsFile(const KVTest::TempInstallation& install)
{
    return install.file(QStringLiteral("AppComs/YYZX/AppUrls.json"));
}

// The list as the suite writes it: in GBK.
bool writeAppUrls(const KVTest::TempInstallation& install, const char* json)
{
    // The literal is UTF-8 in this source, is decoded to a QString and then encoded as GBK. A
    // description such as 申报 therefore lies in the file as GBK bytes, and a reader that assumed
    // UTF-8 would not give the same text back.
    return KVTest::writeFile(appUrlsFile(install), Gbk::encode(QString::fromUtf8(json)));
}

// Builds the answer as a head with the outcome and a body with the product. The tests treat code
// "00000000" as success; with another code the msg text is the reason they expect. The version is
// fixed at V2.0.1, which several tests compare with. The appSize of 1234 does not match the
// installer scripts served here, whose deployments must still succeed, so no test may rely on it.
QByteArray appCentreAnswer(const QString& code, const QString& msg, const QString& url,
                           const QString& md5)
{
    const QJsonObject head{{QStringLiteral("code"), code},
                           {QStringLiteral("msg"), msg},
                           {QStringLiteral("time"), QStringLiteral("2026-12-14 10:00:00")}};
    const QJsonObject body{{QStringLiteral("appUrl"), url},
                           {QStringLiteral("appVersion"), QStringLiteral("V2.0.1")},
                           {QStringLiteral("md5Code"), md5},
                           {QStringLiteral("appSize"), 1234}};
    return QJsonDocument(
               QJsonObject{{QStringLiteral("head"), head}, {QStringLiteral("body"), body}})
        .toJson(QJsonDocument::Compact);
}

// Points the app-centre address at the local server and gives the company its zone code.
void useAppCentre(const KVTest::LocalHttpServer& centre, const QString& zoneCode)
{
    // The two %s are left in the setting for the code that sends the request: the first receives
    // the product's AppCenterID, the second the encoded user information. The callers have their
    // temporary installation standing before this runs, since the setting goes into the system
    // configuration file.
    EXPECT_TRUE(IniFile::write(
        KVRuntime::GetSysConfigFile(), QStringLiteral("SysCofig"), QStringLiteral("AppCenterURL"),
        centre.url(QStringLiteral("/details")) + QStringLiteral("?appCode=%s&userInfo=%s")));
    // The company information outlives a single test. A fixture that calls this function has to
    // empty ZONECODE again in its destructor, as AppCentre and Deployment do.
    KVRuntime::GetCompanyInfoVO()->setStringParameter(QStringLiteral("ZONECODE"), zoneCode);
}

// Answers HEAD with 405 and GET with a body whose end is the end of the connection (no
// Content-Length): a file whose size nobody can tell in advance.
class SizeLessServer
{
public:
    // The connection handlers capture this object, so it has to stay in place for as long as the
    // server can receive a connection. The body is kept and sent again for each GET.
    explicit SizeLessServer(QByteArray body) : m_body(std::move(body))
    {
        // No port is given, so the system picks a free one; url() reads it from the server
        // afterwards.
        EXPECT_TRUE(m_server.listen(QHostAddress::LocalHost));
        QObject::connect(&m_server, &QTcpServer::newConnection, [this] {
            QTcpSocket* socket = m_server.nextPendingConnection();
            QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket] {
                // A request may arrive in several pieces. They are collected until the blank line
                // that ends the headers, and nothing is answered before that.
                m_request += socket->readAll();
                if (!m_request.contains("\r\n\r\n"))
                    return;
                // The method has to be read before the buffer is cleared. The buffer is shared by
                // all connections, so clearing it lets the next request start empty; requests must
                // come one after another, as they do when a HEAD is followed by its GET.
                const bool head = m_request.startsWith("HEAD");
                m_request.clear();
                socket->write(head ? QByteArray("HTTP/1.1 405 Not Allowed\r\nContent-Length: "
                                                "0\r\nConnection: close\r\n\r\n")
                                   : "HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n" + m_body);
                // disconnectFromHost() still sends what has been written before it closes. For the
                // GET this close is the sole mark of the body's end, because the headers announce
                // no length.
                socket->disconnectFromHost();
            });
            // The signal comes from the socket itself, so the socket is deleted later from the
            // event loop and not inside its own handler.
            QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        });
    }
    QString url(const QString& path) const
    {
        return QStringLiteral("http://127.0.0.1:%1%2").arg(m_server.serverPort()).arg(path);
    }

private:
    QTcpServer m_server;
    QByteArray m_body;
    QByteArray m_request;
};

// ---- App URL list ----

TEST(AppUrls, LooksEntriesUpByCodeOrIdIgnoringTheCaseOfValues)
{
    KVTest::TempInstallation install;
    // The list mixes the odd cases: a null among the entries, a number and a boolean where text is
    // expected, two entries with one appcode, a key in another case and an entry without id. The
    // null comes first, so a reader that stopped there would find nothing.
    ASSERT_TRUE(writeAppUrls(install, R"({"Version":"1","appUrls":[
        null,
        {"appcode":"01099","id":"ABC","ver":3,"AppCenterID":"C1","forced":true,"desc":"申报"},
        {"appcode":"01099","id":"second"},
        {"AppCode":"07","id":"upper-case key"},
        {"appcode":"08"}]})"));
    TAppUrlsHelper reader;
    ASSERT_TRUE(reader.HasList());
    IJsonAppUrlsType entry;
    QString id;
    reader.FindByAppCode(QStringLiteral("01099"), entry, id);
    ASSERT_TRUE(entry);
    EXPECT_EQ(id, u"ABC"); // the earlier of two entries wins
    // The JSON holds the number 3 and, for forced, the boolean true; the entry gives both out as
    // text.
    EXPECT_EQ(entry->ver(), u"3");
    EXPECT_EQ(entry->forced(), u"true");
    EXPECT_EQ(entry->desc(), u"申报"); // read in GBK
    // The stored id is "ABC"; values are compared without regard to case, unlike keys.
    ASSERT_TRUE(reader.FindById(QStringLiteral("abc")));
    EXPECT_EQ(reader.FindById(QStringLiteral("abc"))->AppCenterID(), u"C1");
    // Keys are case-sensitive.
    reader.FindByAppCode(QStringLiteral("07"), entry, id);
    // The variable still held the entry for 01099 from the earlier lookup, so a miss has to reset
    // it and not merely leave it alone.
    EXPECT_FALSE(entry);
    // An entry without id is found, with an empty id.
    reader.FindByAppCode(QStringLiteral("08"), entry, id);
    EXPECT_TRUE(entry);
    EXPECT_TRUE(id.isEmpty());
}

// Three states are told apart: no file, valid JSON whose root is not an object, and an object
// without appUrls. The first two count as no list; the third is a list with zero entries.
TEST(AppUrls, MissingOrBrokenListsHoldNoEntries)
{
    KVTest::TempInstallation install;
    TAppUrlsHelper missing;
    EXPECT_FALSE(missing.HasList());
    EXPECT_FALSE(missing.FindById(QStringLiteral("x")));

    ASSERT_TRUE(KVTest::writeFile(appUrlsFile(install), "[1, 2]"));
    EXPECT_FALSE(TAppUrlsHelper().HasList());

    // The text is plain ASCII, whose bytes are the same in GBK, so the raw comparison at the end
    // of the test can use the same literal.
    ASSERT_TRUE(writeAppUrls(install, R"({"Version":"7"})"));
    TAppUrlsHelper empty;
    ASSERT_TRUE(empty.HasList());
    EXPECT_TRUE(empty.Root()->appUrls().empty());
    // Reading the list puts an empty array into the document in memory, not into the file.
    EXPECT_TRUE(empty.Root()->toJson().value(QStringLiteral("appUrls")).isArray());
    EXPECT_EQ(KVTest::readFile(appUrlsFile(install)), R"({"Version":"7"})");
}

// ---- Downloader ----

TEST(DownloaderTexts, FormatsSizesAndDurations)
{
    const TITDStrings strings;
    // The rows sit on both sides of each unit's boundary. KB amounts are cut to whole numbers:
    // 1048575 / 1024 is 1023.99…, shown as 1023. MB and GB amounts are rounded to two decimals
    // after the unit is chosen, so one byte less than 1 GB reads "1024.00 MB" and does not move up
    // to GB.
    const struct
    {
        qint64 bytes;
        const char* amount;
        const char* unit;
    } sizes[] = {{1023, "1023", "B"},
                 {1024, "1", "KB"},
                 {1048575, "1023", "KB"},
                 {1048576, "1.00", "MB"},
                 {(1LL << 30) - 1, "1024.00", "MB"},
                 {1LL << 30, "1.00", "GB"},
                 {5LL << 30, "5.00", "GB"}};
    for (const auto& row : sizes) {
        QString amount, unit;
        strings.FormatByteSize(row.bytes, amount, unit);
        EXPECT_EQ(amount, QString::fromUtf8(row.amount)) << row.bytes;
        EXPECT_EQ(unit, QString::fromUtf8(row.unit)) << row.bytes;
    }
    // At most two units are shown, the largest first, and the rest is dropped: 3725 s is 1 h 2 min
    // 5 s and loses its 5 seconds, 90061 s is 1 day 1 h 1 min 1 s and keeps day and hour. A second
    // unit of zero is left out, as for 60 s.
    const struct
    {
        int seconds;
        const char* text;
    } durations[] = {
        {59, "59 秒"}, {60, "1 分"}, {3725, "1 时, 2 分"}, {90061, "1 天, 1 时"}, {0, "0 秒"}};
    // Durations are passed as fractions of a day. A value such as 60 / 86400 has no exact binary
    // form, so the formatter must still arrive at one minute and not at 59 seconds.
    for (const auto& row : durations)
        EXPECT_EQ(strings.FormatDuration(row.seconds / 86400.0), QString::fromUtf8(row.text))
            << row.seconds;
    // A negative duration stands for one that is not known.
    EXPECT_EQ(strings.FormatDuration(-1), u"未知");
    // %10 has to be read as the tenth placeholder. Replacing %1 first inside it would give "a0"
    // where "j" is expected.
    EXPECT_EQ(FormatPlaceholders(QStringLiteral("%1 %2 of %3 %4 %10"),
                                 {"a", "b", "c", "d", "e", "f", "g", "h", "i", "j"}),
              u"a b of c d j");
    EXPECT_EQ(HttpStatusText(404), u"未找到文件");
    // A status without a text of its own falls back to a general text that carries the number.
    EXPECT_EQ(HttpStatusText(418), u"HTTP错误[418]");
}

TEST(DownloaderTexts, ProxyTextsSplitIntoHostAndPort)
{
    // Without a port the result is "80", and whatever follows the port from the slash on is cut
    // off. Host and port both come back as text.
    const struct
    {
        const char* text;
        const char* host;
        const char* port;
    } rows[] = {{"proxy.local", "proxy.local", "80"},
                {"proxy.local:3128", "proxy.local", "3128"},
                {"proxy.local:8080/path", "proxy.local", "8080"}};
    for (const auto& row : rows) {
        QString host, port;
        EXPECT_TRUE(GetProxyHostPort(QString::fromUtf8(row.text), host, port));
        EXPECT_EQ(host, QString::fromUtf8(row.host));
        EXPECT_EQ(port, QString::fromUtf8(row.port));
    }
    QString host, port;
    // An empty text names no proxy, which the return value reports.
    EXPECT_FALSE(GetProxyHostPort(QString(), host, port));
}

// GoogleTest builds a new fixture for each test, so every test starts with an empty folder and an
// empty queue. The helper is declared after the folder and is therefore destroyed before the
// folder is removed.
class Downloader : public ::testing::Test
{
protected:
    QString target(const QString& name) const { return dir.filePath(name); }
    QTemporaryDir dir;
    TISDownloadHelper downloader;
};

TEST_F(Downloader, FetchesFilesWithProgressTexts)
{
    KVTest::LocalHttpServer server;
    // 300 × 1024 = 307200 bytes is a whole number of KB, so the expected size text is exactly "300
    // KB of 300 KB".
    const QByteArray body(300 * 1024, 'p');
    server.setReply(QStringLiteral("/pkg/setup.bin"), {200, {}, body, 0});
    // Having a model changes the run: with one, the size is asked for by HEAD before the GET,
    // which is why two requests are expected at the end. Without one, the GET goes out alone.
    TDownloadUIModel* model = downloader.EnsureUIModel();
    QList<int> kinds;
    downloader.OnProgress = [&](int kind) { kinds << kind; };
    // The last argument is the size as the caller knows it; 0 leaves it unknown, so here the total
    // comes from the HEAD answer.
    downloader.AddFile(server.url(QStringLiteral("/pkg/setup.bin")), target("setup.bin"), 0);

    EXPECT_EQ(downloader.DownloadFiles(), TISDownloadHelper::Finished);
    EXPECT_EQ(KVTest::readFile(target("setup.bin")), body);
    // A file that was fetched leaves the queue; one that failed stays in it, as the next test
    // checks.
    EXPECT_TRUE(downloader.Files().empty());
    EXPECT_EQ(model->Status.Text, u"下载完成！");
    // The file label is emptied at the end, while the caption keeps the name of the last file.
    EXPECT_EQ(model->File.Text, QString());
    EXPECT_EQ(model->Caption, u"正在下载 (setup.bin)...");
    EXPECT_EQ(model->FileProgress.Max, body.size());
    EXPECT_EQ(model->FileProgress.Position, body.size());
    EXPECT_EQ(model->CurrentFile.Text, u"300 KB of 300 KB");
    // The status shows its text in place of a caption.
    const std::pair<const TDownloadModelLabel*, const char*> captions[] = {
        {&model->File, "文件:"},
        {&model->Speed, "速度:"},
        {&model->Elapsed, "已用时间:"},
        {&model->Remaining, "剩余时间:"},
        {&model->CurrentFile, "当前文件:"}};
    for (const auto& [label, caption] : captions)
        EXPECT_EQ(label->Caption, QString::fromUtf8(caption));
    // first() and last() must not be called on an empty list, so the test stops here if no
    // progress was reported.
    ASSERT_FALSE(kinds.isEmpty());
    EXPECT_EQ(kinds.first(), TISDownloadWarper::Start);
    EXPECT_EQ(kinds.last(), TISDownloadWarper::Done);
    // The size was asked for first, with HEAD.
    ASSERT_EQ(server.requests().size(), 2);
    EXPECT_EQ(server.requests()[0].method, "HEAD");
}

TEST_F(Downloader, FailuresNameTheirReasonAndKeepTheFileQueued)
{
    KVTest::LocalHttpServer server;
    server.setReply(QStringLiteral("/gone.bin"), {404, {}, "no", 0});
    // Each row gives an address and the whole status text. The 404 is translated by its status;
    // the refused connection shows its own text with the error number inside the outer brackets.
    const struct
    {
        QString url;
        QString status;
    } rows[] = {
        {server.url(QStringLiteral("/gone.bin")), QStringLiteral("下载失败[未找到文件]")},
        {QStringLiteral("http://127.0.0.1:%1/x.bin").arg(KVTest::refusedPort()),
         QStringLiteral("下载失败[无法连接[12029]]")},
    };
    // Certificates are verified: an https server nobody trusts is refused.
    KVTest::LocalHttpServer untrusted(KVTest::LocalHttpServer::Scheme::Https);
    untrusted.setReply(QStringLiteral("/pkg.bin"), {200, {}, "package", 0});
    for (const auto& row : rows) {
        // A failed file stays queued, so a helper shared between the rows would still hold the
        // earlier row's file and the count of one below would not hold.
        TISDownloadHelper helper;
        TDownloadUIModel* model = helper.EnsureUIModel();
        QList<int> kinds;
        helper.OnProgress = [&](int kind) { kinds << kind; };
        helper.AddFile(row.url, target("failed.bin"), 0);
        EXPECT_EQ(helper.DownloadFiles(), TISDownloadHelper::Failed);
        EXPECT_EQ(model->Status.Text, row.status);
        EXPECT_EQ(helper.Files().size(), 1u);
        // The 404 came with a body, "no". It must not be left behind as if it were the requested
        // file.
        EXPECT_FALSE(QFileInfo::exists(target("failed.bin")));
        ASSERT_FALSE(kinds.isEmpty());
        EXPECT_EQ(kinds.last(), TISDownloadWarper::Failed);
    }
    TISDownloadHelper helper;
    TDownloadUIModel* model = helper.EnsureUIModel();
    helper.AddFile(untrusted.url(QStringLiteral("/pkg.bin")), target("untrusted.bin"), 0);
    EXPECT_EQ(helper.DownloadFiles(), TISDownloadHelper::Failed);
    // Only the end with the number is compared, as the wording before it is not fixed by this
    // test.
    EXPECT_TRUE(model->Status.Text.endsWith(u"[12175]]")) << model->Status.Text.toStdString();
    // The connection is given up while TLS is being set up, so the server does not get to see a
    // request, not even the HEAD.
    EXPECT_TRUE(untrusted.requests().isEmpty());
}

// A proxy named by the environment is not asked for addresses of this machine.
TEST_F(Downloader, TheLoopbackBypassesTheEnvironmentsProxy)
{
    KVTest::LocalHttpServer server;
    server.setReply(QStringLiteral("/pkg.bin"), {200, {}, "package", 0});
    // The proxy points at a port that refuses connections. If the downloader went through it, the
    // download would fail, so success proves that the proxy was bypassed.
    qputenv("http_proxy",
            QStringLiteral("http://127.0.0.1:%1/").arg(KVTest::refusedPort()).toUtf8());
    // The environment belongs to the whole process. The guard removes the variable however the
    // test is left, so later tests do not inherit the dead proxy.
    const auto unset = qScopeGuard([] { qunsetenv("http_proxy"); });
    downloader.AddFile(server.url(QStringLiteral("/pkg.bin")), target("pkg.bin"), 0);
    EXPECT_EQ(downloader.DownloadFiles(), TISDownloadHelper::Finished);
    EXPECT_EQ(KVTest::readFile(target("pkg.bin")), "package");
}

// 0.0.0.0 reaches the local server, yet is no loopback address: it stands for a plain address
// of another machine without a packet leaving this one.
QString plainElsewhere(const KVTest::LocalHttpServer& server, const QString& path)
{
    return QStringLiteral("http://0.0.0.0:%1%2").arg(server.port()).arg(path);
}

// Plain http is accepted from the loopback, which other tests here rely on. For another address
// the helper refuses before it contacts anybody: the server has a good answer ready, yet sees
// neither HEAD nor GET.
TEST_F(Downloader, PackagesComeOnlyOverTls)
{
    KVTest::LocalHttpServer server;
    server.setReply(QStringLiteral("/pkg.bin"), {200, {}, "package", 0});
    TDownloadUIModel* model = downloader.EnsureUIModel();
    downloader.AddFile(plainElsewhere(server, QStringLiteral("/pkg.bin")), target("pkg.bin"), 0);
    EXPECT_EQ(downloader.DownloadFiles(), TISDownloadHelper::Failed);
    EXPECT_TRUE(model->Status.Text.contains(u"https")) << model->Status.Text.toStdString();
    EXPECT_TRUE(server.requests().isEmpty());
}

TEST_F(Downloader, FileOfUnknownSizeStillDownloads)
{
    // 2048 bytes make the amount exactly "2 KB". The total stays 未知, since the HEAD is answered
    // with 405 and the GET announces no length.
    const QByteArray body(2048, 'u');
    SizeLessServer server(body);
    TDownloadUIModel* model = downloader.EnsureUIModel();
    downloader.AddFile(server.url(QStringLiteral("/any.bin")), target("any.bin"), 0);
    EXPECT_EQ(downloader.DownloadFiles(), TISDownloadHelper::Finished);
    EXPECT_EQ(KVTest::readFile(target("any.bin")), body);
    EXPECT_EQ(model->Status.Text, u"下载完成！");
    EXPECT_EQ(model->TotalText, u"2 KB of 未知");
}

// A server that answers HEAD with 1000 bytes, then a GET whose body goes on and on: without a
// length it runs 64 MiB past the announced size; with one, the length holds the transfer.
TEST_F(Downloader, AnAnswerBeyondTheAnnouncedSizeStopsThereAndLeavesNoFile)
{
    const QByteArray announced(1000, 'a');
    // Both rows announce 1000 bytes by HEAD and then send 1000 bytes plus 64 MiB. Without a length
    // on the GET the announced size becomes the limit and passing it fails the download. With a
    // length, the transfer ends after 1000 bytes and the surplus is not read as part of the file.
    const struct
    {
        const char* name;
        bool getAnnouncesLength;
        int result;
        QString status;
    } rows[] = {
        {"no length on the GET", false, TISDownloadHelper::Failed,
         QStringLiteral("下载失败[服务器发送的数据超过了1000字节的上限，下载已停止[12152]]")},
        {"the GET announces 1000 too", true, TISDownloadHelper::Finished,
         QStringLiteral("下载完成！")},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        KVTest::LocalHttpServer server;
        // The responder refers to the row and the announced body by reference. The server is
        // created inside the loop, so it is gone before the row it refers to changes.
        server.setResponder([&](const KVTest::HttpRequest& request) {
            KVTest::HttpReply reply{200, {}, announced, 0};
            if (request.method == "GET") {
                reply.withoutLength = !row.getAnnouncesLength;
                reply.extraBytes = 64LL * 1024 * 1024;
            }
            return reply;
        });
        TISDownloadHelper helper;
        TDownloadUIModel* model = helper.EnsureUIModel();
        const QString file = target(QStringLiteral("endless.bin"));
        qint64 largest = 0;
        // The file's size is sampled at each progress report. This catches surplus bytes that were
        // written and then removed with the failed file, which a look at the end would miss. A new
        // QFileInfo is made each time because an existing one may keep an older size; a missing
        // file counts as 0.
        helper.OnProgress = [&](int) { largest = std::max(largest, QFileInfo(file).size()); };
        helper.AddFile(server.url(QStringLiteral("/endless.bin")), file, 0);

        EXPECT_EQ(helper.DownloadFiles(), row.result);
        EXPECT_EQ(model->Status.Text, row.status);
        EXPECT_LE(largest, announced.size());
        if (row.result == TISDownloadHelper::Failed) {
            EXPECT_FALSE(QFileInfo::exists(file));
        } else {
            EXPECT_EQ(KVTest::readFile(file), announced);
        }
    }
}

// Without a size from HEAD or the caller, the ceiling of the system settings bounds the file.
TEST_F(Downloader, AnAnswerOfUnknownSizeStopsAtTheConfiguredCeiling)
{
    KVTest::TempInstallation install;
    // The setting is stored as text in the system configuration file of the temporary
    // installation, which therefore has to exist before the first download of this test.
    ASSERT_TRUE(IniFile::write(KVRuntime::GetSysConfigFile(), QStringLiteral("SysCofig"),
                               QStringLiteral("DownloadMaxBytes"), QStringLiteral("4096")));
    const QByteArray body(4096, 'c');
    // The body alone is exactly the ceiling of 4096 bytes. The limit includes its own value: 4096
    // bytes are accepted, 4097 are not.
    const struct
    {
        const char* name;
        qint64 extra;
        int result;
    } rows[] = {
        {"exactly the ceiling", 0, TISDownloadHelper::Finished},
        {"one byte more", 1, TISDownloadHelper::Failed},
        {"far more", 8LL * 1024 * 1024, TISDownloadHelper::Failed},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        KVTest::LocalHttpServer server;
        KVTest::HttpReply reply{200, {}, body, 0};
        reply.withoutLength = true;
        reply.extraBytes = row.extra;
        server.setDefaultReply(reply);
        // Without a model no size is asked first: the file's size stays unknown.
        TISDownloadHelper helper;
        const QString file = target(QStringLiteral("unsized.bin"));
        helper.AddFile(server.url(QStringLiteral("/unsized.bin")), file, 0);
        EXPECT_EQ(helper.DownloadFiles(), row.result);
        // The rows share one target name, and the first row leaves a finished file there. The
        // second row must end without a file, so a failed download may not leave the older file in
        // place either.
        EXPECT_EQ(QFileInfo::exists(file), row.result == TISDownloadHelper::Finished);
        ASSERT_EQ(server.requests().size(), 1);
        EXPECT_EQ(server.requests()[0].method, "GET");
    }
}

TEST_F(Downloader, QuittingTheApplicationEndsTheRun)
{
    KVTest::LocalHttpServer server;
    server.setReply(QStringLiteral("/slow.bin"), {200, {}, "late", 20000});
    // The given size of 4 is the length of "late", so this run has its size from the caller.
    downloader.AddFile(server.url(QStringLiteral("/slow.bin")), target("slow.bin"), 4);
    QObject owner;
    // The timer fires in this thread, so it can interrupt the run only because DownloadFiles()
    // handles events while it waits. Tying it to the owner object cancels it if the test ends
    // earlier.
    QTimer::singleShot(200, &owner, [this] { downloader.Warper().RequestQuit(); });
    QElapsedTimer timer;
    timer.start();
    EXPECT_EQ(downloader.DownloadFiles(), TISDownloadHelper::Quit);
    // The quit request comes after 200 ms. The generous bound leaves room for a slow machine and
    // still shows that the run did not wait for the answer.
    EXPECT_LT(timer.elapsed(), 15000);
}

// ---- App centre ----

class AppCentre : public ::testing::Test
{
protected:
    // The app centre's helper is shared by the whole process, so one left by an earlier test is
    // dropped before this list is written. The entry's url and md5 hold "old" and "0", and ver is
    // absent, so a test can tell that the values came from the centre's answer.
    AppCentre()
    {
        FreeAppUrlCenterHelper();
        EXPECT_TRUE(writeAppUrls(install, R"({"appUrls":[
            {"appcode":"03","id":"P03","AppCenterID":"C03","desc":"申报","url":"old","md5":"0"}]})"));
        useAppCentre(centre, QStringLiteral("X4401"));
        // The number contains & and = on purpose: put into the address without encoding, it would
        // end the userInfo parameter and add one named x.
        KVRuntime::GetCompanyInfoVO()->setStringParameter(QStringLiteral("QYSBH"),
                                                          QStringLiteral("91440101&x=1"));
    }
    // The helper is freed while the installation still stands, since the members are destroyed
    // after this body. The company information is shared too and is emptied for the tests that
    // follow.
    ~AppCentre() override
    {
        FreeAppUrlCenterHelper();
        KVRuntime::GetCompanyInfoVO()->setStringParameter(QStringLiteral("ZONECODE"), QString());
        KVRuntime::GetCompanyInfoVO()->setStringParameter(QStringLiteral("QYSBH"), QString());
    }

    KVTest::TempInstallation install;
    KVTest::LocalHttpServer centre;
};

TEST_F(AppCentre, CompletesEntriesAndAsksOncePerProduct)
{
    centre.setReply(QStringLiteral("/details"),
                    {200, {}, appCentreAnswer("00000000", "ok", "https://h/p.exe", "ABCD"), 0});
    TAppUrlCenterHelper* reader = GetAppUrlCenterHelper();
    IJsonAppUrlsType entry;
    QString id;
    // The id comes from the local list; url, ver and md5 are filled in from the centre's answer
    // during the lookup.
    reader->FindByAppCode(QStringLiteral("03"), entry, id);
    ASSERT_TRUE(entry);
    EXPECT_EQ(id, u"P03");
    EXPECT_EQ(entry->url(), u"https://h/p.exe");
    EXPECT_EQ(entry->ver(), u"V2.0.1");
    EXPECT_EQ(entry->md5(), u"ABCD");

    ASSERT_EQ(centre.requests().size(), 1);
    // The request target is still percent-encoded and thus ASCII, so Latin-1 is enough to read it.
    // The appCode sent is the entry's AppCenterID, not its appcode or id.
    const QUrlQuery query(QUrl(QString::fromLatin1(centre.requests()[0].target)));
    EXPECT_EQ(query.queryItemValue(QStringLiteral("appCode")), u"C03");
    // The taxpayer number travels encoded inside the JSON text and cannot add parameters.
    const QJsonObject userInfo =
        QJsonDocument::fromJson(
            query.queryItemValue(QStringLiteral("userInfo"), QUrl::FullyDecoded).toUtf8())
            .object();
    // ZONECODE was set to X4401: the leading letter is dropped and 4401 is filled up with zeros to
    // 440100.
    EXPECT_EQ(userInfo.value(QStringLiteral("locationCode")).toString(), u"440100");
    EXPECT_EQ(userInfo.value(QStringLiteral("nsrsbh")).toString(), u"91440101&x=1");
    EXPECT_FALSE(query.hasQueryItem(QStringLiteral("x")));

    // The lookup by id in another case reaches the same product, whose answer is already known, so
    // the number of requests stays at one.
    EXPECT_TRUE(reader->FindById(QStringLiteral("p03")));
    EXPECT_EQ(centre.requests().size(), 1);
}

TEST_F(AppCentre, FailedAnswersLeaveTheirReasonAndAreAskedAgain)
{
    // The rows cover an answer that refuses with its own message, an HTTP error, and a success
    // code without a body. The last must count as a parsing failure, because the code alone brings
    // neither address nor digest.
    const struct
    {
        KVTest::HttpReply reply;
        QString reason;
    } rows[] = {
        {{200, {}, appCentreAnswer("10000001", "产品已下架", "https://h/p.exe", "A"), 0},
         QStringLiteral("产品已下架")},
        {{500, {}, "oops", 0}, QStringLiteral("网络不通，请您确认网络连接正常后重试！")},
        {{200, {}, R"({"head":{"code":"00000000"}})", 0}, QStringLiteral("解析反馈报文失败！")},
    };
    // The counter grows by one per row. The helper is not freed between the rows, so this shows
    // that a failure is not remembered as an answer.
    int asked = 0;
    for (const auto& row : rows) {
        centre.setReply(QStringLiteral("/details"), row.reply);
        TAppUrlCenterHelper* reader = GetAppUrlCenterHelper();
        IJsonAppUrlsType entry;
        QString id;
        reader->FindByAppCode(QStringLiteral("03"), entry, id);
        EXPECT_FALSE(entry);
        // The id is still returned when the details are missing, so a caller can tell a listed
        // product whose lookup failed from one that is not listed.
        EXPECT_EQ(id, u"P03");
        EXPECT_EQ(reader->LastError, row.reason);
        EXPECT_EQ(centre.requests().size(), ++asked);
    }
}

TEST_F(AppCentre, APlainCentreAddressIsNeverAsked)
{
    centre.setReply(QStringLiteral("/details"),
                    {200, {}, appCentreAnswer("00000000", "ok", "https://h/p.exe", "ABCD"), 0});
    // This replaces the loopback address set by the fixture. The centre has a good answer ready,
    // so an empty entry shows that the address itself was refused, before any request.
    EXPECT_TRUE(IniFile::write(KVRuntime::GetSysConfigFile(), QStringLiteral("SysCofig"),
                               QStringLiteral("AppCenterURL"),
                               plainElsewhere(centre, QStringLiteral("/details")) +
                                   QStringLiteral("?appCode=%s&userInfo=%s")));
    IJsonAppUrlsType entry;
    QString id;
    GetAppUrlCenterHelper()->FindByAppCode(QStringLiteral("03"), entry, id);
    EXPECT_FALSE(entry);
    EXPECT_TRUE(centre.requests().isEmpty());
}

TEST(AppCentreAddress, LocationCodesAreSixCharactersAndRequiredForTheAddress)
{
    // Shorter codes are filled up with zeros on the right and longer ones are cut to six
    // characters: 12345 becomes 123450, 440106789 becomes 440106. An empty code stays empty and is
    // not turned into six zeros.
    const struct
    {
        const char* zone;
        const char* location;
    } rows[] = {{"", ""}, {"4401", "440100"}, {"440106789", "440106"}, {"12345", "123450"}};
    for (const auto& row : rows)
        EXPECT_EQ(NormalizeLocationCode(QString::fromUtf8(row.zone)),
                  QString::fromUtf8(row.location));

    KVTest::TempInstallation install;
    TGetAppDetails details;
    QString url, version, md5, error;
    // This relies on the shared company information having no zone code or taxpayer number, which
    // is the state the fixtures restore when they end. The request fails while its address is
    // being built.
    EXPECT_FALSE(details.Request(QStringLiteral("C03"), url, version, md5, error));
    EXPECT_EQ(error, u"获取应用详情请求url失败：地区代码或税号为空");
}

// ---- Deployment ----

// The installer of these tests: reports 50 % through the progress block, notes its arguments
// and brings in the sub-application's description file; exits with the code in the package's
// first line comment ("# exit N").
QByteArray installerScript(int exitCode)
{
    // The script looks up /DIR= among its arguments and writes "Per=50;" with a closing NUL into
    // the block; conv=notrunc keeps the block at its full length. The pause gives the waiting side
    // time to read the 50 %. The arguments and Tax.app are written before the exit, so a script
    // with a non-zero code leaves them behind as well.
    return QByteArrayLiteral("#!/bin/sh\n# exit ") + QByteArray::number(exitCode) +
           QByteArrayLiteral(
               "\n"
               "dir=\n"
               "for a in \"$@\"; do case \"$a\" in /DIR=*) dir=\"${a#/DIR=}\";; esac; done\n"
               "printf 'Per=50;\\000' | dd of=\"$KV_PROGRESS_BLOCK\" conv=notrunc "
               "status=none\n"
               "sleep 0.3\n"
               "printf '%s\\n' \"$@\" > \"$dir/installer-args.txt\"\n"
               "cp \"$dir/staging/Tax.app\" \"$dir/AppComs/Main/Tax.app\"\n"
               "exit ") +
           QByteArray::number(exitCode) + '\n';
}

QString md5Of(const QByteArray& bytes)
{
    // The digest is in lower-case hex. The device tests work with the upper-case form too, so
    // comparisons there bring both to one case first.
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Md5).toHex());
}

// The members are public because the rows of the failure test reach them through a Deployment
// reference; protected access from the derived test class would not allow that.
class Deployment : public ContainerTest
{
public:
    Deployment() : files(KVTest::LocalHttpServer::Scheme::Https)
    {
        // The package server's certificate is made known to the whole process. Without it the
        // download would be refused like that of the untrusted server above; the destructor takes
        // it back.
        KVHttp::setDefaultExtraCaFile(files.certificateFile());
        resetProcessState();
        // The first hook takes an installed sub-application into the container and is left empty
        // here, so the regular way is used. The second records the codes reported for a refresh.
        SetDeploymentHooks({nullptr, [this](const QString& code) { refreshed << code; }});
        addBase();
        QString msg;
        // The container is loaded before Tax.app exists in its place. Func.xml and Menu.xml for 03
        // are laid out below, so the description file is the one piece the installer has to bring
        // in.
        EXPECT_TRUE(container().LoadBaseAppContainerInfo(msg)) << msg.toStdString();
        // The package's description file waits in a staging folder for the installer.
        EXPECT_TRUE(
            KVTest::writeAppFile(install.file(QStringLiteral("staging/Tax.app")),
                                 appFields(QStringLiteral("03"), QStringLiteral("07620300010000"),
                                           QStringLiteral("申报"))));
        EXPECT_TRUE(
            KVTest::writeFuncFile(appFolder(QStringLiteral("03")) + QStringLiteral("Func.xml"),
                                  {function(QStringLiteral("03-01"), QStringLiteral("申报1"))}));
        EXPECT_TRUE(
            KVTest::writeMenuFile(appFolder(QStringLiteral("03")) + QStringLiteral("Menu.xml"),
                                  {{{QStringLiteral("CODE"), QStringLiteral("03-01")},
                                    {QStringLiteral("LEVEL"), QStringLiteral("1")}}}));
        // The list says version 1.0.0 while the app centre offers V2.0.1; the installed package is
        // the centre's.
        EXPECT_TRUE(writeAppUrls(install, R"({"appUrls":[
            {"appcode":"03","id":"P03","AppCenterID":"C03","desc":"申报","ver":"1.0.0"}]})"));
        useAppCentre(centre, QStringLiteral("X440100"));
        serve(installerScript(0));
    }
    // The shared helpers and hooks outlive the fixture. The refresh hook captures this object, so
    // it has to be cleared before the object goes.
    ~Deployment() override
    {
        resetProcessState();
        SetDeploymentHooks({});
        KVHttp::setDefaultExtraCaFile(QString());
        KVRuntime::GetCompanyInfoVO()->setStringParameter(QStringLiteral("ZONECODE"), QString());
    }
    // Drops the four process-wide pieces of state: the deployment status, the centre's answers,
    // the list and the downloader. Without this, a later test or table row could be served from
    // what an earlier one had learnt.
    static void resetProcessState()
    {
        FreeDeploymentStatusCache();
        FreeAppUrlCenterHelper();
        FreeAppUrlsHelper();
        FreeDownloadHelper();
    }

    // The package and the app centre's answer for it (MD5 in lower case).
    void serve(const QByteArray& package, const QString& md5 = QString(),
               const QString& scheme = QStringLiteral("https"),
               const QString& path = QStringLiteral("/pkg/TaxSetup.sh"))
    {
        // An empty md5 argument means "the package's true digest". A centre that sends no digest
        // therefore cannot be arranged through this method and needs a reply of its own, as in the
        // failure table.
        files.setReply(path, {200, {}, package, 0});
        QString url = files.url(path);
        // Only the address handed out by the centre changes; the server itself goes on speaking
        // TLS.
        url.replace(QStringLiteral("https:"), scheme + u':');
        centre.setReply(
            QStringLiteral("/details"),
            {200,
             {},
             appCentreAnswer("00000000", "ok", url, md5.isEmpty() ? md5Of(package) : md5),
             0});
    }
    bool installerRan() const
    {
        // The script writes this file before it exits, so the check is also true for an installer
        // that returned an error.
        return QFileInfo::exists(install.file(QStringLiteral("installer-args.txt")));
    }

    KVTest::LocalHttpServer files;
    KVTest::LocalHttpServer centre;
    KVTest::PrivateRuntimeFolder runtimeFolder;
    QStringList refreshed;
};

TEST_F(Deployment, ListedSubApplicationIsDownloadedCheckedInstalledAndTakenIn)
{
    KVTest::MessageBoxRecorder boxes(KVMessageBox::Yes);
    // Before the run the code is listed but unknown to the container, which is what makes a
    // deployment necessary.
    EXPECT_TRUE(NeedAppTobeInstalled(QStringLiteral("03")));
    ASSERT_EQ(SubApps::GetpSubAppInfo(QStringLiteral("03")), nullptr);

    EXPECT_TRUE(PerformDeployment(QStringLiteral("03")));

    ASSERT_EQ(boxes.requests().size(), 1u);
    EXPECT_EQ(boxes.requests()[0].text, u"您确定要下载并安装「申报」吗？");
    // The script notes one argument per line, so their number and order are compared too. A
    // package downloaded to a plain disk is run without /FromWNB.
    EXPECT_EQ(
        KVTest::readLines(install.file(QStringLiteral("installer-args.txt"))),
        (QStringList{QStringLiteral("/VERYSILENT"), QStringLiteral("/DIR=") + install.root()}));
    const TSubAppInfo* info = SubApps::GetpSubAppInfo(QStringLiteral("03"));
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(info->name, u"申报");
    EXPECT_EQ(refreshed, QStringList{QStringLiteral("03")});
    EXPECT_FALSE(NeedAppTobeInstalled(QStringLiteral("03")));
    // The verified download is removed after the run.
    EXPECT_TRUE(QDir(install.file(QStringLiteral("TempDeploy"))).isEmpty());

    // Installed now: no second question, no second download.
    const auto requestsBefore = files.requests().size();
    EXPECT_TRUE(PerformDeployment(QStringLiteral("03")));
    EXPECT_EQ(boxes.requests().size(), 1u);
    EXPECT_EQ(files.requests().size(), requestsBefore);
}

// A run by code (a trusted page's command, another module) of a function of the listed
// sub-application: the operator's permit first (nothing is asked, fetched or run for an operator
// whose permits do not name it), then the question, the installation and the run.
TEST_F(Deployment, ARunByCodeDeploysTheSubApplicationOnlyForAnOperatorItsPermitsServe)
{
    QStringList calls;
    // The function is registered here because the package brings no module. The lambda refers to a
    // local list, so it has to be unregistered before the test ends.
    KVRuntime::RegisterFunc(QStringLiteral("03-01"), [&calls](void*, QString& params) {
        calls << params;
        return true;
    });
    // Making the function ready comes first, and the deployment happens in that step. The run
    // itself follows only if that succeeded, and 0 is its sign of success.
    const auto run = [] {
        if (!KVRuntime::ReadyFunctionForRun(QStringLiteral("03"), QStringLiteral("03-01")))
            return false;
        QString params = QStringLiteral("appcode=03;");
        return ExecuteFuncExWithBuffer(QStringLiteral("03"), QStringLiteral("03-01"), params) == 0;
    };
    // The app container is up, as in the portal: runs by code ready their functions through it.
    ASSERT_NE(GetFuncExecution(), nullptr);
    TDataVO* user = KVRuntime::GetUserInfoVO();
    {
        // An operator of a post, with no permit tree that names the function.
        user->setStringParameter(QStringLiteral("CZY_LB"), QStringLiteral("KP"));
        // The answer would be Yes, so the missing installation cannot be explained by a declined
        // question: the permit check stopped the run earlier.
        KVTest::MessageBoxRecorder boxes(KVMessageBox::Yes);
        EXPECT_FALSE(run());
        EXPECT_TRUE(boxes.requests().empty());
        EXPECT_TRUE(centre.requests().isEmpty());
        EXPECT_FALSE(installerRan());
        EXPECT_TRUE(calls.isEmpty());
        EXPECT_TRUE(NeedAppTobeInstalled(QStringLiteral("03")));
    }
    // Role "0" holds every right.
    user->setStringParameter(QStringLiteral("CZY_LB"), QStringLiteral("0"));
    KVTest::MessageBoxRecorder boxes(KVMessageBox::Yes);
    EXPECT_TRUE(run());
    ASSERT_EQ(boxes.requests().size(), 1u);
    EXPECT_EQ(boxes.requests()[0].text, u"您确定要下载并安装「申报」吗？");
    EXPECT_TRUE(installerRan());
    EXPECT_NE(SubApps::GetpSubAppInfo(QStringLiteral("03")), nullptr);
    // The function ran exactly once and received its parameters unchanged, although a whole
    // installation took place in between.
    EXPECT_EQ(calls, QStringList{QStringLiteral("appcode=03;")});
    user->setStringParameter(QStringLiteral("CZY_LB"), QString());
    KVRuntime::UnregisterFunc(QStringLiteral("03-01"));
}

TEST_F(Deployment, APackageWithALongChineseNameDeploys)
{
    // 24 characters overflowed the progress block's name, 28 the downloaded file's name.
    const QString name = QString(28, QChar(u'税')) + QStringLiteral(".sh");
    serve(installerScript(0), QString(), QStringLiteral("https"),
          "/pkg/" + QString::fromLatin1(QUrl::toPercentEncoding(name)));
    KVTest::MessageBoxRecorder boxes(KVMessageBox::Yes);
    EXPECT_TRUE(PerformDeployment(QStringLiteral("03")))
        << (boxes.requests().empty() ? std::string() : boxes.requests().back().text.toStdString());
    EXPECT_TRUE(installerRan());

    // A package laid elsewhere under a long name (from the device) gets its block as well.
    const TShareMemoryFile block(
        InstallerBlockName(install.file(QString(80, QChar(u'税')) + QStringLiteral(".sh"))), 1024);
    // The block's name is "inno_" and 24 hex digits whatever the path, so even 80 Chinese
    // characters do not make it longer.
    EXPECT_NE(block.Memory(), nullptr);
}

TEST_F(Deployment, KnownAndUnlistedCodesNeedNoDeployment)
{
    KVTest::MessageBoxRecorder boxes(KVMessageBox::Yes);
    // Both codes need no deployment, but the results differ: 01 is already installed and may be
    // used, while 77 is neither installed nor listed and cannot be.
    EXPECT_TRUE(PerformDeployment(QStringLiteral("01")));
    EXPECT_FALSE(NeedAppTobeInstalled(QStringLiteral("01")));
    EXPECT_FALSE(PerformDeployment(QStringLiteral("77")));
    EXPECT_FALSE(NeedAppTobeInstalled(QStringLiteral("77")));
    EXPECT_TRUE(boxes.requests().empty());
    EXPECT_TRUE(centre.requests().isEmpty());

    // Even for role "0", which holds every right, a function of a sub-application nobody lists
    // is no deployment's: it is not offered, and a run by code says the application is missing.
    TDataVO* user = KVRuntime::GetUserInfoVO();
    user->setStringParameter(QStringLiteral("CZY_LB"), QStringLiteral("0"));
    // 03 is not installed either, yet it is listed, so a deployment can bring it and its function
    // may be offered.
    EXPECT_TRUE(MayRunFunction(QStringLiteral("03"), QStringLiteral("03-01")));
    EXPECT_FALSE(MayRunFunction(QStringLiteral("77"), QStringLiteral("77-01")));
    QString params;
    EXPECT_EQ(GetFuncExecution()->ExecuteFuncPoint(QStringLiteral("77"), QStringLiteral("77-01"),
                                                   params, false),
              -1);
    user->setStringParameter(QStringLiteral("CZY_LB"), QString());
    ASSERT_EQ(boxes.requests().size(), 1u);
    EXPECT_TRUE(boxes.requests()[0].text.contains(u"70017034"))
        << boxes.requests()[0].text.toStdString();
    EXPECT_TRUE(centre.requests().isEmpty());
}

TEST_F(Deployment, FailuresShowTheirReasonAndNeverRunAnUncheckedPackage)
{
    const QByteArray good = installerScript(0);
    // Each row changes one thing in an otherwise good deployment. An empty message means that the
    // question is the only box; otherwise the text is compared with the start of the last box.
    // Only the last row lets the installer run, since its package passes the checks and fails by
    // its exit code.
    const struct
    {
        const char* name;
        std::function<void(Deployment&)> arrange;
        KVMessageBox::Result answer;
        QString message; // the last message box, as its start
        bool installerRuns;
    } rows[] = {
        {"declined", [](Deployment&) {}, KVMessageBox::No, QString(), false},
        {"digest mismatch", [&](Deployment& t) { t.serve(good, md5Of("another package")); },
         KVMessageBox::Yes, QStringLiteral("下载「申报」失败：下载文件["), false},
        {"no digest from the app centre",
         [](Deployment& t) {
             t.centre.setReply(
                 QStringLiteral("/details"),
                 {200,
                  {},
                  appCentreAnswer("00000000", "ok", t.files.url(QStringLiteral("/pkg/TaxSetup.sh")),
                                  QString()),
                  0});
         },
         KVMessageBox::Yes, QStringLiteral("下载「申报」失败："), false},
        {"plain http", [&](Deployment& t) { t.serve(good, QString(), QStringLiteral("http")); },
         KVMessageBox::Yes, QStringLiteral("下载「申报」失败：下载地址[http://"), false},
        {"app centre down",
         [](Deployment& t) {
             t.centre.setReply(QStringLiteral("/details"), {503, {}, "", 0});
         },
         KVMessageBox::Yes, QStringLiteral("网络不通，请您确认网络连接正常后重试！"), false},
        {"installer fails", [](Deployment& t) { t.serve(installerScript(3)); }, KVMessageBox::Yes,
         QStringLiteral("安装「申报」失败：安装程序返回错误代码3。"), true},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // The centre's successful answers are kept between calls. Without the reset, a row would
        // be judged by the answer of the row before it.
        resetProcessState();
        // Only the argument notes are removed. The failing installer has already copied Tax.app
        // when it exits, so a row added after it would start with that file in place.
        QFile::remove(install.file(QStringLiteral("installer-args.txt")));
        // The good package comes first and the row's change second; the other way round this call
        // would undo the change.
        serve(good);
        row.arrange(*this);
        KVTest::MessageBoxRecorder boxes(row.answer);

        EXPECT_FALSE(PerformDeployment(QStringLiteral("03")));

        EXPECT_EQ(installerRan(), row.installerRuns);
        EXPECT_TRUE(NeedAppTobeInstalled(QStringLiteral("03")));
        // The list is not emptied between rows, so this covers all rows up to the current one.
        EXPECT_TRUE(refreshed.isEmpty());
        if (row.message.isEmpty()) {
            EXPECT_EQ(boxes.requests().size(), 1u); // the question alone
        } else {
            ASSERT_FALSE(boxes.requests().empty());
            EXPECT_TRUE(boxes.requests().back().text.startsWith(row.message))
                << boxes.requests().back().text.toStdString();
        }
    }
}

// The portal runs from the portable tax device: its installation is the device's removable
// drive, whose API library (the stand-in) keeps the package store.
class DeviceDeployment : public Deployment
{
public:
    // The base fixture is complete when the device is placed on the installation's root. On the
    // way out the device is removed first and the base's destructor runs after it.
    DeviceDeployment() : device(install.root(), TDriveInfo::Kind::Removable)
    {
        EXPECT_TRUE(device.placed());
    }
    // A package put into the device's store, as the store describes it afterwards.
    void store(const QByteArray& package)
    {
        // The id and version are the ones the list and the app centre use, so whether the stored
        // package is the offered one depends on its content. A failing ASSERT leaves only this
        // method, not the test that called it.
        const QString file = install.file(QStringLiteral("outside/TaxSetup.sh"));
        ASSERT_TRUE(KVTest::writeFile(file, package));
        ASSERT_TRUE(SetPackageToWNB(QStringLiteral("P03"), QStringLiteral("V2.0.1"), file));
    }

    DeviceTest::InstallationOnDrive device;
};

TEST_F(DeviceDeployment, ADownloadedPackageGoesIntoTheDevicesStoreOnceInstalled)
{
    KVTest::MessageBoxRecorder boxes(KVMessageBox::Yes);
    EXPECT_TRUE(PerformDeployment(QStringLiteral("03")));
    // On the device the installer is told /FromWNB even though this package has just been
    // downloaded.
    EXPECT_EQ(KVTest::readLines(install.file(QStringLiteral("installer-args.txt"))),
              (QStringList{QStringLiteral("/FromWNB"), QStringLiteral("/VERYSILENT"),
                           QStringLiteral("/DIR=") + install.root()}));
    QString version, md5, path;
    // The store was empty before the run, so the package found under the id is the one that was
    // just installed.
    ASSERT_TRUE(GetPackageFromWNB(QStringLiteral("P03"), version, md5, path));
    EXPECT_EQ(version, QStringLiteral("V2.0.1"));
    EXPECT_EQ(md5.toLower(), md5Of(installerScript(0)));
    EXPECT_TRUE(QFileInfo(path).isFile());
}

TEST_F(DeviceDeployment, TheOfferedPackageInTheDevicesStoreInstallsWithoutDownloadOrQuestion)
{
    // The content is byte for byte what the app centre offers, so the digests agree. In this case
    // the operator is not asked either.
    store(installerScript(0));
    KVTest::MessageBoxRecorder boxes(KVMessageBox::Yes);
    EXPECT_TRUE(PerformDeployment(QStringLiteral("03")));
    EXPECT_TRUE(installerRan());
    EXPECT_TRUE(boxes.requests().empty());
    for (const auto& request : files.requests())
        EXPECT_FALSE(request.path.startsWith("/pkg")) << "downloaded anyway";
    // The copy the installer ran from is gone, the device's package stays.
    EXPECT_TRUE(QDir(install.file(QStringLiteral("TempDeploy"))).isEmpty());
}

TEST_F(DeviceDeployment, ADevicePackageWhoseContentIsNotTheOfferedOneNeverRuns)
{
    // The store claims the app centre's digest for other content.
    store("#!/bin/sh\ntouch \"$PWD/../ran-from-device\"\n");
    const QString index = install.file(QStringLiteral("Wanderbook/WNBDevice/Apps/apps.json"));
    QFile file(index);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    QJsonObject apps = QJsonDocument::fromJson(file.readAll()).object();
    file.close();
    QJsonObject app = apps.value(QStringLiteral("P03")).toObject();
    // The index now claims the digest the centre offers, in upper case. A check that trusted the
    // index would accept the package; the digest has to be taken from the file itself.
    app.insert(QStringLiteral("MD5"), md5Of(installerScript(0)).toUpper());
    apps.insert(QStringLiteral("P03"), app);
    ASSERT_TRUE(KVTest::writeFile(index, QJsonDocument(apps).toJson()));

    KVTest::MessageBoxRecorder boxes(KVMessageBox::Yes);
    EXPECT_FALSE(PerformDeployment(QStringLiteral("03")));
    EXPECT_FALSE(installerRan());
    // The stored script would create this file, so its absence shows that the script did not run,
    // independently of the usual marker, which this script does not write.
    EXPECT_FALSE(QFileInfo::exists(install.file(QStringLiteral("ran-from-device"))));
    ASSERT_FALSE(boxes.requests().empty());
    // The message speaks of a failed installation, not a failed download: the package was taken
    // from the device and turned down just before it was to run.
    EXPECT_TRUE(
        boxes.requests().back().text.startsWith(QStringLiteral("安装「申报」失败：安装包[")))
        << boxes.requests().back().text.toStdString();
}

TEST_F(Deployment, InstalledSubApplicationTheContainerCouldNotTakeInIsTakenInNextTime)
{
    KVTest::MessageBoxRecorder boxes(KVMessageBox::Yes);
    int attempts = 0;
    // The first call of the hook fails and later ones succeed. These hooks replace the fixture's,
    // so no refresh is recorded in this test.
    SetDeploymentHooks({[&] { return ++attempts > 1; }, nullptr});
    EXPECT_FALSE(PerformDeployment(QStringLiteral("03")));
    EXPECT_TRUE(installerRan());
    const auto downloads = files.requests().size();
    // The installer's work is still on the disk, so only the step that failed is repeated. The
    // third call finds the sub-application taken in and does not call the hook again.
    EXPECT_TRUE(PerformDeployment(QStringLiteral("03")));
    EXPECT_EQ(attempts, 2);
    EXPECT_EQ(files.requests().size(), downloads); // not downloaded or installed again
    EXPECT_TRUE(PerformDeployment(QStringLiteral("03")));
    EXPECT_EQ(attempts, 2);
}

TEST_F(Deployment, DeclinedDeploymentAsksAgainNextTime)
{
    {
        // The block ends this recorder before the next one starts, so the count below covers the
        // second call alone.
        KVTest::MessageBoxRecorder boxes(KVMessageBox::No);
        EXPECT_FALSE(PerformDeployment(QStringLiteral("03")));
    }
    KVTest::MessageBoxRecorder boxes(KVMessageBox::Yes);
    EXPECT_TRUE(PerformDeployment(QStringLiteral("03")));
    EXPECT_EQ(boxes.requests().size(), 1u);
    // The app centre's successful answer was kept: asked once in both calls together.
    EXPECT_EQ(centre.requests().size(), 1);
}

TEST_F(Deployment, InstallerReportsProgressThroughTheSharedBlock)
{
    const QString package = install.file(QStringLiteral("TempDeploy/Setup.sh"));
    ASSERT_TRUE(KVTest::writeFile(package, installerScript(0)));
    TAppDeploymentStatus status;
    // The package is put in place by hand and Install() is called directly, so the question and
    // the download play no part here.
    status.DownloadState = TAppDeploymentStatus::MustDownload;
    TDiskDeployment run(status);
    run.DownloadedFile = package;
    QList<QList<int>> reports;
    run.OnProgress = [&](quint8 stage, quint8 state, quint16 percent) {
        reports << QList<int>{stage, state, percent};
    };
    EXPECT_TRUE(run.Install());
    // Stage 2 is the installation and state 2 means under way. The 50 comes from the script's
    // "Per=50;", read from the block while the script sleeps; shortening that pause could make
    // this report disappear.
    EXPECT_TRUE(reports.contains(QList<int>{2, 2, 50}));
    ASSERT_FALSE(reports.isEmpty());
    // The closing report is 100 with state 3, although the script itself never wrote more than 50.
    EXPECT_EQ(reports.last(), (QList<int>{2, 3, 100}));
    EXPECT_TRUE(installerRan());
}

TEST_F(Deployment, MissingInstallerIsReported)
{
    TAppDeploymentStatus status;
    status.DownloadState = TAppDeploymentStatus::MustDownload;
    TDiskDeployment run(status);
    // No file is written under this name, so the run has to fail before a process is started.
    run.DownloadedFile = install.file(QStringLiteral("TempDeploy/none.sh"));
    EXPECT_FALSE(run.Install());
    EXPECT_EQ(run.ErrorText, QStringLiteral("安装包[%1]不存在。").arg(run.DownloadedFile));
    EXPECT_EQ(run.State, TCustomDeployment::Failed);
}

// The device's package runs from a copy; a copy that cannot be made fails the installation.
TEST_F(Deployment, ADevicePackageThatCannotBeCopiedIsReported)
{
    const QString package = install.file(QStringLiteral("device/Setup.sh"));
    ASSERT_TRUE(KVTest::writeFile(package, installerScript(0)));
    ASSERT_TRUE(QDir(install.file(QStringLiteral("TempDeploy"))).removeRecursively());
    // A file now stands where the folder should be, so neither the folder nor the copy in it can
    // be made, whatever rights the tests run with.
    ASSERT_TRUE(KVTest::writeFile(install.file(QStringLiteral("TempDeploy")), "not a folder"));
    TAppDeploymentStatus status;
    status.DownloadState = TAppDeploymentStatus::FromDevice;
    status.PackagePath = package;
    // The digest is the right one, so the failure cannot come from the content check.
    status.PackageMd5 = QString::fromLatin1(
        QCryptographicHash::hash(installerScript(0), QCryptographicHash::Md5).toHex());
    TWNBDeployment run(status);
    EXPECT_FALSE(run.Install());
    EXPECT_EQ(run.ErrorText, QStringLiteral("安装包[%1]不存在。").arg(package));
    EXPECT_EQ(run.State, TCustomDeployment::Failed);
    EXPECT_FALSE(installerRan());
}

TEST(DeploymentNames, BlockNamesFoldSeparatorsAndUniqueNamesAvoidExistingFiles)
{
    // The name is a shortened hash of the path, so its length does not depend on the path and it
    // contains no separators.
    EXPECT_TRUE(InstallerBlockName(QStringLiteral("D:\\Apps\\TempDeploy\\0A1B2setup.exe"))
                    .contains(QRegularExpression("^inno_[0-9a-f]{24}$")));
    EXPECT_NE(InstallerBlockName(QStringLiteral("D:/Apps/TempDeploy/0A1B2setup.exe")),
              InstallerBlockName(QStringLiteral("D:/Apps/TempDeploy/0A1B3setup.exe")));
    // The address part decodes to 税.exe. A name outside ASCII is replaced by 24 hex digits and a
    // plain extension is kept; the query is not part of the file name.
    EXPECT_TRUE(DownloadFileName(QUrl(QStringLiteral("https://h/pkg/%E7%A8%8E.exe?x=1")).fileName())
                    .contains(QRegularExpression("^[0-9a-f]{24}\\.exe$")));
    // Here the extension itself is outside ASCII and is dropped, so the digits stand alone.
    EXPECT_TRUE(DownloadFileName(QUrl(QStringLiteral("https://h/pkg/a.%E7%A8%8E")).fileName())
                    .contains(QRegularExpression("^[0-9a-f]{24}$")));
    // Backslashes, slashes and doubled separators lead to one name. Both sides of the block have
    // to arrive at the same name even if they write the path differently.
    EXPECT_EQ(InstallerBlockName(QStringLiteral("D:/Apps//TempDeploy/0A1B2setup.exe")),
              InstallerBlockName(QStringLiteral("D:\\Apps\\TempDeploy\\0A1B2setup.exe")));

    QTemporaryDir dir;
    const QString first = UniqueFileName(dir.path(), QStringLiteral("setup.exe"));
    // Five characters out of 0-9 and A-V are put before the given name, which stays readable
    // behind them.
    EXPECT_TRUE(
        QFileInfo(first).fileName().contains(QRegularExpression("^[0-9A-V]{5}setup\\.exe$")));
    // The file has to exist before the second call, since an existing file is what the next name
    // must avoid.
    ASSERT_TRUE(KVTest::writeFile(first, "x"));
    EXPECT_NE(UniqueFileName(dir.path(), QStringLiteral("setup.exe")), first);
    EXPECT_TRUE(FileOrDirExists(dir.path() + u'/'));
}

TEST(DeploymentProgress, TextsByStageAndState)
{
    const TDeploymentProcess progress(QStringLiteral("申报"));
    // The first number is the stage (1 download, 2 installation, 3 adding to the container), the
    // second the state. The third stage shows no percentage, and the last two combinations give an
    // empty text.
    EXPECT_EQ(progress.ProgressText(1, 2, 40), u"正在下载「申报」 40%");
    EXPECT_EQ(progress.ProgressText(2, 3, 100), u"正在安装「申报」 100%");
    EXPECT_EQ(progress.ProgressText(3, 2, 0), u"正往岚芯匣添加「申报」");
    EXPECT_EQ(progress.ProgressText(1, 4, 0), QString());
    EXPECT_EQ(progress.ProgressText(2, 1, 0), QString());
}

} // namespace
