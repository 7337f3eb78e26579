// Invoice-to-receive notices with a recording update client and a stand-in main window.
#include "KVModulesLibrary.h"
#include "KVTestSupport.h"
#include "core/f_DataVO.h"
#include "platform/MessageCodes.h"
#include "platform/MessageRouter.h"
#include "runtime/KVConfig.h"
#include "runtime/KVSession.h"
#include "runtime/KVSubApps.h"
#include "settings/f_InvoiceNotice.h"

#include <gtest/gtest.h>

namespace {

// Drives the invoice notice functions against a recording client and a fake main window, and
// compares what they leave behind: request count, the day's mark in the user configuration, the
// notice file and the messages sent. The fixture registers one application whose sys.ini carries
// the switch and the related products, and fixes the clock so that the day is known. Each fixture
// test sets the client's answer first, then calls DoInvoiceInfoEx or FetchInvoiceNotices for
// taxpayer T1. The last test works without the fixture and goes through the export of the modules
// library.
class NoticeClient final : public IUpdateServiceClient
{
public:
    int Check(const QString&, const QString&, QString&, QString&) override { return 0; }
    int Upgrade(const QString&, const QString&, QString&, const QString&) override { return 0; }
    bool RequestInvoiceNotices(const QString& taxpayer, const QList<TNoticeRequestEntry>& entries,
                               QString& text) override
    {
        // Counted before the answer is chosen, so a refused request counts too; one failure
        // followed by one success gives 2.
        ++requests;
        this->entries = entries;
        (void)taxpayer;
        text = notice;
        return succeed;
    }
    int requests = 0;
    QList<TNoticeRequestEntry> entries;
    QString notice;
    bool succeed = true;
};

class InvoiceNoticeTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        UpdateService::SetClient(client);
        // This value lives outside the fixture, so it is emptied before every test.
        KVRuntime::GetMainFrameDataVO()->setStringParameter("T1tsxx", QString());
        SubApps::Clear();
        TSubAppInfo app;
        app.code = "11111111111111";
        app.shortCode = "01001";
        app.path = installation.root() + "app/";
        app.sysConfigFile = "sys.ini";
        SubApps::RegisterSubApp(app);
        // The switch RecvInvNoticeEnable is absent here, which is the switched-off case. The empty
        // item between the two commas must not turn into a product.
        ASSERT_TRUE(KVTest::writeFile(installation.file("app/sys.ini"),
                                      "[individuation]\r\nRelatedProductList=R1,,R2\r\n"));
        mainWindow = KVWin::registerWindow(
            &windowOwner, QLatin1String(KVRuntime::MainFrameClassName), QString(),
            [this](UINT message, WPARAM, LPARAM lParam) -> LRESULT {
                if (message != KVMsg::WM_COPYDATA)
                    return 0;
                const auto* data = reinterpret_cast<const COPYDATASTRUCT*>(lParam);
                // Each message is kept as number, colon and text, so 2321 with "ASync=1" becomes
                // "2321:ASync=1". The payload is read up to its terminating zero as UTF-8.
                received << QString::number(data->dwData) + ":" +
                                QString::fromUtf8(static_cast<const char*>(data->lpData));
                return 1;
            });
    }
    void TearDown() override
    {
        // The window's handler captures this fixture and appends to its list, so it has to go
        // before the fixture does.
        KVWin::unregisterWindow(mainWindow);
        UpdateService::SetClient(nullptr);
        SubApps::Clear();
    }
    void switchOn()
    {
        // The whole file is replaced, so the product list has to be written again beside the
        // switch.
        ASSERT_TRUE(KVTest::writeFile(installation.file("app/sys.ini"),
                                      "[individuation]\r\nRecvInvNoticeEnable=1\r\n"
                                      "RelatedProductList=R1,,R2\r\n"));
    }
    QString noticeFile() const
    {
        return SubApps::GetSubAppUserPath(QString()) + "tsxx/T1_20260301_" +
               KVRuntime::gsFrameAppCode() + ".dat";
    }

    KVTest::TempInstallation installation{false};
    KVTest::PrivateRuntimeFolder runtimeFolder;
    // The fixed day is what makes the mark and the date in the file name come out as 20260301.
    KVTest::FixedClockScope clock{QDateTime(QDate(2026, 3, 1), QTime(2, 0), Qt::UTC)};
    std::shared_ptr<NoticeClient> client = std::make_shared<NoticeClient>();
    QObject windowOwner;
    HWND mainWindow = 0;
    QStringList received;
};

