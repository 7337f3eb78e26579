/*
 * Turns facts about the running portal into usage records and passes them to the update service.
 * The reporting functions share one path: TakeUsageContext takes a snapshot of session and
 * machine, a Build function shapes it into JSON, and SendUsageRecord hands the result over, all
 * inside guarded, which logs standard exceptions so that reporting does not stop the caller.
 * Start-up timing also depends on tick marks that must have been put into the main-frame bag
 * beforehand and are removed once used.
 */
#include "startup/f_UsageRecords.h"

#include "core/f_DataVO.h"
#include "core/f_GlobalDefine.h"
#include "runtime/KVConfig.h"
#include "runtime/KVLog.h"
#include "runtime/KVServices.h"
#include "runtime/KVSession.h"
#include "runtime/KVSubApps.h"
#include "startup/f_PortableDevice.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>

#include <exception>

namespace {

const QString HeadName = QStringLiteral("gxcj-tycz");
const QString HeadVersion = QStringLiteral("1.0.000");

QString jsonText(const QJsonObject& object)
{
    return QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact));
}

QJsonObject item(const QString& key, const QJsonValue& value)
{
    // QJsonObject keeps its members sorted by key, so the order written here has no effect on the
    // text. The order of items in an array, by contrast, is kept.
    return QJsonObject{{QStringLiteral("value"), value}, {QStringLiteral("key"), key}};
}

// The head object under "gxcj-tycz", joined by the description members.
QString headText(const TUsageContext& context, const QJsonObject& head)
{
    // Works on a copy, so the context can serve further records. The result is text, not an
    // object: inside the record it becomes a JSON string with its quotes escaped.
    QJsonObject object = context.descriptions;
    object.insert(HeadName, head);
    return jsonText(object);
}

QString collectTime(const TUsageContext& context)
{
    // Capital MM is the month and small mm the minute. Without an am/pm mark hh counts from 0 to
    // 23, so two in the afternoon gives 14.
    return context.now.toString(QStringLiteral("yyyyMMddhhmmss"));
}

// The record's event name is the key of the first item, for example "Rdcj_HZYT_INSTALL". The array
// must therefore not be empty, and the item that names the event has to come first.
TUsageRecord makeRecord(const TUsageContext& context, const QString& title, const QJsonArray& items,
                        const QString& taxpayerId)
{
    return {taxpayerId, context.productCode,
            items.first().toObject().value(QStringLiteral("key")).toString(),
            BuildUsageRequest(title, items)};
}

QString boolText(bool value)
{
    // True is "-1", not "1"; whoever evaluates the records must compare with that.
    return value ? QStringLiteral("-1") : QStringLiteral("0");
}

// Takes the builder as a function and calls it inside the try block, so that failures while taking
// the snapshot, building and sending are all caught. Passing a finished record would leave the
// first two outside. The format needs a %1 for the error text.
template <typename Build> void guarded(const QString& failureFormat, Build build)
{
    try {
        SendUsageRecord(build());
    } catch (const std::exception& error) {
        KVRuntime::WriteDebugLog(failureFormat.arg(QString::fromLocal8Bit(error.what())));
    }
}

} // namespace

// The facts end up under body, params, param, next to an empty customField list under files. This
// envelope is itself one text parameter, "gatherData", beside the version and the title.
QString BuildUsageRequest(const QString& title, const QJsonArray& facts)
{
    const QJsonObject envelope{
        {QStringLiteral("body"),
         QJsonObject{{QStringLiteral("params"), QJsonObject{{QStringLiteral("param"), facts}}},
                     {QStringLiteral("files"),
                      QJsonObject{{QStringLiteral("customField"), QJsonArray()}}}}}};
    // Each call takes the text so far and returns it with one more parameter, so every result must
    // be fed into the next call.
    QString request =
        WriteParamValue(QString(), QStringLiteral("AppVer"), QStringLiteral("V1.0.0.0"));
    request = WriteParamValue(request, QStringLiteral("content"), title);
    return WriteParamValue(request, QStringLiteral("gatherData"), jsonText(envelope));
}

