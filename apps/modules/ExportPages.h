// How the exports show a module page: inside the caller's parent control, filling it, or on its
// own until it closes (then freed) when the caller gives no parent.
#pragma once

#include "uikit/f_CustomDlgNew.h"
#include "uikit/f_CustomForm.h"
#include "uikit/f_DialogKeys.h"

#include <QEvent>
#include <QList>
#include <QPointer>
#include <QTimer>
#include <QWidget>

namespace ModuleExports {

// While a page lies over its parent's own controls, those are hidden: a person sees only the
// page, so the Tab key and a screen reader go through it alone. They show again once the page is
// hidden or gone.
class CoveredControls final : public QObject
{
public:
    explicit CoveredControls(QWidget* page) : QObject(page), m_page(page)
    {
        const auto siblings =
            page->parentWidget()->findChildren<QWidget*>(Qt::FindDirectChildrenOnly);
        for (QWidget* sibling : siblings)
            if (sibling != page && !sibling->isWindow() && !sibling->isHidden()) {
                m_covered << sibling;
                sibling->hide();
            }
        page->installEventFilter(this);
    }
    ~CoveredControls() override { showAgain(); }

    bool eventFilter(QObject*, QEvent* event) override
    {
        // Only the page's own hiding: a parent hidden with it hides them all anyway.
        if (event->type() == QEvent::Hide && m_page->isHidden())
            showAgain();
        return false;
    }

private:
    void showAgain()
    {
        for (const QPointer<QWidget>& covered : std::as_const(m_covered))
            if (covered)
                covered->show();
        m_covered.clear();
    }

    QWidget* m_page;
    QList<QPointer<QWidget>> m_covered;
};

inline void showPage(Tfrm_Custom* page, QWidget* parent)
{
    if (parent) {
        page->setParent(parent, Qt::Widget);
        page->setGeometry(parent->rect());
        page->show();
        new CoveredControls(page);
        // It lies over what the parent showed: once the run that shows it has ended (the
        // caller may hold its page disabled until then), the typing goes where the page's show
        // put it, else into its first field, never to a control it covers.
        QTimer::singleShot(0, page, [page] { DialogKeys::KeepFocusIn(page); });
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
