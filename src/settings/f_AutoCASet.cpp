/*
 * Finds out for which taxpayer numbers the current edition works and runs one configured set-up
 * function for them in the background. StartAutoSetHBLTCACert queues DoCallAutoCASet, which first
 * checks through FindFuncModule that the function is installed, then takes the numbers from
 * GetAutoCASetNsrLst and executes the function with one number at a time. Results reach the debug
 * log only, since the background call drops the return code.
 */
#include "settings/f_AutoCASet.h"

#include "company/f_AgencyMgr.h"
#include "core/f_GlobalDefine.h"
#include "foundation/f_AsyncCallsHelper.h"
#include "runtime/KVFunctions.h"
#include "runtime/KVLog.h"
#include "runtime/KVSession.h"
#include "runtime/KVSubApps.h"
#include "startup/f_CompanyIntfDef.h"
#include "startup/f_CompanyMgrDll.h"

#include <QFileInfo>

#include <exception>

namespace AutoCASet {

namespace {

// The running set-up; kept so that a second start while one runs is collected too.
IAsyncCall g_setUpCall;

QString setUpCode()
{
    return QString::fromLatin1(SetUpFuncCode);
}

} // namespace

// Goes from function code to sub-application to module, matching the module code without regard to
// case; the first match decides. The output strings are filled before the last test, so they may
// hold values although the result is false. A standard exception also ends in false.
bool FindFuncModule(const QString& funcCode, QString& entryName, QString& moduleFile)
{
    if (funcCode.isEmpty())
        return false;
    try {
        const TFuncConfig* func = SubApps::GetFuncConfigHash(funcCode);
        if (!func)
            return false;
        const TSubAppInfo* app = SubApps::GetpSubAppInfo(func->appCode);
        if (!app)
            return false;
        for (const TAppModuleInfo& module : app->modules) {
            if (module.moduleCode.compare(func->moduleCode, Qt::CaseInsensitive) != 0)
                continue;
            entryName = func->funcName;
            moduleFile = module.dllPath;
            return !entryName.isEmpty() && !moduleFile.isEmpty() && QFileInfo::exists(moduleFile);
        }
    } catch (const std::exception&) {
    }
    return false;
}

QStringList GetAutoCASetNsrLst()
{
    QStringList numbers;
    try {
        const QString edition = KVRuntime::gsAppVerTypeCode();
        // The order of the branches matters: an edition "50" whose user type is agency takes the
        // agency branch and yields that one code, not the list of companies. An edition that fits
        // no branch yields an empty list.
        if (edition == u"10") {
            numbers << KVRuntime::GetCompanyInfoVO()->getStringParameter(QStringLiteral("QYSBH"));
        } else if (edition == u"100" || SubApps::IsAgencyUserType()) {
            if (ICompanyInterface* service = CompanyDllGetService())
                if (TBaseAgencyMgrImpl* agency = service->GetAgencyMgr(false))
                    numbers << agency->GetCode();
        } else if (edition == u"50") {
            if (ICompanyInterface* service = CompanyDllGetService())
                numbers = CompanyTaxpayerIds(service->GetAgencyMgr(true));
        }
    } catch (const std::exception& e) {
        KVRuntime::WriteDebugLog(QStringLiteral("GetAutoCASetNsrLst 出现异常 err:") +
                                 QString::fromLocal8Bit(e.what()));
    }
    // Empty numbers are dropped so that the set-up is not run without a taxpayer; duplicates stay.
    numbers.removeAll(QString());
    return numbers;
}

int DoCallAutoCASet()
{
    KVRuntime::WriteDebugLog(QStringLiteral("begin call DoCallAutoCASet.."));
    try {
        QString entry;
        QString module;
        // The lookup serves only as an installation test; entry and module are not used for the
        // call below. With the function installed but no numbers, the loop is skipped and the
        // result is 0.
        if (!FindFuncModule(setUpCode(), entry, module))
            return -1;
        for (const QString& number : GetAutoCASetNsrLst()) {
            QString params = SetFuncParamsValue(QString(), QStringLiteral("NSRSBH"), number);
            // The call takes params as its buffer, and on failure that buffer is logged as the
            // error text. This copy keeps the request for the log lines before and after the call.
            const QString asked = params;
            KVRuntime::WriteDebugLog(
                QStringLiteral("begin call ExecuteFuncEx funccode:[%1],Param:").arg(setUpCode()) +
                asked);
            if (::ExecuteFuncExWithBuffer(QString(), setUpCode(), params) != 0) {
                KVRuntime::WriteDebugLog(
                    QStringLiteral("ExecuteFuncEx  funncode:%1 Err:%2").arg(setUpCode(), params));
                return -1;
            }
            KVRuntime::WriteDebugLog(
                QStringLiteral("End call ExecuteFuncEx funccode:[%1],Param:").arg(setUpCode()) +
                asked);
        }
        KVRuntime::WriteDebugLog(QStringLiteral("End call DoCallAutoCASet.."));
        return 0;
    } catch (const std::exception& e) {
        KVRuntime::WriteDebugLog(QStringLiteral("DoCallAutoCASet 出现异常 err:") +
                                 QString::fromLocal8Bit(e.what()));
        return -1;
    }
}

void StartAutoSetHBLTCACert()
{
    KVRuntime::WriteDebugLog(QStringLiteral("begin Call StartAutoSetHBLTCACert.."));
    g_setUpCall = AsyncCall([] { (void)DoCallAutoCASet(); });
    GetAsyncCallsHelper()->AddAsyncCall(g_setUpCall);
    KVRuntime::WriteDebugLog(QStringLiteral("End Call StartAutoSetHBLTCACert.."));
}

} // namespace AutoCASet
