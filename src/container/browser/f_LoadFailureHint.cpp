/*
 * Covers a web view with a white panel when its page can't be reached and takes it away when the
 * next load starts. The constructor does all the wiring: the page's loadingChanged signal sets
 * m_failed and picks the text, and an event filter on the view reports its moves and visibility.
 * Failures and view events both end in Place, which reads m_failed, so the flag has to be set
 * before Place is called.
 */
#include "container/browser/f_LoadFailureHint.h"

#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QWebEngineLoadingInfo>
#include <QWebEnginePage>
#include <QWebEngineSettings>
#include <QWebEngineView>

namespace {

// Chromium's "the load was aborted": a navigation the page or the suite stopped (a download,
// a command address taken over), no failure a person needs to hear of.
constexpr int AbortedLoad = -3;

bool isUnreachable(const QWebEngineLoadingInfo& info)
{
    if (info.status() != QWebEngineLoadingInfo::LoadFailedStatus || info.errorCode() == AbortedLoad)
        return false;
    // A server that answered with an error status sent a page of its own.
    return info.errorDomain() != QWebEngineLoadingInfo::HttpStatusCodeDomain &&
           info.errorDomain() != QWebEngineLoadingInfo::NoErrorDomain;
}

} // namespace

TLoadFailureHint* TLoadFailureHint::Attach(QWebEngineView* view)
{
    return new TLoadFailureHint(view);
}

// The parent is picked once, here, so the view needs its final parent before Attach; a view
// without one carries the hint as its own child.
TLoadFailureHint::TLoadFailureHint(QWebEngineView* view)
    : QWidget(view->parentWidget() ? view->parentWidget() : view), m_view(view),
      m_text(new QLabel(QString::fromUtf8(HintText)))
{
    setObjectName(QStringLiteral("pnlOfflineHint"));
    setAccessibleName(m_text->text());
    setAutoFillBackground(true);
    QPalette white = palette();
    white.setColor(QPalette::Window, Qt::white);
    setPalette(white);
    m_text->setTextFormat(Qt::PlainText);
    auto* refresh = new QPushButton(QStringLiteral("刷新"));
    refresh->setMinimumSize(72, 28);
    auto* row = new QHBoxLayout;
    row->addWidget(m_text);
    row->addWidget(refresh);
    auto* centred = new QGridLayout(this);
    // Joining the row to this widget's layout also makes the label and the button children of the
    // hint, which then owns them.
    centred->addLayout(row, 0, 0, Qt::AlignCenter);
    hide();

    view->settings()->setAttribute(QWebEngineSettings::ErrorPageEnabled, false);
    view->installEventFilter(this);
    connect(refresh, &QPushButton::clicked, view, &QWebEngineView::reload);
    // Bound to the page the view has now: setPage has to come before Attach, or the hint listens
    // to the wrong page.
    connect(view->page(), &QWebEnginePage::loadingChanged, this,
            [this](const QWebEngineLoadingInfo& info) {
                if (info.status() == QWebEngineLoadingInfo::LoadStartedStatus) {
                    // Cleared along with hiding, or the next move or resize of the view would
                    // bring the hint back through Place.
                    m_failed = false;
                    hide();
                } else if (isUnreachable(info)) {
                    // A refused certificate is no fault of the network: the person should
                    // not look for one there.
                    const bool untrusted =
                        info.errorDomain() == QWebEngineLoadingInfo::CertificateErrorDomain;
                    m_text->setText(
                        QString::fromUtf8(untrusted ? UntrustedCertificateText : HintText));
                    setAccessibleName(m_text->text());
                    m_failed = true;
                    Place();
                }
            });
}

void TLoadFailureHint::Place()
{
    const bool sibling = parentWidget() != m_view;
    // A sibling shares the parent's coordinates, so a view at (10, 40) puts the hint at (10, 40);
    // a child starts at (0, 0) of the view.
    setGeometry(sibling ? m_view->geometry() : m_view->rect());
    // A sibling does not vanish with the view by itself, hence the extra test.
    setVisible(m_failed && (!sibling || m_view->isVisible()));
    if (isVisible())
        raise();
}

bool TLoadFailureHint::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_view) {
        switch (event->type()) {
        case QEvent::Move:
        case QEvent::Resize:
        case QEvent::Show:
        case QEvent::Hide:
            Place();
            break;
        default:
            break;
        }
    }
    return QWidget::eventFilter(watched, event);
}
