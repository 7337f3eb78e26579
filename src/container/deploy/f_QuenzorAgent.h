// The desktop assistant: a floating window of a separate product (library
// QuenzorAgent/QuenzorAgent.so under the program folder) that lists help items and registered
// functions. The agent binds the library's entry points by name; the helper decides whether
// the assistant is used, keeps the help groups registered with it, turns its extension-tool
// lists into help XML and answers its callbacks.
#pragma once

#include "container/deploy/QuenzorAgentAbi.h"
#include "container/deploy/f_StrParse.h"

#include <QJsonArray>
#include <QString>
#include <QStringList>

#include <array>
#include <functional>
#include <memory>
#include <vector>

// One operation per entry point of the library, in the library's order.
class TAbstractQuenzorAgent
{
public:
    virtual ~TAbstractQuenzorAgent() = default;
    virtual void StartAppMonitor(int a, int b) = 0;
    virtual void StopAppMonitor() = 0;
    virtual void HideQuenzorAgent() = 0;
    virtual void GetAppRegListInfo(int kind, QString& list, QString& params) = 0;
    virtual int ExecAppRegFunc(int a, int b, const QString& id, QString& params) = 0;
    virtual int ExecAppRegFuncByCode(int a, int b, const QString& id, QString& params) = 0;
    virtual void GetAppRegProductList(QString& params) = 0;
    virtual bool CheckFuncDisplay(const QString& code, QString& text) = 0;
    virtual void ExecFuncode(int kind, const QString& code, QString& text) = 0;
    virtual void GetItemIDByCode(const QString& code, QString& id) = 0;
    virtual void InitMonitor(void* window, const QzCallbacks& callbacks, QString& params) = 0;
    virtual int SetApplicationHandle(int a, int b) = 0;
    virtual void ClearFixedOptions(const QString& group) = 0;
    virtual void AddFixedOptions(const QString& group, const QString& options) = 0;
    virtual void ShowQuenzorAgentDialog(const QString& a, const QString& b, const QString& c) = 0;
    virtual void ShowQuenzorAgentDialogEx(bool flag, const QString& text,
                                          const QStringList& texts) = 0;
    virtual void ShowQuenzorAgent(int mode) = 0;
    virtual void RefreshQuenzorAgent() = 0;
    virtual void CloseQuenzorAgent() = 0;
    virtual void MoveQuenzorAgent(int x, int y, bool flag) = 0;
    virtual void SetCustomQuenzorAgent(int kind, const QString& name, const QString& params) = 0;
    virtual void ShowQuenzorAgentCG(int mode) = 0;
    virtual int SetApplicationHandleEx(void* application, void* mainForm, QString& params) = 0;
    virtual void NotifyAppRegItemClickInfo(int a, int b) = 0;
    virtual void ChangeQuenzorAgentStyle(const QString& topic, const QString& params) = 0;
};

// Binds the library by name. An operation whose entry point is missing does nothing; those
// with a parameter text put "ResultStrMsg" ("未找到导出方法 <name>") into it instead and
// answer -1 (or false).
class TQuenzorAgent : public TAbstractQuenzorAgent
{
public:
    enum Entry : int {
        eStartAppMonitor,
        eStopAppMonitor,
        eHideQuenzorAgent,
        eGetAppRegListInfo,
        eExecAppRegFunc,
        eExecAppRegFuncByCode,
        eGetAppRegProductList,
        eCheckFuncDisplay,
        eExecFuncode,
        eGetItemIDByCode,
        eInitMonitor,
        eSetApplicationHandle,
        eClearFixedOptions,
        eAddFixedOptions,
        eShowQuenzorAgentDialog,
        eShowQuenzorAgentDialogEx,
        eShowQuenzorAgent,
        eRefreshQuenzorAgent,
        eCloseQuenzorAgent,
        eMoveQuenzorAgent,
        eSetCustomQuenzorAgent,
        eShowQuenzorAgentCG,
        eSetApplicationHandleEx,
        eNotifyAppRegItemClickInfo,
        eChangeQuenzorAgentStyle,
        EntryCount
    };

    // The library's path; logs when the file is missing. The library is not loaded here.
    TQuenzorAgent();
    ~TQuenzorAgent() override;
    TQuenzorAgent(const TQuenzorAgent&) = delete;
    TQuenzorAgent& operator=(const TQuenzorAgent&) = delete;

    static QString LibraryPath();
    // Loads the library and binds every entry point it has; true when loaded.
    bool LoadDLL();
    void UnloadDLL();
    bool IsLoaded() const { return m_handle != nullptr; }
    bool HasEntry(Entry entry) const { return m_entries[size_t(entry)] != nullptr; }

    void StartAppMonitor(int a, int b) override;
    void StopAppMonitor() override;
    void HideQuenzorAgent() override;
    void GetAppRegListInfo(int kind, QString& list, QString& params) override;
    int ExecAppRegFunc(int a, int b, const QString& id, QString& params) override;
    int ExecAppRegFuncByCode(int a, int b, const QString& id, QString& params) override;
    void GetAppRegProductList(QString& params) override;
    bool CheckFuncDisplay(const QString& code, QString& text) override;
    void ExecFuncode(int kind, const QString& code, QString& text) override;
    void GetItemIDByCode(const QString& code, QString& id) override;
    void InitMonitor(void* window, const QzCallbacks& callbacks, QString& params) override;
    int SetApplicationHandle(int a, int b) override;
    void ClearFixedOptions(const QString& group) override;
    void AddFixedOptions(const QString& group, const QString& options) override;
    void ShowQuenzorAgentDialog(const QString& a, const QString& b, const QString& c) override;
    void ShowQuenzorAgentDialogEx(bool flag, const QString& text,
                                  const QStringList& texts) override;
    void ShowQuenzorAgent(int mode) override;
    void RefreshQuenzorAgent() override;
    void CloseQuenzorAgent() override;
    void MoveQuenzorAgent(int x, int y, bool flag) override;
    void SetCustomQuenzorAgent(int kind, const QString& name, const QString& params) override;
    void ShowQuenzorAgentCG(int mode) override;
    int SetApplicationHandleEx(void* application, void* mainForm, QString& params) override;
    void NotifyAppRegItemClickInfo(int a, int b) override;
    void ChangeQuenzorAgentStyle(const QString& topic, const QString& params) override;

private:
    // ExecAppRegFunc and ExecAppRegFuncByCode: the same call, by id or by code.
    int execRegistered(Entry which, int a, int b, const QString& id, QString& params);
    template <typename Fn> Fn entry(Entry which) const
    {
        return reinterpret_cast<Fn>(m_entries[size_t(which)]);
    }

