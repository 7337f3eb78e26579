// Exports of the communication files, the upgrade checks and the invoice notices. Texts are
// zero-terminated UTF-8 in the caller's buffers; a buffer's capacity travels with it and an
// answer that does not fit is not written. Nothing thrown inside crosses the library boundary.
#include "ExportGuard.h"
#include "ExportPages.h"
#include "company/f_CompanyOperations.h"
#include "company/f_TaxOfficeCodes.h"
#include "core/f_DataVO.h"
#include "core/f_GlobalDefine.h"
#include "platform/KVExport.h"
#include "platform/MessageCodes.h"
#include "platform/MessageRouter.h"
#include "platform/WinTypes.h"
#include "runtime/KVConfig.h"
#include "runtime/KVFunctions.h"
#include "runtime/KVFunctionsExports.h"
#include "runtime/KVLog.h"
#include "runtime/KVRedact.h"
#include "runtime/KVSession.h"
#include "runtime/KVSubApps.h"
#include "settings/f_CommuniConfig.h"
#include "settings/f_DBConfig.h"
#include "settings/f_DBConnectionFile.h"
#include "settings/f_InvoiceNotice.h"
#include "settings/f_NetConfigInner.h"
#include "settings/f_ParamCenter.h"
#include "settings/f_ParamChannels.h"
#include "settings/f_UpgradeCheck.h"
#include "settings/f_caConfig.h"
#include "startup/Quenzor_Utils_Sys.h"
#include "startup/f_PortableDevice.h"
#include "startup/f_pubfuncs.h"
#include "uikit/f_MainFrameMsg.h"

#include <QHash>
#include <QPointer>
#include <QWidget>

#include <cstddef>
#include <exception>
#include <functional>

namespace {

using ModuleExports::guarded;

// The network settings page is a portal function of this library for as long as it is loaded:
// the login window opens it by its code before any function table is read.
struct NetConfigFunction
{
    NetConfigFunction()
    {
        KVRuntime::RegisterFunc(QLatin1String(NetConfigFuncCode), RunNetConfigFunction);
    }
    ~NetConfigFunction() { KVRuntime::UnregisterFunc(QLatin1String(NetConfigFuncCode)); }
};
const NetConfigFunction g_netConfigFunction;

// The communication and database connection files of one application into its bags; a
// connection file that cannot be read is logged and leaves that bag as it was.
void loadApplicationFiles(const TSubAppInfo& app)
{
    LoadSubAppCommuniConfig(app);
    QString error;
    if (!LoadDBConnections(app, error))
        KVRuntime::WriteLog(error);
}

bool loadCommunicationFiles(const QStringList& codes, char** buffer)
{
    if (const TSubAppInfo* frame = SubApps::GetMainFrameInfo())
        loadApplicationFiles(*frame);
    for (const QString& code : codes) {
        if (const TSubAppInfo* app = SubApps::GetpSubAppInfo(code))
            loadApplicationFiles(*app);
    }
    if (buffer && *buffer)
        (void)WriteBufferText(*buffer, ParamBufferSize, QString());
    return true;
}

TUpgradeContext currentUpgradeContext()
{
    TUpgradeContext context;
    const TDataVO* company = KVRuntime::GetCompanyInfoVO();
    context.companyId = company->getStringParameter(QStringLiteral("QYID"));
    context.taxpayer = company->getStringParameter(QStringLiteral("QYSBH"));
    context.firstAccountCompany = [](QString& taxpayer, QString& companyId) {
        return GetFirstAccountCompany(taxpayer, companyId);
    };
    context.companyTaxOffice = [](const QString& companyId) { return GetCompanySWJGDM(companyId); };
    context.allTaxpayers = [] { return GetAllCompanyNsrsbhList(); };
    context.frameCode = KVRuntime::gsFrameAppCode();
    context.frameInnerVersion = SubApps::FrameInnerVersion();
    context.updateProducts =
        KVRuntime::GetMainFrameDataVO()->getStringParameter(QStringLiteral("VOVI_UpdateProduct"));
    context.runsAtQdk = IsRunningFromDevice();
    if (const TSubAppInfo* device = SubApps::GetpSubAppInfoByPdt(QStringLiteral("07040100050000")))
        context.qdkVersion = device->version;
    context.appFolder = KVRuntime::GetAppPath();
    context.programArguments = CmdLineArguments();
    context.operatorCode = KVRuntime::GetUserInfoVO()->getStringParameter(QStringLiteral("CZY_DM"));
    context.mainWindowHandle = QString::number(KVRuntime::GetMainFrameHandle());
    context.programName = ModuleName();
    context.extraKillList = SubApps::GetSubAppIndividuationParam(
        MicroPortalOrBaseCode(), QStringLiteral("UpdateKillProcess"));
    return context;
}

} // namespace

