// What the running portal does when it is asked to log in again, to change the current company,
// to switch, resume or drop the context of a taxpayer, to ready or free a sub-application's view
// or company, to re-apply privileges, to re-run the regional difference or to restart. The main
// window's commands (WM_COPYDATA from modules and, for the codes the portal's windows declare,
// from other processes of the same user) come here. A switch to another company is allowed
// only for a company the logged-in operator may work for, and re-applies his privileges.
#pragma once

#include "platform/WinTypes.h"

#include <QHash>
#include <QString>
#include <QStringList>
#include <functional>

class TMainFrameCommands;
class TPortalMainFrame;

// The taxpayers whose company context was set up in this run, with their company ids.
class TSubAppView;

class TCompanyContextCache
{
public:
    bool Holds(const QString& taxpayerId) const;
    void Remember(const QString& taxpayerId, const QString& companyId);
    void Forget(const QString& taxpayerId);
    void Clear();
    QString CompanyId(const QString& taxpayerId) const;

private:
    QHash<QString, QString> m_companies; // taxpayer id (upper case) → company id
};

class TCompanyContext
{
public:
    // terminate ends the application when a company could not be set up after a change, or
    // when the login after a log-out failed (default: the window is hidden and the portal ends
    // through its shutdown, without asking, with exit code 1).
    explicit TCompanyContext(TPortalMainFrame& frame, std::function<void()> terminate = {});

    // Routes the codes 1312, 1313, 1319, 1364, 2304–2312, 3026, 3027, 3029 and the plain
    // message 1344 to the operations below. A re-login (1312) or restart (3026) answers 0 when
    // done, -1 when the person said no or it failed, and QuestionBusy at once while another of
    // them still runs.
    static constexpr LRESULT QuestionBusy = -2;
    void InstallHandlers(TMainFrameCommands& commands);

    bool ReLoginOrChangeCompany(QString& params, bool relogin, bool confirm);
    bool ChangeCurCompany(const QString& params);
    bool SwitchCompanyContext(const QString& params);
    bool ResumeCompanyContext(const QString& taxpayerId);
    int InitSubAppView(const QString& params);
    int FreeSubAppView(const QString& params);
    int InitSubAppCompany(const QString& params);
    int FreeSubAppCompany(const QString& params);
    int IsSubAppCompanyInit(const QString& params);
    int ClearCompanyContext(const QString& params);
    void RefreshUserAuthrz();

    TCompanyContextCache& Cache() { return m_cache; }

private:
    // Clears what the operator who logs out left in the process, before the next one logs in:
    // his password-check marks, his login's time, mode and online session, his agency and the
    // company contexts set up for him.
    void forgetLeavingOperator();
    // The login after a log-out up to the new operator's window; a failure has ended the portal.
    bool logInAgain(QString& request, const QString& locateRequest);
    bool loadNewContext(QString& request, const QString& locateRequest, bool relogin);
    // Ends the open usage records of the work that stops here; a re-login also makes the next
    // report announce the portal's start again.
    void endUsageRecords(bool relogin);
    bool initCompany(QString& request, bool terminateOnFailure);
    // Shows the main window again for the new context and starts its default view.
    bool reloadMainFrame(const QString& locateRequest);
    // The view a company change shows again: the view of the first tab, else the current one.
    TSubAppView* viewToReload() const;

    TPortalMainFrame& m_frame;
    std::function<void()> m_terminate;
    TCompanyContextCache m_cache;
    bool m_questionOpen = false; // a re-login or restart request is running
};

// Whether the logged-in operator may work for the company (his company list).
[[nodiscard]] bool OperatorMayUseCompany(const QString& companyId);
// The operator's session forbids a company change: it permits exactly one company. The frame
// codes "A02" and "A03" allow a change whatever the session says.
[[nodiscard]] bool SessionForbidsCompanyChange();
// The company id of a taxpayer id; empty when none.
QString CompanyIdOfTaxpayer(const QString& taxpayerId);
// Sub-applications that are installed but not in the list get their functions back.
void EnablePermsForOtherSubApps(const QStringList& enabledCodes);
// Writes the logged-in operator into the shared block other programs read (a failure is logged).
void PublishUserInfo();
// Re-initialises the current company's encryption type (nothing when the library is missing).
void ReinitCompanyCryptType();
