// A window-less scroll bar that paints itself (flat edges and small arrows, or through an
// owner-draw callback), keeps its own minimum, maximum, page size and position, repeats line and
// page steps while a part is held down, and lets the user drag its thumb. The extended panel
// attaches one per direction and scrolls its children by the bar's position.
#pragma once

#include "uikit/f_MenuBarGraphics.h"

#include <QTimer>
#include <QWidget>

#include <functional>

namespace VundSclBar {

using f_MenuBarGraphics::TRect;

enum TButtonState { bsUp, bsDisabled, bsDown, bsExclusive };
enum TScrollBarKind { sbHorizontal, sbVertical };
enum TScrollCode { scLarge, scSmall, scTrackMove, scCustom };
enum TDrawScrollBar {
    dsBackground,
    dsLeftBtn,
    dsRightBtn,
    dsTrack,
    dsSpace,
    dsSpaceLeft,
    dsSpaceRight
};
enum TScrollMode { smAdd, smDec };
// Parts under the mouse or pressed.
enum TScrollPart { spNone, spFirstButton, spSecondButton, spThumb, spSpaceBefore, spSpaceAfter };

// Where the parts of a bar lie; a part that does not fit is (-1, -1, -1, -1).
struct TScrollBarLayout
{
    TRect FirstButton, SecondButton, Thumb, SpaceBefore, SpaceAfter, Track;
    int TrackLength = 0; // between the buttons
    int ThumbLength = 0;
    int Range = 0; // positions the thumb travels over
};

struct TScrollBarMetrics
{
    TScrollBarKind Kind = sbVertical;
    int Width = 16;
    int Height = 121;
    int BarBtnSize = 16;
    int Min = 0;
    int Max = 100;
    int PageSize = 0;
    int Position = 0;
    bool Enabled = true;
};

TScrollBarLayout ComputeScrollBarLayout(const TScrollBarMetrics& metrics);
TScrollPart HitTestScrollBar(const TScrollBarLayout& layout, const QPoint& point);

enum TArrowDirection { adLeft, adRight, adUp, adDown };
// The filled triangle of an arrow button as runs of pixels (x, y, length along the base); empty
// when the rectangle is too small for the smallest glyph.
struct TGlyphRun
{
    int X, Y, Length;
    friend bool operator==(const TGlyphRun&, const TGlyphRun&) = default;
};
QList<TGlyphRun> ArrowGlyph(TArrowDirection direction, const TRect& rect);

class TVundScrollBarView : public QWidget
{
public:
    using TScrollEvent = std::function<void(TVundScrollBarView* sender, bool startChange,
                                            TScrollCode code, TScrollMode mode, int changeValue)>;
    using TScrollDrawEvent =
        std::function<void(QPainter* canvas, TScrollBarKind kind, TDrawScrollBar type,
                           const TRect& rect, TButtonState state, bool mouseIn)>;
    using TNotifyEvent = std::function<void(TVundScrollBarView* sender)>;

    explicit TVundScrollBarView(QWidget* parent = nullptr);
    ~TVundScrollBarView() override;

    int Position() const { return m_position; }
    int Min() const { return m_min; }
    int Max() const { return m_max; }
    int PageSize() const { return m_pageSize; }
    int SmallChange() const { return m_smallChange; }
    int LargeChange() const { return m_largeChange; }
    int BarBtnSize() const { return m_barBtnSize; }
    int WaitInterval() const { return m_waitInterval; }
    bool AutoHide() const { return m_autoHide; }
    bool OwnerDraw() const { return m_ownerDraw; }
    bool Both() const { return m_both; }
    TScrollBarKind Kind() const { return m_kind; }
    QColor Color() const { return m_color; }
    TScrollPart PressedPart() const { return m_pressed; }
    TScrollPart HotPart() const { return m_hot; }
    bool RepeatRunning() const { return m_repeat.isActive(); }
    int RepeatInterval() const { return m_repeat.interval(); }
    // The layout as last computed (at paint and after changes outside a thumb drag).
    const TScrollBarLayout& Layout() const { return m_layout; }

    void SetPosition(int value);
    void SetMin(int value);
    void SetMax(int value);
    void SetPageSize(int value);
    void SetSmallChange(int value) { m_smallChange = qBound(1, value, 32767); }
    void SetLargeChange(int value) { m_largeChange = qBound(1, value, 32767); }
    void SetBarBtnSize(int value);
    void SetWaitInterval(int value) { m_waitInterval = qMax(1, value); }
    void SetAutoHide(bool value);
    void SetOwnerDraw(bool value);
    void SetBoth(bool value) { m_both = value; }
    void SetKind(TScrollBarKind value);
    void SetColor(const QColor& value);
    // Stores the range as given, without checks or enabled update; the position is kept inside it
    // without raising OnChange.
    void SetRangeAndPosition(int min, int max, int pageSize, int position);

    TNotifyEvent OnChange;     // after every change of Position
    TNotifyEvent OnLastChange; // when the left button is released
    TNotifyEvent OnEnabledChange;
    TNotifyEvent OnMouseEnter;
    TNotifyEvent OnMouseLeave;
    TScrollEvent OnScroll;
    TScrollDrawEvent OnDrawControl;

protected:
    // The default painter of one part.
    virtual void DrawPart(QPainter* canvas, TDrawScrollBar type, const TRect& rect,
                          TButtonState state);

    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void changeEvent(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    TScrollBarMetrics metrics() const;
    void relayout();
    void updateEnabled();
    void applyAutoHide();
    void stepPosition(bool small, bool decrement);
    void startRepeat(bool small, bool decrement);
    void repeatTick();
    void dragThumbTo(int start);
    TButtonState partState(TDrawScrollBar type) const;
    int along(const QPoint& point) const;

    TScrollBarLayout m_layout;
    QTimer m_repeat;
    QPoint m_lastMouse;
    int m_dragMouseStart = 0;
    int m_dragThumbStart = 0;
    bool m_firstChange = true;
    TScrollPart m_pressed = spNone;
    TScrollPart m_hot = spNone;
    int m_largeChange = 8;
    int m_smallChange = 1;
    int m_barBtnSize = 16;
    int m_waitInterval = 500;
    bool m_ownerDraw = false;
    bool m_mouseInside = false;
    bool m_dragging = false;
    int m_position = 0;
    int m_min = 0;
    int m_max = 100;
    int m_pageSize = 0;
    bool m_autoHide = false;
    bool m_repeatSmall = true;
    bool m_repeatDecrement = false;
    TScrollBarKind m_kind = sbVertical;
    bool m_both = false;
    QColor m_color{255, 255, 255};
};

} // namespace VundSclBar
