/*
 * Drives the container and reads the usage records it sends back from env->sent, which the fixture
 * fills. Each request is a parameter string whose gatherData value is a JSON envelope, and itemsOf
 * takes the key and value items out of it. Failed decryptions go a longer way: loading keeps them
 * in an ini file, and a later ReportDecryptAppErrors sends them and removes the folder, so the
 * load has to come first.
 */
#include "ContainerFixture.h"
#include "core/f_DataVO.h"
#include "core/f_GlobalDefine.h"
#include "platform/IniFile.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace {

using UsageEvents = ContainerTest;

// The items of the envelope of an event's content.
QJsonArray itemsOf(const QString& content)
{
    const QJsonObject envelope =
        QJsonDocument::fromJson(ReadParamValue(content, QStringLiteral("gatherData")).toUtf8())
            .object();
    // A missing key or unparsable JSON gives an empty array here, so callers assert the size
    // before they index into the items.
    return envelope[u"body"][u"params"][u"param"].toArray();
}

QString decryptStore(const KVTest::TempInstallation& install)
{
    // The spelling of folder, file and section has to match what the container writes; with
    // another one the ini file would simply show no keys.
    return install.file(QStringLiteral("TempDecrpty/DecrptyAppError.ini"));
}

TEST_F(UsageEvents, UndecryptableFileIsReportedAtTheNextLoginAndItsFolderRemoved)
{
    addBase();
    ASSERT_TRUE(
        KVTest::writeFile(mainFolder() + QStringLiteral("Broken.app"), QByteArray(64, 'x')));
    QString msg;
    EXPECT_FALSE(container().LoadAllSubAppConfigs(msg));
    EXPECT_TRUE(msg.startsWith(u"[70017021]")) << msg.toStdString();
    // A second failure of the same start is kept beside the first.
    ASSERT_TRUE(
        KVTest::writeFile(install.file(QStringLiteral("Other.app")), "not encrypted either"));
    QString pv, code, root;
    EXPECT_FALSE(container().LoadSubAppConfig(install.file(QStringLiteral("Other.app")), msg, pv,
                                              code, root));
    // Loading only keeps the failures: two unreadable files make two keys, and nothing is sent
    // until the report is asked for.
    EXPECT_EQ(IniFile(decryptStore(install)).keys(QStringLiteral("DecrptyAppError")).size(), 2);
    EXPECT_TRUE(env->sent.empty());

    // The report takes the taxpayer of its records from this shared company bag. The value is
    // removed right after the call, since a later test relies on there being no company.
    KVRuntime::GetCompanyInfoVO()->setStringParameter(QStringLiteral("QYSBH"),
                                                      QStringLiteral("91110000TEST"));
    container().ReportDecryptAppErrors();
    KVRuntime::GetCompanyInfoVO()->delParameter(QStringLiteral("QYSBH"));
    ASSERT_EQ(env->sent.size(), 2u);
    for (const SentRecord& record : env->sent) {
        EXPECT_EQ(record.event, u"Rdcj_DecryptAppCfg");
        EXPECT_EQ(record.taxpayer, u"91110000TEST");
        EXPECT_EQ(ReadParamValue(record.request, QStringLiteral("content")),
                  u"解密App失败热点采集");
        EXPECT_FALSE(record.request.contains(u'\n'));
        const QJsonArray items = itemsOf(record.request);
        ASSERT_EQ(items.size(), 3);
        EXPECT_EQ(items[0][u"key"].toString(), u"iErrorCode");
        // Either reason passes, because the loop covers both files and does not pin down which
        // check each of them fails.
        EXPECT_TRUE(items[0][u"value"].toString().endsWith(u"-解密失败") ||
                    items[0][u"value"].toString().endsWith(u"-校验码不一致"));
        EXPECT_EQ(items[2][u"key"].toString(), u"FilePath");
    }
    // Records leave in the order the failures happened, so the file from the folder scan comes
    // before Other.app.
    EXPECT_EQ(itemsOf(env->sent[0].request)[2][u"value"].toString(),
              mainFolder() + QStringLiteral("Broken.app"));
    EXPECT_FALSE(QDir(install.file(QStringLiteral("TempDecrpty"))).exists());

    env->sent.clear();
    container().ReportDecryptAppErrors(); // nothing kept: nothing sent
    EXPECT_TRUE(env->sent.empty());
}

