// The main window's work around the edges put together on the window: the deferred events and
// the reminder worker of the post-login start, the reminder pop-up of the "KV-MESSAGE"
// channel, locate requests from other programs (3030), the upgrade prompt (3024) and the
// desktop assistant's notification (3032), the portable device (3023 and the pull-out link),
// web pages of modules (3031) and the QR-code picture. The codes that carried addresses (3022,
// 3025, 3033, 3031) become in-process queued calls or ids of requests kept in the process.
#pragma once

#include "mainwindow/f_AgentBridge.h"
#include "mainwindow/f_DevicePanel.h"
#include "mainwindow/f_KVNavigatorDispatch.h"
#include "mainwindow/f_LocateRequests.h"
#include "mainwindow/f_MainFrameBackground.h"
#include "mainwindow/f_UpgradePrompt.h"
#include "mainwindow/f_WebPageRequests.h"

#include <QObject>
#include <QPointer>
#include <QThread>
#include <memory>

class Tfrm_MainFrame;
class TFuncTabs;
class TMainFrameCommands;
class TMessageBadgeKeeper;
class INavigatorViewModel;

namespace f_MenuBar {
class TQzMenuItem;
}

struct TPeripheryServices
{
    TLocateHooks locate;
    TFunctionOpener opener;
    // The facts of the upgrade prompt other than the product list (the start-up's).
    std::function<TUpgradeFacts()> upgradeFacts;
};

class TMainFramePeriphery : public QObject
{
public:
    TMainFramePeriphery(Tfrm_MainFrame& frame, TMainFrameCommands& commands,
                        TPeripheryServices services);
    ~TMainFramePeriphery() override;

    TTriggerEventLst& DeferredEvents() { return m_events; }
    TLocateRequests& Locate() { return *m_locate; }
    TAgentBridge& Agent() { return *m_agent; }
    TDevicePanel& Device() { return *m_device; }
    // The usage records of the portal, its sub-applications and its function pages; on when
    // the environment updater is installed ("NeedInstallerKvEnvUpdate").
    TUsageReporter& Usage() { return *m_usage; }
    // The end of the operator's work: every open tab's use ended, the last first, then every
    // open record, then a pause for the updater.
    void EndUsageReporting(const TFuncTabs& tabs);
    // Shows the pages modules ask for with 3031; without one they are dropped.
    void SetWebPageShow(TWebPageShow show) { m_showWebPage = std::move(show); }
    // The post-login step with the device panel's tour queued before it (message 3023).
    std::function<void()> WithDevicePanelPosted(std::function<void()> step);
    // Fills what the opener leaves open: the left menu's selection by function code.
    void CompleteOpener(TFunctionOpener& opener);
    // The QR-code picture's function ("FuncEWMFuncCode" of the micro portal).
    const QString& QrCodeFunction() const { return m_qrCodeFunction; }
    // The per-login worker: call-backs registered, the unread count on the badge.
    void StartReminderThread();
    void ShowMessagePopupAt(f_MenuBar::TQzMenuItem* item);
    // Hands the operator's login (with a fresh session token, never the password) and the
    // window's handle to the message centre.
    void TrackMessageData();
    // The badge rules of the navigation view model on the "KV-MESSAGE" item.
    void ApplyMessageBadgeStyle(INavigatorViewModel* model);
    // The settings channel: function "01010-01-09" for the sub-application in use.
    void DoSettingClick(f_MenuBar::TQzMenuItem* item);
    const QString& LastSettingsSubApp() const { return m_lastSettingsSubApp; }
    // The micro portal's guide of the current function ("CustomGuideFile"), on the tour.
    void ShowCustomGuide();
    // The kept 3024 text; the prompt shows queued after it arrived.
    void ShowUpgradePrompt();
    const QString& UpgradeParameters() const { return m_upgradeParams; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    TMessageBadgeKeeper* badge();

    Tfrm_MainFrame& m_frame;
    TPeripheryServices m_services;
    TTriggerEventLst m_events;
    std::unique_ptr<TLocateRequests> m_locate;
    TAgentBridge* m_agent = nullptr;
    TDevicePanel* m_device = nullptr;
    std::unique_ptr<TUsageReporter> m_usage;
    TWebPageShow m_showWebPage;
    QString m_qrCodeFunction;
    std::unique_ptr<TMessageBadgeKeeper> m_badge;
    // Where the reminder workers hand over their count; deleting it releases a waiting worker.
    std::unique_ptr<QObject> m_reminderContext = std::make_unique<QObject>();
    QList<QPointer<QThread>> m_reminderThreads;
    QString m_upgradeParams;
    QString m_lastSettingsSubApp;
};
