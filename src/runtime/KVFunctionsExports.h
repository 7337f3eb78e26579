// The call forms of the exports that the function dispatcher runs, and the table that gives the
// form of every export of the modules library. The library checks each runnable export against
// its form where it defines it (KV_FUNCTION_EXPORT), so the dispatcher never calls an export
// through a signature it does not have. Exports of other module libraries are called in the
// module form (ExportForm::ModuleForm).
#pragma once

#include "platform/WinTypes.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <type_traits>

class QWidget;

namespace KVRuntime {

enum class ExportForm {
    // An export of the modules library that is no function: the dispatcher refuses it.
    NotAFunction,
    // bool(app, parent, buffer, capacity): the answer, with the parameter text rewritten in place.
    ModuleForm,
    // bool(app, parent): the answer; no parameters.
    EmbedChecked,
    // void(app, parent, &text): a page; the text may be rewritten in its buffer.
    PageVar,
    // void(app, parent, &text): a page that only reads the text.
    PageConst,
    // void(app, parent, text): a page given the text itself.
    PageText,
    // void(app, parent, buffer, capacity): a page that may rewrite the text in its buffer.
    PageBuffer,
    // void(app, parent): a page embedded in parent; no parameters.
    PageEmbed,
    // void(app, parent, six unused words, &text): the nine-argument embedding form.
    PageEmbedNine,
    // int32_t(app, parent window, &text): 0 when the window or box did its work.
    MessageCall,
    // void(app, two unused words): a modal dialog of its own; no parameters.
    ModalDialog,
    // int32_t(app, url, post, options buffers with their capacities): 1 when the page was given.
    PageProvider,
    // The same without an answer.
    PageProviderVoid,
};

template <ExportForm> struct ExportSignature
{
    using type = void;
};
template <> struct ExportSignature<ExportForm::ModuleForm>
{
    using type = bool (*)(HWND app, void* parent, char* buffer, size_t capacity);
};
template <> struct ExportSignature<ExportForm::EmbedChecked>
{
    using type = bool (*)(HWND app, void* parent);
};
template <> struct ExportSignature<ExportForm::PageVar>
{
    using type = void (*)(HWND app, QWidget* parent, char** params);
};
template <> struct ExportSignature<ExportForm::PageConst>
{
    using type = void (*)(HWND app, QWidget* parent, const char* const* params);
};
template <> struct ExportSignature<ExportForm::PageText>
{
    using type = void (*)(HWND app, QWidget* parent, const char* params);
};
template <> struct ExportSignature<ExportForm::PageBuffer>
{
    using type = void (*)(HWND app, QWidget* parent, char* buffer, size_t capacity);
};
template <> struct ExportSignature<ExportForm::PageEmbed>
{
    using type = void (*)(HWND app, QWidget* parent);
};
template <> struct ExportSignature<ExportForm::PageEmbedNine>
{
    using type = void (*)(HWND app, QWidget* parent, quintptr, quintptr, quintptr, quintptr,
                          quintptr, quintptr, char** params);
};
template <> struct ExportSignature<ExportForm::ModalDialog>
{
    using type = void (*)(HWND app, intptr_t, intptr_t);
};
template <> struct ExportSignature<ExportForm::MessageCall>
{
    using type = int32_t (*)(HWND app, HWND parent, const char* const* params);
};
template <> struct ExportSignature<ExportForm::PageProvider>
{
    using type = int32_t (*)(HWND app, char* url, size_t urlCapacity, char* post,
                             size_t postCapacity, char* options, size_t optionsCapacity);
};
template <> struct ExportSignature<ExportForm::PageProviderVoid>
{
    using type = void (*)(HWND app, char* url, size_t urlCapacity, char* post, size_t postCapacity,
                          char* options, size_t optionsCapacity);
};

struct TExportFormEntry
{
    std::string_view name;
    ExportForm form;
};

// Every export of the modules library with its form.
inline constexpr TExportFormEntry ModulesExportForms[] = {
    // Pages and windows that function configurations name.
    {"ShowOperatorMgrProc", ExportForm::ModuleForm},
    {"ShowOperatorProc", ExportForm::ModuleForm},
    {"ShowPrivilegeAssignInnerProc", ExportForm::ModuleForm},
    {"ShowPrivilegeAssignInnerProcEx", ExportForm::ModuleForm},
    {"ShowOperatorMgrProcEx", ExportForm::EmbedChecked},
    {"ShowOperatorProcEx", ExportForm::EmbedChecked},
    {"OpenYyzxForm", ExportForm::PageVar},
    {"ShowCompanyMgrProc", ExportForm::PageVar},
    {"ShowComapnayInfoInnerProc", ExportForm::PageVar},
    {"ShowComapnayInfoInnerProcEx", ExportForm::PageVar},
    {"ShowBsyxxszProc", ExportForm::PageVar},
    {"ShowGljgszProc", ExportForm::PageVar},
    {"ShowOtherTaxSoft", ExportForm::PageVar},
    {"Show3rdPartAppProc", ExportForm::PageVar},
    {"Show3rdPartMgrProc", ExportForm::PageVar},
    {"Show3rdAutoSearchProc", ExportForm::PageVar},
    {"RunExternalExe", ExportForm::PageVar},
    {"OpenCloudConfig", ExportForm::PageVar},
    {"ShowFrmNetConfig", ExportForm::PageVar},
    {"ShowOperatorModifyPwdProc", ExportForm::PageVar},
    {"ShowOperatorModifyPwdProcEx", ExportForm::PageVar},
    {"ShowLogoutForm", ExportForm::PageVar},
    {"OpenMulProcBrowser", ExportForm::PageVar},
    {"OpenHelpManualServiceProc", ExportForm::PageVar},
    {"OpenLearnVideo", ExportForm::PageVar},
    {"ShowSecurityConfigProc", ExportForm::PageConst},
    {"ShowDbBackupRestoreProc", ExportForm::PageConst},
    {"ShowLogMgrProc", ExportForm::PageConst},
    {"OpenAbout", ExportForm::PageText},
    {"OpenHelpFile", ExportForm::PageText},
    {"OpenMovieFile", ExportForm::PageText},
    {"ShowFrmParamConfigCenter", ExportForm::PageBuffer},
    {"ShowBsyxxszProcEx", ExportForm::PageEmbed},
    {"ShowGljgszProcEx", ExportForm::PageEmbed},
    {"ShowFrmNetConfigNewEx", ExportForm::PageEmbed},
    {"ShowFrmNetConfigEx", ExportForm::PageEmbed},
    {"Show3rdPartMgrProc2", ExportForm::PageEmbed},
    {"ShowDbBackupRestoreProcEx", ExportForm::PageEmbed},
    {"OpenYyzxFormEx", ExportForm::PageEmbedNine},
    {"ShowCompanyMgrProcEx", ExportForm::PageEmbedNine},
    {"OpenCloudConfigEx", ExportForm::PageEmbedNine},
    {"ShowHistoryMessage", ExportForm::MessageCall},
    {"ShowMessageInfo", ExportForm::MessageCall},
    {"BrowseTuCaoWebProc", ExportForm::PageProvider},
    {"BrowseHelpOnlineProc", ExportForm::PageProviderVoid},
    // Services that their callers bind by name: no function may name them.
    {"AddICCardInfo", ExportForm::NotAFunction},
    {"AddOperator", ExportForm::NotAFunction},
    {"AutoSetCryptType", ExportForm::NotAFunction},
    {"BackupAppDBOnAuto", ExportForm::NotAFunction},
    {"CACommonCheck", ExportForm::NotAFunction},
    {"CallBackToWriteQYDSXX", ExportForm::NotAFunction},
    {"CallBackToWriteQYGSXX", ExportForm::NotAFunction},
    {"CallBackToWriteQYJCXX", ExportForm::NotAFunction},
    {"ChangeHYxx", ExportForm::NotAFunction},
    {"ChangeNsrsbh", ExportForm::NotAFunction},
    {"CheckUpgrade", ExportForm::NotAFunction},
    {"CommonDecryptFile", ExportForm::NotAFunction},
    {"CommonEncryptFile", ExportForm::NotAFunction},
    {"DBSavRestoreDefaultSetting", ExportForm::NotAFunction},
    {"Debug", ExportForm::NotAFunction},
    {"DecryptStr", ExportForm::NotAFunction},
    {"DelOperator", ExportForm::NotAFunction},
    {"DeleteUserCAFile", ExportForm::NotAFunction},
    {"DideDovezeDiredoVodi", ExportForm::NotAFunction},
    {"DoCheckPwdEx", ExportForm::NotAFunction},
    {"DoGetInvoiceToReceiveNotice", ExportForm::NotAFunction},
    {"DownloadRevenueCert", ExportForm::NotAFunction},
    {"EditOperator", ExportForm::NotAFunction},
    {"EditUserInfoEx", ExportForm::NotAFunction},
    {"EncryptStr", ExportForm::NotAFunction},
    {"Error", ExportForm::NotAFunction},
    {"Fatal", ExportForm::NotAFunction},
    {"FilterUserAuthrz", ExportForm::NotAFunction},
    {"FreeCACommonCheck", ExportForm::NotAFunction},
    {"FreeDLLProc", ExportForm::NotAFunction},
    {"GatherCustomJSNoUsedFuncodes", ExportForm::NotAFunction},
    {"GetAutoDbSaveRestore", ExportForm::NotAFunction},
    {"GetCompSWJGDM", ExportForm::NotAFunction},
    {"GetCryptConfigFileByCryptType", ExportForm::NotAFunction},
    {"GetCryptType", ExportForm::NotAFunction},
    {"GetDecryptCfg", ExportForm::NotAFunction},
    {"GetEncryptCfg", ExportForm::NotAFunction},
    {"GetHZOldNsrsbh", ExportForm::NotAFunction},
    {"GetHistoryNsrsbhList", ExportForm::NotAFunction},
    {"GetOperatorList", ExportForm::NotAFunction},
    {"GetOtherTaxView", ExportForm::NotAFunction},
    {"GetSubAppCryptConfigFile", ExportForm::NotAFunction},
    {"GetSubAppCryptType", ExportForm::NotAFunction},
    {"GetSubAppListByCryptType", ExportForm::NotAFunction},
    {"GetSysProcess", ExportForm::NotAFunction},
    {"GeteFiscorChildViews", ExportForm::NotAFunction},
    {"GeteFiscorMenuBarView", ExportForm::NotAFunction},
    {"GeteFiscorMenusView", ExportForm::NotAFunction},
    {"Info", ExportForm::NotAFunction},
    {"InitCurCompanyCryptType", ExportForm::NotAFunction},
    {"InitGlobalCompanyInfo", ExportForm::NotAFunction},
    {"InitGlobalUserInfo", ExportForm::NotAFunction},
    {"InitSubApp", ExportForm::NotAFunction},
    {"InitSubModelParameter", ExportForm::NotAFunction},
    {"IniteFiscorParams", ExportForm::NotAFunction},
    {"IsCryptCommon", ExportForm::NotAFunction},
    {"IsHaveGuide", ExportForm::NotAFunction},
    {"IsIncludeCWGSCompany", ExportForm::NotAFunction},
    {"IsQuenzorCloudEnable", ExportForm::NotAFunction},
    {"LoadAdvSwitchCompanyForm", ExportForm::NotAFunction},
    {"LoadCheckCompanyOnLoginEx", ExportForm::NotAFunction},
    {"LoadInitProc", ExportForm::NotAFunction},
    {"LoadLoginForm", ExportForm::NotAFunction},
    {"LoadSelectCompanyForm", ExportForm::NotAFunction},
    {"Login3rdPartSys", ExportForm::NotAFunction},
    {"Login3rdPartSysEx", ExportForm::NotAFunction},
    {"NewBrowsePlugin_94063DD1392A", ExportForm::NotAFunction},
    {"NewCompanyMgrService", ExportForm::NotAFunction},
    {"PhoneVerifyProcess", ExportForm::NotAFunction},
    {"PopContactToRevenue", ExportForm::NotAFunction},
    {"ReInitAppNetConfig", ExportForm::NotAFunction},
    {"RefreshConfig", ExportForm::NotAFunction},
    {"RefreshCurrentCompanyInfo", ExportForm::NotAFunction},
    {"RegGetBin", ExportForm::NotAFunction},
    {"RegGetDWD", ExportForm::NotAFunction},
    {"RegGetStr", ExportForm::NotAFunction},
    {"RegSetBin", ExportForm::NotAFunction},
    {"RegSetDWD", ExportForm::NotAFunction},
    {"RegSetStr", ExportForm::NotAFunction},
    {"RunNewCompanyGuide", ExportForm::NotAFunction},
    {"SetAutoDbSaveRestore", ExportForm::NotAFunction},
    {"SetCryptType", ExportForm::NotAFunction},
    {"SetSubAppCryptType", ExportForm::NotAFunction},
    {"ShowComapnayInfoProc", ExportForm::NotAFunction},
    {"ShowFrmDBConfig", ExportForm::ModalDialog},
    {"ShowFrmNetConfigNew", ExportForm::ModalDialog},
    {"ShowFrmView", ExportForm::NotAFunction},
    {"ShowLogMgrProcEx", ExportForm::NotAFunction},
    {"ShowSecurityConfigProcEx", ExportForm::NotAFunction},
    {"StartAutoSetHBLTCACert", ExportForm::NotAFunction},
    {"SyncHZPersonAccount", ExportForm::NotAFunction},
    {"TestUpdateServer", ExportForm::NotAFunction},
    {"TransCert", ExportForm::NotAFunction},
    {"UpdateKVData", ExportForm::NotAFunction},
    {"UpgradeApp", ExportForm::NotAFunction},
    {"ValidateCACompany", ExportForm::NotAFunction},
    {"Warn", ExportForm::NotAFunction},
    {"cpxxrk", ExportForm::NotAFunction},
    {"doInvoiceInfoEx", ExportForm::NotAFunction},
};

// The form of an export of the modules library; nothing for a name the library does not export.
constexpr std::optional<ExportForm> ModulesExportForm(std::string_view name)
{
    for (const TExportFormEntry& entry : ModulesExportForms)
        if (entry.name == name)
            return entry.form;
    return std::nullopt;
}

} // namespace KVRuntime

// Placed beside the definition of a runnable export: the build fails unless the table names the
// export with a form whose signature the export has.
#define KV_FUNCTION_EXPORT(name)                                                                   \
    static_assert(                                                                                 \
        std::is_same_v<decltype(&name),                                                            \
                       KVRuntime::ExportSignature<*KVRuntime::ModulesExportForm(#name)>::type>,    \
        #name " does not have the signature of the form the dispatcher calls it by")
