// The main window's work around the edges put together on the window: the deferred events and
// the reminder worker of the post-login start, the reminder pop-up of the "KV-MESSAGE"
// channel, locate requests from other programs (3030), the upgrade prompt (3024) and the
// desktop assistant's notification (3032). The codes that carried addresses (3022, 3025, 3033)
// become in-process queued calls.
#pragma once

#include "mainwindow/f_AgentBridge.h"
#include "mainwindow/f_KVNavigatorDispatch.h"
#include "mainwindow/f_LocateRequests.h"
#include "mainwindow/f_MainFrameBackground.h"
#include "mainwindow/f_UpgradePrompt.h"

#include <QObject>
#include <memory>

class Tfrm_MainFrame;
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

private:
    TMessageBadgeKeeper* badge();

    Tfrm_MainFrame& m_frame;
    TPeripheryServices m_services;
    TTriggerEventLst m_events;
    std::unique_ptr<TLocateRequests> m_locate;
    TAgentBridge* m_agent = nullptr;
    std::unique_ptr<TMessageBadgeKeeper> m_badge;
    QString m_upgradeParams;
    QString m_lastSettingsSubApp;
};
