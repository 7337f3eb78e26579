// What choosing a company needs from other parts, replaceable for tests: the CA check of the
// company's key, the environment check after it, the company-data synchronisation, the
// new-company guide, the company selection dialog and the portal functions that sub-applications
// name. The modules library uses the defaults below; tests install their own.
//
// The services live in the runtime, so that the modules library and its host (a test among them)
// share one set. Each member may be left empty: the default answer then holds.
#pragma once

#include "f_CompanyRecords.h"

#include <QString>

#include <functional>
#include <memory>

class TCompanyListMgr;

// What the selection dialog is asked to show and what it answers.
struct TCompanySelectRequest
{
    TCompanyListMgr* list = nullptr;
    // In: the company to preselect (by QYID, else by taxpayer id); out on OK: the chosen one.
    TTextRecord record = NewCompanyRecord();
    bool largeList = false;
    QString ignoreQyid;
    bool showAddButton = false;
    bool noChecks = false;
    QString closeConfirmText;
    // Out: milliseconds the company check of the chosen company took.
    int checkTimeMs = 0;
};

struct TCompanyLoginServices
{
    // The CA check of the company's key: -1 refused (the check has told the operator), 1
    // refused with the message given, anything else passes. Default: passes (no CA check
    // object is installed).
    std::function<int(const QString& nsrsbh, QString& message)> validateCA;
    // The environment check after a company passed (may start an upgrade). Default: nothing.
    std::function<void(const QString& qyid, const QString& nsrsbh)> checkEnvironment;
    // The company-data synchronisation between the account store and the tax device. Default:
    // DoSyncCompanyBusiness.
    std::function<bool()> syncCompanyBusiness;
    // The new-company guide on a parameter string; true when the guide finished. Default:
    // ShowNewCompanyGuide.
    std::function<bool(QString& params)> newCompanyGuide;
    // Shows the selection dialog modally; true on OK. Default (ShowCompanySelectDialog): the
    // real dialog.
    std::function<bool(TCompanySelectRequest& request)> selectDialog;
    // Runs a portal function on a parameter string (reply in place). Default:
    // ExecuteFuncWithBuffer.
    std::function<bool(const QString& funcCode, QString& params)> executeFunction;
};

// Replaces the installed services; nullptr restores the defaults.
void SetCompanyLoginServices(std::shared_ptr<TCompanyLoginServices> services);
// The installed services; empty when none are installed.
std::shared_ptr<TCompanyLoginServices> InstalledCompanyLoginServices();

// Each call goes to the installed member, else to the default.
int ValidateCompanyCA(const QString& nsrsbh, QString& message);
void CheckEnvironmentOnLogin(const QString& qyid, const QString& nsrsbh);
bool SyncCompanyBusinessOnLogin();
bool StartNewCompanyGuide(QString& params);
bool ExecuteCompanyFunction(const QString& funcCode, QString& params);
