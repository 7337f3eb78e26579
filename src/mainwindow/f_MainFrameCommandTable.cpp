#include "mainwindow/f_MainFrameCommandTable.h"

#include "core/Gbk.h"
#include "core/f_DataVO.h"
#include "core/f_GlobalDefine.h"
#include "runtime/KVLog.h"
#include "runtime/KVRedact.h"
#include "runtime/KVSession.h"

#include <exception>

namespace Cmd = MainFrameCmd;

namespace {

// One row of the tables: what a code answers without handler, and the debug lines written
// around its handler ("%1" stands for the command's text, redacted).
struct CommandRow
{
    LRESULT defaultResult = 0;
    const char* beginLine = nullptr;
    const char* endLine = nullptr;
};

const QHash<quintptr, CommandRow>& copyDataTable()
{
    static const QHash<quintptr, CommandRow> table = {
        {Cmd::OpenModuleForm, {}},
        {Cmd::TabCaption, {}},
        {Cmd::ActivateTab, {}},
        {Cmd::PageClosed, {}},
        {Cmd::StatusText, {}},
        {Cmd::ReLogin, {}},
        {Cmd::ChangeCompany, {}},
        {Cmd::MenuVisibility, {}},
        {Cmd::CloseTab, {}},
        {Cmd::CloseOtherTabs, {}},
        {Cmd::Bulletins, {}},
        {Cmd::ChangeCompanyContext, {}},
        {Cmd::UserCaption, {}},
        {Cmd::PageMode, {}},
        {Cmd::ExecAppsFunc,
         {-1, "begin  Recive CONST_WM_USER_EXC_APPSFUNC.. Params:%1",
          "end  Recive CONST_WM_USER_EXC_APPSFUNC.. Params:%1"}},
        {Cmd::ListPanel, {}},
        {Cmd::MenuBadge, {}},
        {Cmd::SharedMemory, {}},
        {Cmd::CloseAllModalForms,
         {0, "begin CONST_WM_USER_CLOSE_AllShowModalForm ",
          "end CONST_WM_USER_CLOSE_AllShowModalForm "}},
        {Cmd::SwitchCompanyContext, {-1}},
        {Cmd::InitSubAppView, {-1}},
        {Cmd::ClearCompanyContext, {-1}},
        {Cmd::FreeSubAppView, {-1}},
        {Cmd::InitSubAppCompany, {-1}},
        {Cmd::FreeSubAppCompany, {-1}},
        {Cmd::IsSubAppCompanyInit, {-1}},
        {Cmd::ResumeCompanyContext, {-1}},
        {Cmd::RefreshPrivileges, {}},
        {Cmd::InvoiceNotices, {}},
        {Cmd::CurrentTaxpayerNumber, {-1}},
        {Cmd::UpgradeParameters, {}},
        {Cmd::Restart, {}},
        {Cmd::ReDiffer,
         {-1, "begin  Recive CONST_WM_USER_REDIFFER.. Params:[%1]",
          "End  Recive CONST_WM_USER_REDIFFER.. "}},
        {Cmd::IndustryName, {}},
        {Cmd::RelocateOperateAction,
         {0, "begin  Recive CONST_WM_USER_RELOCATE_OPERATE_ACTION.. Params:%1",
          "End  Recive CONST_WM_USER_RELOCATE_OPERATE_ACTION.. "}},
        {Cmd::WebPageRequest, {}},
        {Cmd::EmuShowNotify,
         {0, "begin Recive CONST_WM_USER_EMU_SHOW_NOTIFY Msg..",
          "End Recive CONST_WM_USER_EMU_SHOW_NOTIFY Msg.."}},
        {Cmd::AssistantItem, {}},
        {Cmd::QueryClientExit,
         {0, "begin Recive :WM_PLMV_QUERYCLINTEXIT ", "End Recive :WM_PLMV_QUERYCLINTEXIT "}},
    };
    return table;
}

const QHash<UINT, CommandRow>& messageTable()
{
    static const QHash<UINT, CommandRow> table = {
        {Cmd::WindowPosChanged, {}},
        {Cmd::CloseWindow, {}},
        {Cmd::HelpPage, {}},
        {Cmd::CollapseHelp, {}},
        {Cmd::AppHelp, {}},
        {Cmd::ReapplySkin, {}},
        {Cmd::SysExit, {}},
        {Cmd::SysLogout, {}},
        {Cmd::SysChangeCompany, {}},
        {1320, {}},
        {1321, {}},
        {3072, {}},
        {Cmd::QueryActiveForm, {}},
        {Cmd::CloseAllTabsSingle, {}},
        {Cmd::RefreshStatusBar, {}},
        {Cmd::ReloadNavBarAndMenus, {}},
        {Cmd::CloseTabsSingle, {}},
        {Cmd::RunInMainThread, {-1}},
        {Cmd::MaximizeToWorkArea, {}},
        {Cmd::OpenFuncByParams, {}},
        {Cmd::CreateCloudSetup, {}},
        {Cmd::ShowCustomGuide, {}},
        {Cmd::ShowDevicePanel, {}},
        {Cmd::CloseSplash,
         {0, "begin Recive WM_WM_CLOSESPLASH Msg.", "End Recive WM_WM_CLOSESPLASH Msg."}},
        {Cmd::BringAppToFront, {}},
    };
    return table;
}

void logLine(const char* line, const QString& text)
{
    if (!line)
        return;
    QString out = QString::fromUtf8(line);
    if (out.contains(QLatin1String("%1")))
        out = out.arg(KVRuntime::RedactParams(text));
    KVRuntime::WriteDebugLog(out);
}

template <typename Handler>
LRESULT runRow(const CommandRow& row, const Handler* handler, const QString& text,
               const std::function<LRESULT(const Handler&)>& call)
{
    logLine(row.beginLine, text);
    const LRESULT result = handler && *handler ? call(*handler) : row.defaultResult;
    logLine(row.endLine, text);
    return result;
}

// The text of a copy-data block: up to its first zero, whatever size the sender named.
QString copyDataText(const COPYDATASTRUCT& data)
{
    const auto* bytes = static_cast<const char*>(data.lpData);
    if (!bytes || data.cbData == 0)
        return QString();
    return Gbk::decode(QByteArray(bytes, int(qstrnlen(bytes, data.cbData))));
}

} // namespace

