// The desktop assistant and the sub-application deployment joined to the portal's main window:
// the container's assistant helper behind the main window's assistant interface, the window's
// side of the helper (its context, notifications, click reports and base-application runs), the
// start-up's calls, the deployment's navigation refresh, and what the window's close ends.
#pragma once

#include "mainwindow/f_AgentBridge.h"

class TPortalMainFrame;
struct TMainFrameServices;

// The main window's assistant interface over the process-wide assistant helper.
class TContainerAgentHelper : public IAgentHelper
{
public:
    bool UseAgentHelpFloat() override;
    void ShowAgentOnlineHelps(const QString& helpXml, const QString& groupId,
                              THelpCallback callback) override;
    void ClearHelpOptions() override;
    QString AgentShowExtTools(const QString& name) override;
    QJsonArray GuideInfo() override;
    void SetGuideInfo(const QJsonArray& guides) override;
    QString GuideParams() override;
    QString AgentStyleCode() override;
};

// Fills what the start-up left empty: binding and styling the assistant after the login, closing
// it and stopping a download in progress when the window closes.
void JoinAssistantAndDeployment(TMainFrameServices& services);
// The window's side of the assistant helper and the deployment's refresh of its navigation;
// installs the window's assistant interface.
void InstallAssistantAndDeploymentHooks(TPortalMainFrame& frame);
void UninstallAssistantAndDeploymentHooks();
// After the start-up chain: when the assistant is used, its application monitor starts and it
// shows without help lists.
void StartDesktopAssistant();
