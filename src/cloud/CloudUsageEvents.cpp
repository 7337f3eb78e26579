/*
 * Turns one cloud event and its facts into a usage request and hands it on for sending.
 * GatherUsageEvent wraps the caller's pairs through Fact, appends the company facts it fetches
 * itself, and joins them with the title from CloudEventTitle. A std::exception on the way becomes
 * a log line and a false result, so a failed record does not stop the backup work that reported
 * it.
 */
#include "CloudUsageEvents.h"

#include "CloudInfObj.h"
#include "CloudSupport.h"
#include "QuenzorCloudBackup.h"
#include "runtime/KVServices.h"
#include "runtime/KVSubApps.h"
#include "startup/f_UsageRecords.h"

#include <QHash>
#include <QJsonArray>
#include <QJsonObject>
#include <exception>

namespace Cloud {

namespace {

QJsonObject Fact(const QString& key, const QString& value)
{
    return QJsonObject{{QStringLiteral("key"), key}, {QStringLiteral("value"), value}};
}

} // namespace

QString CloudEventTitle(const QString& name)
{
    // Built once, on the first call. Names are matched exactly, hyphen, underscore and spelling
    // included.
    static const QHash<QString, QString> titles = {
        {QStringLiteral("kv_CloudManualBRInfo"), QStringLiteral("手工备份恢复情况")},
        {QStringLiteral("kv_CloudAutoBRInfo"), QStringLiteral("自动备份恢复情况")},
        {QStringLiteral("kv_ColudException"), QStringLiteral("云备份异常")},
        {QStringLiteral("kv_CloudPerformance"), QStringLiteral("云备份处理性能")},
        {QStringLiteral("kv_ColudConflictInfo"), QStringLiteral("云备份文件冲突")},
        {QStringLiteral("kv-CloudRegister"), QStringLiteral("云备份开通情况")},
    };
    return titles.value(name);
}

bool GatherUsageEvent(const QString& name, const EventFacts& facts)
{
    try {
        // Fetched inside the try, so that a failing company lookup is logged like a failing send.
        const QString nsrsbh = GetCurCompanyNsrsbh();
        QJsonArray params;
        for (const auto& [key, value] : facts)
            params.append(Fact(key, value));
        params.append(Fact(QStringLiteral("MAC"), CloudMacList(QStringLiteral("|"))));
        params.append(Fact(QStringLiteral("QYSBH"), nsrsbh));
        params.append(Fact(QStringLiteral("DJXH"), GetCurCompanyDjxh()));
        params.append(Fact(QStringLiteral("AreaCode"), GetCloudAreaCode()));
        KVRuntime::Services::EnvUpdate().SendRecord(
            nsrsbh, SubApps::BaseAppProductCode(), name,
            BuildUsageRequest(CloudEventTitle(name), params));
        return true;
    } catch (const std::exception& e) {
        WriteCloudLog(
            QStringLiteral("采集通用功能出现异常[%1],请检查.").arg(QString::fromUtf8(e.what())));
        return false;
    }
}

} // namespace Cloud
