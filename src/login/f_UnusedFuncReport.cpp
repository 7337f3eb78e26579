/*
 * Reports which functions of the examined applications the current operator's roles do not grant.
 * GatherCustomJSNoUsedFuncodes reads the granted codes from the database, compares them with the
 * runtime's function lists and sends the difference with facts about the user and the
 * installation. Problems are logged and kept from the caller, so the report does not disturb the
 * program around it.
 */
#include "f_UnusedFuncReport.h"

#include "core/f_DataVO.h"
#include "core/f_GlobalDefine.h"
#include "f_PortalSql.h"
#include "f_SubAppFunctionRegistry.h"
#include "foundation/f_HashTable.h"
#include "runtime/KVConfig.h"
#include "runtime/KVLog.h"
#include "runtime/KVServices.h"
#include "runtime/KVSession.h"
#include "runtime/KVSubApps.h"
#include "startup/f_KVIODll.h"
#include "startup/f_UsageRecords.h"

#include <QJsonArray>
#include <QJsonObject>

#include <exception>

namespace {

const QString kContent = QStringLiteral("门户角色信息采集");
const QString kEvent = QStringLiteral("Rdcj_CustomJSUnUsedFunc");
constexpr int GrantedBucketCapacity = 255;

void debugLog(const QString& text)
{
    KVRuntime::WriteDebugLog(text);
}

// A failed query and an unknown role both give an empty name, and only the failure is logged; the
// report goes out either way.
QString roleName(const QString& role)
{
    const QString sql = QStringLiteral("select js_mc from kv_roles where js_dm = ?");
    TSimAdoQuery query;
    QString error;
    if (!PortalSql::Select(sql, {role}, query, &error)) {
        debugLog(QStringLiteral("GetJSName.ExecADOQueryMsg Err:Sql:%1,Err:%2").arg(sql, error));
        return QString();
    }
    return query.Eof() ? QString() : query.FieldByName(QStringLiteral("js_mc"))->AsString();
}

bool runsFromDevice()
{
    using TIsRunAtQDK = bool (*)();
    // The library's entry is cast to its function type before the call; a null entry counts as not
    // running from the device.
    auto* isRunAtQDK = reinterpret_cast<TIsRunAtQDK>(GetKVIODll()->ISRunAtQDK);
    return isRunAtQDK && isRunAtQDK();
}

QJsonObject fact(const char* key, const QString& value)
{
    return QJsonObject{{QStringLiteral("value"), value},
                       {QStringLiteral("key"), QLatin1String(key)}};
}

void sendReport(const QStringList& unused, const QStringList& appCodes)
{
    // Exceptions derived from std::exception stop here, so the caller cannot tell a failed sending
    // from a successful one.
    try {
        const QJsonArray facts{
            fact("UnUsedFuncodes", unused.join(QLatin1Char('|'))),
            fact("subAppCodeList", appCodes.join(QLatin1Char('|'))),
            fact("GDSVer", QString::number(SubApps::FrameInnerVersion())),
            fact("UserName", KVRuntime::UserInfoValue("CZY_DM")),
            fact("JSName", roleName(KVRuntime::UserInfoValue("CZY_LB"))),
            fact("Mac", GetPhysicalMacAddressListStr()),
            fact("FrameCode", KVRuntime::gsFrameAppCode()),
            fact("AreaCode", KVRuntime::GetKVStaticParam(QStringLiteral("Areacode"))),
            fact("IsQdk", runsFromDevice() ? QStringLiteral("-1") : QStringLiteral("0")),
        };
        // Without a QYSBH value for the company, the padded area code identifies the sender
        // instead.
        QString taxpayer = KVRuntime::CompanyInfoValue("QYSBH");
        if (taxpayer.isEmpty())
            taxpayer = GetPaddedAreaCode();
        KVRuntime::Services::EnvUpdate().SendRecord(taxpayer, SubApps::BaseAppProductCode(), kEvent,
                                                    BuildUsageRequest(kContent, facts));
    } catch (const std::exception& e) {
        debugLog(QStringLiteral("GatherCustomJSNoUsedFuncodes send err :") +
                 QString::fromUtf8(e.what()));
    }
}

} // namespace

