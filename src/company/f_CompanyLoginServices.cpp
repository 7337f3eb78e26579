/*
 * Routes the steps around choosing a company to replaceable functions. One set of services is kept
 * under a single key in the runtime; each call fetches it and uses the matching member if it is
 * filled, else a built-in answer.
 */
#include "f_CompanyLoginServices.h"

#include "f_CompanyDataSync.h"
#include "f_NewCompanyGuide.h"
#include "runtime/KVFunctions.h"
#include "runtime/KVSeams.h"

namespace {

// Made on each use: the library's statics may still be under construction.
QString slot()
{
    return QStringLiteral("company/loginServices");
}

} // namespace

void SetCompanyLoginServices(std::shared_ptr<TCompanyLoginServices> services)
{
    KVRuntime::Seams::Set(slot(), std::move(services));
}

std::shared_ptr<TCompanyLoginServices> InstalledCompanyLoginServices()
{
    // The cast is unchecked, so nothing but a TCompanyLoginServices may be stored under this key.
    return std::static_pointer_cast<TCompanyLoginServices>(KVRuntime::Seams::Get(slot()));
}

int ValidateCompanyCA(const QString& nsrsbh, QString& message)
{
    const auto services = InstalledCompanyLoginServices();
    // An empty std::function throws when called, hence the test of the member as well as of the
    // set. The default 0 is neither -1 nor 1 and so means passed.
    return services && services->validateCA ? services->validateCA(nsrsbh, message) : 0;
}

void CheckEnvironmentOnLogin(const QString& qyid, const QString& nsrsbh)
{
    // The local shared pointer keeps the set alive during the call, even if the callback installs
    // another one.
    const auto services = InstalledCompanyLoginServices();
    if (services && services->checkEnvironment)
        services->checkEnvironment(qyid, nsrsbh);
}

bool SyncCompanyBusinessOnLogin()
{
    const auto services = InstalledCompanyLoginServices();
    return services && services->syncCompanyBusiness ? services->syncCompanyBusiness()
                                                     : DoSyncCompanyBusiness();
}

bool StartNewCompanyGuide(QString& params)
{
    const auto services = InstalledCompanyLoginServices();
    return services && services->newCompanyGuide ? services->newCompanyGuide(params)
                                                 : ShowNewCompanyGuide(params);
}

bool ExecuteCompanyFunction(const QString& funcCode, QString& params)
{
    const auto services = InstalledCompanyLoginServices();
    // An installed function's result is final: false does not lead on to the default.
    if (services && services->executeFunction)
        return services->executeFunction(funcCode, params);
    return ExecuteFuncWithBuffer(nullptr, funcCode, params);
}
