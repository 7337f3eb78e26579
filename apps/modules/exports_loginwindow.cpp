// Exports of the own-password window; loading the library puts the login window and the
// password-change dialog behind the login flow. The parent is a widget of the calling process; the
// parameter buffer is the caller's 5,120-byte block (UTF-8, zero-terminated). Nothing thrown
// inside crosses the library boundary.
#include "ExportGuard.h"
#include "core/f_GlobalDefine.h"
#include "login/f_LoginForm.h"
#include "login/f_ModifyPwdDialog.h"
#include "login/f_OperatorModifyPwd.h"
#include "platform/KVExport.h"
#include "runtime/KVFunctionsExports.h"
#include "runtime/KVLog.h"
#include "runtime/KVSession.h"

#include <QWidget>

#include <exception>

namespace {

// The windows need the host's widget application. In a host without one the login flow gets no
// window and says so, while a login that needs no window still goes through.
template <typename Factory> Factory inWidgetHost(Factory factory)
{
    return [factory = std::move(factory)]() -> std::invoke_result_t<Factory> {
        if (!ModuleExports::hostCanShowWindows("[LoginWindows]"))
            return nullptr;
        return factory();
    };
}

// The login flow of this library shows these windows, unless its host installed others.
const TDefaultLoginWindows g_windows{inWidgetHost(LoginWindowFactory()),
                                     inWidgetHost(ModifyPwdDialogFactory())};

HWND configCenterHandle(char** params)
{
    const QString text = params ? ReadBufferText(*params, ParamBufferSize) : QString();
    return HWND(ReadParamValue(text, QStringLiteral("ConfigCenterHandle")).toULongLong());
}

} // namespace

KV_EXPORT_C void ShowOperatorModifyPwdProc(quintptr appHandle, QWidget* parent, char** params)
{
    ModuleExports::guardedWindow("[ShowOperatorModifyPwdProc]", [&] {
        KVRuntime::SetAppHandle(HWND(appHandle));
        auto* form = new Tfrm_OperatorModifyPwdInner(nullptr);
        form->setConfigCenterHandle(configCenterHandle(params));
        if (parent) {
            form->setParent(parent, Qt::Widget);
            form->show();
        } else {
            form->ShowModal();
            Tfrm_Custom::Free(form);
        }
    });
}
KV_FUNCTION_EXPORT(ShowOperatorModifyPwdProc);

KV_EXPORT_C void ShowOperatorModifyPwdProcEx(quintptr appHandle, QWidget* parent, char** params)
{
    if (!ModuleExports::hostCanShowWindows("[ShowOperatorModifyPwdProcEx]"))
        return;
    try {
        auto* form = new Tfrm_OperatorModifyPwdInner(parent);
        form->setConfigCenterHandle(configCenterHandle(params));
        if (params && !WriteBufferText(*params, ParamBufferSize, OperatorModifyPwdFrameParams()))
            KVRuntime::WriteLog(QStringLiteral("[ShowOperatorModifyPwdProcEx] reply not written"));
        // Embedded: fills the parent, without border.
        form->setWindowFlags(Qt::Widget | Qt::FramelessWindowHint);
        if (parent)
            form->setGeometry(parent->rect());
        form->showMaximized();
    } catch (const std::exception& e) {
        KVRuntime::Log(
            KVRuntime::LogLevel::Error, QStringLiteral("0"),
            QStringLiteral("[70018516]调用子系统功能点函数[%1]出错。出错信息[%2]")
                .arg(QStringLiteral("ShowOperatorModifyPwdProcEx"), QString::fromUtf8(e.what())));
    }
}
KV_FUNCTION_EXPORT(ShowOperatorModifyPwdProcEx);
