// The app centre: the download with resume against a local server that honours, ignores or
// misstates ranges; the product list on the real portal database with its news flag; the
// window's tiles, its safe download names and a package that runs only after its MD5 matched.
#include "CraftedZip.h"
#include "ExternalFixtures.h"
#include "KVModulesLibrary.h"
#include "LocalHttpServer.h"
#include "ShownText.h"
#include "SubAppFiles.h"
#include "ZipFolder.h"

#include "company/f_CommonSettings.h"
#include "company/f_CommonUnit.h"
#include "container/deploy/f_ISDownloadHelper.h"
#include "core/f_DataVO.h"
#include "external/f_3rdSoftMgnt.h"
#include "external/f_BusinessImpl.h"
#include "external/f_DownFile.h"
#include "external/f_Yyzx.h"
#include "external/vundImage.h"
#include "foundation/KVZip.h"
#include "foundation/TCrypt.h"
#include "foundation/f_SimAdoQuery.h"
#include "platform/IniFile.h"
#include "platform/KVHttpClient.h"
#include "runtime/KVConfig.h"
#include "runtime/KVDatabase.h"
#include "runtime/KVSession.h"
#include "runtime/KVSubApps.h"
#include "uikit/f_ListMenu.h"
#include "uikit/f_VundImageButton.h"

#include <QApplication>
#include <QCheckBox>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFontMetrics>
#include <QLabel>
#include <QProcess>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QScrollArea>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QUrl>

