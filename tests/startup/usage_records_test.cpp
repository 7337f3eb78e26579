/*
 * Checks the usage records built for four kinds of event, and the performance record sent from
 * measured start times. The builders turn one fixed context into a request, a parameter text whose
 * "gatherData" item is a JSON envelope; the tests unpack it and compare its items with expected
 * JSON. For the sending test, the fixture puts a recording updater in place of the global one, so
 * a sent record ends up in a list. That test also sets times in the main frame's shared data bag,
 * and the order of its steps matters, because a send clears the begin time.
 */
#include "KVRecordingEnvUpdate.h"
#include "autologin_fixture.h"

#include "core/f_DataVO.h"
#include "core/f_GlobalDefine.h"
#include "runtime/KVConfig.h"
#include "runtime/KVSession.h"
#include "startup/f_UsageRecords.h"

#include <QJsonArray>
#include <QJsonDocument>

namespace {

using RecordingUpdater = KVTest::RecordingEnvUpdate;

class UsageRecords : public PortalFixture
{
protected:
    void SetUp() override
    {
        // The base fixture is set up first and the recorder installed on top of it; TearDown
        // undoes the two in reverse.
        PortalFixture::SetUp();
        KVRuntime::Services::SetEnvUpdate(m_updater);
    }
    void TearDown() override
    {
        // The updater is global, so it is taken out here to keep later tests from sending into
        // this fixture's recorder.
        KVRuntime::Services::SetEnvUpdate(nullptr);
        PortalFixture::TearDown();
    }
    // Almost every field has a value of its own, so a builder that mixes up two fields is noticed.
    static TUsageContext context()
    {
        TUsageContext c;
        c.frameCode = QStringLiteral("A01");
        c.areaCode = QStringLiteral("4201");
        c.taxpayerId = QStringLiteral("91420100MA4K");
        c.productCode = QStringLiteral("07010100000000");
        c.productList = QStringLiteral("07010100000000=3.1.2;");
        c.mac = QStringLiteral("52:54:00:12:34:56");
        c.localTaxOffice = QStringLiteral("14201000000");
        c.channelId = QStringLiteral("ch9");
        c.baseVersion = QStringLiteral("3.1.2");
        c.descriptions = QJsonObject{
            {QStringLiteral("rjxx"), QJsonObject{{QStringLiteral("rjlx"), QStringLiteral("01")}}}};
        // A fixed time makes the stamps predictable: 01:30:05.007 ends as "013005" in "cjsj",
        // without milliseconds, and as "01:30:05 007" in "GatherTime".
        c.now = QDateTime(QDate(2026, 6, 2), QTime(1, 30, 5, 7));
        return c;
    }
    static QJsonValue json(const char* text)
    {
        // Text that does not parse gives an empty object here, not an error. A caller that expects
        // an array then gets an empty one from toArray().
        const QJsonDocument doc = QJsonDocument::fromJson(QByteArray(text));
        return doc.isArray() ? QJsonValue(doc.array()) : QJsonValue(doc.object());
    }
    // The item array of the request, with every text item that holds JSON parsed.
    static QJsonArray items(const QString& request)
    {
        const QJsonObject envelope =
            QJsonDocument::fromJson(ReadParamValue(request, QStringLiteral("gatherData")).toUtf8())
                .object();
        // Checked on each call, so the tests that unpack a request also prove that its files part
        // holds nothing but an empty "customField".
        EXPECT_EQ(envelope[QStringLiteral("body")][QStringLiteral("files")].toObject(),
                  json(R"({"customField": []})").toObject());
        QJsonArray result;
        for (const QJsonValue& item :
             envelope[QStringLiteral("body")][QStringLiteral("params")][QStringLiteral("param")]
                 .toArray()) {
            QJsonObject object = item.toObject();
            const QString text = object[QStringLiteral("value")].toString();
            // Only text starting with "{" is parsed, so "1200" stays a string. Comparing parsed
            // objects makes the result independent of key order and spacing inside the text.
            if (text.startsWith(u'{'))
                object[QStringLiteral("value")] = QJsonDocument::fromJson(text.toUtf8()).object();
            result.append(object);
        }
        return result;
    }