// The communication files of the frame and every registered sub-application into their bags.
KV_EXPORT_C bool InitSubModelParameter(HWND, char** buffer)
{
    return guarded("InitSubModelParameter", false,
                   [&] { return loadCommunicationFiles(SubApps::GetALLSubAppCodeList(), buffer); });
}

// The same for the frame and the enabled sub-applications, after a regional change.
KV_EXPORT_C bool ReInitAppNetConfig(HWND, char** buffer)
{
    return guarded("ReInitAppNetConfig", false, [&] {
        return loadCommunicationFiles(SubApps::GetEnabledSubAppCodeList(), buffer);
    });
}

// Asks the update service; the JSON answer and the changed parameters are written back.
KV_EXPORT_C int32_t CheckUpgrade(char* answer, size_t answerCapacity, char* params,
                                 size_t paramsCapacity)
{
    return guarded("CheckUpgrade", int32_t(-1), [&] {
        QString text = params ? ReadBufferText(params, paramsCapacity) : QString();
        QString reply;
        const int32_t result = RequestUpgradeCheck(currentUpgradeContext(), reply, text);
        if (answer)
            (void)WriteBufferText(answer, answerCapacity, reply);
        if (params)
            (void)WriteBufferText(params, paramsCapacity, text);
        return result;
    });
}

// Starts the online upgrade; a failure sends "upgradeType=2;" (3024) to the main window unless
// "NeedDownLoadErrHint" is "0".
KV_EXPORT_C int32_t UpgradeApp(char* params, size_t capacity)
{
    return guarded("UpgradeApp", int32_t(-1), [&] {
        QString text = params ? ReadBufferText(params, capacity) : QString();
        const int32_t result = StartUpgrade(currentUpgradeContext(), text);
        if (result != 0 && GetFuncParamsValue(text, QStringLiteral("NeedDownLoadErrHint")) != u"0")
            SendCopyDataToMainFrame(3024, QStringLiteral("upgradeType=2;"));
        if (params)
            (void)WriteBufferText(params, capacity, text);
        return result;
    });
}

// Whether any update server answers.
KV_EXPORT_C bool TestUpdateServer()
{
    return guarded("TestUpdateServer", false, [] { return AnyUpdateServerAnswers(); });
}

// Fetches the taxpayer's invoice-to-receive notices (at most once a day) and tells the main
// window; always 0.
KV_EXPORT_C int32_t doInvoiceInfoEx(const char* taxpayer)
{
    return guarded("doInvoiceInfoEx", int32_t(0), [&] {
        return DoInvoiceInfoEx(taxpayer ? QString::fromUtf8(taxpayer) : QString());
    });
}

// Fetches nothing: False, the result text as given.
KV_EXPORT_C bool DoGetInvoiceToReceiveNotice(const char*, const char*, char*, size_t)
{
    return false;
}

// The network settings page, modal: the one page every entry opens.
KV_EXPORT_C void ShowFrmNetConfigNew(HWND appHandle, intptr_t, intptr_t)
{
    ModuleExports::guardedWindow("ShowFrmNetConfigNew", 0, [&] {
        KVRuntime::SetAppHandle(appHandle);
        ShowNetConfigPage();
        return 0;
    });
}
KV_FUNCTION_EXPORT(ShowFrmNetConfigNew);