// The table is cleared first, so after a failed query it is empty and not left with older codes.
bool GetRoleFuncodes(const QString& operatorCode, const QString& companyId, THashTable& granted)
{
    granted.Clear();
    // Walks up the permission tree: a type 30 row gives the function code, its type 20 parent the
    // application, and that one's type 10 parent must belong to the given company and be granted
    // to one of the operator's roles. The four roles named at the end are left out, so an operator
    // with only those gets no rows.
    const QString sql =
        QStringLiteral("select DISTINCT m1.dydm funcode, m2.dydm subAppCode"
                       " from kv_prmsmap m1, kv_prmsmap m2, kv_prmsmap m3"
                       " where m1.prms_type = '30' and m1.parent_dm = m2.prms_dm"
                       " and m2.parent_dm = m3.prms_dm and m2.prms_type = '20'"
                       " and m3.prms_type = '10' and m3.dydm = ?"
                       " and m3.prms_dm in (select rp.prms_dm from kv_roleprms rp, kv_czyrole cr"
                       " where cr.czy_dm = ? and cr.js_dm = rp.js_dm"
                       " and rp.js_dm not in ('AUDITOR', 'BUSINESS','SYSTEM','0'))");
    debugLog(QStringLiteral("debug GetCurJSInnerFuncodes ---> ExecADOQueryMsg  :Sql:%1 ").arg(sql));
    TSimAdoQuery query;
    QString error;
    // The values follow the order of the question marks in the text: company first, then operator.
    if (!PortalSql::Select(sql, {companyId, operatorCode}, query, &error)) {
        debugLog(QStringLiteral("ExecADOQueryMsg Err:Sql:%1,Err:%2").arg(sql, error));
        return false;
    }
    // The table serves as a set, so the values stay null. DISTINCT covers the pair of function and
    // application, and a function code may therefore come up more than once.
    for (; !query.Eof(); query.Next())
        granted.AddOrSet(query.FieldByName(QStringLiteral("funcode"))->AsString(), nullptr);
    return true;
}

QStringList ExaminedAppCodes()
{
    // A registry object made on the spot reads the runtime's records even when another registry
    // has been installed.
    return TSubAppFunctionRegistry().AppCodes();
}

// With functions A, B and C in an application and only A granted, the result is B and C. Codes are
// compared without regard to the application, so a grant under one application covers the same
// code in another. After an exception the codes found so far are returned.
QStringList GetUnAuthFuncodesInJS(const THashTable& granted)
{
    debugLog(QStringLiteral("begin GetUnAuthFuncodesInJS "));
    QStringList unused;
    try {
        for (const QString& code : ExaminedAppCodes()) {
            // A code without a record is skipped; it has no functions to compare.
            const TSubAppInfo* app = SubApps::GetpSubAppInfo(code);
            if (!app)
                continue;
            for (const TFuncConfig& function : app->funcs) {
                if (!granted.Exists(function.funcCode))
                    unused << function.funcCode;
            }
        }
    } catch (const std::exception& e) {
        debugLog(QStringLiteral("GetUnAuthFuncodesInJS err :") + QString::fromUtf8(e.what()));
    }
    debugLog(QStringLiteral("end GetUnAuthFuncodesInJS"));
    return unused;
}

bool GatherCustomJSNoUsedFuncodes()
{
    debugLog(QStringLiteral("begin GatherUnAdminNoUsedFuncodes "));
    bool sent = false;
    try {
        THashTable granted(GrantedBucketCapacity);
        if (GetRoleFuncodes(KVRuntime::UserInfoValue("CZY_DM"), KVRuntime::CompanyInfoValue("QYID"),
                            granted)) {
            // With nothing granted, every examined function would count as unused, so no report is
            // made. This also covers operators who hold only the roles the query leaves out.
            if (granted.Count() == 0) {
                debugLog(QStringLiteral("GetUnAuthFuncodesInJS no Record."));
            } else {
                sendReport(GetUnAuthFuncodesInJS(granted), ExaminedAppCodes());
                // True means that a report was put together and handed over, not that it arrived,
                // since sendReport handles its own errors.
                sent = true;
            }
        }
    } catch (const std::exception& e) {
        debugLog(QStringLiteral("GatherUnAdminNoUsedFuncodes err :") + QString::fromUtf8(e.what()));
    }
    debugLog(QStringLiteral("end GatherUnAdminNoUsedFuncodes"));
    return sent;
}
