// The main window's command tables: the WM_COPYDATA commands and private messages that modules,
// worker threads and other processes send to it. Each code has one handler, installed by the
// part of the window (or of the start-up) that owns the work; a code without handler has no
// effect and answers its table's default. Once the closing flag is set, every code is ignored.
// The tables touch no window: TMainFrameCommands publishes the window and adds the handlers that
// reach windows.
#pragma once

#include "platform/MessageCodes.h"
#include "platform/WinTypes.h"

#include <QHash>
#include <QString>
#include <functional>

namespace MainFrameCmd {

// WM_COPYDATA commands (COPYDATASTRUCT::dwData).
enum CopyData : quintptr {
    OpenModuleForm = 1282,
    TabCaption = 1298,
    ActivateTab = 1301,
    PageClosed = 1302,
    StatusText = 1304,
    ReLogin = 1312,
    ChangeCompany = 1313,
    MenuVisibility = 1314,
    CloseTab = 1315,
    CloseOtherTabs = 1316,
    Bulletins = 1318,
    ChangeCompanyContext = 1319,
    UserCaption = 1328,
    PageMode = 1329,
    ExecAppsFunc = 1360,
    ListPanel = 1361,
    MenuBadge = 1363,
    SharedMemory = 1364,
    CloseAllModalForms = 1367,
    SwitchCompanyContext = 2304,
    InitSubAppView = 2305,
    ClearCompanyContext = 2306,
    FreeSubAppView = 2307,
    InitSubAppCompany = 2308,
    FreeSubAppCompany = 2309,
    IsSubAppCompanyInit = 2310,
    ResumeCompanyContext = 2311,
    RefreshPrivileges = 2312,
    InvoiceNotices = 2321,
    CurrentTaxpayerNumber = 2322,
    UpgradeParameters = 3024,
    Restart = 3026,
    ReDiffer = 3027,
    IndustryName = 3029,
    RelocateOperateAction = 3030,
    WebPageRequest = 3031,
    EmuShowNotify = 3032,
    AssistantItem = 3035,
    QueryClientExit = 3124,
};

// Private messages.
enum Message : UINT {
    WindowPosChanged = 0x0047,
    CloseWindow = 1281,
    HelpPage = 1284,
    CollapseHelp = 1286,
    AppHelp = 1296,
    ReapplySkin = 1303,
    SysExit = 1305,
    SysLogout = 1312,
    SysChangeCompany = 1313,
    QueryActiveForm = 1330,
    CloseAllTabsSingle = 1332,
    RefreshStatusBar = 1344,
    ReloadNavBarAndMenus = 1362,
    CloseTabsSingle = 1365,
    RunInMainThread = 1366,
    MaximizeToWorkArea = 2049,
    OpenFuncByParams = 2313,
    CreateCloudSetup = KVMsg::CreateCloudSetup,
    ShowCustomGuide = 3034,
    ShowDevicePanel = 3023,
    CloseSplash = 3125,
    BringAppToFront = 5120,
};

} // namespace MainFrameCmd

class TMainFrameCommandTable
{
public:
    using CopyDataHandler = std::function<LRESULT(const QString& text)>;
    using MessageHandler = std::function<LRESULT(WPARAM wParam, LPARAM lParam)>;

    // Installs the built-in handlers of 2321 (the invoice notices the modules library fetched:
    // nothing shows them, so the message is logged as unhandled) and 2322.
    TMainFrameCommandTable();
    TMainFrameCommandTable(const TMainFrameCommandTable&) = delete;
    TMainFrameCommandTable& operator=(const TMainFrameCommandTable&) = delete;

    // Replaces the handler of a code of the tables; false for a code that is not in them.
    [[nodiscard]] bool OnCopyData(quintptr code, CopyDataHandler handler);
    [[nodiscard]] bool OnMessage(UINT code, MessageHandler handler);

    // From the closing flag on, the tables are no longer consulted.
    void SetClosing(bool closing) { m_closing = closing; }
    bool Closing() const { return m_closing; }

    // The window procedure.
    LRESULT Dispatch(UINT message, WPARAM wParam, LPARAM lParam);

    // The reply channel of the parameter-string commands: with `innnerMsgParamUUID` set, the
    // text is stored in the user bag under that value.
    static void StoreReply(const QString& params);

private:
    LRESULT dispatchCopyData(const COPYDATASTRUCT& data);
    LRESULT currentTaxpayerNumber(const QString& params);

    bool m_closing = false;
    QHash<quintptr, CopyDataHandler> m_copyData;
    QHash<UINT, MessageHandler> m_messages;
};