// The network settings page inside the host's control; the host frees it with the control.
KV_EXPORT_C void ShowFrmNetConfigNewEx(HWND appHandle, QWidget* parent)
{
    ModuleExports::guardedWindow("ShowFrmNetConfigNewEx", 0, [&] {
        KVRuntime::SetAppHandle(appHandle);
        ModuleExports::embedPage(new Tfrm_NetConfigInner(parent), parent);
        return 0;
    });
}
KV_FUNCTION_EXPORT(ShowFrmNetConfigNewEx);

namespace {

using SettingsPagePlacer =
    std::function<QWidget*(QWidget* host, const QString& params, TParamPageEvents& events)>;

// The windows of this library that the settings centre shows as its pages, by the export their
// function names: each would otherwise open on its own.
const QHash<QString, SettingsPagePlacer>& settingsPagePlacers()
{
    static const QHash<QString, SettingsPagePlacer> placers{
        {QStringLiteral("ShowFrmNetConfig"),
         [](QWidget* host, const QString&, TParamPageEvents&) {
             return ModuleExports::embedPage(new Tfrm_NetConfigInner(host), host);
         }},
        {QStringLiteral("ShowFrmDBConfig"),
         [](QWidget* host, const QString&, TParamPageEvents&) {
             return ModuleExports::embedPage(new Tfrm_DBConfig(host), host);
         }},
        {QStringLiteral("ShowSecurityConfigProc"),
         [](QWidget* host, const QString& params, TParamPageEvents& events) -> QWidget* {
             auto* page = Tfrm_certConfig::Create<Tfrm_certConfig>(params, host);
             if (!page)
                 return nullptr;
             // Unsaved changes are asked about before the centre leaves the page.
             events.onCanLeave = [page = QPointer<Tfrm_certConfig>(page)] {
                 return !page || page->CanClose();
             };
             return ModuleExports::embedPage(page, host);
         }},
    };
    return placers;
}

// The settings centre's pages: the page of the function the menu names, placed into the
// centre. Functions of other modules run with the centre's host as their parent.
bool placeSettingsPage(QWidget* host, const QString& funcCode, TParamPageEvents& events,
                       QString& buffer)
{
    const TFuncConfig* func = SubApps::GetFuncConfigHash(funcCode);
    if (!func || !func->enabled) {
        buffer = SetFuncParamsValue(buffer, QStringLiteral("ExecuteMsg"),
                                    QStringLiteral("功能[%1]没有可显示的设置页面").arg(funcCode));
        return false;
    }
    const auto placer = settingsPagePlacers().constFind(func->funcName.trimmed());
    if (placer != settingsPagePlacers().cend()) {
        if (placer.value()(host, buffer, events))
            return true;
        buffer = SetFuncParamsValue(buffer, QStringLiteral("ExecuteMsg"),
                                    QStringLiteral("功能[%1]的设置页面无法打开").arg(funcCode));
        return false;
    }
    QString url;
    QString plugIns;
    return KVRuntime::ExecuteFuncA(host, funcCode, url, plugIns, buffer);
}

// The settings centre finds its pages here for as long as the library is loaded.
struct SettingsPageProvider
{
    SettingsPageProvider() { SetParamPageProvider(placeSettingsPage); }
    ~SettingsPageProvider() { SetParamPageProvider({}); }
};
const SettingsPageProvider g_settingsPageProvider;

} // namespace

// The parameter settings centre, modal; the centre's parameters are written back.
KV_EXPORT_C void ShowFrmParamConfigCenter(HWND appHandle, QWidget* owner, char* params,
                                          size_t capacity)
{
    ModuleExports::guardedWindow("ShowFrmParamConfigCenter", 0, [&] {
        KVRuntime::SetAppHandle(appHandle);
        const QString text = params ? ReadBufferText(params, capacity) : QString();
        KVRuntime::WriteLog(QStringLiteral("ShowFrmParamConfigCenter := ") +
                            KVRuntime::RedactParams(text));
        auto* centre = new Tfrm_ParamCenter(owner, text);
        centre->ShowModal();
        if (params && !WriteBufferText(params, capacity, centre->Params()))
            KVRuntime::WriteLog(QStringLiteral("ShowFrmParamConfigCenter: the reply does not fit"));
        delete centre;
        return 0;
    });
}
KV_FUNCTION_EXPORT(ShowFrmParamConfigCenter);

