// Usage events of the container (menu hot spots, channel switches) and the decryption failures
// of configuration files, kept until the next login reports them; all go to the runtime's
// environment-update object.
#include "container/f_AppContainer.h"

#include "core/f_DataVO.h"
#include "core/f_GlobalDefine.h"
#include "platform/IniFile.h"
#include "platform/NamedMutex.h"
#include "runtime/KVConfig.h"
#include "runtime/KVLog.h"
#include "runtime/KVServices.h"
#include "runtime/KVSession.h"
#include "startup/f_FileUtils.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkInterface>
#include <QUuid>

namespace {

const QString kHotSpotLabel = QStringLiteral("热点采集");
const QString kDecryptLabel = QStringLiteral("解密App失败热点采集");
// Recorder and reporter both go by this section name. After a change here, entries already on disk
// would no longer be found and reported.
const QString kDecryptSection = QStringLiteral("DecrptyAppError");

// ReportDecryptAppErrors removes this folder with its whole tree once the section is empty, so
// nothing else may be kept in it.
QString decryptFolder()
{
    return KVRuntime::GetAppPath() + QStringLiteral("TempDecrpty/");
}

QString decryptStore()
{
    return decryptFolder() + QStringLiteral("DecrptyAppError.ini");
}

QJsonObject item(const QString& key, const QJsonValue& value)
{
    return QJsonObject{{QStringLiteral("key"), key}, {QStringLiteral("value"), value}};
}

// The event content: the label and the envelope of the items.
QString gatherContent(const QString& label, const QJsonArray& items)
{
    // The items sit under body.params.param, and files.customField goes along as an empty array in
    // every event.
    const QJsonObject envelope{
        {QStringLiteral("body"),
         QJsonObject{{QStringLiteral("params"), QJsonObject{{QStringLiteral("param"), items}}},
                     {QStringLiteral("files"),
                      QJsonObject{{QStringLiteral("customField"), QJsonArray()}}}}}};
    // The label starts a new parameter text and the second write extends it, so label and JSON
    // travel as two named values of one string.
    QString content = WriteParamValue(QString(), QStringLiteral("content"), label);
    return WriteParamValue(
        content, QStringLiteral("gatherData"),
        QString::fromUtf8(QJsonDocument(envelope).toJson(QJsonDocument::Compact)));
}

QString productCode()
{
    return SubApps::BaseAppProductCode();
}

QString macAddresses()
{
    // Gives the addresses joined by commas, such as "A,B" for two adapters. Loopback and adapters
    // without a hardware address are left out, so the result is empty when none remains.
    QStringList list;
    for (const QNetworkInterface& nic : QNetworkInterface::allInterfaces()) {
        if (!(nic.flags() & QNetworkInterface::IsLoopBack) && !nic.hardwareAddress().isEmpty())
            list << nic.hardwareAddress();
    }
    return list.join(u',');
}

// A process-wide lock around the store, shared with the other programs of the installation.
class StoreLock
{
public:
    StoreLock() : m_mutex(QStringLiteral("KVDecryptAppErrorStore"), false) { m_mutex.lock(5000); }

private:
    NamedMutex m_mutex;
};

} // namespace

// "areaCode" of KVStatic.cfg, right-padded with "0" to 16 characters.
QString ReadStaticAreaCode()
{
    const QString code = IniFile::read(KVRuntime::GetKVStaticFile(), QStringLiteral("StaticInfo"),
                                       QStringLiteral("areaCode"));
    // An empty code gives sixteen zeros and "1234" gives "1234000000000000". A code longer than 16
    // characters stays whole, because leftJustified cuts only on request.
    return code.leftJustified(16, u'0');
}

// The function object of a menu hot spot.
void FillGatherFuncInfo(QJsonObject& object, const QString& paramText)
{
    object.insert(QStringLiteral("vsn"), QStringLiteral("1.0.000"));
    object.insert(QStringLiteral("zxtdm"),
                  GetFuncParamsValue(paramText, QStringLiteral("appcode")));
    object.insert(QStringLiteral("cdmc"), GetFuncParamsValue(paramText, QStringLiteral("appname")));
    object.insert(QStringLiteral("yhlx"), GetFuncParamsValue(paramText, QStringLiteral("yhlx")));
    // The complete text goes along beside the single fields picked from it.
    object.insert(QStringLiteral("kzxx"), paramText);
    object.insert(QStringLiteral("gnd"), GetFuncParamsValue(paramText, QStringLiteral("funccode")));
    object.insert(QStringLiteral("cjsj"),
                  KVRuntime::ChinaNow().toString(QStringLiteral("yyyyMMddhhmmss")));
}

QString TAppContainer::taxpayerId() const
{
    // An empty "qysbh" falls back to the padded area code, so events sent without it still carry
    // an id.
    const QString id = KVRuntime::GetCompanyInfoVO()->getStringParameter(QStringLiteral("qysbh"));
    return id.isEmpty() ? ReadStaticAreaCode() : id;
}