TMainFrameCommandTable::TMainFrameCommandTable()
{
    m_copyData.insert(Cmd::InvoiceNotices, [](const QString& params) {
        logLine("Recive CONST_WM_USER_INVOICE_MSG Msg, not handled. Params:[%1]", params);
        return LRESULT(0);
    });
    m_copyData.insert(Cmd::CurrentTaxpayerNumber,
                      [this](const QString& params) { return currentTaxpayerNumber(params); });
}

bool TMainFrameCommandTable::OnCopyData(quintptr code, CopyDataHandler handler)
{
    if (!copyDataTable().contains(code))
        return false;
    m_copyData.insert(code, std::move(handler));
    return true;
}

bool TMainFrameCommandTable::OnMessage(UINT code, MessageHandler handler)
{
    if (!messageTable().contains(code))
        return false;
    m_messages.insert(code, std::move(handler));
    return true;
}

LRESULT TMainFrameCommandTable::Dispatch(UINT message, WPARAM wParam, LPARAM lParam)
{
    if (m_closing)
        return 0;
    if (message == KVMsg::WM_COPYDATA) {
        const auto* data = reinterpret_cast<const COPYDATASTRUCT*>(lParam);
        return data ? dispatchCopyData(*data) : 0;
    }
    const auto row = messageTable().constFind(message);
    if (row == messageTable().constEnd())
        return 0;
    const auto handler = m_messages.constFind(message);
    return runRow<MessageHandler>(*row, handler == m_messages.constEnd() ? nullptr : &*handler,
                                  QString(),
                                  [&](const MessageHandler& h) { return h(wParam, lParam); });
}

LRESULT TMainFrameCommandTable::dispatchCopyData(const COPYDATASTRUCT& data)
{
    const auto row = copyDataTable().constFind(data.dwData);
    if (row == copyDataTable().constEnd())
        return 0;
    const QString text = copyDataText(data);
    const auto handler = m_copyData.constFind(data.dwData);
    return runRow<CopyDataHandler>(*row, handler == m_copyData.constEnd() ? nullptr : &*handler,
                                   text, [&](const CopyDataHandler& h) { return h(text); });
}

void TMainFrameCommandTable::StoreReply(const QString& params)
{
    const QString key = GetFuncParamsValue(params, QStringLiteral("innnerMsgParamUUID"));
    if (!key.isEmpty())
        KVRuntime::GetUserInfoVO()->setStringParameter(key, params);
}

LRESULT TMainFrameCommandTable::currentTaxpayerNumber(const QString& params)
{
    try {
        const QString number =
            KVRuntime::GetCompanyInfoVO()->getStringParameter(QStringLiteral("QYSBH"));
        StoreReply(SetFuncParamsValue(params, QStringLiteral("RDCJNSRSBH"), number));
        return 0;
    } catch (const std::exception& e) {
        KVRuntime::WriteDebugLog(
            QStringLiteral("GetCurNsrsbh Param:%1, Err :%2 :")
                .arg(KVRuntime::RedactParams(params), QString::fromUtf8(e.what())));
        return -1;
    }
}