    // gtest builds a new fixture object for each test, so the list of sent records starts empty.
    std::shared_ptr<RecordingUpdater> m_updater = std::make_shared<RecordingUpdater>();
};

TEST_F(UsageRecords, EachKindCarriesItsTitleFirstKeyAndItems)
{
    struct Case
    {
        const char* what;
        TUsageRecord record;
        const char* title;
        const char* items;
    };
    const TUsageContext c = context();
    // The order of the items counts, since they are compared as arrays; the order of keys within
    // an object does not. The expected values are strings, apart from "SwitchTime", which must be
    // a number.
    const Case cases[] = {
        {"performance", BuildPerformanceRecord(c, QStringLiteral("1200"), QStringLiteral("800")),
         "门户性能采集", R"([
            {"key": "Rdcj_HZYT_Run_XL", "value": {"rjxx": {"rjlx": "01"},
             "gxcj-tycz": {"vsn": "1.0.000", "LoginTime": "1200", "MainFrame": "800",
                           "cjsj": "20260602013005", "FrameCode": "A01", "AreaCode": "4201"}}},
            {"key": "loginTime", "value": "1200"}, {"key": "MainFrameTime", "value": "800"},
            {"key": "FrameCode", "value": "A01"}, {"key": "AreaCode", "value": "4201"},
            {"key": "CPList", "value": "07010100000000=3.1.2;"}])"},
        {"installation", BuildInstallRecord(c, QStringLiteral("a|b")), "门户安装采集", R"([
            {"key": "Rdcj_HZYT_INSTALL", "value": {"rjxx": {"rjlx": "01"},
             "gxcj-tycz": {"vsn": "1.0.000", "cjsj": "20260602013005", "FrameCode": "A01",
                           "AreaCode": "4201"}}},
            {"key": "ProductList", "value": "a|b"}, {"key": "Mac", "value": "52:54:00:12:34:56"},
            {"key": "FrameCode", "value": "A01"}, {"key": "AreaCode", "value": "4201"},
            {"key": "IsQdk", "value": "0"}, {"key": "LocalSWJGDM", "value": "14201000000"},
            {"key": "VOVI_ChannelId", "value": "ch9"}, {"key": "HZYT_INSTALL_VER", "value": "3.1.2"},
            {"key": "GatherTime", "value": "2026-06-02 01:30:05 007"}])"},
        {"company switch", BuildSwitchRecord(c, 2345), "热点采集", R"([
            {"key": "Rdcj_HZYT_ACTION_XL", "value": {"SwitchTime": 2345, "FrameCode": "A01",
             "Areacode": "4201", "OnQdk": "0", "Mac": "52:54:00:12:34:56",
             "CPList": "07010100000000=3.1.2;", "type": "A"}}])"},
        {"assistant click",
         BuildAssistantRecord(c, QStringLiteral("01004"), QStringLiteral("申报"),
                              QStringLiteral("2"), QStringLiteral("k=v;x")),
         "门户小灵雀采集", R"([
            {"key": "Rdcj_TyczCj", "value": {"rjxx": {"rjlx": "01"},
             "gxcj-tycz": {"vsn": "1.0.000", "cjsj": "20260602013005", "yhlx": "2",
                           "zxtdm": "01", "kzxx": "k=v;x", "cdmc": "申报", "gnd": "01004"}}}])"},
    };
    for (const Case& kind : cases) {
        EXPECT_EQ(kind.record.taxpayerId, c.taxpayerId) << kind.what;
        EXPECT_EQ(kind.record.productCode, c.productCode) << kind.what;
        EXPECT_EQ(ReadParamValue(kind.record.request, QStringLiteral("AppVer")),
                  QStringLiteral("V1.0.0.0"));
        EXPECT_EQ(ReadParamValue(kind.record.request, QStringLiteral("content")),
                  QString::fromUtf8(kind.title));
        const QJsonArray expected = json(kind.items).toArray();
        // Guards against a typing error in the expected JSON, which would otherwise arrive here as
        // an empty array and make expected[0] meaningless.
        ASSERT_FALSE(expected.isEmpty()) << kind.what;
        // The event of a record is the key of its first item, for example "Rdcj_HZYT_INSTALL" for
        // an installation.
        EXPECT_EQ(kind.record.event, expected[0][QStringLiteral("key")].toString());
        EXPECT_EQ(items(kind.record.request), expected)
            << kind.what << "\n"
            << QJsonDocument(items(kind.record.request)).toJson().toStdString();
    }
}

TEST_F(UsageRecords, PerformanceSentFromTheStartTimesUnderThePaddedAreaCode)
{
    // The area code comes from the static file in this test, not from a context built by hand.
    ASSERT_TRUE(KVRuntime::WriteIniValueString(KVRuntime::GetKVStaticFile(),
                                               QStringLiteral("StaticInfo"),
                                               QStringLiteral("areaCode"), QStringLiteral("4201")));
    TDataVO* bag = KVRuntime::GetMainFrameDataVO();
    const TStartTimes times{.startTick = 1000, .wizardMs = 300, .companySelectMs = 200};

    // The bag has no begin time for the main window yet, so the call must send nothing instead of
    // a record with a meaningless duration.
    GatherKVPortalRuningTime(times);
    EXPECT_TRUE(m_updater->sent.empty()) << "no main window begin time";

    bag->setHandleParameter(QStringLiteral("LoginTime"), 4000);
    bag->setHandleParameter(QStringLiteral("BeginMainFrameTime"), 5000);
    bag->setHandleParameter(QStringLiteral("AfterMainFrameTime"), 7000);
    GatherKVPortalRuningTime(times);
    // Fatal on purpose: the next line would read past the end of an empty list.
    ASSERT_EQ(m_updater->sent.size(), 1u);
    const KVTest::SentRecord& sent = m_updater->sent[0];
    // The four digits "4201" are filled up with twelve zeros to sixteen characters and stand in
    // the taxpayer's place.
    EXPECT_EQ(sent.taxpayer, QStringLiteral("4201000000000000"));
    EXPECT_EQ(sent.event, QStringLiteral("Rdcj_HZYT_Run_XL"));
    const QJsonArray sentItems = items(sent.request);
    // Login time counts from the start tick: 4000 - 1000 = 3000. Item 0 is the combined object, so
    // the single values begin at index 1.
    EXPECT_EQ(sentItems[1].toObject(), json(R"({"key": "loginTime", "value": "3000"})").toObject());
    // The main window took 7000 - 5000 = 2000 ms. The 300 ms in the wizard and the 200 ms of
    // company selection are taken off, which leaves 1500.
    EXPECT_EQ(sentItems[2].toObject(),
              json(R"({"key": "MainFrameTime", "value": "1500"})").toObject());
    // The begin time is used up by the send, so it cannot be counted into a second record.
    EXPECT_EQ(bag->getHandleParameter(QStringLiteral("BeginMainFrameTime")), 0u);
}

} // namespace