TEST_F(InvoiceNoticeTest, SwitchedOffFetchesNothingButTellsTheMainWindow)
{
    EXPECT_EQ(DoInvoiceInfoEx("T1"), 0);
    EXPECT_EQ(client->requests, 0);
    EXPECT_TRUE(KVRuntime::GetUserConfigParam("SvrNbglReq6001", "T1").isEmpty());
    EXPECT_EQ(received, QStringList({"2321:ASync=1"}));
}

TEST_F(InvoiceNoticeTest, FetchesOnceADayAndKeepsTheNotice)
{
    switchOn();
    client->notice = "两张发票待接收";
    EXPECT_EQ(DoInvoiceInfoEx("T1"), 0);
    EXPECT_EQ(client->requests, 1);
    QStringList products;
    // Codes are gathered first and then looked up, so the test does not depend on the order of the
    // entries.
    for (const TNoticeRequestEntry& entry : client->entries) {
        EXPECT_EQ(entry.taxpayer, "T1");
        products << entry.productCode;
    }
    EXPECT_TRUE(products.contains("11111111111111"));
    EXPECT_TRUE(products.contains("R1") && products.contains("R2"));
    EXPECT_FALSE(products.contains(""));
    EXPECT_EQ(KVRuntime::GetUserConfigParam("SvrNbglReq6001", "T1"), "20260301");
    EXPECT_EQ(QString::fromUtf8(KVTest::readFile(noticeFile())), "两张发票待接收");
    EXPECT_TRUE(KVRuntime::GetMainFrameDataVO()->getBoolParameter("T1zxts"));
    EXPECT_EQ(received, QStringList({"2321:ASync=1", "2321:"}));

    // Same day: no request; the stored notice still gives the second message.
    received.clear();
    EXPECT_EQ(DoInvoiceInfoEx("T1"), 0);
    EXPECT_EQ(client->requests, 1);
    EXPECT_EQ(received, QStringList({"2321:ASync=1", "2321:"}));
}

TEST_F(InvoiceNoticeTest, FailedOrEmptyAnswersLeaveNoMarkOrFile)
{
    switchOn();
    // An old value shows that a fetch empties it even when the request fails.
    KVRuntime::GetMainFrameDataVO()->setStringParameter("T1tsxx", "old");
    client->succeed = false;
    FetchInvoiceNotices("T1");
    EXPECT_TRUE(KVRuntime::GetUserConfigParam("SvrNbglReq6001", "T1").isEmpty());
    EXPECT_TRUE(KVRuntime::GetMainFrameDataVO()->getStringParameter("T1tsxx").isEmpty());
    client->succeed = true;
    FetchInvoiceNotices("T1");
    EXPECT_EQ(client->requests, 2);
    // A successful but empty answer does set the day's mark; only the notice file is left out. The
    // failure before it set no mark, which is why the second call on the same day still sent a
    // request.
    EXPECT_EQ(KVRuntime::GetUserConfigParam("SvrNbglReq6001", "T1"), "20260301");
    EXPECT_FALSE(QFile::exists(noticeFile()));
}

TEST(InvoiceExportTest, GetInvoiceToReceiveNoticeLeavesItsResult)
{
    KVTest::ModulesLibrary modules;
    using Export = bool(const char*, const char*, char*, size_t);
    Export* entry = modules.entry<Export>("DoGetInvoiceToReceiveNotice");
    ASSERT_NE(entry, nullptr);
    // Filled beforehand so that an untouched buffer can be told from one that was emptied.
    char result[16] = "as given";
    EXPECT_FALSE(entry("a", "b", result, sizeof result));
    EXPECT_STREQ(result, "as given");
}

} // namespace