QString GetPaddedAreaCode()
{
    const QString code = KVRuntime::ReadIniValueStr(
        KVRuntime::GetKVStaticFile(), QStringLiteral("StaticInfo"), QStringLiteral("areaCode"));
    // Fills up on the right: "4403" becomes "4403000000000000". An empty code gives sixteen zeros
    // and a longer one is not cut, so the result is never empty and can stand in for a missing
    // taxpayer number.
    return code.leftJustified(16, u'0');
}

QString GetProductVerList()
{
    QString list;
    // Appends "code=version;" for each product, the last one included, so the list ends with a
    // semicolon. A product without a record is left out.
    auto add = [&list](const TSubAppInfo* app) {
        if (app)
            list += app->code + u'=' + app->version + u';';
    };
    add(SubApps::GetMainFrameInfo());
    for (const QString& code : SubApps::GetALLSubAppCodeList())
        add(SubApps::GetpSubAppInfo(code));
    return list;
}

QString GetPhysicalMacAddressListStr()
{
    QStringList addresses;
    // The kernel lists each network interface here as a link to a directory. Sorting by name keeps
    // the order of the addresses steady between calls as long as the interfaces stay the same.
    const QString base = QStringLiteral("/sys/class/net/");
    for (const QString& name :
         QDir(base).entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name)) {
        // Only interfaces backed by a device; virtual ones have no "device" link.
        if (!QFile::exists(base + name + QStringLiteral("/device")))
            continue;
        QFile file(base + name + QStringLiteral("/address"));
        // The kernel ends the address with a line feed, which trimmed() removes. An interface
        // whose file cannot be opened is skipped, so the list may be empty.
        if (file.open(QIODevice::ReadOnly))
            addresses << QString::fromLatin1(file.readAll().trimmed()).toUpper();
    }
    return addresses.join(u',');
}

TUsageContext TakeUsageContext()
{
    const TDataVO* company = KVRuntime::GetCompanyInfoVO();
    const TDataVO* user = KVRuntime::GetUserInfoVO();
    const TSubAppInfo* base = SubApps::GetMainFrameInfo();
    TUsageContext context;
    context.frameCode = KVRuntime::gsFrameAppCode();
    context.areaCode = KVRuntime::GetKVStaticParam(QStringLiteral("Areacode"));
    context.taxpayerId = company->getStringParameter(QStringLiteral("QYSBH"));
    // Must come before the descriptions are put together below, because they copy the taxpayer
    // number.
    if (context.taxpayerId.isEmpty())
        context.taxpayerId = GetPaddedAreaCode();
    // Without a main-frame record the code and version stay empty and the snapshot is still
    // usable.
    context.productCode = base ? base->code : QString();
    context.baseVersion = base ? base->version : QString();
    context.productList = GetProductVerList();
    context.mac = GetPhysicalMacAddressListStr();
    context.localTaxOffice = company->getStringParameter(QStringLiteral("LOCALSWJGDM"));
    context.channelId =
        KVRuntime::GetMainFrameDataVO()->getStringParameter(QStringLiteral("VOVI_ChannelId"));
    // Built from fields already filled in above: number, version and hardware addresses must be
    // set first, or the descriptions would carry empty values.
    context.descriptions = QJsonObject{
        {QStringLiteral("yhxx"),
         QJsonObject{{QStringLiteral("czydm"), user->getStringParameter(QStringLiteral("CZY_DM"))},
                     {QStringLiteral("nsrsbh"), context.taxpayerId}}},
        {QStringLiteral("rjxx"), QJsonObject{{QStringLiteral("rjlx"), QStringLiteral("01")},
                                             {QStringLiteral("rjbb"), context.baseVersion}}},
        {QStringLiteral("netxx"), QJsonObject{{QStringLiteral("mac"), context.mac}}}};
    context.onPortableDevice = IsRunningFromDevice();
    // Taken once, so that all times within a record name the same instant.
    context.now = KVRuntime::ChinaNow();
    return context;
}