#include <QScrollBar>
#include <QWheelEvent>

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace appcentre_test {

using namespace AppCentre;
using namespace ExternalTest;

namespace {

// The generator is seeded with the size, so a failing run can be repeated with the same content,
// and two calls with one size give equal bytes.
QByteArray randomBytes(int size)
{
    QByteArray bytes(size, '\0');
    QRandomGenerator generator(size);
    for (char& c : bytes)
        c = char(generator.bounded(256));
    return bytes;
}

// A file served over HTTP: HEAD tells its size, GET sends it whole or (with ranges honoured)
// from the asked byte on. The first GET may break off after some bytes.
struct FileServer
{
    // How a GET with a Range header is answered: with the rest from the asked byte, with the whole
    // file as if no range had been asked, or with a rest that starts one byte too late.
    enum class Ranges { Honour, Ignore, Misstate };

    explicit FileServer(QByteArray content) : content(std::move(content))
    {
        // The reply is worked out anew for each request from the fields below. Tests set
        // firstGetCut and ranges before their first request; gets and endless are atomic because
        // they also change between or during requests.
        server.setResponder([this](const KVTest::HttpRequest& request) {
            KVTest::HttpReply reply;
            reply.body = this->content;
            // A HEAD is answered before the counter moves, so asking for the size does not use up
            // the first GET, the one that may be cut.
            if (request.method == "HEAD")
                return reply;
            const int get = ++gets;
            const QByteArray range = request.header("Range");
            if (!range.isEmpty() && ranges != Ranges::Ignore) {
                // The number stands between "bytes=" (six characters) and the dash. For
                // "bytes=399-" the dash is at index 9, so three characters are taken and from is
                // 399.
                const qint64 from = range.mid(6, range.indexOf('-') - 6).toLongLong();
                // Misstate moves the start by one and says so in Content-Range. Asked for 399 of
                // 1000 bytes, it sends "bytes 400-999/1000", so a client that compares the header
                // with its request can notice.
                const qint64 first = ranges == Ranges::Misstate ? from + 1 : from;
                reply.status = 206;
                reply.body = this->content.mid(first);
                reply.headers = {
                    {"Content-Range", "bytes " + QByteArray::number(first) + '-' +
                                          QByteArray::number(this->content.size() - 1) + '/' +
                                          QByteArray::number(this->content.size())}};
            }
            // The cut takes precedence over the endless mode, so one server can first break off a
            // download and then overrun the resumed one. With the default of -1 the first GET is
            // sent whole.
            if (get == 1)
                reply.sentBodyBytes = firstGetCut;
            else if (endless) {
                // Without a length the client cannot learn from this reply where the body ends; it
                // has just the size that the earlier HEAD gave.
                reply.withoutLength = true;
                reply.extraBytes = 64LL * 1024 * 1024;
            }
            return reply;
        });
    }

    // Lists the Range header of each GET in the order of arrival, with an empty entry for a GET
    // that asked for the whole file. HEAD requests are left out, so an empty list means that no
    // transfer was tried.
    QList<QByteArray> rangesAsked() const
    {
        QList<QByteArray> asked;
        for (const KVTest::HttpRequest& request : server.requests()) {
            if (request.method == "GET")
                asked << request.header("Range");
        }
        return asked;
    }

    QByteArray content;
    Ranges ranges = Ranges::Honour;
    // Body bytes the first GET sends before it breaks off.
    qint64 firstGetCut = -1;
    // GETs after the first send no length and go on far past the file's end.
    std::atomic<bool> endless{false};
    // Counts the GETs. A test that wants the endless answer at once sets it to 1, so that its
    // first GET is numbered 2 and passes the cut.
    std::atomic<int> gets{0};
    // Declared last and therefore destroyed first, so the server is gone before the content and
    // counters its responder reads.
    KVTest::LocalHttpServer server;
};

struct DownloadResult
{
    bool ok = false;
    QString error;
    QList<int> percents;
};

// Runs DownloadFile without a proxy and gathers its answer, its error text and each percentage it
// reports. It returns when the transfer has ended, so a test can look at the files straight
// afterwards.
DownloadResult download(const QString& url, const QString& target, bool resume = true)
{
    DownloadResult result;
    result.ok = DownloadFile(
        url, target, TProxyInfo{}, resume,
        [&result](void*, const QString&, int percent) { result.percents << percent; }, nullptr,
        result.error);
    return result;
}

} // namespace

TEST(AppCentreDownload, BrokenDownloadResumesFromTheRecordedCountAndEndsByteEqual)
{
    KVTest::TempInstallation install;
    FileServer files(randomBytes(300000));
    // The HEAD still announces 300000 bytes, but the first GET ends after 120000, so the client
    // sees a connection that breaks off and not a short file.
    files.firstGetCut = 120000;
    const QString target = install.file(QStringLiteral("down/package.bin"));

    const DownloadResult broken =
        download(files.server.url(QStringLiteral("/package.bin")), target);
    EXPECT_FALSE(broken.ok);
    EXPECT_TRUE(broken.error.startsWith(QStringLiteral("未知异常["))) << broken.error.toStdString();
    TDownProgress recorded;
    // Two files lie beside the target while a download is unfinished: the part itself as .downbak
    // and its record as .downbak.cfg. The second call finds its place from the record.
    ASSERT_TRUE(ReadProgressFile(target + QStringLiteral(".downbak.cfg"), recorded));
    // The end is the size of the file, 300000, and not the index of its last byte, 299999.
    EXPECT_EQ(recorded.rangeEnd, 300000);
    // The resumed request starts at the recorded count less one. A count above 1 makes that start
    // greater than zero, so the request below really is for a rest of the file and not for all of
    // it.
    ASSERT_GT(recorded.written, 1);
    // The count may lag behind what the server sent, but it must not run ahead of it: bytes
    // recorded and not received would leave a hole after resuming.
    EXPECT_LE(recorded.written, 120000);
    EXPECT_FALSE(QFileInfo::exists(target));

    const DownloadResult resumed =
        download(files.server.url(QStringLiteral("/package.bin")), target);
    ASSERT_TRUE(resumed.ok) << resumed.error.toStdString();
    // One byte before the recorded count, as the earlier program did.
    EXPECT_EQ(files.rangesAsked(),
              (QList<QByteArray>{"", "bytes=" + QByteArray::number(recorded.written - 1) + '-'}));
    // The asked range overlaps the part by one byte, which has to be written over and not
    // appended; a byte counted twice would make the file 300001 bytes long.
    EXPECT_EQ(KVTest::readFile(target), files.content);
    EXPECT_FALSE(QFileInfo::exists(target + QStringLiteral(".downbak")));
    EXPECT_FALSE(QFileInfo::exists(target + QStringLiteral(".downbak.cfg")));
    ASSERT_FALSE(resumed.percents.isEmpty());
    // Progress may repeat a value but must not fall back, also across the resumed start, and 100
    // is reported exactly once.
    EXPECT_EQ(resumed.percents.last(), 100);
    EXPECT_TRUE(std::is_sorted(resumed.percents.begin(), resumed.percents.end()));
    EXPECT_EQ(std::count(resumed.percents.begin(), resumed.percents.end(), 100), 1);
}

// Resuming depends on the server answering with the range that was asked for. When it sends the
// file from the start, or a rest from another byte, the client must not attach the answer to its
// part.
TEST(AppCentreDownload, AServerThatIgnoresOrMisstatesTheRangeGivesTheWholeFile)
{
    for (const FileServer::Ranges ranges :
         {FileServer::Ranges::Ignore, FileServer::Ranges::Misstate}) {
        KVTest::TempInstallation install;
        FileServer files(randomBytes(200000));
        // The first download leaves a part of up to 90000 bytes. Appending the whole file to it,
        // or a rest that starts one byte late, would give wrong bytes in both modes, so the
        // comparison below fails for either mistake.
        files.firstGetCut = 90000;
        files.ranges = ranges;
        const QString target = install.file(QStringLiteral("package.bin"));
        const QString url = files.server.url(QStringLiteral("/package.bin"));
        EXPECT_FALSE(download(url, target).ok);

        const DownloadResult again = download(url, target);
        ASSERT_TRUE(again.ok) << again.error.toStdString();
        // The number in the message tells which of the two modes failed: 1 for Ignore, 2 for
        // Misstate.
        EXPECT_EQ(KVTest::readFile(target), files.content) << int(ranges);
        EXPECT_FALSE(QFileInfo::exists(target + QStringLiteral(".downbak.cfg")));
    }
}

// HEAD announces 1000 bytes; the GET then sends no length and runs 64 MiB past them, as a
// whole file or as the rest of a file broken off before. The download stops at the announced
// size, says the file is incomplete and keeps nothing, though a resume was asked for.
TEST(AppCentreDownload, AnAnswerBeyondTheAnnouncedSizeStopsThereAndLeavesNothing)
{
    for (const bool resumed : {false, true}) {
        SCOPED_TRACE(resumed ? "resumed" : "whole");
        KVTest::TempInstallation install;
        FileServer files(randomBytes(1000));
        const QString target = install.file(QStringLiteral("package.bin"));
        const QString url = files.server.url(QStringLiteral("/package.bin"));
        // The two passes reach the endless answer by different ways. In the resumed one a first
        // download is cut after 400 bytes and leaves its part; in the other the counter is moved
        // on, so that the very first GET already counts as the second.
        if (resumed) {
            files.firstGetCut = 400;
            EXPECT_FALSE(download(url, target).ok);
            ASSERT_TRUE(QFileInfo::exists(target + QStringLiteral(".downbak")));
        } else {
            files.gets = 1;
        }
        // Set after the broken download above, which has to end at its cut.
        files.endless = true;
        qint64 largest = 0;
        DownloadResult result;
        result.ok = DownloadFile(
            url, target, TProxyInfo{}, true,
            [&](void*, const QString&, int percent) {
                result.percents << percent;
                // The part's size is taken at each progress call, so the limit is checked while
                // the transfer runs. Looking afterwards would show nothing, because the part has
                // been removed by then.
                largest = std::max(largest, QFileInfo(target + QStringLiteral(".downbak")).size());
            },
            nullptr, result.error);

        EXPECT_FALSE(result.ok);
        // The size named in the text is the announced one, since nobody knows how much the server
        // would have sent.
        EXPECT_EQ(result.error, u"下载的文件不完整[服务器发送的数据超过1000字节]。");
        EXPECT_LE(largest, 1000);
        // The empty suffix stands for the target itself. The part goes too, unlike after a broken
        // connection: a part whose server overran its size is no basis for resuming.
        for (const QString& left :
             {QString(), QStringLiteral(".downbak"), QStringLiteral(".downbak.cfg")})
            EXPECT_FALSE(QFileInfo::exists(target + left)) << left.toStdString();
        if (resumed) {
            // All 400 bytes sent before the cut were recorded, and the request starts one byte
            // before that count.
            EXPECT_EQ(files.rangesAsked().last(), "bytes=399-");
        }
    }
}

TEST(AppCentreDownload, WithoutResumeAnEarlierPartIsOverwrittenFromTheStart)
{
    KVTest::TempInstallation install;
    FileServer files(randomBytes(50000));
    const QString target = install.file(QStringLiteral("package.bin"));
    // The old part is longer than the new file, 70000 bytes against 50000. If it were overwritten
    // without being cut to length, 20000 bytes of 'x' would remain at the end and the comparison
    // would fail.
    ASSERT_TRUE(KVTest::writeFile(target + QStringLiteral(".downbak"), QByteArray(70000, 'x')));
    // The values are start, end and written count, in that order. The record looks usable, so it
    // is the resume argument alone that keeps it from being followed.
    ASSERT_TRUE(WriteProgressFile(target + QStringLiteral(".downbak.cfg"), {0, 50000, 70000}));

    const DownloadResult result =
        download(files.server.url(QStringLiteral("/package.bin")), target, false);
    ASSERT_TRUE(result.ok) << result.error.toStdString();
    // One GET without a range: the earlier part was not even asked about.
    EXPECT_EQ(files.rangesAsked(), QList<QByteArray>{""});
    EXPECT_EQ(KVTest::readFile(target), files.content);
}

TEST(AppCentreDownload, EmptyFilesAndUnreachableSizesEndWithoutATransfer)
{
    KVTest::TempInstallation install;
    KVTest::MessageBoxRecorder boxes;
    // For a size of zero there is nothing to fetch. The download succeeds with an empty target and
    // no GET, and it makes the folder "sub" on the way.
    FileServer empty{QByteArray()};
    const QString target = install.file(QStringLiteral("sub/empty.bin"));
    const DownloadResult result = download(empty.server.url(QStringLiteral("/empty.bin")), target);
    ASSERT_TRUE(result.ok) << result.error.toStdString();
    EXPECT_TRUE(QFileInfo(target).isFile());
    EXPECT_EQ(QFileInfo(target).size(), 0);
    EXPECT_TRUE(empty.rangesAsked().isEmpty());
    EXPECT_TRUE(boxes.requests().empty());

    KVTest::LocalHttpServer missing;
    // The 404 already answers the question for the size, so the download ends before a transfer.
    // The person is shown one box, and the caller gets a different text in its error.
    missing.setDefaultReply({404, {}, "gone", 0});
    const DownloadResult failed =
        download(missing.url(QStringLiteral("/x.bin")), install.file(QStringLiteral("x.bin")));
    EXPECT_FALSE(failed.ok);
    EXPECT_EQ(failed.error, QStringLiteral("获取文件大小时出现异常。"));
    ASSERT_EQ(boxes.requests().size(), 1u);
    EXPECT_EQ(boxes.requests()[0].text, QStringLiteral("无法下载此文件！"));
}

TEST(AppCentreDownload, ARefusedCertificateKeepsTheShortTextAndLogsTheCause)
{
    KVTest::TempInstallation install;
    KVTest::MessageBoxRecorder boxes;
    // A server whose authority nobody handed to the suite.
    KVTest::LocalHttpServer untrusted(KVTest::LocalHttpServer::Scheme::Https);
    untrusted.setDefaultReply({200, {}, "data", 0});
    const QString url = untrusted.url(QStringLiteral("/x.bin"));
    const DownloadResult failed = download(url, install.file(QStringLiteral("x.bin")));
    EXPECT_FALSE(failed.ok);
    EXPECT_EQ(failed.error, QStringLiteral("获取文件大小时出现异常。"));
    QString logs;
    // The name of the log file is not assumed; the text of each file in the folder is joined and
    // searched.
    for (const QFileInfo& log :
         QDir(install.file(QStringLiteral("Log"))).entryInfoList(QDir::Files))
        logs += QString::fromUtf8(KVTest::readFile(log.filePath()));
    // The returned error stays short, while the log has the same words followed by the address in
    // brackets. The position found here is where the rest of the line is read from.
    const qsizetype at = logs.indexOf(QStringLiteral("获取文件大小时出现异常。[") + url + u']');
    ASSERT_GE(at, 0) << logs.toStdString();
    // The client's own words and the code of a refused certificate.
    const QString line = logs.mid(at).section(u'\n', 0, 0);
    EXPECT_TRUE(line.contains(QStringLiteral("certificate"), Qt::CaseInsensitive) &&
                line.contains(QStringLiteral("[12175]")))
        << line.toStdString();
}

// A cancelled download differs from a failed one in two ways: the error text stays empty, and no
// box is shown. The part is kept, so a later call can resume it.
TEST(AppCentreDownload, ACancelledDownloadSaysNothingAndKeepsItsPartForLater)
{
    KVTest::TempInstallation install;
    KVTest::MessageBoxRecorder boxes;
    KVTest::LocalHttpServer server;
    // Cancelled once the transfer itself has begun: the size asked before it must not be cut.
    server.setResponder([](const KVTest::HttpRequest& request) {
        KVTest::HttpReply reply{200, {}, QByteArray(1000, 'k'), 0};
        if (request.method == "GET") {
            // The cancellation is given from within the server's answer to the GET, which is the
            // moment the transfer is known to be under way. The delay of 20 seconds then holds the
            // reply back, so the client is still waiting when the cancellation reaches it.
            CancelDownload();
            reply.delayMs = 20000;
        }
        return reply;
    });
    const QString target = install.file(QStringLiteral("package.bin"));
    const DownloadResult result = download(server.url(QStringLiteral("/package.bin")), target);
    EXPECT_FALSE(result.ok);
    EXPECT_TRUE(result.error.isEmpty()) << result.error.toStdString();
    EXPECT_TRUE(boxes.requests().empty());
    EXPECT_TRUE(QFileInfo::exists(target + QStringLiteral(".downbak")));
    EXPECT_FALSE(QFileInfo::exists(target));
}

// The text gives both sizes in KB with up to two decimals, grouped by thousands. It rounds, while
// the percentage is cut down to a whole number.
TEST(AppCentreDownload, ProgressTextsAndPercent)
{
    struct Row
    {
        qint64 done, total;
        const char* text;
        int percent;
    };
    // 1000 of 3000 bytes are 0.977 and 2.930 KB, shown as .98/2.93 without a leading zero, and
    // 33.3 percent becomes 33. Nothing done gives an empty first number. In the last row one byte
    // is still to come: the rounded sizes already look equal, but the percentage stays at 99, so
    // 100 is kept for a finished file.
    const Row rows[] = {
        {0, 1024, "/1 KB", 0},
        {1536, 2048, "1.5/2 KB", 75},
        {1000, 3000, ".98/2.93 KB", 33},
        {1264197632LL, 5368709120LL, "1,234,568/5,242,880 KB", 23},
        {5368709119LL, 5368709120LL, "5,242,880/5,242,880 KB", 99},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(ProgressText(row.done, row.total), QString::fromUtf8(row.text)) << row.done;
        EXPECT_EQ(ProgressPercent(row.done, row.total), row.percent) << row.done;
    }
}

TEST(AppCentreDownload, ProgressFileKeepsSizesBeyondTwoGigabytes)
{
    KVTest::TempInstallation install;
    const QString file = install.file(QStringLiteral("p.cfg"));
    // The three values also exceed 4294967296, so neither a signed nor an unsigned 32-bit field
    // could hold them.
    ASSERT_TRUE(WriteProgressFile(file, {5000000000LL, 6000000000LL, 5500000000LL}));
    TDownProgress read;
    ASSERT_TRUE(ReadProgressFile(file, read));
    EXPECT_EQ(read.rangeStart, 5000000000LL);
    EXPECT_EQ(read.rangeEnd, 6000000000LL);
    EXPECT_EQ(read.written, 5500000000LL);
    // A record of another layout is no record: the download starts again.
    ASSERT_TRUE(KVTest::writeFile(file, QByteArray(12, '\1')));
    EXPECT_FALSE(ReadProgressFile(file, read));
}

// ---- The product list ----

namespace {

QString productXml(const QStringList& items)
{
    return QStringLiteral("<CPXXS>") + items.join(QString()) + QStringLiteral("</CPXXS>");
}

// Makes one product entry. Each value goes into a double-quoted attribute as it is, so a name may
// hold a single quote but not a double quote or an ampersand. All five values are put in by one
// arg call, so a percent sign in one of them is not taken for the place of the next. The default
// tag lists two clients, PORTAL among them.
QString item(const QString& code, const QString& version, const QString& url,
             const QString& tag = QStringLiteral("KV,PORTAL"),
             const QString& name = QStringLiteral("产品"))
{
    return QStringLiteral("<CP CODE=\"%1\" NAME=\"%2\" DESC=\"说明\" VERSION=\"%3\" URL=\"%4\" "
                          "MD5=\"ABC\" BZ=\"%5\"/>")
        .arg(code, name, version, url, tag);
}

// Gives the codes in the order in which LoadStoredProducts hands the products out, which is not
// the order of the list: the first test below stores B2 before A1 and reads A1 first.
QStringList storedCodes()
{
    QList<TCPXX> products;
    EXPECT_TRUE(LoadStoredProducts(Taxpayer, products));
    QStringList codes;
    for (const TCPXX& product : products)
        codes << product.code;
    return codes;
}

// Makes a product count as installed by registering it under the product code. The portal compares
// the list with these registrations, so a code used here appears under the installed products and
// does not count as news.
void registerInstalled(const QString& productCode)
{
    TSubAppInfo info;
    info.code = productCode;
    info.shortCode = productCode.left(5);
    info.name = QStringLiteral("已装产品");
    info.version = QStringLiteral("3.1");
    SubApps::RegisterSubApp(info);
}

} // namespace

TEST(AppCentreProducts, OnlyProductsForTheClientWithAnAddressAreStoredAsTheyStand)
{
    Installation install;
    TBusiness business(Taxpayer, QStringLiteral("PORTAL"));
    // Two of the four entries are kept. C3 is dropped because its address is blank, and D4 because
    // its tag does not name PORTAL; B2 carries that name as one of two, A1 as the whole tag.
    ASSERT_TRUE(business.SaveProductList(productXml({
        item(QStringLiteral("B2"), QStringLiteral("1.0"), QStringLiteral("http://h/b2.exe")),
        item(QStringLiteral("A1"), QStringLiteral("2.0"), QStringLiteral("http://h/a1.exe"),
             QStringLiteral("PORTAL"), QStringLiteral("O'Brien's 工具")),
        item(QStringLiteral("C3"), QStringLiteral("1.0"), QStringLiteral("  ")),
        item(QStringLiteral("D4"), QStringLiteral("1.0"), QStringLiteral("http://h/d4"),
             QStringLiteral("OTHER")),
    })));
    QList<TCPXX> products;
    ASSERT_TRUE(LoadStoredProducts(Taxpayer, products));
    ASSERT_EQ(products.size(), 2);
    EXPECT_EQ(products[0].code, QStringLiteral("A1"));
    EXPECT_EQ(products[0].name, QStringLiteral("O'Brien's 工具"));
    EXPECT_EQ(products[1].url, QStringLiteral("http://h/b2.exe"));
    // The text is the code and version of each stored product run together: A1 with 2.0, then B2
    // with 1.0. A change in either of them changes it.
    EXPECT_EQ(business.GetProductListText(), QStringLiteral("A12.0B21.0"));
    EXPECT_TRUE(business.HasUninstalled());

    // An empty client tag matches nothing: the list becomes empty.
    TBusiness untagged(Taxpayer, QString());
    // Saving reports success although no entry was kept. The stored list has been replaced by an
    // empty one, so A1 and B2 from above are gone as well.
    ASSERT_TRUE(untagged.SaveProductList(productXml(
        {item(QStringLiteral("A1"), QStringLiteral("2.0"), QStringLiteral("http://h/a1.exe"))})));
    EXPECT_TRUE(storedCodes().isEmpty());
}

// Replacing the list is one step, whatever goes wrong in it. The test makes it fail at three
// points: while the XML is read, at the second insertion and at the deletion of the old rows.
// After the two database failures the product stored first must be the only one there.
TEST(AppCentreProducts, AListThatCannotBeStoredWholeLeavesTheEarlierOne)
{
    Installation install;
    TBusiness business(Taxpayer, QStringLiteral("PORTAL"));
    ASSERT_TRUE(business.SaveProductList(productXml(
        {item(QStringLiteral("A1"), QStringLiteral("1.0"), QStringLiteral("http://h/a1"))})));

    EXPECT_FALSE(business.SaveProductList(QStringLiteral("<CPXXS><CP CODE=")));
    QString error;
    TSimAdoQuery query;
    // The trigger refuses the code BAD. B2 comes before it in the list and is accepted, so a list
    // stored row by row would leave B2 behind and A1 deleted.
    ASSERT_TRUE(ExecSimQuery(QLatin1String(KVRuntime::MainAppCon),
                             QStringLiteral("CREATE TRIGGER refuse BEFORE INSERT ON XT_YYZXB "
                                            "WHEN NEW.CPBM='BAD' BEGIN SELECT RAISE(ABORT,'no'); "
                                            "END"),
                             query, error, false))
        << error.toStdString();
    EXPECT_FALSE(business.SaveProductList(productXml(
        {item(QStringLiteral("B2"), QStringLiteral("1.0"), QStringLiteral("http://h/b2")),
         item(QStringLiteral("BAD"), QStringLiteral("1.0"), QStringLiteral("http://h/bad"))})));
    EXPECT_EQ(storedCodes(), QStringList{QStringLiteral("A1")});
    // Nor does a new list join an old one that could not be taken away.
    ASSERT_TRUE(ExecSimQuery(QLatin1String(KVRuntime::MainAppCon),
                             QStringLiteral("CREATE TRIGGER keep BEFORE DELETE ON XT_YYZXB "
                                            "BEGIN SELECT RAISE(ABORT,'no'); END"),
                             query, error, false))
        << error.toStdString();
    EXPECT_FALSE(business.SaveProductList(productXml(
        {item(QStringLiteral("B2"), QStringLiteral("1.0"), QStringLiteral("http://h/b2"))})));
    EXPECT_EQ(storedCodes(), QStringList{QStringLiteral("A1")});
}

// The flag is raised when the list has a product that is not installed and either the list has
// changed or the setting "tx" is 0. Installed products alone raise nothing, changed or not.
TEST(AppCentreProducts, NewsFlagFollowsChangesAndTheReminderSetting)
{
    Installation install;
    registerInstalled(QStringLiteral("10000000000001"));
    const QString uninstalled =
        item(QStringLiteral("A1"), QStringLiteral("1.0"), QStringLiteral("http://h/a1"));
    const QString installed =
        item(QStringLiteral("10000000000001"), QStringLiteral("1.0"), QStringLiteral("http://h/i"));
    struct Step
    {
        const char* name;
        QString xml;
        const char* tx;
        bool news;
    };
    // The steps build on one another, since each compares its list with the one the step before it
    // stored. The second and third hand in the same list and differ in the setting alone; the last
    // changes the version of A1 and adds it again, which counts as a change even with reminders
    // suppressed.
    const Step steps[] = {
        {"a new uninstalled product", productXml({uninstalled}), "1", true},
        {"the same list, reminders suppressed", productXml({uninstalled}), "1", false},
        {"the same list, reminders wanted", productXml({uninstalled}), "0", true},
        {"a changed list of installed products only", productXml({installed}), "0", false},
        {"a version change of the uninstalled product",
         productXml({installed, item(QStringLiteral("A1"), QStringLiteral("1.1"),
                                     QStringLiteral("http://h"))}),
         "1", true},
    };
    for (const Step& step : steps) {
        // The flag is cleared before each step, so a value left by the step before it cannot pass
        // for a result of this one.
        ASSERT_TRUE(SetYyzxNewFlag(Taxpayer, false));
        ASSERT_TRUE(WriteUserConfigIni(QStringLiteral("Yyzx"), QStringLiteral("tx"),
                                       QLatin1String(step.tx)));
        // Storing succeeds in each step; whether there is news is told through the flag and not
        // through the return value.
        EXPECT_TRUE(StoreProductList(Taxpayer, QStringLiteral("PORTAL"), step.xml)) << step.name;
        EXPECT_EQ(HasYyzxNewFlag(Taxpayer), step.news) << step.name;
    }
}

TEST(AppCentreProducts, TheModulesLibraryStoresTheListHandedToIt)
{
    Installation install;
    KVTest::ModulesLibrary modules;
    // The entry is called through plain C strings, as a caller outside the library does. The type
    // given here has to agree with the exported function, because looking a symbol up by name
    // checks neither its arguments nor its result.
    auto* cpxxrk = modules.entry<bool(const char*, const char*, const char*)>("cpxxrk");
    ASSERT_NE(cpxxrk, nullptr);
    const QByteArray xml =
        productXml({item(QStringLiteral("A1"), QStringLiteral("1.0"), QStringLiteral("http://h"))})
            .toUtf8();
    EXPECT_TRUE(cpxxrk(Taxpayer.toUtf8().constData(), "PORTAL", xml.constData()));
    EXPECT_EQ(storedCodes(), QStringList{QStringLiteral("A1")});
    // The broken text gives false and leaves the stored list alone, so a caller can go on showing
    // the earlier products.
    EXPECT_FALSE(cpxxrk(Taxpayer.toUtf8().constData(), "PORTAL", "<broken"));
    EXPECT_EQ(storedCodes(), QStringList{QStringLiteral("A1")});
}

// ---- The window ----

TEST(AppCentreWindow, DownloadNamesNeverLeaveTheTemporaryFolder)
{
    // One address with what the list says about it. When external is true, the name from the list
    // may step in for an address that gives no usable name or extension.
    struct Row
    {
        const char* address;
        bool external;
        const char* listName;
        const char* suffix; // nullptr: no name at all
    };
    // The rows cover a path with backslashes, a drive prefix, a parent folder and an empty last
    // part. For the external ones a plain extension in the address wins, so tool.msi keeps .msi
    // although the list says other.exe, while "get?id=7" and "tool.package" take .exe from the
    // list. With no name on either side the answer is empty.
    const Row rows[] = {
        {"http://h/p/setup.exe", false, "", ".exe"},
        {"http://h/p/..\\..\\Modules\\KvSetup", false, "", ""},
        {"http://h/p/C:evil.exe", false, "", ".exe"},
        {"http://h/p/..", false, "", nullptr},
        {"http://h/p/", false, "", nullptr},
        {"http://h/get?id=7", true, "tool.exe", ".exe"},
        {"http://h/p/tool", true, "../../tool.exe", ".exe"},
        {"http://h/p/tool.package", true, "tool.exe", ".exe"},
        {"http://h/p/tool.msi", true, "other.exe", ".msi"},
        {"http://h/get?id=7", true, "", nullptr},
    };
    for (const Row& row : rows) {
        // The remote name is not used as a file name at all. What comes back is a string of 24
        // hexadecimal digits, which can hold no separator, drive letter or dots that lead out of
        // the folder.
        const QString name = PackageFileName(QString::fromUtf8(row.address), row.external,
                                             QString::fromUtf8(row.listName));
        if (!row.suffix) {
            EXPECT_TRUE(name.isEmpty()) << row.address;
            continue;
        }
        // A digest of the remote name, with its extension when that is plain.
        EXPECT_TRUE(name.contains(QRegularExpression(
            QStringLiteral("^[0-9a-f]{24}%1$").arg(QRegularExpression::escape(row.suffix)))))
            << row.address << " gave " << name.toStdString();
    }
    // The list's name and the address's name take one rule.
    EXPECT_EQ(
        PackageFileName(QStringLiteral("http://h/get?id=7"), true, QStringLiteral("tool.exe")),
        PackageFileName(QStringLiteral("http://h/p/tool.exe"), false, QString()));
    // Drive paths, absolute paths and file addresses count as local. The http address below
    // contains a drive path as well, but it is the beginning that decides.
    for (const char* local : {"C:\\tools\\setup.exe", "/usr/bin/true", "file:///etc/passwd"})
        EXPECT_TRUE(IsLocalAddress(QString::fromUtf8(local))) << local;
    EXPECT_FALSE(IsLocalAddress(QStringLiteral("http://h/C:\\x")));
}

TEST(AppCentreWindow, ProxyPasswordsAreDecryptedOnlyWithTheirMarker)
{
    KVTest::TempInstallation install;
    // Sealed with the portal's own routine, so that ReadProxySettings has something it can open.
    // The marker "(*)" is put before it below; a value without the marker is taken as it stands,
    // as the second section shows with "plain".
    const std::optional<QString> sealed = EncryptStr(QStringLiteral("pa55"));
    ASSERT_TRUE(sealed.has_value());
    const QList<QPair<QString, QString>> values = {
        {QStringLiteral("ProxyEnable"), QStringLiteral("1")},
        {QStringLiteral("ProxyMode"), QStringLiteral("2")},
        {QStringLiteral("ProxyServer"), QStringLiteral("127.0.0.1")},
        {QStringLiteral("ProxyPort"), QStringLiteral("x")},
        {QStringLiteral("ProxyAuthor"), QStringLiteral("1")},
        {QStringLiteral("ProxyUser"), QStringLiteral("me")},
        {QStringLiteral("ProxyPassword"), QStringLiteral("(*)") + *sealed}};
    for (const auto& [key, value] : values)
        ASSERT_TRUE(KVRuntime::SetUserConfigParam(QStringLiteral("NetWork"), key, value));
    ASSERT_TRUE(KVRuntime::SetUserConfigParam(
        QStringLiteral("PortalNetWork"), QStringLiteral("ProxyPassword"), QStringLiteral("plain")));
    // As long as ProxyUseType is not set, the general section applies. With the value 1, set
    // further down, the portal's own section takes its place, and its password is read from there.
    EXPECT_EQ(ProxySection(), QStringLiteral("NetWork"));
    const TProxyInfo info = ReadProxySettings(ProxySection());
    EXPECT_TRUE(info.useProxy);
    EXPECT_EQ(info.port, 80);
    EXPECT_EQ(info.password, QStringLiteral("pa55"));
    const KVHttp::Proxy proxy = ToHttpProxy(info);
    // The mode 2 written above becomes a SOCKS5 proxy, and the user name is handed on with it.
    EXPECT_EQ(proxy.type, KVHttp::ProxyType::Socks5);
    EXPECT_EQ(proxy.user, QStringLiteral("me"));

    ASSERT_TRUE(KVRuntime::SetUserConfigParam(QStringLiteral("NetWork"),
                                              QStringLiteral("ProxyUseType"), QStringLiteral("1")));
    EXPECT_EQ(ProxySection(), QStringLiteral("PortalNetWork"));
    EXPECT_EQ(ReadProxySettings(ProxySection()).password, QStringLiteral("plain"));
}

TEST(AppCentreWindow, SmartOpeningNeedsNewsAndClearsTheFlag)
{
    // The database is not needed: the flag and the parameters work without it.
    Installation install(false);
    struct Row
    {
        const char* params;
        bool news;
        bool opens;
    };
    // With "zndk=1;" the window opens only when there is news; without it the window opens
    // regardless.
    const Row rows[] = {
        {"zndk=1;", false, false},
        {"zndk=1;", true, true},
        {"", false, true},
        {"", true, true},
    };
    for (const Row& row : rows) {
        ASSERT_TRUE(SetYyzxNewFlag(Taxpayer, row.news));
        EXPECT_EQ(YyzxShouldOpen(QString::fromUtf8(row.params)), row.opens) << row.params;
        // Asking uses the flag up. It is clear after each call, also when the window would have
        // opened anyway, so a second question in the smart mode would get a no.
        EXPECT_FALSE(HasYyzxNewFlag(Taxpayer)) << row.params;
    }
}

namespace {

// The window with one installed product and two installable ones served by a local server.
struct WindowFixture
{
    // The members are complete before this body runs, so the installation is there to register a
    // product in and the package has its bytes when its digest is taken.
    WindowFixture()
    {
        registerInstalled(QStringLiteral("10000000000001"));
        // Hexadecimal text, the form in which the product list carries its digests.
        good = QCryptographicHash::hash(package, QCryptographicHash::Md5).toHex();
        server.setReply(QStringLiteral("/good/setup-good.exe"), {200, {}, package, 0});
        // Both addresses serve the same bytes. A1 lists the digest of these bytes and B2 another
        // one, so the two products differ in the check and not in the transfer.
        server.setReply(QStringLiteral("/bad/setup-bad.exe"), {200, {}, package, 0});
        TBusiness business(Taxpayer, QStringLiteral("PORTAL"));
        // A1 has a description too long for its label, B2 a digest that does not fit its package,
        // and L3 a path on the machine in place of an address. All three are for PORTAL, so all
        // are stored.
        const QString list =
            QStringLiteral(
                "<CPXXS>"
                "<CP CODE=\"A1\" NAME=\"电子发票服务平台\" DESC=\"%1\" VERSION=\"2.3.1\" "
                "URL=\"%2\" MD5=\"%3\" BZ=\"PORTAL\"/>"
                "<CP CODE=\"B2\" NAME=\"财务报表助手\" DESC=\"报表\" VERSION=\"1.0\" "
                "URL=\"%4\" MD5=\"00000000000000000000000000000000\" BZ=\"PORTAL\"/>"
                "<CP CODE=\"L3\" NAME=\"本地工具\" DESC=\"\" VERSION=\"1.0\" "
                "URL=\"C:\\tools\\run.exe\" MD5=\"\" BZ=\"PORTAL\"/>"
                "</CPXXS>")
                .arg(QStringLiteral("开具、交付和查验全面数字化的电子发票，"
                                    "支持批量开具与红字确认，一站式完成发票业务。"),
                     server.url(QStringLiteral("/good/setup-good.exe")), QString::fromLatin1(good),
                     server.url(QStringLiteral("/bad/setup-bad.exe")));
        EXPECT_TRUE(business.SaveProductList(list));
        // From here on the window hands addresses to this recorder in place of the desktop, so a
        // test sees what would have been opened and nothing starts on the machine that runs it.
        Tfrm_Yyzx::SetShell({[this](const QUrl& url) {
            opened << url;
            return true;
        }});
    }
    // The recorder points into this object and is shared by the whole class of windows, so it is
    // taken away before the object goes.
    ~WindowFixture() { Tfrm_Yyzx::SetShell({}); }

    // First of the members, so it is made before the server and the package and outlives them; the
    // constructor's body needs its database and session.
    Installation install;
    KVTest::LocalHttpServer server;
    QByteArray package = randomBytes(40000);
    QByteArray good;
    QList<QUrl> opened;
};

// The names in the order of the tiles, which the tests compare as well as the names themselves.
QStringList tileNames(Tfrm_Yyzx& form, QScrollArea* box)
{
    QStringList names;
    for (const TProductTile* tile : form.Tiles(box))
        names << tile->product().name;
    return names;
}

} // namespace

TEST(AppCentreWindow, InstallableTilesComeFirstAndInstalledOnesOnlyUnderTheirViews)
{
    WindowFixture fixture;
    Tfrm_Yyzx form;
    form.resize(820, 520);
    form.show();
    // The window loads its products after it shows, so it has its tiles once the view of all
    // products has become the current one.
    ASSERT_TRUE(QTest::qWaitFor([&] { return form.CurrentBox() == form.scrollBox_all; }));
    const QStringList installable = {QStringLiteral("电子发票服务平台"),
                                     QStringLiteral("财务报表助手"), QStringLiteral("本地工具")};
    // The installable products keep the order A1, B2, L3, and the view of all products appends the
    // installed one behind them. It is therefore index 3 in the checks below, and 0 is the first
    // installable product.
    EXPECT_EQ(tileNames(form, form.ScrollBox_Kaz), installable);
    EXPECT_EQ(tileNames(form, form.ScrollBox_Yaz), QStringList{QStringLiteral("已装产品")});
    EXPECT_EQ(tileNames(form, form.scrollBox_all),
              installable + QStringList{QStringLiteral("已装产品")});
    const QList<TProductTile*> all = form.Tiles(form.scrollBox_all);
    EXPECT_EQ(all[3]->imgButton->Caption(), QStringLiteral("已经安装"));
    EXPECT_EQ(all[0]->imgButton->Caption(), QStringLiteral("点击下载"));
    // Each row takes RowHeight and one pixel more, so the second tile begins at RowHeight + 1.
    EXPECT_EQ(all[1]->geometry().top(), TProductTile::RowHeight + 1);
    const struct
    {
        const QLabel* label;
        int points;
        bool bold;
    } fonts[] = {{all[0]->lblName, 12, true},
                 {all[0]->lblVersion, 9, false},
                 {all[0]->lblDescription, 9, false}};
    for (const auto& row : fonts) {
        EXPECT_EQ(row.label->font().family(), QStringLiteral("宋体"));
        EXPECT_EQ(row.label->font().pointSize(), row.points) << row.label->text().toStdString();
        EXPECT_EQ(row.label->font().bold(), row.bold) << row.label->text().toStdString();
    }
    for (const TProductTile* tile : all)
        EXPECT_FALSE(tile->img->pixmap().isNull()) << tile->product().name.toStdString();
    // The long description is cut to the label with "..." and kept whole in lines as its hint.
    EXPECT_TRUE(all[0]->lblDescription->text().endsWith(QStringLiteral("...")));
    EXPECT_TRUE(KVTest::shownToolTip(all[0]->lblDescription).contains(u'\n'));
    QApplication::processEvents();
    EXPECT_TRUE(form.grab().save(KVTest::outputFolder() + QStringLiteral("appcentre_all.png")));

    // Showing one view hides the one that was shown before.
    form.ShowBox(form.ScrollBox_Yaz);
    EXPECT_TRUE(form.ScrollBox_Yaz->isVisible());
    EXPECT_FALSE(form.scrollBox_all->isVisible());
}

// A text as wide as the label stays whole; a cut one keeps every character that fits exactly.
TEST(AppCentreWindow, ATileTextKeepsWhatFitsItsLabelExactly)
{
    const QFontMetrics metrics(QApplication::font());
    const QString text = QStringLiteral("增值税发票综合服务平台开票软件");
    QString caption, hint;
    // The width is exactly that of the text, so nothing may be cut: a text that fits to the pixel
    // needs no room for dots.
    FitLabelText(metrics, text, metrics.horizontalAdvance(text), 10000, caption, hint);
    EXPECT_EQ(caption, text);
    const QString kept = text.left(6);
    // Room for six characters, the three dots and 10 pixels more. The caption must keep exactly
    // those six; keeping five would waste room the label has.
    const int label =
        metrics.horizontalAdvance(kept) + metrics.horizontalAdvance(QStringLiteral("...")) + 10;
    FitLabelText(metrics, text, label, 10000, caption, hint);
    EXPECT_EQ(caption, kept + QStringLiteral("..."));
    // The hint has the full text even when the caption was cut, here without line breaks, since
    // 10000 leaves it room for one line.
    EXPECT_EQ(hint, text);
}

TEST(AppCentreWindow, OnItsOwnTheKeysGoToItsFieldOnceTheProductsCame)
{
    // Opened from the menu: a window of its own that fills itself once it shows; the keys are
    // then on its one field (the reminder check box), never on the window's bare panel.
    WindowFixture fixture;
    KVTest::MessageBoxRecorder boxes;
    // Made on the heap, because a window that has run by ShowModal is given back through
    // Tfrm_Custom::Free at the end.
    auto* form = new Tfrm_Yyzx(nullptr);
    bool filled = false;
    QWidget* focus = nullptr;
    // ShowModal does not return until the window closes, so the test's own steps are queued
    // beforehand and run inside its event loop. They record what they see and close the window;
    // the checks follow after the return, where a failed assertion can end the test.
    QTimer::singleShot(0, form, [&] {
        // The list comes a while after the window shows, and the keys move on once it came: the
        // window's own focus, which the keys reach whenever the window is the active one.
        filled = QTest::qWaitForWindowActive(form->window()) &&
                 QTest::qWaitFor([form] { return form->CurrentBox() == form->scrollBox_all; });
        (void)QTest::qWaitFor([form] { return form->window()->focusWidget() == form->chk_tx; });
        // Read before the window closes, since closing may move the focus away.
        focus = form->window()->focusWidget();
        form->close();
    });
    form->ShowModal();
    // Checked first, because the focus says nothing when the window was not active or its products
    // did not arrive.
    ASSERT_TRUE(filled);
    EXPECT_EQ(focus, form->chk_tx) << (focus ? focus->metaObject()->className() : "no focus");
    Tfrm_Custom::Free(form);
}

// The app centre answers a product list nested far deeper than any list (0.9 MB), in plain
// names or in names of a prefix no declaration names: it is refused by name at once, the stored
// list stays, and the window says why no new products came.
TEST(AppCentreWindow, ADeepProductListIsRefusedAndTheWindowSaysWhy)
{
    for (const QByteArray name : {QByteArray("CP"), QByteArray("x:CP")}) {
        SCOPED_TRACE(name.toStdString());
        WindowFixture fixture;
        KVTest::LocalHttpServer centre(KVTest::LocalHttpServer::Scheme::Https);
        // For the name CP an opening and a closing tag take 9 bytes together, so 100000 levels
        // make the 0.9 MB. A reader that calls itself for each level could run out of stack here.
        const int depth = 100000;
        centre.setReply(QStringLiteral("/products"),
                        {200,
                         {},
                         "<CPXXS>" + ('<' + name + '>').repeated(depth) +
                             ("</" + name + '>').repeated(depth) + "</CPXXS>",
                         0});
        const QString settings = KVRuntime::GetSysConfigFile();
        // The "%s" is the place for the taxpayer number. The window fills it in before it asks,
        // and the expected message below is built in the same way.
        const QString address = centre.url(QStringLiteral("/products?nsrsbh=%s"));
        ASSERT_TRUE(IniFile::write(settings, QStringLiteral("SysCofig"),
                                   QStringLiteral("ProductListURL"), address));
        // The local server has a certificate of its own making, so without this setting the
        // request would end at the certificate and the list would not be read.
        ASSERT_TRUE(IniFile::write(settings, QStringLiteral("SysCofig"),
                                   QStringLiteral("TrustedCAFile"), centre.certificateFile()));
        // As the portal's start applies the setting.
        ApplyTrustedCASetting();
        // The extra authority applies to the whole process. The guard takes it back also when an
        // assertion leaves the test early, so later tests, which may expect a refused certificate,
        // do not inherit it.
        const auto trustNoMore = qScopeGuard([] { KVHttp::setDefaultExtraCaFile(QString()); });
        KVTest::MessageBoxRecorder boxes;
        Tfrm_Yyzx form;
        form.resize(820, 520);
        form.show();
        ASSERT_TRUE(QTest::qWaitFor([&] { return !boxes.requests().empty(); }, 20000));
        // One request: a refused list is not asked for again.
        ASSERT_EQ(centre.requests().size(), 1);
        // The quote in the taxpayer number is percent-encoded, so the address ends in
        // 91330100TEST%2701.
        const QString asked = QString(address).replace(
            QStringLiteral("%s"), QString::fromLatin1(QUrl::toPercentEncoding(Taxpayer)));
        EXPECT_EQ(
            boxes.requests().front().text,
            QStringLiteral("应用中心产品列表获取失败：产品列表[%1]无法保存：产品列表嵌套超过64层 "
                           "(line 1)")
                .arg(asked));
        // These are the products the fixture stored before the window opened; the refused list has
        // not replaced them.
        EXPECT_EQ(tileNames(form, form.ScrollBox_Kaz),
                  (QStringList{QStringLiteral("电子发票服务平台"), QStringLiteral("财务报表助手"),
                               QStringLiteral("本地工具")}));
    }
}

TEST(AppCentreWindow, TheListMenuShowsTheChosenViewOnItsPictureAndTheWheelScrollsFourLines)
{
    WindowFixture fixture;
    Tfrm_Yyzx form;
    // The window is kept low so that the tiles are higher than the view and the scroll bar has
    // somewhere to go; the wheel part below asserts that.
    form.resize(820, 260);
    form.show();
    ASSERT_TRUE(QTest::qWaitFor([&] { return form.CurrentBox() == form.scrollBox_all; }));
    QApplication::processEvents();

    // Every view's item on the light fill; the chosen one (the first) on the picture.
    const QImage menu = form.QuenzorListMenu1->grab().toImage();
    EXPECT_TRUE(menu.save(KVTest::outputFolder() + QStringLiteral("appcentre_menu.png")));
    // Reads the colour at the middle height of a menu item, a number of pixels from its centre.
    // Negative values lie to the left.
    const auto pixelAt = [&](int item, int fromCentre) {
        const QRect rect = form.QuenzorListMenu1->Menus()->Items(item)->ItemRect().toQRect();
        return menu.pixelColor(rect.center().x() + fromCentre, rect.center().y());
    };
    for (int item : {1, 2})
        EXPECT_EQ(pixelAt(item, -60), Tfrm_Yyzx::MenuItemColor) << item;
    // The picture is centred on the chosen item, so the pixel 50 to the left of the picture's
    // centre has to show up 50 to the left of the item's centre.
    const QColor picture =
        form.Image1.toImage().pixelColor(form.Image1.width() / 2 - 50, form.Image1.height() / 2);
    EXPECT_EQ(pixelAt(0, -50), picture);

    // A click on another view moves the picture there, and shows that view.
    const QRect installable = form.QuenzorListMenu1->Menus()->Items(1)->ItemRect().toQRect();
    // The click goes to the middle of the second item, as the person's would, so the menu's own
    // choice of item is tested and not just ShowBox.
    QTest::mouseClick(form.QuenzorListMenu1, Qt::LeftButton, {}, installable.center());
    ASSERT_TRUE(QTest::qWaitFor([&] { return form.CurrentBox() == form.ScrollBox_Kaz; }));
    QApplication::processEvents();
    // The menu is drawn again after the change; the first image still shows the old choice.
    const QImage moved = form.QuenzorListMenu1->grab().toImage();
    const auto movedAt = [&](int item, int fromCentre) {
        const QRect rect = form.QuenzorListMenu1->Menus()->Items(item)->ItemRect().toQRect();
        return moved.pixelColor(rect.center().x() + fromCentre, rect.center().y());
    };
    EXPECT_TRUE(moved.save(KVTest::outputFolder() + QStringLiteral("appcentre_menu_moved.png")));
    EXPECT_EQ(movedAt(1, -50), picture);
    // The first item has returned to the plain fill, so the picture was moved and not drawn a
    // second time.
    for (int item : {0, 2})
        EXPECT_EQ(movedAt(item, -60), Tfrm_Yyzx::MenuItemColor) << item;
    // Back to the view with the most tiles, the one the wheel is tried on.
    form.ShowBox(form.scrollBox_all);

    // The wheel scrolls the box by four lines, down for a turn towards the user. (A turn over a
    // tile reaches the box's viewport as Qt passes it up; a test's event is not passed up.)
    QScrollBar* bar = form.scrollBox_all->verticalScrollBar();
    ASSERT_GT(bar->maximum(), 0);
    // With a step of 10 pixels, four lines make the 40 expected below.
    bar->setSingleStep(10);
    QWidget* viewport = form.scrollBox_all->viewport();
    const QPointF at(20, 20);
    // One notch of a wheel is 120 in Qt's units, and a negative value is a turn towards the user.
    QWheelEvent down(at, viewport->mapToGlobal(at), {}, {0, -120}, Qt::NoButton, Qt::NoModifier,
                     Qt::NoScrollPhase, false);
    QApplication::sendEvent(viewport, &down);
    EXPECT_EQ(bar->value(), 40);
    QWheelEvent up(at, viewport->mapToGlobal(at), {}, {0, 120}, Qt::NoButton, Qt::NoModifier,
                   Qt::NoScrollPhase, false);
    // The turn the other way takes back the same 40 pixels and ends at the top.
    QApplication::sendEvent(viewport, &up);
    EXPECT_EQ(bar->value(), 0);
}

// Views without products say so; when no product list could be had, they say why.
TEST(AppCentreWindow, AViewWithoutProductsSaysWhy)
{
    // No product is registered or stored, so the views stay empty and nothing covers the note.
    Installation install;
    const QString settings = KVRuntime::GetSysConfigFile();
    // Nothing listens there.
    ASSERT_TRUE(IniFile::write(settings, QStringLiteral("SysCofig"),
                               QStringLiteral("ProductListURL"),
                               QStringLiteral("http://127.0.0.1:9/products?nsrsbh=%s")));
    KVTest::MessageBoxRecorder boxes;
    Tfrm_Yyzx form;
    form.resize(820, 520);
    form.show();
    // The box appears once the request has failed, and by then the notes have their text. The 20
    // seconds leave room for a slow refusal.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !boxes.requests().empty(); }, 20000));
    for (QScrollArea* box : {form.scrollBox_all, form.ScrollBox_Kaz}) {
        ASSERT_TRUE(form.Tiles(box).isEmpty());
        EXPECT_TRUE(form.EmptyNote(box).startsWith(QStringLiteral("未能获取可安装的产品列表：")))
            << form.EmptyNote(box).toStdString();
    }
    form.ShowBox(form.ScrollBox_Kaz);
    QApplication::processEvents();
    // Found by its object name within the view, so the check is on the label the person sees and
    // not only on the text the form answers.
    auto* note = form.ScrollBox_Kaz->widget()->findChild<QLabel*>(QStringLiteral("lblEmptyNote"));
    ASSERT_NE(note, nullptr);
    EXPECT_TRUE(note->isVisible());
    EXPECT_EQ(note->text(), form.EmptyNote(form.ScrollBox_Kaz));
    // The note repeats the reason of the failure. As plain text it shows any markup in there as
    // characters.
    EXPECT_EQ(note->textFormat(), Qt::PlainText);
    EXPECT_TRUE(form.grab().save(KVTest::outputFolder() + QStringLiteral("appcentre_empty.png")));
}

TEST(AppCentreWindow, ProductTextsShowAsPlainText)
{
    Installation install(false);
    // As rich text this would come out bold and load a picture from a local file. Each field that
    // reaches a label or a hint carries it, the address included.
    const QString markup = QStringLiteral("<b>粗</b><img src=file:///etc/hostname>");
    TCPXX product;
    product.name = QStringLiteral("名") + markup;
    product.version = markup;
    product.description = QStringLiteral("说明") + markup;
    product.url = QStringLiteral("https://127.0.0.1/a.exe?") + markup;
    QWidget parent;
    TProductTile tile(QStringLiteral("box"), 0, true, product, &parent);
    // Wide enough that no text is cut, so the labels can be compared with the full values. The
    // texts are fitted by Arrange, which therefore comes after the resizing.
    tile.resize(1200, TProductTile::TileHeight);
    tile.Arrange();
    EXPECT_EQ(KVTest::shownText(tile.lblName), product.name);
    EXPECT_EQ(KVTest::shownText(tile.lblVersion), markup);
    EXPECT_EQ(KVTest::shownText(tile.lblDescription), product.description);
    EXPECT_EQ(KVTest::shownToolTip(&tile), product.description);
    // The hint of the description is broken into lines; with the breaks taken out it must be the
    // description again, character for character.
    EXPECT_EQ(KVTest::shownToolTip(tile.lblDescription).remove(u'\n'), product.description);
    EXPECT_EQ(KVTest::shownToolTip(tile.imgButton), product.url);
}

TEST(AppCentreWindow, APackageRunsOnlyAfterItsDigestMatched)
{
    WindowFixture fixture;
    KVTest::MessageBoxRecorder boxes;
    const QString modules = KVRuntime::GetAppPath() + QStringLiteral("Modules/");
    const QString ran = modules + QStringLiteral("ran.txt");
    // The setup program's stand-in records its argument and the package it was given, and
    // reports a failure as the setup program does.
    ASSERT_TRUE(KVTest::writeFile(modules + QStringLiteral("KvSetup"),
                                  "#!/bin/sh\n"
                                  "cd \"$(dirname \"$0\")\"\n"
                                  "{ echo \"$1\"; grep setuppath setup.ini; } > ran.tmp\n"
                                  "mv ran.tmp ran.txt\n"
                                  "printf 'result=1\\r\\nmessage=no room\\r\\n' >> setup.ini\n"));
    // The file was written as plain data and cannot be started without the right to execute it.
    ASSERT_TRUE(QFile::setPermissions(modules + QStringLiteral("KvSetup"),
                                      QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    Tfrm_Yyzx form;
    // The form is not shown here; the test calls the two steps itself, and DownloadAndInstall then
    // finds the product and its digest by the address.
    form.LoadProducts();
    form.BuildProductTiles();

    // The transfer works and the digest does not fit. Nothing may be left that could start later:
    // no setup.ini, no sign of the script and no file in the temporary folder.
    EXPECT_FALSE(form.DownloadAndInstall(fixture.server.url(QStringLiteral("/bad/setup-bad.exe"))));
    EXPECT_TRUE(form.LastDownloadError().contains(QStringLiteral("Md5校验失败")));
    EXPECT_FALSE(QFileInfo::exists(modules + QStringLiteral("setup.ini")));
    EXPECT_FALSE(QFileInfo::exists(ran));
    EXPECT_TRUE(QDir(GetPortalTempDir()).entryList(QDir::Files).isEmpty());

    // A local path from the product list is never opened.
    EXPECT_FALSE(form.DownloadAndInstall(QStringLiteral("C:\\tools\\run.exe")));
    EXPECT_TRUE(fixture.opened.isEmpty());

    const QString address = fixture.server.url(QStringLiteral("/good/setup-good.exe"));
    // True means that the setup program was started, not that it succeeded; the script reports a
    // failure and the answer is still true. The outcome follows in a box of its own.
    ASSERT_TRUE(form.DownloadAndInstall(address)) << form.LastDownloadError().toStdString();
    const QString package = GetPortalTempDir() + PackageFileName(address, false, QString());
    EXPECT_EQ(KVTest::readFile(package), fixture.package);
    // The setup program learns its package from this entry and gets the fixed word "vundsetup" as
    // its argument.
    EXPECT_EQ(IniFile::read(modules + QStringLiteral("setup.ini"), QStringLiteral("system"),
                            QStringLiteral("setuppath")),
              package);
    ASSERT_TRUE(QTest::qWaitFor([&] { return QFileInfo::exists(ran); }, 10000));
    EXPECT_EQ(KVTest::readLines(ran),
              (QStringList{QStringLiteral("vundsetup"), QStringLiteral("setuppath=") + package}));
    // What the setup program reports reaches the person.
    ASSERT_TRUE(QTest::qWaitFor([&] { return boxes.requests().size() == 3u; }, 10000));
    EXPECT_EQ(boxes.requests()[2].text, QStringLiteral("安装「电子发票服务平台」失败：no room"));
}

// The installation's own software list may name a file on this machine, opened by the desktop,
// and a page for the browser; neither is downloaded.
TEST(AppCentreWindow, TheInstallationsSoftwareListOpensItsLocalFilesAndBrowserPages)
{
    WindowFixture fixture;
    KVTest::MessageBoxRecorder boxes;
    const QString local = QStringLiteral("/opt/tools/run.sh");
    const QString page = QStringLiteral("http://127.0.0.1:9/tool");
    // The first entry has a plain path. The second has a page and is marked with OpenByIE, which
    // sends it to the browser although its address could be downloaded.
    ASSERT_TRUE(KVTest::writeFile(
        T3rdSoftMgnt::SoftListFile(),
        QStringLiteral("<root><p><SYSFULLNAME>Local tool</SYSFULLNAME><DOWNLOADPATH>%1"
                       "</DOWNLOADPATH></p><p><SYSFULLNAME>Web tool</SYSFULLNAME><DOWNLOADPATH>"
                       "%2</DOWNLOADPATH><OpenByIE>true</OpenByIE></p></root>")
            .arg(local, page)
            .toUtf8()));
    Tfrm_Yyzx form;
    form.LoadProducts();
    // Programs the search did not find on this machine are offered, not shown as installed.
    form.BuildProductTiles();
    EXPECT_EQ(tileNames(form, form.ScrollBox_Yaz), QStringList{QStringLiteral("已装产品")});
    EXPECT_TRUE(tileNames(form, form.ScrollBox_Kaz).contains(QStringLiteral("Local tool")));
    // False here means that nothing was downloaded or installed, not that something went wrong:
    // both addresses reach the shell in this order, and no box is shown.
    EXPECT_FALSE(form.DownloadAndInstall(local));
    EXPECT_FALSE(form.DownloadAndInstall(page));
    // The path is turned into a file address for the desktop, while the page goes out unchanged.
    EXPECT_EQ(fixture.opened, (QList<QUrl>{QUrl::fromLocalFile(local), QUrl(page)}));
    EXPECT_TRUE(boxes.requests().empty());
    EXPECT_TRUE(QDir(GetPortalTempDir()).entryList(QDir::Files).isEmpty());
}

// A setup program that dies before it reports an outcome has not installed anything.
TEST(AppCentreWindow, ASetupProgramThatDiesWithoutAnOutcomeIsReportedAsFailed)
{
    WindowFixture fixture;
    KVTest::MessageBoxRecorder boxes;
    const QString setup = KVRuntime::GetAppPath() + QStringLiteral("Modules/KvSetup");
    // The script kills itself with a signal it cannot catch, so it leaves no result in setup.ini
    // and does not end in the normal way either.
    ASSERT_TRUE(KVTest::writeFile(setup, "#!/bin/sh\nkill -KILL $$\n"));
    ASSERT_TRUE(
        QFile::setPermissions(setup, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    Tfrm_Yyzx form;
    form.LoadProducts();
    form.BuildProductTiles();

    // The start itself succeeds, and with it the call. The failure can be known only when the
    // process has ended, so the test waits for the box.
    ASSERT_TRUE(form.DownloadAndInstall(fixture.server.url(QStringLiteral("/good/setup-good.exe"))))
        << form.LastDownloadError().toStdString();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !boxes.requests().empty(); }, 10000));
    EXPECT_EQ(boxes.requests().back().text,
              QStringLiteral("安装「电子发票服务平台」失败：安装程序异常结束。"));
}

// A package server that announces 1000 bytes and then sends without end: the window stops the
// download there, tells the person the file is incomplete and leaves nothing in the portal's
// temporary folder.
TEST(AppCentreWindow, AnEndlessPackageIsStoppedAtItsAnnouncedSizeAndThePersonTold)
{
    WindowFixture fixture;
    KVTest::MessageBoxRecorder boxes;
    // Answers each request in place of the fixture's prepared replies. The HEAD gives a length of
    // 1000 bytes, while the GET sends none and goes on for 64 MiB.
    fixture.server.setResponder([](const KVTest::HttpRequest& request) {
        KVTest::HttpReply reply{200, {}, QByteArray(1000, 'e'), 0};
        if (request.method == "GET") {
            reply.withoutLength = true;
            reply.extraBytes = 64LL * 1024 * 1024;
        }
        return reply;
    });
    Tfrm_Yyzx form;
    form.LoadProducts();

    EXPECT_FALSE(
        form.DownloadAndInstall(fixture.server.url(QStringLiteral("/good/setup-good.exe"))));
    const QString told = QStringLiteral("下载的文件不完整[服务器发送的数据超过1000字节]。");
    EXPECT_EQ(form.LastDownloadError(), told);
    ASSERT_EQ(boxes.requests().size(), 1u);
    // The person reads the same text the form keeps as its last error. The size was exceeded
    // before there was a whole file, so the digest plays no part in the message.
    EXPECT_EQ(boxes.requests()[0].text, told);
    EXPECT_TRUE(QDir(GetPortalTempDir()).entryList(QDir::Files).isEmpty())
        << QDir(GetPortalTempDir()).entryList(QDir::Files).join(u' ').toStdString();
}

TEST(AppCentreWindow, APackageWithALongChineseNameDownloads)
{
    WindowFixture fixture;
    KVTest::MessageBoxRecorder boxes;
    // 32 Chinese characters: 288 bytes once percent-encoded, beyond any file name's limit.
    const QString name = QString(32, QChar(0x7A0E)) + QStringLiteral(".exe");
    // Each of the characters takes three bytes in UTF-8 and each byte three characters when
    // encoded, so 32 of them make 288.
    const QString path =
        QStringLiteral("/pkg/") + QString::fromLatin1(QUrl::toPercentEncoding(name));
    fixture.server.setReply(path, {200, {}, fixture.package, 0});
    const QString address = fixture.server.url(path);
    TBusiness business(Taxpayer, QStringLiteral("PORTAL"));
    // Takes the place of the fixture's list, so the address below belongs to a product with the
    // right digest.
    ASSERT_TRUE(business.SaveProductList(
        QStringLiteral("<CPXXS><CP CODE=\"C4\" NAME=\"税\" DESC=\"\" VERSION=\"1\" URL=\"%1\" "
                       "MD5=\"%2\" BZ=\"PORTAL\"/></CPXXS>")
            .arg(address, QString::fromLatin1(fixture.good))));
    Tfrm_Yyzx form;
    form.LoadProducts();

    // The download and its check succeed; only the start of the setup program is missing here.
    EXPECT_FALSE(form.DownloadAndInstall(address));
    EXPECT_TRUE(form.LastDownloadError().startsWith(QStringLiteral("无法启动安装程序")))
        << form.LastDownloadError().toStdString();
    // The package stays in the folder, and its name can be worked out again from the address
    // alone.
    const QString package = GetPortalTempDir() + PackageFileName(address, false, QString());
    EXPECT_EQ(KVTest::readFile(package), fixture.package);
    // 24 digits and ".exe" make 28 bytes, whatever the length of the remote name.
    EXPECT_LT(QFileInfo(package).fileName().toUtf8().size(), 40);
}

// The description of the product Invoice, with its codes.
KVTest::XmlFields invoiceDescription(const QString& subAppCode = QStringLiteral("03"),
                                     const QString& productCode = QStringLiteral("07620300010000"))
{
    // The default codes differ from those the suite ships: the refused cases below use 02 and
    // 07620200010000 as taken ones, and these are 03 and 07620300010000. The path is written with
    // a backslash and stands for the folder Apps/Invoice of the packages.
    return {{QStringLiteral("SUBAPPCODE"), subAppCode},
            {QStringLiteral("PRODUCTCODE"), productCode},
            {QStringLiteral("SUBAPPNAME"), QStringLiteral("电子发票")},
            {QStringLiteral("VERSION"), QStringLiteral("1.0.0")},
            {QStringLiteral("ROOTPATH"), QStringLiteral("Apps\\Invoice")},
            {QStringLiteral("ENABLE"), QStringLiteral("true")}};
}

// Runs the setup program of the installation at `root` on `package` as the app centre starts it,
// under a file-creation mask that lets others read what it makes; its exit code.
int RunKvSetup(const QString& root, const QString& package)
{
    // The path of the package travels through setup.ini and not on the command line. The setup
    // program writes its result and message back into the same file, which is where the tests read
    // them.
    EXPECT_TRUE(IniFile::write(root + QStringLiteral("Modules/setup.ini"), QStringLiteral("system"),
                               QStringLiteral("setuppath"), package));
    QProcess setup;
    // Runs in the child before the program starts, so the mask of the test process stays as it
    // was. With 022 a file made without care would be readable to others, which the tests of the
    // laid modes would notice.
    setup.setChildProcessModifier([] { ::umask(022); });
    setup.start(root + QStringLiteral("Modules/KvSetup"), {QStringLiteral("vundsetup")});
    EXPECT_TRUE(setup.waitForFinished(30000));
    // 0 for a package that was laid and 1 for one that was refused, as the tests below expect.
    return setup.exitCode();
}

// The installation's setup program itself, run as the app centre runs it.
TEST(AppCentreSetup, APackageIsLaidWholeAndOnlyInsideTheInstallation)
{
    const QString built = KVTest::buildTree();
    QTemporaryDir dir;
    const QString root = dir.path() + QStringLiteral("/inst/");
    const QString settings = root + QStringLiteral("Modules/setup.ini");
    // A small installation of its own: the built setup program and the library it needs, and
    // nothing else. It shows that the program works without the rest of the suite.
    ASSERT_TRUE(QDir().mkpath(root + QStringLiteral("Modules")));
    ASSERT_TRUE(QFile::copy(built + QStringLiteral("Modules/KvSetup"),
                            root + QStringLiteral("Modules/KvSetup")));
    ASSERT_TRUE(QFile::link(built + QStringLiteral("libkvruntime.so"),
                            root + QStringLiteral("libkvruntime.so")));
    // One file goes to the descriptions and one to the product's own folder. The two lie under
    // different top folders, which the next step uses.
    const QStringList files = {QStringLiteral("AppComs/Main/Invoice.app"),
                               QStringLiteral("Apps/Invoice/Func.xml")};
    const QString source = dir.path() + QStringLiteral("/source/");
    ASSERT_TRUE(KVTest::writeAppFile(source + files[0], invoiceDescription()));
    ASSERT_TRUE(KVTest::writeFile(source + files[1], "<Func/>"));
    const QString package = dir.path() + QStringLiteral("/package.zip");
    QString error;
    ASSERT_TRUE(KVTest::zipFolder(source, package, error)) << error.toStdString();
    const auto runSetup = [&] { return RunKvSetup(root, package); };

    // A folder of the installation that is a link out of it: nothing of the package is laid.
    const QString outside = dir.path() + QStringLiteral("/outside");
    ASSERT_TRUE(QDir().mkpath(outside));
    // Apps now leads to a folder beside the installation. Following it would write Func.xml
    // outside, although the name in the package looks harmless.
    ASSERT_TRUE(QFile::link(outside, root + QStringLiteral("Apps")));
    EXPECT_EQ(runSetup(), 1);
    EXPECT_TRUE(QDir(outside).isEmpty());
    // The description has a proper folder to go to and is still not laid: the whole package is
    // examined before the first file is placed.
    EXPECT_FALSE(QFileInfo::exists(root + files[0]));
    EXPECT_EQ(IniFile::read(settings, QStringLiteral("system"), QStringLiteral("result")), u"1");
    EXPECT_TRUE(IniFile::read(settings, QStringLiteral("system"), QStringLiteral("message"))
                    .contains(QStringLiteral("Apps/Invoice/Func.xml")));

    // Removes the link and not the folder it points to. The same package is then accepted, so it
    // was the link that caused the refusal.
    ASSERT_TRUE(QFile::remove(root + QStringLiteral("Apps")));
    EXPECT_EQ(runSetup(), 0);
    for (const QString& file : files)
        EXPECT_EQ(KVTest::readFile(root + file), KVTest::readFile(source + file));
    EXPECT_EQ(IniFile::read(settings, QStringLiteral("system"), QStringLiteral("result")), u"0");
    EXPECT_TRUE(KVTest::readFile(root + QStringLiteral("Log/KvSetup.log")).contains("done:"));
}

// A package carries program code: its files are laid and its programs stay runnable. It never
// replaces the user's data nor anything the suite ships or keeps: a package naming any, or whose
// directory entries share their bytes, is refused with its reason in setup.ini and the log, and
// nothing of it is laid.
TEST(AppCentreSetup, APackageKeepsItsProgramsRunnableAndNeverReplacesTheUsersData)
{
    QTemporaryDir dir;
    const QString root = dir.path() + QStringLiteral("/inst/");
    // A full copy of the built suite, since the refusals below depend on what the installation
    // already holds.
    ASSERT_TRUE(KVTest::copyBuiltInstallation(root));
    const QString settings = root + QStringLiteral("Modules/setup.ini");
    const QString log = root + QStringLiteral("Log/KvSetup.log");
    const auto runSetup = [&](const QString& package) { return RunKvSetup(root, package); };
    // Reads setup.ini anew at each call, so it gives the outcome of the latest run.
    const auto said = [&](const char* key) {
        return IniFile::read(settings, QStringLiteral("system"), QString::fromLatin1(key));
    };
    // A package as a packer makes it from a folder, modes and all.
    const auto packageOf = [&](const QString& name, const QMap<QString, QByteArray>& files,
                               const QString& program = QString()) {
        const QString source = dir.path() + u'/' + name + QStringLiteral(".d/");
        for (auto it = files.cbegin(); it != files.cend(); ++it) {
            EXPECT_TRUE(KVTest::writeFile(source + it.key(), it.value()));
            EXPECT_EQ(::chmod(QFile::encodeName(source + it.key()).constData(),
                              it.key() == program ? 0700 : 0600),
                      0);
        }
        const QString package = dir.path() + u'/' + name + QStringLiteral(".zip");
        QString error;
        EXPECT_TRUE(KVTest::zipFolder(source, package, error)) << error.toStdString();
        return package;
    };

    const QString program = QStringLiteral("Apps/Invoice/InvoiceTool");
    EXPECT_EQ(runSetup(packageOf(QStringLiteral("good"),
                                 {{program, "#!/bin/sh\necho invoice-tool-ran\n"},
                                  {QStringLiteral("Apps/Invoice/Func.xml"), "<Func/>"}},
                                 program)),
              0)
        << said("message").toStdString();
    struct stat laid = {};
    ASSERT_EQ(::stat(QFile::encodeName(root + program).constData(), &laid), 0);
    // The modes are those of the package. With the mask 022 set for the setup program, files made
    // with ordinary rights would come out as 0755 or 0644, so equality shows that the rights were
    // taken over and not opened to others.
    EXPECT_EQ(laid.st_mode & 0777, 0700u);
    ASSERT_EQ(::stat(QFile::encodeName(root + QStringLiteral("Apps/Invoice/Func.xml")).constData(),
                     &laid),
              0);
    EXPECT_EQ(laid.st_mode & 0777, 0600u);
    // Starting the laid file is the real proof that it can be run: the mode alone would not show a
    // damaged content.
    QProcess tool;
    tool.start(root + program, {});
    ASSERT_TRUE(tool.waitForFinished(10000));
    EXPECT_EQ(tool.readAllStandardOutput(), "invoice-tool-ran\n");

    // Each refused package names one file besides an ordinary one; neither is laid, and what
    // the installation held under the name stays as it was.
    const QString other = QStringLiteral("Apps/Other/Func.xml");
    const QString overlap = dir.path() + QStringLiteral("/overlap.zip");
    // An archive made by hand, as an ordinary packer would not write entries that share their
    // bytes. It carries the same ordinary name as the other refused packages, so the checks in the
    // loop apply to it as well.
    ASSERT_TRUE(KVTest::writeFile(
        overlap, CraftedZip::ThirtyOnOne(other.toUtf8(), CraftedZip::noise(256 << 10, 7))));
    // One refused package: why tells the case in a failure message, named is the file it must not
    // touch, and reason is what the message has to contain when that is not the file's name.
    const struct
    {
        const char* why;
        const char* named;
        const char* reason; // the name itself when none
    } refused[] = {
        {"the portal's database", "Data/KVPortal.db", nullptr},
        {"the settings that name the database key", "AppComs/Main/KVCommon.ini", nullptr},
        {"the installation's secret", "AppComs/Main/KVSecret.key", nullptr},
        {"the account store, named in another case", "KVACCOUNT.DB", nullptr},
        {"the user's settings", "AppComs/Main/UserConfig.ini", nullptr},
        {"the suite's static settings", "AppComs/Main/KVStatic.cfg", nullptr},
        {"a user's settings in another folder", "Apps/Other/UserConfig_A02.ini", nullptr},
        // Whatever lies outside a product's folder and description is the suite's own.
        {"the portal program", "KVPortalnew", nullptr},
        {"the setup program itself", "Modules/KvSetup", nullptr},
        {"the core library", "ROVuvazuv.so", nullptr},
        {"the modules library", "Modules/KVModules.so", nullptr},
        {"the data tool's backup catalogue", "Modules/ZEDIZoz.json", nullptr},
        {"a run's journal", "RunState/bbbb.journal", nullptr},
        {"the start-up settings", "Startup/StartupConfig.xml", nullptr},
        {"a new file at the root", "Evil.so", nullptr},
        {"a file of a sub-application the suite ships", "Apps/Home/Func.xml", nullptr},
        {"its description, named in another case", "AppComs/Main/home.app", nullptr},
        {"entries sharing their bytes", "Apps/Other/Func.xml", "重叠"},
    };
    for (const auto& each : refused) {
        const QString named = QString::fromUtf8(each.named);
        // The index in the table, found by subtracting the addresses, keeps the package names
        // apart.
        const QString package = each.reason
                                    ? overlap
                                    : packageOf(QStringLiteral("refused-%1").arg(&each - refused),
                                                {{other, "<Func/>"}, {named, "from the package"}});
        const QString reason = each.reason ? QString::fromUtf8(each.reason) : named;
        SCOPED_TRACE(each.why);
        // Taken before the run. Both are needed, because a file that does not exist and one that
        // is empty may read the same.
        const bool existed = QFileInfo::exists(root + named);
        const QByteArray before = KVTest::readFile(root + named);
        EXPECT_EQ(runSetup(package), 1);
        EXPECT_EQ(said("result"), u"1");
        const QString message = said("message");
        // The message names the file at fault, so the person learns which entry stopped the
        // package.
        EXPECT_TRUE(message.contains(reason)) << message.toStdString();
        EXPECT_TRUE(QString::fromUtf8(KVTest::readFile(log))
                        .contains(QStringLiteral("failed: ") + message));
        // The ordinary file beside the forbidden one is not laid either, so a refusal leaves no
        // half of a product behind.
        EXPECT_FALSE(QFileInfo::exists(root + other));
        EXPECT_EQ(QFileInfo::exists(root + named), existed);
        EXPECT_EQ(KVTest::readFile(root + named), before);
        // Hidden entries are counted too: what was unpacked for examination has been cleared away,
        // also after a refusal.
        EXPECT_TRUE(QDir(root + QStringLiteral("TempDeploy"))
                        .entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden)
                        .isEmpty());
    }
}

// A package lays a description only for a product whose folder it lays, one the portal reads at
// its start, under codes of its own. Each refused package holds the product's folder besides the
// description named: nothing of it is laid, and the portal still starts.
TEST(AppCentreSetup, ADescriptionIsLaidOnlyForThePackagesProductAndNeverInThePlaceOfTheSuites)
{
    QTemporaryDir dir;
    const QString root = dir.path() + QStringLiteral("/inst/");
    ASSERT_TRUE(KVTest::copyBuiltInstallation(root));
    const QString settings = root + QStringLiteral("Modules/setup.ini");
    // The file that makes up a product in these packages, under the folder's name.
    const auto productFile = [](const char* folder) {
        return QStringLiteral("Apps/%1/Func.xml").arg(QLatin1String(folder));
    };
    const QString product = productFile("Invoice");
    // The right fields in plain GBK XML. The portal expects a description to be encrypted, so this
    // one is complete and still cannot be read.
    const QByteArray plainDescription =
        KVTest::gbkXml(QStringLiteral("SUBAPP"), invoiceDescription());
    const struct
    {
        const char* why;
        const char* named;
        KVTest::XmlFields description; // written encrypted; none: plainDescription as it is
        // Whether the package also holds the folder of a product. Most cases do, so that the
        // description alone is the cause of the refusal.
        bool withProduct = true;
        // The folder laid beside the description. The case "application" names it after the
        // description, to show that a matching folder does not open the way to the portal's own
        // file.
        const char* productFolder = "Invoice";
    } refused[] = {
        {"the portal's frame configuration", "AppComs/Main/application.app", invoiceDescription()},
        {"the frame configuration beside a folder of its name", "AppComs/Main/application.app",
         invoiceDescription(), true, "application"},
        {"the frame configuration in another case", "AppComs/Main/Application.APP",
         invoiceDescription()},
        {"the portal's own description in another case", "AppComs/Main/kvportal.App",
         invoiceDescription()},
        {"a product the package does not lay", "AppComs/Main/Other.app", invoiceDescription()},
        {"a description without its product", "AppComs/Main/Invoice.app", invoiceDescription(),
         false},
        {"a description the portal cannot read", "AppComs/Main/Invoice.app", {}},
        {"a shipped sub-application's code", "AppComs/Main/Invoice.app",
         invoiceDescription(QStringLiteral("02"))},
        {"a shipped sub-application's product code", "AppComs/Main/Invoice.app",
         invoiceDescription(QStringLiteral("03"), QStringLiteral("07620200010000"))},
    };
    for (const auto& each : refused) {
        SCOPED_TRACE(each.why);
        const QString named = QString::fromUtf8(each.named);
        // A folder for each case, so no package contains the files of an earlier one.
        const QString source = dir.path() + QStringLiteral("/refused-%1/").arg(&each - refused);
        const QString ownProduct = productFile(each.productFolder);
        if (each.withProduct)
            ASSERT_TRUE(KVTest::writeFile(source + ownProduct, "<Func/>"));
        ASSERT_TRUE(each.description.isEmpty()
                        ? KVTest::writeFile(source + named, plainDescription)
                        : KVTest::writeAppFile(source + named, each.description));
        const QString package = dir.path() + QStringLiteral("/refused-%1.zip").arg(&each - refused);
        QString error;
        ASSERT_TRUE(KVTest::zipFolder(source, package, error)) << error.toStdString();
        // Some names exist in the installation and some do not. Whichever it is, the run must
        // leave the same state.
        const bool existed = QFileInfo::exists(root + named);
        const QByteArray before = KVTest::readFile(root + named);

        EXPECT_EQ(RunKvSetup(root, package), 1);
        const QString message =
            IniFile::read(settings, QStringLiteral("system"), QStringLiteral("message"));
        // The message has the name as the package spells it, also where only its case differs from
        // the suite's own.
        EXPECT_TRUE(message.contains(named)) << message.toStdString();
        EXPECT_EQ(QFileInfo::exists(root + named), existed);
        EXPECT_EQ(KVTest::readFile(root + named), before);
        EXPECT_FALSE(QFileInfo::exists(root + ownProduct));
    }
    QString error;
    // Asked once after all refused packages, so that damage from any of them would show here: the
    // copy of the suite was used for the whole loop.
    EXPECT_TRUE(KVTest::portalReachesLoginWindow(root, error)) << error.toStdString();

    // The product's own description with codes of its own is laid with its folder.
    const QString source = dir.path() + QStringLiteral("/good/");
    // The counterpart of the refused cases, with the same folder and the default codes. Without it
    // a setup program that refused everything would pass.
    ASSERT_TRUE(KVTest::writeFile(source + product, "<Func/>"));
    ASSERT_TRUE(KVTest::writeAppFile(source + QStringLiteral("AppComs/Main/Invoice.app"),
                                     invoiceDescription()));
    const QString package = dir.path() + QStringLiteral("/good.zip");
    ASSERT_TRUE(KVTest::zipFolder(source, package, error)) << error.toStdString();
    EXPECT_EQ(RunKvSetup(root, package), 0)
        << IniFile::read(settings, QStringLiteral("system"), QStringLiteral("message"))
               .toStdString();
    // The description arrives byte for byte, still in its encrypted form.
    EXPECT_EQ(KVTest::readFile(root + QStringLiteral("AppComs/Main/Invoice.app")),
              KVTest::readFile(source + QStringLiteral("AppComs/Main/Invoice.app")));
}

TEST(AppCentreWindow, APackageWithoutADigestNeverRuns)
{
    WindowFixture fixture;
    KVTest::MessageBoxRecorder boxes;
    const QString url = fixture.server.url(QStringLiteral("/good/setup-good.exe"));
    // A list may leave the digest out or fill it with blanks. Neither may be read as "no check
    // wanted": the address is the good one, so the package would arrive whole and could be
    // started.
    for (const char* digest : {"", "  "}) {
        SCOPED_TRACE(digest);
        // Replaces the stored list in each pass, so the form built below finds the product with
        // this digest.
        ASSERT_TRUE(TBusiness(Taxpayer, QStringLiteral("PORTAL"))
                        .SaveProductList(QStringLiteral("<CPXXS><CP CODE=\"A1\" NAME=\"无摘要\" "
                                                        "VERSION=\"1.0\" URL=\"%1\" MD5=\"%2\" "
                                                        "BZ=\"PORTAL\"/></CPXXS>")
                                             .arg(url, QLatin1String(digest))));
        Tfrm_Yyzx form;
        form.LoadProducts();
        form.BuildProductTiles();
        EXPECT_FALSE(form.DownloadAndInstall(url));
        // The same error as for a digest that does not fit, so the window needs no case of its own
        // for products without one.
        EXPECT_TRUE(form.LastDownloadError().contains(QStringLiteral("Md5校验失败")));
        const QString modules = KVRuntime::GetAppPath() + QStringLiteral("Modules/");
        // This file is what hands a package to the setup program; without it nothing was prepared
        // to run.
        EXPECT_FALSE(QFileInfo::exists(modules + QStringLiteral("setup.ini")));
        EXPECT_FALSE(QFileInfo::exists(GetPortalTempDir() + QStringLiteral("setup-good.exe")));
    }
}

} // namespace appcentre_test
