// Exports of the app centre: the product list of a company handed in from outside, and the
// app-centre window, modal or embedded in the caller's control.
#include "ExportGuard.h"
#include "core/f_GlobalDefine.h"
#include "external/f_BusinessImpl.h"
#include "external/f_Yyzx.h"
#include "platform/KVExport.h"
#include "runtime/KVFunctionsExports.h"
#include "runtime/KVSession.h"

#include <QWidget>

namespace {

QString appcentreRequest(char** buffer)
{
    return buffer && *buffer ? ReadBufferText(*buffer, ParamBufferSize) : QString();
}

} // namespace

// Taxpayer number, client tag and the product XML, each a zero-terminated UTF-8 text.
KV_EXPORT_C bool cpxxrk(const char* nsrsbh, const char* clientTag, const char* xml)
{
    return ModuleExports::guarded("cpxxrk", [&] {
        return AppCentre::StoreProductList(QString::fromUtf8(nsrsbh), QString::fromUtf8(clientTag),
                                           QString::fromUtf8(xml));
    });
}

KV_EXPORT_C void OpenYyzxForm(HWND appHandle, QWidget*, char** buffer)
{
    ModuleExports::guardedWindow("OpenYyzxForm", [&] {
        if (!AppCentre::YyzxShouldOpen(appcentreRequest(buffer)))
            return;
        KVRuntime::SetAppHandle(appHandle);
        auto* form = new Tfrm_Yyzx(nullptr);
        form->ShowModal();
        Tfrm_Custom::Free(form);
    });
}
KV_FUNCTION_EXPORT(OpenYyzxForm);

// The nine-argument embedding form: the six words after the parent are not read.
KV_EXPORT_C void OpenYyzxFormEx(HWND appHandle, QWidget* parent, quintptr, quintptr, quintptr,
                                quintptr, quintptr, quintptr, char** buffer)
{
    ModuleExports::guardedWindow("OpenYyzxFormEx", [&] {
        if (!AppCentre::YyzxShouldOpen(appcentreRequest(buffer)))
            return;
        KVRuntime::SetAppHandle(appHandle);
        auto* form = new Tfrm_Yyzx(parent);
        form->setParent(parent, Qt::Widget | Qt::FramelessWindowHint);
        if (parent)
            form->setGeometry(parent->rect());
        form->showMaximized();
    });
}
KV_FUNCTION_EXPORT(OpenYyzxFormEx);