TUsageRecord BuildPerformanceRecord(const TUsageContext& context, const QString& loginTime,
                                    const QString& mainFrameTime)
{
    // Both durations and the two codes appear twice in the record: here, inside the text of the
    // first item, and again as items of their own. A change to one place has to be made in the
    // other.
    const QJsonObject head{{QStringLiteral("vsn"), HeadVersion},
                           {QStringLiteral("LoginTime"), loginTime},
                           {QStringLiteral("MainFrame"), mainFrameTime},
                           {QStringLiteral("cjsj"), collectTime(context)},
                           {QStringLiteral("FrameCode"), context.frameCode},
                           {QStringLiteral("AreaCode"), context.areaCode}};
    const QJsonArray items{item(QStringLiteral("Rdcj_HZYT_Run_XL"), headText(context, head)),
                           item(QStringLiteral("loginTime"), loginTime),
                           item(QStringLiteral("MainFrameTime"), mainFrameTime),
                           item(QStringLiteral("FrameCode"), context.frameCode),
                           item(QStringLiteral("AreaCode"), context.areaCode),
                           item(QStringLiteral("CPList"), context.productList)};
    return makeRecord(context, QStringLiteral("门户性能采集"), items, context.taxpayerId);
}

TUsageRecord BuildInstallRecord(const TUsageContext& context, const QString& productList)
{
    const QJsonObject head{{QStringLiteral("vsn"), HeadVersion},
                           {QStringLiteral("cjsj"), collectTime(context)},
                           {QStringLiteral("FrameCode"), context.frameCode},
                           {QStringLiteral("AreaCode"), context.areaCode}};
    // The product list sent here is the caller's argument, not the context's list of installed
    // versions. GatherTime repeats the instant of "cjsj" in another format, with milliseconds.
    const QJsonArray items{item(QStringLiteral("Rdcj_HZYT_INSTALL"), headText(context, head)),
                           item(QStringLiteral("ProductList"), productList),
                           item(QStringLiteral("Mac"), context.mac),
                           item(QStringLiteral("FrameCode"), context.frameCode),
                           item(QStringLiteral("AreaCode"), context.areaCode),
                           item(QStringLiteral("IsQdk"), boolText(context.onPortableDevice)),
                           item(QStringLiteral("LocalSWJGDM"), context.localTaxOffice),
                           item(QStringLiteral("VOVI_ChannelId"), context.channelId),
                           item(QStringLiteral("HZYT_INSTALL_VER"), context.baseVersion),
                           item(QStringLiteral("GatherTime"),
                                context.now.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss zzz")))};
    return makeRecord(context, QStringLiteral("门户安装采集"), items, context.taxpayerId);
}

TUsageRecord BuildSwitchRecord(const TUsageContext& context, qint64 switchMs)
{
    // Passed to the item as a nested object and not as text through headText, so this record
    // carries no description members. The duration stays a JSON number, unlike the durations of
    // the performance record, which are strings.
    const QJsonObject value{{QStringLiteral("SwitchTime"), switchMs},
                            {QStringLiteral("FrameCode"), context.frameCode},
                            {QStringLiteral("Areacode"), context.areaCode},
                            {QStringLiteral("OnQdk"), boolText(context.onPortableDevice)},
                            {QStringLiteral("Mac"), context.mac},
                            {QStringLiteral("CPList"), context.productList},
                            {QStringLiteral("type"), QStringLiteral("A")}};
    return makeRecord(context, QStringLiteral("热点采集"),
                      QJsonArray{item(QStringLiteral("Rdcj_HZYT_ACTION_XL"), value)},
                      context.taxpayerId);
}

TUsageRecord BuildAssistantRecord(const TUsageContext& context, const QString& funcCode,
                                  const QString& caption, const QString& userType,
                                  const QString& extension)
{
    // Everything specific to the call sits in the head, so the record needs just the one item that
    // also names its event.
    const QJsonObject head{
        {QStringLiteral("vsn"), HeadVersion}, {QStringLiteral("cjsj"), collectTime(context)},
        {QStringLiteral("yhlx"), userType},   {QStringLiteral("zxtdm"), QStringLiteral("01")},
        {QStringLiteral("kzxx"), extension},  {QStringLiteral("cdmc"), caption},
        {QStringLiteral("gnd"), funcCode}};
    return makeRecord(context, QStringLiteral("门户小灵雀采集"),
                      QJsonArray{item(QStringLiteral("Rdcj_TyczCj"), headText(context, head))},
                      context.taxpayerId);
}

void SendUsageRecord(const TUsageRecord& record)
{
    KVRuntime::Services::EnvUpdate().SendRecord(record.taxpayerId, record.productCode, record.event,
                                                record.request);
}

void GatherKVPortalRuningTime(const TStartTimes& times)
{
    TDataVO* bag = KVRuntime::GetMainFrameDataVO();
    const QString loginKey = QStringLiteral("LoginTime");
    const QString beginKey = QStringLiteral("BeginMainFrameTime");
    const QString afterKey = QStringLiteral("AfterMainFrameTime");
    // A begin mark of 0 counts as absent and nothing is reported. As the marks are deleted at the
    // end, a second call without new marks also stops here.
    const quint32 begin = bag->getHandleParameter(beginKey);
    if (begin == 0)
        return;
    const quint32 login = bag->getHandleParameter(loginKey);
    const quint32 after = bag->getHandleParameter(afterKey);
    // Tick arithmetic wraps like the 32-bit counter it comes from.
    const quint32 loginTime = (login != 0 ? login : begin) - times.startTick;
    // The spans for company selection and wizard are taken out: with begin 5000, after 9000, 1500
    // for the selection and 500 for the wizard, 2000 ms remain.
    const qint64 mainFrameTime = qint64(after) - begin - times.companySelectMs - times.wizardMs;
    TrackKVPortalRuningTime(QString::number(loginTime), QString::number(mainFrameTime));
    // Removed even if the report failed with a standard exception, since guarded has only logged
    // it; the same start is not reported again.
    bag->delParameter(loginKey);
    bag->delParameter(beginKey);
    bag->delParameter(afterKey);
}

void TrackKVPortalRuningTime(const QString& loginTime, const QString& mainFrameTime)
{
    guarded(QStringLiteral(" TrackKVPortalRuningTime 出现异常[%1],请检查."),
            [&] { return BuildPerformanceRecord(TakeUsageContext(), loginTime, mainFrameTime); });
}

void GatherInstallInfoOfUpdates()
{
    const QString products =
        KVRuntime::GetMainFrameDataVO()->getStringParameter(QStringLiteral("VOVI_UpdateProduct"));
    // Splitting and joining also drops empty entries: "A,,B" becomes "A|B". An empty parameter
    // gives an empty list, and the record is sent all the same.
    GatherKVPortalInstallInfo(products.split(u',', Qt::SkipEmptyParts).join(u'|'));
}

void GatherKVPortalInstallInfo(const QString& productList)
{
    // The lambda holds references to the arguments, which is enough because guarded calls it
    // before returning.
    guarded(QStringLiteral(" GatherKVPortalInstallInfo 出现异常[%1],请检查."),
            [&] { return BuildInstallRecord(TakeUsageContext(), productList); });
}

void GatherKVPortalSwtichCompany(qint64 switchMs)
{
    guarded(QStringLiteral("GatherKVPortalSwtichCompany Err%1"),
            [&] { return BuildSwitchRecord(TakeUsageContext(), switchMs); });
}

void GatherKVPortalEmu(const QString& funcCode, const QString& caption, const QString& userType,
                       const QString& extension)
{
    KVRuntime::WriteDebugLog(QStringLiteral("begin TAppInitFrame.GatherKVPortalEmu "));
    guarded(QStringLiteral(" GatherKVPortalInstallInfo 出现异常[%1],请检查."), [&] {
        return BuildAssistantRecord(TakeUsageContext(), funcCode, caption, userType, extension);
    });
    // Also written after a standard exception, because guarded does not pass it on; an end line
    // alone does not show that the record was sent.
    KVRuntime::WriteDebugLog(QStringLiteral("end TAppInitFrame.GatherKVPortalEmu"));
}
