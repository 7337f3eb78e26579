/*
 * Answers the login and company code from configuration, sub-application records and the user bag.
 * The folder, drive and company getters look their value up at each call and store nothing here.
 * The agency name and flag are this file's own state, set independently of each other under one
 * mutex.
 */
#include "runtime/KVHost.h"

#include "core/f_DataVO.h"
#include "platform/KVPaths.h"
#include "runtime/KVConfig.h"
#include "runtime/KVSession.h"
#include "runtime/KVSubApps.h"

#include <QMutex>

namespace KVRuntime {
namespace {

QMutex g_mutex;
QString g_agencyName;
bool g_agencyExists = false;

} // namespace

QString GetSubAppUserPath(const QString& appCode)
{
    const QString code = appCode.isEmpty() ? GetCurSubAppCode() : appCode;
    const TSubAppInfo* info =
        code.isEmpty() ? SubApps::GetMainFrameInfo() : SubApps::GetpSubAppInfo(code);
    // A missing record and one without a user folder both end in GetAppPath.
    if (info && !info->userPath.isEmpty())
        return KVPaths::withTrailingSlash(ConfigPath(info->userPath));
    return GetAppPath();
}

bool IsCooperative()
{
    // Unset reads as "0"; blanks around the 1 are ignored, while "true" does not count.
    return GetSysConfigParam(QStringLiteral("SysCofig"), QStringLiteral("IsCooperative"),
                             QStringLiteral("0"))
               .trimmed() == u"1";
}

QString GetCooperativeDrv()
{
    const QString drive =
        GetSysConfigParam(QStringLiteral("SysCofig"), QStringLiteral("CooperativeDrv")).trimmed();
    return drive.isEmpty() ? QString() : KVPaths::withTrailingSlash(ConfigPath(drive));
}

QString GetCurMainCompany()
{
    return GetUserInfoVO()->getStringParameter(QStringLiteral("MAINID"));
}

void SetgsAgencyInfo(const QString& name)
{
    QMutexLocker lock(&g_mutex);
    g_agencyName = name;
}

QString gsAgencyInfo()
{
    QMutexLocker lock(&g_mutex);
    return g_agencyName;
}

void SetgbAgencyVerExist(bool exists)
{
    QMutexLocker lock(&g_mutex);
    g_agencyExists = exists;
}

bool CheckAgencyExist()
{
    QMutexLocker lock(&g_mutex);
    return g_agencyExists;
}

} // namespace KVRuntime
