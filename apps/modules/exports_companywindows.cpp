// Exports of the company windows and the monthly confirmations. A page is shown inside the
// caller's parent widget when one is given, else as a modal window. The parameter buffer is the
// caller's 5,120-byte block (UTF-8, zero-terminated). Nothing thrown inside crosses the library
// boundary.
#include "ExportGuard.h"
#include "ExportPages.h"
#include "company/f_CompanyInfoInner.h"
#include "company/f_ContactConfirm.h"
#include "company/f_PhoneVerify.h"
#include "company/f_TaxAgencyForm.h"
#include "company/f_TaxOfficerForm.h"
#include "core/f_GlobalDefine.h"
#include "platform/KVExport.h"
#include "runtime/KVFunctionsExports.h"
#include "runtime/KVLog.h"
#include "runtime/KVSession.h"

#include <QWidget>

#include <exception>

namespace {

using ModuleExports::guarded;

// The caller passes the address of its buffer pointer, so both levels are checked: a null at
// either one reads as an empty text, and reading stops at ParamBufferSize.
QString paramsText(char** params)
{
    return params && *params ? ReadBufferText(*params, ParamBufferSize) : QString();
}

// Embedded: the page fills the parent, without border.
void embedPage(Tfrm_Custom* page, QWidget* parent)
{
    // setParent with flags hides the widget, so the show has to come last. With a null parent the
    // page becomes a frameless top-level window, and showMaximized alone gives it its size.
    page->setParent(parent, Qt::Widget | Qt::FramelessWindowHint);
    if (parent)
        page->setGeometry(parent->rect());
    page->showMaximized();
}

} // namespace

KV_EXPORT_C void ShowComapnayInfoInnerProc(HWND appHandle, QWidget* parent, char** params)
{
    ModuleExports::guardedWindow("[ShowComapnayInfoInnerProc]", [&] {
        KVRuntime::SetAppHandle(appHandle);
        // Made without a parent because showPage settles that: it moves the page into the parent
        // given, or runs it modally and frees it afterwards.
        auto* page = new Tfrm_CompanyInfoInner(nullptr);
        page->OpenCompany(paramsText(params));
        ModuleExports::showPage(page, parent);
    });
}
KV_FUNCTION_EXPORT(ShowComapnayInfoInnerProc);

KV_EXPORT_C void ShowComapnayInfoInnerProcEx(HWND appHandle, QWidget* parent, char** params)
{
    ModuleExports::guardedWindow("[ShowComapnayInfoInnerProcEx]", [&] {
        KVRuntime::SetAppHandle(appHandle);
        auto* page = new Tfrm_CompanyInfoInner(parent);
        // The request must be read before the reply below, which overwrites the same buffer.
        page->OpenCompany(paramsText(params));
        // Built from an empty text, so the reply carries only width 625 and height 400 and nothing
        // of the request. The page itself does not take this size here; embedPage fits it to the
        // parent.
        const QString size = SetFuncParamsValue(
            SetFuncParamsValue(QString(), QStringLiteral("width"), QStringLiteral("625")),
            QStringLiteral("height"), QStringLiteral("400"));
        // A missing buffer is skipped silently, while a reply that cannot be written is logged;
        // the page is shown in both cases.
        if (params && *params && !WriteBufferText(*params, ParamBufferSize, size))
            KVRuntime::WriteDebugLog(
                QStringLiteral("[ShowComapnayInfoInnerProcEx]reply not written"));
        embedPage(page, parent);
    });
}
KV_FUNCTION_EXPORT(ShowComapnayInfoInnerProcEx);

KV_EXPORT_C void PopContactToRevenue(HWND, char** params)
{
    // Uses guarded, not guardedWindow, so the check also starts in a host without a QApplication.
    guarded("[PopContactToRevenue]", [&] {
        StartContactCheck(ReadParamValue(paramsText(params), QStringLiteral("nsrsbh")));
    });
}

KV_EXPORT_C void ShowBsyxxszProc(HWND appHandle, QWidget* parent, char**)
{
    ModuleExports::guardedWindow("[ShowBsyxxszProc]", [&] {
        KVRuntime::SetAppHandle(appHandle);
        // With a parent this returns while the page is still open; without one it blocks until the
        // page closes.
        ModuleExports::showPage(new Tfrm_Bsyxxsz(nullptr), parent);
    });
}
KV_FUNCTION_EXPORT(ShowBsyxxszProc);

KV_EXPORT_C void ShowBsyxxszProcEx(HWND appHandle, QWidget* parent)
{
    ModuleExports::guardedWindow("[ShowBsyxxszProcEx]", [&] {
        KVRuntime::SetAppHandle(appHandle);
        embedPage(new Tfrm_Bsyxxsz(nullptr), parent);
    });
}
KV_FUNCTION_EXPORT(ShowBsyxxszProcEx);

KV_EXPORT_C void ShowGljgszProc(HWND appHandle, QWidget* parent, char**)
{
    ModuleExports::guardedWindow("[ShowGljgszProc]", [&] {
        KVRuntime::SetAppHandle(appHandle);
        ModuleExports::showPage(new TfrmGljgsz(nullptr), parent);
    });
}
KV_FUNCTION_EXPORT(ShowGljgszProc);

KV_EXPORT_C void ShowGljgszProcEx(HWND appHandle, QWidget* parent)
{
    ModuleExports::guardedWindow("[ShowGljgszProcEx]", [&] {
        KVRuntime::SetAppHandle(appHandle);
        // Although already built inside the parent, the page still goes through embedPage for its
        // frameless flag, geometry and show.
        embedPage(new TfrmGljgsz(parent), parent);
    });
}
KV_FUNCTION_EXPORT(ShowGljgszProcEx);

KV_EXPORT_C void PhoneVerifyProcess()
{
    // The lambda returns nothing, so the caller cannot tell a finished check from one refused for
    // want of a QApplication or ended by an exception; those two only reach the log.
    ModuleExports::guardedWindow("[PhoneVerifyProcess]", [] { RunPhoneVerifyCheck(); });
}