TEST_F(UsageEvents, MenuEventNeedsAThemeAndReadsItsParameterItems)
{
    // These parameters ask for tracking but name no themeId, and without one no event goes out.
    container().TrackMenuEvent(
        QStringLiteral("istrackevent=1;trackeventParams=aParam&eq%appcode&eq%02;"));
    EXPECT_TRUE(env->sent.empty());

    // The parameters are nested: themeId and aParam are written into an inner string, which then
    // becomes the value of trackeventParams. The theme comes back twice, as the event name and as
    // the key of the single item.
    QString tp = WriteParamValue(QString(), QStringLiteral("themeId"), QStringLiteral("Rdcj_MENU"));
    tp = WriteParamValue(tp, QStringLiteral("aParam"),
                         QStringLiteral("appcode=02,funccode=02-01,appname=申报"));
    container().TrackMenuEvent(WriteParamValue(QString(), QStringLiteral("trackeventParams"), tp));
    ASSERT_EQ(env->sent.size(), 1u);
    const SentRecord& record = env->sent[0];
    EXPECT_EQ(record.event, u"Rdcj_MENU");
    EXPECT_EQ(ReadParamValue(record.request, QStringLiteral("content")), u"热点采集");
    const QJsonArray items = itemsOf(record.request);
    ASSERT_EQ(items.size(), 1);
    EXPECT_EQ(items[0][u"key"].toString(), u"Rdcj_MENU");
    // The value of a menu item is JSON kept as text, so it needs a second parse; the channel event
    // below carries a plain object instead.
    const QJsonObject event =
        QJsonDocument::fromJson(items[0][u"value"].toString().toUtf8()).object();
    const QJsonObject func = event[u"gxcj-tycz"].toObject();
    // The comma-separated aParam is split by name: appcode=02 arrives as zxtdm, funccode=02-01 as
    // gnd and appname as cdmc. The whole list is also kept in kzxx, with semicolons in place of
    // the commas.
    EXPECT_EQ(func[u"zxtdm"].toString(), u"02");
    EXPECT_EQ(func[u"gnd"].toString(), u"02-01");
    EXPECT_EQ(func[u"cdmc"].toString(), u"申报");
    EXPECT_EQ(func[u"kzxx"].toString(), u"appcode=02;funccode=02-01;appname=申报");
}

TEST_F(UsageEvents, ChannelEventWithoutCompanyCarriesThePaddedAreaCode)
{
    // With no company set, the area code stands in for the taxpayer, filled with zeros on the
    // right to 16 digits: 4403 and twelve zeros.
    EXPECT_TRUE(IniFile::write(KVRuntime::GetKVStaticFile(), QStringLiteral("StaticInfo"),
                               QStringLiteral("areaCode"), QStringLiteral("4403")));
    container().TrackChannelSelect(QStringLiteral("c1"), QStringLiteral("首页"), 1234);
    ASSERT_EQ(env->sent.size(), 1u);
    EXPECT_EQ(env->sent[0].taxpayer, u"4403000000000000");
    EXPECT_EQ(env->sent[0].event, u"Rdcj_HZYT_ACTION_XL");
    const QJsonArray items = itemsOf(env->sent[0].request);
    ASSERT_EQ(items.size(), 1);
    const QJsonObject value = items[0][u"value"].toObject();
    EXPECT_EQ(value[u"ChannelName"].toString(), u"首页");
    // toInt gives 0 for a JSON string, so this also checks that the time is sent as a number.
    EXPECT_EQ(value[u"SwitchTime"].toInt(), 1234);
    EXPECT_EQ(value[u"type"].toString(), u"B");
    EXPECT_EQ(value[u"FrameCode"].toString(), u"A01");
}

} // namespace
