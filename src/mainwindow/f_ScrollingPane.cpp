#include "mainwindow/f_ScrollingPane.h"

#include <QEvent>
#include <QPointer>
#include <QScrollArea>

namespace ScrollingPane {
namespace {

// Passes the content's height on to the holder's minimum height when the control paints.
class HeightFollower final : public QObject
{
public:
    HeightFollower(QWidget* control, QWidget* holder, std::function<int()> contentHeight)
        : QObject(control), m_holder(holder), m_contentHeight(std::move(contentHeight))
    {
        control->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        // The new minimum lays the holder out again later, never within this paint.
        if (event->type() == QEvent::Paint && m_holder)
            m_holder->setMinimumHeight(m_contentHeight());
        return false;
    }

private:
    QPointer<QWidget> m_holder;
    std::function<int()> m_contentHeight;
};

} // namespace

QScrollArea* Around(QWidget* content, QWidget* parent, Qt::ScrollBarPolicy horizontal)
{
    auto* area = new QScrollArea(parent);
    area->setFrameShape(QFrame::NoFrame);
    area->setHorizontalScrollBarPolicy(horizontal);
    area->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    area->setWidgetResizable(true);
    // The keyboard belongs to the controls inside: a focusable area would be one more Tab stop
    // and would take the arrow keys from the left menu.
    area->setFocusPolicy(Qt::NoFocus);
    // setWidget makes the content fill its background; it keeps painting as it did.
    const bool fills = content->autoFillBackground();
    area->setWidget(content);
    content->setAutoFillBackground(fills);
    area->setAutoFillBackground(false);
    area->viewport()->setAutoFillBackground(false);
    return area;
}

void FollowContentHeight(QWidget* control, QWidget* holder, std::function<int()> contentHeight)
{
    new HeightFollower(control, holder, std::move(contentHeight));
}

} // namespace ScrollingPane