    QString m_path;
    void* m_handle = nullptr;
    std::array<void*, EntryCount> m_entries{};
};

struct THelpItem
{
    QString id;
    QString Title;
    std::unique_ptr<TStrParse> Caption;
    QString funccode;
    QString funParams;
};

// The caller's handler of a help item (its function code and parameters).
using THelpItemCallback = std::function<void(const QString& funcCode, const QString& params)>;

struct THelpGroup
{
    int Mode = 1;
    QString id;
    QString comment;
    QString FontName;
    int WaitTime = 4000;
    int BoxWidth = 118;
    int FontSize = 14;
    int FontColor = 255;
    std::vector<THelpItem> Items;
    int Flag = 1;
    THelpItemCallback Callback;
};

// What the assistant asks of the main window; every member may be empty.
struct TAgentHost
{
    std::function<void*()> hostWindow;              // the host form's window
    std::function<QString()> contextParams;         // the main window's context parameters
    std::function<void(const QString&)> showNotify; // help XML built from extension tools
    std::function<void(const QString& text, QString& params)> itemClick;
    // Runs a function of the base application directly (no readying of the application).
    std::function<bool(const QString& funcCode, QString& params)> runBaseFunction;
    // Adds "AppCode", "FunCode" and "TabName" of the active function tab to the value.
    std::function<void(QString& rdcj)> describeActiveTab;
    // Usage gathering of a click: id, title, style code, "RDCJ_KZXX" value.
    std::function<void(const QString&, const QString&, const QString&, const QString&)> reportClick;
};

class TQuenzorAgentHelper
{
public:
    // Binds the library and starts its monitor when the assistant is used.
    explicit TQuenzorAgentHelper(TAgentHost host);
    ~TQuenzorAgentHelper();
    TQuenzorAgentHelper(const TQuenzorAgentHelper&) = delete;
    TQuenzorAgentHelper& operator=(const TQuenzorAgentHelper&) = delete;

    void StartAppMonitor(int a, int b) { m_agent->StartAppMonitor(a, b); }
    void InitMonitor(void* window, QString& params);
    void AutoShow(int mode);
    void RegisterHelpGroup(int mode, const QString& groupId);
    void RemoveHelpGroups(int mode);
    void ClearHelpOptions();
    void CloseAgent() { m_agent->CloseQuenzorAgent(); }
    int ExecAppRegFuncByCode(int a, int b, QString& params, const QString& id);
    void ChangeQuenzorAgentStyle(const QString& topic, const QString& params);
    void SetGuideInfo(const QJsonArray& guideInfo) { m_guideInfo = guideInfo; }
    void LoadAgent();

    // The help groups of the XML (comments and elements without "id" skipped); groups with
    // items are kept, each with the callback.
    void ParseOnlineHelpXml(const QString& xml, const THelpItemCallback& callback);
    // Help XML of one group from the assistant's extension-tool list (a JSON array); empty for
    // anything else, which also leaves the kept list alone.
    QString ExtToolsToHelpXml(const QString& text, const QString& groupId);
    // The library's callbacks.
    void AgentNotifyCallback(int kind, const QString& text, QString& params);
    int AgentExecCallback(int kind, const QString& id, QString& params);
    // Runs a function the assistant names; always 0.
    int ExecuteAgentFunc(const QString& code, QString& params);

    TQuenzorAgent& Agent() { return *m_agent; }
    const std::vector<std::unique_ptr<THelpGroup>>& HelpGroups() const { return m_helpGroups; }
    const QString& FirstItemParams() const { return m_firstItemParams; }
    const QJsonArray& GuideInfo() const { return m_guideInfo; }
    const QString& LastParams() const { return m_lastParams; }

private:
    std::vector<std::unique_ptr<THelpGroup>> m_helpGroups;
    QString m_firstItemParams;
    QJsonArray m_guideInfo;
    QString m_lastParams;
    TAgentHost m_host;
    std::unique_ptr<TQuenzorAgent> m_agent;
};

// Whether the assistant is used (decided once per helper lifetime): "MainView"/"ShowHelpFloat"
// of the micro portal, else of the portal; forced on with style "zs" on frame "A01", inner
// version 1, when the separately installed assistant is found.
bool UseAgentHelpFloat();
bool UseAgentAutoShow();
// "zs" or empty; valid after UseAgentHelpFloat.
QString GetAgentStyleCode();
// The separately installed assistant named in the user's registry.
bool FindInstalledAssistant(QString& path);

// The main window's side, used when the helper is created.
void SetAgentHost(TAgentHost host);
// The single helper, created on first use.
TQuenzorAgentHelper* GetAgentHelper();
// Frees the helper and forgets the decision (end of the program; tests).
void FreeAgentHelper();

void AgentShowExtTools(QString& params);
void ShowAgentOnlineHelps(const QString& xml, const QString& groupId, int mode,
                          const THelpItemCallback& callback);
