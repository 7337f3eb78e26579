/*
 * Provides the two containers for a browser control, one embedded and one a dialog. Both strip the
 * parts of their base form that a page does not need, create the control when Browse is first
 * called and delete it in their own destructor. Callers configure and open the page through
 * Browse.
 */
#include "container/browser/f_WebFormShow.h"

#include "container/browser/f_QuenzorBrowse.h"

#include <QEvent>
#include <QFrame>
#include <QLabel>
#include <QLayout>
#include <QToolBar>

namespace {
const QString WebBrowserCaption = QStringLiteral(" WEB浏览器");
}

TfrmWebShow::TfrmWebShow(QWidget* host) : Tfrm_CustomEx(host)
{
    setWindowTitle(WebBrowserCaption);
    setProperty(CommandWindowProperty, true);
    if (ModuleToolbar)
        ModuleToolbar->hide();
    if (pnlToolResize)
        pnlToolResize->hide();
}

TfrmWebShow::~TfrmWebShow()
{
    // Deleted here, while the form is still whole, instead of later with the children in the
    // QWidget destructor; the deleted control leaves its parent's child list, so it is not freed
    // twice.
    delete m_browse;
}

TQuenzorBrowse* TfrmWebShow::Browse()
{
    if (!m_browse) {
        m_browse = new TQuenzorBrowse(this);
        // The page takes the room the form keeps free below its tool bar.
        if (auto* column = qobject_cast<QBoxLayout*>(layout())) {
            // Runs backwards so that taking an item out does not shift the ones still to be
            // checked.
            for (int i = column->count() - 1; i >= 0; --i)
                if (column->itemAt(i)->spacerItem())
                    delete column->takeAt(i);
            column->setStretchFactor(m_browse, 1);
        }
    }
    return m_browse;
}

bool TfrmWebShow::event(QEvent* event)
{
    // Tests m_browse instead of calling Browse, so activating a form without a page does not
    // create a control.
    if (event->type() == QEvent::WindowActivate && RefreshOnActivate && m_browse)
        m_browse->Refresh();
    return Tfrm_CustomEx::event(event);
}

TfrmWebShowDlg::TfrmWebShowDlg(QWidget* owner) : Tfrm_CustomDlgNew(owner)
{
    setWindowTitle(WebBrowserCaption);
    SetTitle(WebBrowserCaption);
    if (pnl_bottom) {
        pnl_bottom->setFixedHeight(0);
        pnl_bottom->hide();
    }
    SetClientSize(805, 440);
}

TfrmWebShowDlg::~TfrmWebShowDlg()
{
    delete m_browse;
}

TQuenzorBrowse* TfrmWebShowDlg::Browse()
{
    if (!m_browse) {
        m_browse = new TQuenzorBrowse(pnl_client);
        connect(m_browse, &TQuenzorBrowse::windowColorRequested, this,
                &TfrmWebShowDlg::SetBodyColor);
    }
    return m_browse;
}

void TfrmWebShowDlg::SetBodyColor(const QColor& color)
{
    // The name selector keeps the style off the child widgets; 0x8E for red, green and blue gives
    // "#8e8e8e" as both background and border.
    pnlBody->setStyleSheet(
        QStringLiteral("#pnlBody{background:%1;border:1px solid %1;}").arg(color.name()));
}
