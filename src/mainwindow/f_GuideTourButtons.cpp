// The tour's buttons: the scroll buttons of the message and the step buttons of the guide file,
// their states under the mouse, and scrolling the message by button, thumb and wheel.
#include "mainwindow/f_GuideTour.h"

#include "mainwindow/f_ImageFiles.h"

#include <QMouseEvent>
#include <QWheelEvent>
#include <algorithm>

// Completes a button that has only its wishes filled in. The picture holds three frames of equal
// height stacked one above the other, so a 90 x 96 picture gives a frame of 90 x 32. A width or
// height of 0 means "as large as the frame", and a missing font size is taken from the message. A
// picture that cannot be read stays null and is left for the caller to check.
TButtonState TFunNavigation::buttonFrom(TButtonState button) const
{
    const QString folder = m_config.ProgramFolder();
    const QString image = button.Image.trimmed().isEmpty()
                              ? folder + QStringLiteral("Guide/Image/button.png")
                              : GetExistsFullImagePath(folder, button.Image);
    button.Picture = QImage(image).convertToFormat(QImage::Format_ARGB32);
    button.FrameWidth = button.Picture.width();
    button.FrameHeight = button.Picture.height() / 3;
    if (button.Layout.Width == 0)
        button.Layout.Width = button.FrameWidth;
    if (button.Layout.Height == 0)
        button.Layout.Height = button.FrameHeight;
    if (button.Layout.Font.FontSize <= 0)
        button.Layout.Font.FontSize = m_content.Message.Font.FontSize;
    button.State = BSNormal;
    return button;
}

// Returns false when the picture cannot be read, and then leaves the list as it was.
bool TFunNavigation::AddButton(const TNavButtonDesc& desc)
{
    TButtonState button;
    button.Action = desc.Action;
    button.Caption = desc.Caption;
    button.Container = desc.Container;
    button.Layout.VerAlign = desc.VerAlign;
    button.Layout.HorAlign = desc.HorAlign;
    button.Layout.X = desc.X;
    button.Layout.Y = desc.Y;
    button.Layout.Width = desc.Width;
    button.Layout.Height = desc.Height;
    button.Layout.Font = desc.Font;
    button.Image = desc.Image;
    button.OnClick = desc.OnClick;
    button = buttonFrom(std::move(button));
    if (button.Picture.isNull())
        return false;
    m_buttons.push_back(std::move(button));
    return true;
}

// Keeps the scroll buttons, which createScrollButtons must already have put at the front, and
// drops the step buttons after them. The hovered index is reset because it may point at a dropped
// entry.
void TFunNavigation::ClearButtons()
{
    m_buttons.resize(ScrollButtonCount);
    m_hovered = -1;
}

// Has to run on an empty list: PageUp, PageDown and PagePos are used elsewhere as indexes into
// m_buttons, so the order of creation is fixed.
void TFunNavigation::createScrollButtons()
{
    const QString images = m_config.ProgramFolder() + QStringLiteral("Guide/Image/");
    const char* const names[ScrollButtonCount] = {"PageUp", "PageDown", "PagePos"};
    for (int i = 0; i < ScrollButtonCount; ++i) {
        TButtonState button;
        button.Action = QLatin1String(names[i]);
        button.IsScrollButton = true;
        button.Image = images + (i == PagePos ? QStringLiteral("scrollMid.png")
                                              : QStringLiteral("scrollBtn.png"));
        // Both arrows share one picture; the down arrow is the same one turned by 180 degrees when
        // drawn.
        button.Angle = i == PageDown ? 180 : 0;
        button.Picture = QImage(button.Image).convertToFormat(QImage::Format_ARGB32);
        button.FrameWidth = button.Picture.width();
        button.FrameHeight = button.Picture.height() / 3;
        // Asked again at each paint and hit test, so the scroll buttons come and go with the
        // length of the text.
        button.OnCheckVisible = [this] { return m_visibleLines < TotalLines(); };
        m_buttons.push_back(std::move(button));
    }
}

// The check works on a copy of the caption; a text the callback puts there is dropped here and
// fetched again by RenderOverlay.
bool TFunNavigation::ButtonShown(const TButtonState& button) const
{
    if (button.Picture.isNull() || button.FrameWidth <= 0 || button.FrameHeight <= 0)
        return false;
    if (button.IsScrollButton)
        return button.OnCheckVisible && button.OnCheckVisible();
    if (button.Action == NavActions::PreView && m_index == 0)
        return false;
    QString caption = button.Caption;
    return !m_onButtonCheck || m_onButtonCheck(button.Action, caption);
}

