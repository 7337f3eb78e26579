// How the exports show a module page: inside the caller's parent control, filling it, or on its
// own until it closes (then freed) when the caller gives no parent.
#pragma once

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

} // namespace ModuleExports
