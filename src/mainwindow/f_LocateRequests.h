// Requests that reach the main window from outside its controls: locating a company and a
// function for another program, the company change behind it, the settings channel, and the
// browser processes that must go before the portable device does.
#pragma once

#include "mainwindow/f_PostLoginStart.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <functional>

// The start-up's and the container's side of a locate request.
struct TLocateHooks
{
    std::function<QString()> currentCompanyTaxId; // current company "QYSBH"
    std::function<bool(const QString& taxId)> companyKnown;
    std::function<void(const QString& params)> storeCmdLineParams;
    std::function<void(const QString& text)> showSplash;
    std::function<void()> closeSplash;
    // Adds the company of the stored parameters ("SimpleInit=1"); false with the text to show.
    std::function<bool(QString& result)> addCompany;
    std::function<void()> closeOtherTabs; // all function tabs but the first
    std::function<bool(const QString& params)> changeCompany;
    std::function<void(const QString& text)> showInfo;
};

class TLocateRequests : public QObject
{
public:
    TLocateRequests(TLocateHooks hooks, TFunctionOpener opener, QObject* parent = nullptr);

    // A request while a modal dialog is open waits until the dialog has closed: the
    // operator's input in it is never thrown away.
    void LocateOperatorAction(const QString& params);
    void DoLocateOperation(const QString& params);
    int PendingCount() const { return int(m_waiting.size()); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void runWaiting();
    // Tells the operator and answers true when the request would open a function they may
    // not use.
    bool refusedWithoutRight(const QString& params);

    TLocateHooks m_hooks;
    TFunctionOpener m_opener;
    QStringList m_waiting;
    QPointer<QWidget> m_modal;
};

// ---- The company change of the main window ----

struct TCompanyChangeHooks
{
    std::function<bool()> tryEnterBusy;
    std::function<void()> leaveBusy;
    std::function<QString()> currentCompanyTaxId;
    std::function<bool()> notifyOtherProcessEnabled; // SysCofig "NotifyOtherProcess" = "1"
    std::function<void()> notifyOtherProcess;
    // The start-up's re-login or company change; true when the company changed. It may add
    // keys to params.
    std::function<bool(QString& params)> reLoginOrChangeCompany;
    std::function<void()> closeBrowserPages; // close all pages and hide the host
    std::function<void()> tellMessageCentre; // main window handle and the reset state list
    std::function<void()> syncCompanyToCommon;
    std::function<void(int logoutSystemTime)> gatherSwitch;
};
// False when the application is busy, the change failed or threw.
[[nodiscard]] bool AppChangeCompany(const TCompanyChangeHooks& hooks, const QString& params);

// ---- The settings channel ----

// The sub-application the settings function is run for: the current function's application,
// else the current sub-application; the base application gives way to the one remembered from
// the last settings run; an active tab's application wins.
QString SettingsSubApp(const QString& currentFuncApp, const QString& currentSubApp,
                       const QString& lastSettingsSubApp, const QString& activeTabApp,
                       const QString& baseAppCode);

// ---- Browser processes ----

// Ends the suite's class-room browsers of this frame code (except the one the exclusion text
// names) and every browser this process started, as a child or detached. Only this user's
// processes running the suite's browser program are looked at. The number ended.
int KillBrowserProcesses(const QString& browserImage, const QString& frameCode, bool keepClassRoom);
// The browser program: the browser folder's, else the program folder's CefLib one; empty when
// neither exists.
QString BrowserImagePath(const QString& browserFolder, const QString& programFolder);

// The device was pulled out: the message, the browsers ended, the databases closed, then the
// process ends with -1. `end` ends the process (tests).
void EndAfterDevicePulledOut(const QString& message, const std::function<void()>& killBrowsers,
                             const std::function<void(int code)>& end);

// ---- Small operations of the main window ----

namespace f_MenuBar {
class TMenuBar;
class TQzMenuItem;
} // namespace f_MenuBar

// Selects the first visible left-menu item, depth first, that runs a function (execute mode 1)
// whose "funccode" is the code (case ignored); an invisible item hides its sub-menus. The item
// selected, nullptr when none matches.
f_MenuBar::TQzMenuItem* SelectLeftMenuByFuncCode(f_MenuBar::TMenuBar* menu, const QString& code);

// The QR-code picture's function ("FuncEWMFuncCode"), run with a 5120-byte buffer; failures
// are logged. Nothing happens without a function.
void RunQrCodeFunction(const QString& funcCode);