// ---- Mouse ----

int TFunNavigation::buttonAt(QPoint point) const
{
    // Compares with the places set by the last placeButtons. Where buttons overlap, the one
    // earlier in the list wins.
    for (size_t i = 0; i < m_buttons.size(); ++i) {
        const TButtonState& button = m_buttons[i];
        if (ButtonShown(button) &&
            QRect(button.X, button.Y, button.Width, button.Height).contains(point))
            return int(i);
    }
    return -1;
}

void TFunNavigation::scrollBy(int delta)
{
    if (m_visibleLines >= TotalLines())
        return;
    m_firstLine = ScrolledFirstLine(m_firstLine, delta, TotalLines());
    update();
}

void TFunNavigation::mouseMoveEvent(QMouseEvent* event)
{
    const QPoint point = event->position().toPoint();
    if (m_dragging) {
        // The text may have been replaced by a shorter one during the drag; with nothing left to
        // scroll the drag ends.
        if (m_visibleLines >= TotalLines()) {
            m_dragging = false;
            return;
        }
        // std::clamp needs its upper limit not below the lower one. On a track too short for the
        // thumb, say 40 to 35, qMax makes both limits 40.
        m_buttons[PagePos].Y = std::clamp(point.y(), m_thumbMin, qMax(m_thumbMin, m_thumbMax));
        m_firstLine = FirstLineForThumbY(point.y(), TotalLines(), m_thumbMin, m_thumbMax);
        update();
        return;
    }
    const int hit = buttonAt(point);
    bool changed = hit != m_hovered;
    for (size_t i = 0; i < m_buttons.size(); ++i) {
        TButtonState& button = m_buttons[i];
        // The hit button turns hot only from normal, so a pressed one stays pressed while the
        // mouse moves on it. The others go back to normal.
        const quint8 state = int(i) == hit
                                 ? (button.State == BSNormal ? quint8(BSHot) : button.State)
                                 : quint8(BSNormal);
        changed = changed || state != button.State;
        button.State = state;
    }
    m_hovered = hit;
    if (changed)
        update();
}

void TFunNavigation::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return;
    m_hovered = buttonAt(event->position().toPoint());
    if (m_hovered < 0) {
        // Elsewhere: the target window keeps the focus, under the overlay.
        if (m_target) {
            // The overlay is raised last, since activating the target's window can bring that
            // window in front of it.
            m_target->window()->activateWindow();
            m_target->setFocus();
            raise();
        } else if (m_onDesktop) {
            showOverlay();
        } else {
            // With neither a target nor the desktop to stay over, a click outside the buttons ends
            // the tour.
            Stop();
        }
        return;
    }
    m_buttons[size_t(m_hovered)].State = BSPressed;
    if (m_hovered == PageUp || m_hovered == PageDown) {
        // One line is scrolled at once; holding the button goes on through the timer, first after
        // 500 ms.
        m_repeatDelta = m_hovered == PageUp ? -1 : 1;
        scrollBy(m_repeatDelta);
        m_repeatTimer.start(500);
    } else if (m_hovered == PagePos) {
        m_dragging = true;
    }
    update();
}

void TFunNavigation::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return;
    m_dragging = false;
    m_repeatTimer.stop();
    if (m_hovered >= 0 && size_t(m_hovered) < m_buttons.size()) {
        TButtonState& button = m_buttons[size_t(m_hovered)];
        // Set before runAction, and the reference is not used afterwards: keep this order, since
        // an action that rebuilds m_buttons would leave it dangling.
        button.State = BSHot;
        if (!button.IsScrollButton)
            runAction(button);
    }
    update();
}

void TFunNavigation::wheelEvent(QWheelEvent* event)
{
    // One line per event whatever the size of the turn, so 120 and 240 move alike. Purely
    // horizontal turns have y = 0 and are ignored.
    if (event->angleDelta().y() != 0)
        scrollBy(event->angleDelta().y() < 0 ? 1 : -1);
}

void TFunNavigation::closeEvent(QCloseEvent* event)
{
    // Alt+F4 on the overlay does nothing; the tour ends only through its buttons or Stop.
    event->ignore();
}
