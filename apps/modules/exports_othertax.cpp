// Export of the other-tax page: the portal's function dispatcher calls it like any other Show
// export; the page takes nothing from the caller's parameter block. Nothing thrown inside
// crosses the library boundary.
#include "ExportGuard.h"
#include "modulepages/f_OtherTaxSoft.h"
#include "platform/KVExport.h"
#include "platform/WinTypes.h"
#include "runtime/KVFunctionsExports.h"
#include "runtime/KVSession.h"

#include <QPointer>
#include <QWidget>

namespace {

// The page made last.
QPointer<TfrmOtherTaxSoft>& lastOtherTaxPage()
{
    static QPointer<TfrmOtherTaxSoft> page;
    return page;
}

} // namespace

// A new page docked in parent (filling it), or shown on its own without one.
KV_EXPORT_C void ShowOtherTaxSoft(HWND appHandle, QWidget* parent, char** /*params*/)
{
    ModuleExports::guardedWindow("ShowOtherTaxSoft", [&] {
        KVRuntime::SetAppHandle(appHandle);
        auto* page = new TfrmOtherTaxSoft(parent);
        lastOtherTaxPage() = page;
        if (parent) {
            page->setWindowFlags(Qt::Widget | Qt::FramelessWindowHint);
            page->setGeometry(parent->rect());
        }
        page->show();
    });
}
KV_FUNCTION_EXPORT(ShowOtherTaxSoft);
