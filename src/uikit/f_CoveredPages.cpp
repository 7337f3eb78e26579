/*
 * Puts one event filter on a host and its child widgets. When a child shows, hides, moves, resizes
 * or changes its stacking, or leaves the host, the filter works out afresh which children lie
 * under a later sibling. A property on the child records what was disabled here, so that only this
 * is undone.
 */
#include "uikit/f_CoveredPages.h"

#include <QChildEvent>
#include <QEvent>
#include <QWidget>

namespace {

// Marks a control this watcher disabled, as against one that disabled itself.
const char* const CoveredProperty = "kvCoveredPage";
// Marks a host that is watched.
const char* const WatchedProperty = "kvCoveredPagesWatched";

void Cover(QWidget* page, bool covered)
{
    const bool coveredByUs = page->property(CoveredProperty).toBool();
    // An explicit setEnabled(false) sets WA_ForceDisabled, a disabled parent does not; a page that
    // turned itself off is thus never marked.
    if (covered && !coveredByUs && !page->testAttribute(Qt::WA_ForceDisabled)) {
        page->setProperty(CoveredProperty, true);
        page->setEnabled(false);
    } else if (!covered && coveredByUs) {
        page->setProperty(CoveredProperty, QVariant());
        page->setEnabled(true);
    }
}

} // namespace

void TCoveredPages::Watch(QWidget* host)
{
    if (host && !host->property(WatchedProperty).toBool()) {
        host->setProperty(WatchedProperty, true);
        new TCoveredPages(host);
    }
}

TCoveredPages::TCoveredPages(QWidget* host) : QObject(host), m_host(host)
{
    host->installEventFilter(this);
    for (QObject* child : host->children())
        if (child->isWidgetType())
            child->installEventFilter(this);
    Update();
}

bool TCoveredPages::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_host) {
        // The new child may still be under construction, so it is only hooked; its own Show event
        // brings the Update.
        if (event->type() == QEvent::ChildAdded) {
            QObject* child = static_cast<QChildEvent*>(event)->child();
            if (child->isWidgetType())
                child->installEventFilter(this);
        } else if (event->type() == QEvent::ChildRemoved) {
            Update();
        }
        return false;
    }
    switch (event->type()) {
    case QEvent::Show:
    case QEvent::Hide:
    case QEvent::ZOrderChange:
    case QEvent::Move:
    case QEvent::Resize:
        Update();
        break;
    default:
        break;
    }
    return false;
}

void TCoveredPages::Update()
{
    // The host keeps its children from the bottom to the top.
    QList<QWidget*> shown;
    for (QObject* child : m_host->children()) {
        auto* page = qobject_cast<QWidget*>(child);
        if (page && !page->isWindow() && !page->isHidden())
            shown << page;
    }
    for (qsizetype i = 0; i < shown.size(); ++i) {
        const QRect place = shown[i]->geometry();
        bool covered = false;
        // One sibling must contain the whole rectangle: two that hide half each leave the page
        // enabled.
        for (qsizetype above = i + 1; above < shown.size() && !covered; ++above)
            covered = shown[above]->geometry().contains(place);
        Cover(shown[i], covered);
    }
}
