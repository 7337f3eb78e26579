// Moving and resizing a borderless form through the panel that covers it: a press near an edge
// or corner resizes, a caption drag started by the host moves; only an outline follows the
// mouse and the form takes its bounds when the button is released.
#pragma once

#include <QObject>
#include <QPoint>
#include <QPointer>
#include <QRect>
#include <QTimer>
#include <QWidget>

#include <cstdint>

namespace ZoomZone {

// Hit-test codes of the edge zones.
enum : int {
    None = -1,
    Left = 10,
    Right = 11,
    Top = 12,
    TopLeft = 13,
    TopRight = 14,
    Bottom = 15,
    BottomLeft = 16,
    BottomRight = 17,
};

// The zone of a point of a panel of the given size, with a band of at least 8 pixels.
int At(const QSize& panel, QPoint point, int band = 8);
Qt::CursorShape Cursor(int zone);
// The form's bounds after dragging from press to current in the zone, never below minimum.
QRect Resized(const QRect& form, int zone, QPoint current, QPoint press, QSize minimum);

} // namespace ZoomZone

class TZoomForm : public QObject
{
public:
    explicit TZoomForm(QWidget* form);
    ~TZoomForm() override;

    void AttachPanel(QWidget* panel);
    void SetActive(bool on);
    bool Active() const { return m_active; }
    // From a press on the host's caption: the point is in `sender`'s coordinates. The drag
    // follows `sender`'s mouse until the button is released.
    void BeginMove(QWidget* sender, int x, int y);
    // True while the final bounds are being applied (hosts skip their activation handling).
    bool Applying() const { return m_applying; }
    bool Dragging() const { return m_dragging; }
    // The outline form, nullptr before the first activation.
    QWidget* Band() const { return m_band; }
    QSize MinimumSize() const { return m_minimum; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget* OuterForm() const;
    void DetachPanel();
    void followSender(QWidget* sender);
    void PanelPressed(QPoint p);
    // True when the panel's own handling is to be skipped.
    bool PanelMoved(QPoint p, Qt::MouseButtons buttons);
    void FinishDrag();
    void StartWatch(QPoint p);
    void WatchTick();
    void ShowBand(const QRect& bounds);

    QPointer<QWidget> m_panel;
    QPointer<QWidget> m_sender; // the control a caption drag started on
    bool m_active = false;
    QSize m_minimum{100, 100};
    QPoint m_pressPoint;
    int m_pressZone = ZoomZone::None;
    QPoint m_anchor;
    bool m_dragging = false;
    bool m_moved = false;
    bool m_applying = false;
    uint32_t m_lastDisableTick;
    QPoint m_lastMove{-1, -1};
    QPoint m_previousMove{-1, -1};
    QPoint m_lastCursor{-1, -1};
    bool m_watchRunning = false;
    QWidget* m_band = nullptr;
    QRect m_bandBounds; // what the outline shows, and the form takes on release
    QTimer m_watch;
};
