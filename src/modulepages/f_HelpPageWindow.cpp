#include "modulepages/f_HelpPageWindow.h"

#include "foundation/f_ModuleServices.h"
#include "uikit/f_DialogKeys.h"

#include <QApplication>
#include <QEvent>
#include <QLabel>
#include <QVBoxLayout>

#include <algorithm>
#include <utility>

namespace {

// The browser program's window fills its area without a tool bar of its own.
const QString kPageOptions = QStringLiteral("OpenMode=1;HideWebBoarder=1;HideToolBar=1");

} // namespace

THelpPageWindow::THelpPageWindow(QWidget* owner, const QString& title) : Tfrm_CustomDlgNew(owner)
{
    setAttribute(Qt::WA_DeleteOnClose);
    setObjectName(QStringLiteral("frmHelpPage"));
    SetTitle(title);
    pnl_bottom->setFixedHeight(0);
    pnl_bottom->hide();
    auto* column = new QVBoxLayout(pnl_client);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    m_waitingText = new QLabel(QStringLiteral("正在打开页面，请稍候..."), pnl_client);
    m_waitingText->setTextFormat(Qt::PlainText);
    m_waitingText->setAlignment(Qt::AlignCenter);
    m_waitingText->setMinimumHeight(40);
    m_waitingText->installEventFilter(this);
    column->addWidget(m_waitingText);
    m_pageHost = new QWidget(pnl_client);
    m_pageHost->setObjectName(QStringLiteral("pnlPage"));
    // The window opens with the keys where its page will be, not on the title bar's buttons.
    m_pageHost->setFocusPolicy(Qt::StrongFocus);
    m_pageHost->setAccessibleName(title);
    column->addWidget(m_pageHost, 1);
    // The browser program's window is placed into a native window inside the page area, which
    // makes the area native too: from then on the program's window covers it.
    m_pageHost->installEventFilter(this);
    SetClientSize(900, 600);
}

bool THelpPageWindow::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_pageHost && event->type() == QEvent::WinIdChange) {
        m_waitingText->hide();
        passKeysToPage();
    } else if (watched == m_waitingText && event->type() == QEvent::Paint && !m_drawn) {
        // The first page of the process loads the browser library, which holds the window up
        // for a while: the window shows its waiting text first.
        m_drawn = true;
        QMetaObject::invokeMethod(this, &THelpPageWindow::openPending, Qt::QueuedConnection);
    }
    return Tfrm_CustomDlgNew::eventFilter(watched, event);
}

void THelpPageWindow::passKeysToPage()
{
    // The page's panel, once there, takes the keys the area held for it, and its place in the
    // Tab order.
    const QList<QWidget*> controls = m_pageHost->findChildren<QWidget*>();
    if (m_pageHost->focusPolicy() == Qt::NoFocus ||
        std::none_of(controls.cbegin(), controls.cend(), [](const QWidget* control) {
            return (control->focusPolicy() & Qt::TabFocus) == Qt::TabFocus;
        }))
        return;
    const bool areaHeldKeys = focusWidget() == m_pageHost;
    m_pageHost->setFocusPolicy(Qt::NoFocus);
    if (areaHeldKeys)
        DialogKeys::KeepFocusIn(m_pageHost);
}

void THelpPageWindow::open(const QUrl& page)
{
    m_pending = page;
    if (m_drawn)
        openPending();
}

void THelpPageWindow::openPending()
{
    if (m_pending.isEmpty())
        return;
    // The same area again: the program already there goes to the page.
    const QString address = std::exchange(m_pending, QUrl()).toString(QUrl::FullyEncoded);
    if (OpenMultiProcWebBrowser(m_pageHost, address, 0, nullptr, nullptr, kPageOptions) != 1)
        close(); // a portal that cannot show pages
}

void THelpPageWindow::ShowPage(QWidget* owner, const QString& title, const QUrl& page)
{
    THelpPageWindow* window = nullptr;
    for (QWidget* shown : QApplication::topLevelWidgets()) {
        auto* candidate = dynamic_cast<THelpPageWindow*>(shown);
        if (candidate && candidate->Title() == title && candidate->isVisible())
            window = candidate;
    }
    if (!window) {
        window = new THelpPageWindow(owner, title);
        if (owner)
            window->move(owner->frameGeometry().center() - window->rect().center());
    }
    window->show();
    window->raise();
    window->activateWindow();
    window->open(page);
}