namespace {

// The portal's cloud-backup set-up page, asked of the main window (message 2323); null when the
// portal has none or no main window runs.
QWidget* AskCloudSetupPage()
{
    const HWND mainFrame = KVRuntime::GetMainFrameHandle();
    if (!mainFrame || !KVWin::isLocalWindow(mainFrame))
        return nullptr;
    return reinterpret_cast<QWidget*>(KVWin::sendMessage(mainFrame, KVMsg::CreateCloudSetup, 0, 0));
}

} // namespace

// The cloud-backup set-up page of the portal inside the parent control, or on its own without one.
KV_EXPORT_C void OpenCloudConfig(HWND appHandle, QWidget* parent, char**)
{
    ModuleExports::guardedWindow("OpenCloudConfig", 0, [&] {
        QWidget* page = AskCloudSetupPage();
        if (!page)
            return 0;
        KVRuntime::SetAppHandle(appHandle);
        if (parent) {
            page->setParent(parent, Qt::Widget);
            page->setGeometry(parent->rect());
        }
        page->show();
        return 0;
    });
}
KV_FUNCTION_EXPORT(OpenCloudConfig);

// The same page placed into the parent, filling it; the further arguments are not read.
KV_EXPORT_C void OpenCloudConfigEx(HWND appHandle, QWidget* parent, quintptr, quintptr, quintptr,
                                   quintptr, quintptr, quintptr, char**)
{
    ModuleExports::guardedWindow("OpenCloudConfigEx", 0, [&] {
        QWidget* page = AskCloudSetupPage();
        if (!page)
            return 0;
        KVRuntime::SetAppHandle(appHandle);
        page->setParent(parent, Qt::Widget | Qt::FramelessWindowHint);
        if (parent)
            page->setGeometry(parent->rect());
        page->showMaximized();
        return 0;
    });
}
KV_FUNCTION_EXPORT(OpenCloudConfigEx);

// The database connection window, modal.
KV_EXPORT_C void ShowFrmDBConfig(HWND appHandle, intptr_t, intptr_t)
{
    ModuleExports::guardedWindow("ShowFrmDBConfig", 0, [&] {
        KVRuntime::SetAppHandle(appHandle);
        auto* dialog = new Tfrm_DBConfig(nullptr);
        dialog->ShowModal();
        delete dialog;
        return 0;
    });
}
KV_FUNCTION_EXPORT(ShowFrmDBConfig);

// The network settings page: modal without a parent, else inside the parent control.
KV_EXPORT_C void ShowFrmNetConfig(HWND appHandle, QWidget* parent, char**)
{
    ModuleExports::guardedWindow("ShowFrmNetConfig", 0, [&] {
        KVRuntime::SetAppHandle(appHandle);
        ModuleExports::showPage(new Tfrm_NetConfigInner(parent), parent);
        return 0;
    });
}
KV_FUNCTION_EXPORT(ShowFrmNetConfig);

// The network settings page embedded in the parent, filling it.
KV_EXPORT_C void ShowFrmNetConfigEx(HWND appHandle, QWidget* parent)
{
    ModuleExports::guardedWindow("ShowFrmNetConfigEx", 0, [&] {
        KVRuntime::SetAppHandle(appHandle);
        auto* page = new Tfrm_NetConfigInner(parent);
        page->setParent(parent, Qt::Widget | Qt::FramelessWindowHint);
        if (parent)
            page->setGeometry(parent->rect());
        page->showMaximized();
        return 0;
    });
}
KV_FUNCTION_EXPORT(ShowFrmNetConfigEx);