// Unpacks two levels of parameters: "trackeventParams" out of params, then "themeId" and "aParam"
// out of that. Without a theme id there is nothing to file the event under, and none is sent.
void TAppContainer::TrackMenuEvent(const QString& params)
{
    const QString tp = GetFuncParamsValue(params, QStringLiteral("trackeventParams"));
    const QString themeId = GetFuncParamsValue(tp, QStringLiteral("themeId"));
    if (themeId.isEmpty())
        return;
    QString aParam = GetFuncParamsValue(tp, QStringLiteral("aParam"));
    // Must come before the fields are read: the function object and the application code below are
    // both taken from the changed text, so "a,b" is reported as "a;b".
    aParam.replace(u',', u';');
    QJsonObject func;
    FillGatherFuncInfo(func, aParam);
    const QString appCode = GetFuncParamsValue(aParam, QStringLiteral("appcode"));
    // An unknown application code is reported as sub-application "01". If that is not listed
    // either, code and version go out as empty strings.
    const TSubAppInfo* app = SubApps::GetpSubAppInfo(appCode);
    if (!app)
        app = SubApps::GetpSubAppInfo(QStringLiteral("01"));
    QJsonObject event{
        {QStringLiteral("gxcj-tycz"), func},
        {QStringLiteral("yhxx"),
         QJsonObject{{QStringLiteral("czydm"),
                      KVRuntime::GetUserInfoVO()->getStringParameter(QStringLiteral("CZY_DM"))}}},
        {QStringLiteral("rjxx"),
         QJsonObject{{QStringLiteral("cpdm"), app ? app->code : QString()},
                     {QStringLiteral("bbh"), app ? app->version : QString()}}},
        {QStringLiteral("netxx"), QJsonObject{{QStringLiteral("mac"), macAddresses()}}},
    };
    // The event is put in as JSON text, a string inside the outer JSON, whereas TrackChannelSelect
    // nests its value as an object.
    const QJsonArray items{
        item(themeId, QString::fromUtf8(QJsonDocument(event).toJson(QJsonDocument::Compact)))};
    KVRuntime::Services::EnvUpdate().SendRecord(taxpayerId(), productCode(), themeId,
                                                gatherContent(kHotSpotLabel, items));
}

void TAppContainer::TrackChannelSelect(const QString& channelId, const QString& channelName,
                                       qint64 elapsedMs)
{
    const QJsonObject value{
        {QStringLiteral("ChannelId"), channelId},
        {QStringLiteral("ChannelName"), channelName},
        {QStringLiteral("FrameCode"), KVRuntime::gsFrameAppCode()},
        {QStringLiteral("Areacode"), KVRuntime::GetKVStaticParam(QStringLiteral("Areacode"))},
        {QStringLiteral("OnQdk"), QStringLiteral("0")},
        {QStringLiteral("Mac"), macAddresses()},
        {QStringLiteral("SwitchTime"), elapsedMs},
        {QStringLiteral("CPList"),
         KVRuntime::GetMainFrameDataVO()->getStringParameter(QStringLiteral("VOVI_UpdateProduct"))},
        {QStringLiteral("type"), QStringLiteral("B")},
    };
    // One name serves twice, as the event of the record and as the key of its only item.
    const QString event = QStringLiteral("Rdcj_HZYT_ACTION_XL");
    KVRuntime::Services::EnvUpdate().SendRecord(taxpayerId(), productCode(), event,
                                                gatherContent(kHotSpotLabel, {item(event, value)}));
}

// Builds the finished event content now and stores it, so the later report only has to hand it
// over.
void TAppContainer::RecordDecryptAppError(int code, const QString& fileName, const QString& msg)
{
    QDir().mkpath(decryptFolder());
    // A code other than 0 and -1 leaves this text empty; the entry is still stored with its
    // message and path.
    QString codeText;
    if (code == 0)
        codeText = QStringLiteral("0-解密失败");
    else if (code == -1)
        codeText = QStringLiteral("-1-校验码不一致");
    const QJsonArray items{item(QStringLiteral("iErrorCode"), codeText),
                           item(QStringLiteral("ErrorInfo"), msg),
                           item(QStringLiteral("FilePath"), fileName)};
    QString content = gatherContent(kDecryptLabel, items);
    // An entry has to fit on one line of the ini file. Line breaks within msg were already escaped
    // by the JSON writer, so only raw ones are dropped here.
    content.remove(u'\r');
    content.remove(u'\n');
    // Taken before the store is opened and held until after save(), so that two programs do not
    // each save their own copy and lose the other's entry.
    StoreLock lock;
    IniFile store(decryptStore());
    // A fresh UUID as the key lets repeated failures of the same file stand side by side instead
    // of replacing each other.
    if (!store.writeString(kDecryptSection, QUuid::createUuid().toString(QUuid::WithoutBraces),
                           content) ||
        !store.save())
        KVRuntime::WriteDebugLog(QStringLiteral("解密失败记录写入失败：") + fileName);
}

void TAppContainer::ReportDecryptAppErrors()
{
    // The folder exists only after a failure was recorded, so the usual call ends here without
    // taking the lock.
    if (!QFileInfo::exists(decryptFolder()))
        return;
    StoreLock lock;
    IniFile store(decryptStore());
    // Only what was handed over is deleted: an entry written meanwhile waits for the next report.
    for (const QString& key : store.keys(kDecryptSection)) {
        // The content is sent as it was recorded, but taxpayer id and product code are those of
        // the moment of reporting.
        KVRuntime::Services::EnvUpdate().SendRecord(taxpayerId(), productCode(),
                                                    QStringLiteral("Rdcj_DecryptAppCfg"),
                                                    store.readString(kDecryptSection, key));
        store.deleteKey(kDecryptSection, key);
    }
    // With no entry left the store goes together with its folder, and the next call returns at the
    // first test. Otherwise the shortened store is saved.
    if (store.keys(kDecryptSection).isEmpty())
        RemoveDirTree(decryptFolder());
    else if (!store.save())
        KVRuntime::WriteDebugLog(QStringLiteral("解密失败记录更新失败"));
}
