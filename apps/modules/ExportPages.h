// How the exports show a module page: inside the caller's parent control, filling it, or on its
// own until it closes (then freed) when the caller gives no parent.
#pragma once

#include "uikit/f_CustomDlgNew.h"
#include "uikit/f_CustomForm.h"

#include <QWidget>

namespace ModuleExports {

inline void showPage(Tfrm_Custom* page, QWidget* parent)
{
    if (parent) {
        page->setParent(parent, Qt::Widget);
        page->setGeometry(parent->rect());
        page->show();
        return;
    }
    page->ShowModal();
    Tfrm_Custom::Free(page);
}

// Places a window of this library into a host control as a page of it, filling the host. A
// dialog shows no title bar there: the host names its pages.
inline QWidget* embedPage(QWidget* page, QWidget* host)
{
    if (auto* dialog = qobject_cast<Tfrm_CustomDlgNew*>(page))
        dialog->pnl_Titile->hide();
    page->setWindowFlags(Qt::Widget);
    page->setParent(host);
    if (host)
        page->setGeometry(host->rect());
    page->show();
    return page;
}

} // namespace ModuleExports
