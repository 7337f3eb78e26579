// The toolkit's base control with margins and padding, and the scroll bar settings object that
// drives one of the two scroll bars of a scrolling panel (line, page, thumb and smooth steps,
// automatic range from the children's extent).
#pragma once

#include "uikit/f_MenuBarGraphics.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>
#include <vector>

class QScrollArea;
class QScrollBar;

namespace vundControls {

class TVundCustomControl;

// The space a control keeps around itself; its margin box is its bounds grown by the four
// values.
class TVundMargins : public f_MenuBarGraphics::TMargins
{
public:
    explicit TVundMargins(TVundCustomControl* control = nullptr) : m_control(control) {}
    // 0 left, 1 top, 2 width, 3 height of the margin box; the plain bounds for a control without
    // a parent, 0 without a control.
    int OuterBound(int index) const;
    // Places the control so that its margin box is the given rectangle.
    void SetOuterBounds(int left, int top, int width, int height);

private:
    TVundCustomControl* m_control;
};

class TVundPadding : public TVundMargins
{
public:
    using TVundMargins::TVundMargins;
};

// Where a child sits in its container: stacked against an edge, filling what is left, or free.
enum TAlign { alNone, alTop, alBottom, alLeft, alRight, alClient, alCustom };
// The container edges a free child keeps its distance to when the container is resized.
enum TAnchorKind : quint8 { akLeft = 1, akTop = 2, akRight = 4, akBottom = 8 };
using TAnchors = quint8;

// A child as the margin-aware alignment sees it; a child that is not a margin-aware control has
// no margins, no alignment and stays anchored left and top.
struct TAlignedChild
{
    TAlign Align = alNone;
    TAnchors Anchors = akLeft | akTop;
    QRect Bounds;
    QMargins Margins;
    QSize MinimumSize{0, 0};
    QSize MaximumSize{QWIDGETSIZE_MAX, QWIDGETSIZE_MAX};
    bool Visible = true;
};

// The children's new bounds after the margin-aware alignment in `client` (the container's rect
// less its padding). Anchored children keep their distances as the container goes from the
// `reference` size to `current` (both less the padding; a reference with a 0 part anchors
// nothing). Edge-aligned children stack in the order of their places, each taking its margin
// box; a size limit of a child moves the rest by its real size.
std::vector<QRect> AlignChildren(const std::vector<TAlignedChild>& children, const QRect& client,
                                 QSize current, QSize reference);

// A container whose padding shrinks its client area (the area its children and painting use).
// Bounds set between BeginBoundsUpdate and EndBoundsUpdate are applied once at the end.
class TVundCustomControl : public QWidget
{
public:
    explicit TVundCustomControl(QWidget* parent = nullptr);
    ~TVundCustomControl() override;

    TVundMargins* Margins() const { return m_margins.get(); }
    TVundPadding* Padding() const { return m_padding.get(); }
    void SetMargins(const TVundMargins& value) { m_margins->Assign(value); }
    void SetPadding(const TVundPadding& value) { m_padding->Assign(value); }

    // What the client area keeps free at its edges: the padding, and what a descendant adds.
    virtual QMargins ClientMargins() const;
    // The rectangle less the client margins.
    QRect AdjustClientRect(const QRect& rect) const { return rect.marginsRemoved(ClientMargins()); }
    virtual void SetBounds(int left, int top, int width, int height);

    void BeginBoundsUpdate();
    void EndBoundsUpdate();
    int RequestedLeft() const { return m_updating > 0 ? m_requested.x() : x(); }
    int RequestedTop() const { return m_updating > 0 ? m_requested.y() : y(); }
    int RequestedWidth() const { return m_updating > 0 ? m_requested.width() : width(); }
    int RequestedHeight() const { return m_updating > 0 ? m_requested.height() : height(); }
    void SetRequestedLeft(int value);
    void SetRequestedTop(int value);
    void SetRequestedWidth(int value);
    void SetRequestedHeight(int value);

    // Moves every child widget by (dx, dy).
    void ScrollChildren(int dx, int dy);

    // With AlignWithMargins the container places its margin-aware children by their Align,
    // Anchors and Margins; without it they stay where they are put.
    bool AlignWithMargins() const { return m_alignWithMargins; }
    void SetAlignWithMargins(bool value);
    TAlign Align() const { return m_align; }
    void SetAlign(TAlign value);
    TAnchors Anchors() const { return m_anchors; }
    void SetAnchors(TAnchors value);
    // Places the children again (only with AlignWithMargins).
    void Realign();

protected:
    void resizeEvent(QResizeEvent* event) override;
    // Children and layouts keep inside the client margins.
    void ApplyClientMargins() { setContentsMargins(ClientMargins()); }

private:
    std::unique_ptr<TVundMargins> m_margins;
    std::unique_ptr<TVundPadding> m_padding;
    void realignParent();

    int m_updating = 0;
    QRect m_requested;
    bool m_alignWithMargins = false;
    TAlign m_align = alNone;
    TAnchors m_anchors = akLeft | akTop;
    // The client size the anchored children were last placed for.
    QSize m_alignedSize{0, 0};
};

enum TScrollBarKind { sbHorizontal, sbVertical };

// Scroll codes of a bar's requests.
enum TScrollCode {
    scLineUp,
    scLineDown,
    scPageUp,
    scPageDown,
    scPosition,
    scTrack,
    scTop,
    scBottom
};

// How a scroll bar is drawn: the platform's raised look, flat, or flat with the part under the
// mouse lit.
enum TFlatBarStyle { fbRegular, fbFlat, fbHotTrack };

// The look of one flat scroll bar. A size of 0 keeps the style's own: Size is the bar's
// thickness, ButtonSize the length of its arrow buttons; a thumb size above 0 gives the thumb a
// minimum length of 10 pixels.
struct TFlatBarLook
{
    TScrollBarKind Kind = sbVertical;
    TFlatBarStyle Style = fbRegular;
    int Size = 0;
    int ButtonSize = 0;
    int ThumbSize = 0;
    QColor Color;
};
// The style sheet that gives a scroll bar the look; `styleExtent` is the style's bar thickness,
// which stands for a size of 0. The regular look keeps the platform's drawing and sets only the
// sizes asked for.
QString FlatScrollBarStyleSheet(const TFlatBarLook& look, int styleExtent);

// The moves of one smooth step of `total` pixels in `steps` parts: equal parts, then the
// remainder when there is one.
QList<int> SmoothScrollSteps(int total, int steps);

// Settings of one scroll bar of a scroll area: the content scrolls by Position within the
// computed range (Range less what the area shows); with AutoScroll the range follows the
// children's extent. The bar shows only when the content does not fit.
class TVundScrollBar
{
public:
    TVundScrollBar(QScrollArea* owner, TScrollBarKind kind);
    TVundScrollBar(const TVundScrollBar&) = delete;
    TVundScrollBar& operator=(const TVundScrollBar&) = delete;

    TScrollBarKind Kind() const { return m_kind; }
    int Position() const { return m_position; }
    int Range() const { return m_range; }
    int ComputedRange() const { return m_computedRange; }
    int Increment() const { return m_increment; }
    int PageIncrement() const { return m_pageIncrement; }
    int Margin() const { return m_margin; }
    bool Visible() const { return m_visible; }
    bool Tracking() const { return m_tracking; }
    bool Smooth() const { return m_smooth; }
    bool AutoScroll() const { return m_autoScroll; }
    QColor Color() const { return m_color; }
    int ButtonSize() const { return m_buttonSize; }
    int Size() const { return m_size; }
    TFlatBarStyle Style() const { return m_style; }
    int ThumbSize() const { return m_thumbSize; }
    bool ParentColor() const { return m_parentColor; }

    void SetPosition(int value);
    void SetRange(int value);
    void SetAutoScroll(bool value);
    void SetVisible(bool value);
    // Another colour switches ParentColor off.
    void SetColor(const QColor& value);
    // On: the bar takes the default colour again (which switches it off when that is a change).
    void SetParentColor(bool value);
    void SetButtonSize(int value);
    void SetSize(int value);
    void SetStyle(TFlatBarStyle value);
    void SetThumbSize(int value);
    void SetIncrement(int value) { m_increment = qBound(1, value, 32767); }
    void SetMargin(int value) { m_margin = value; }
    void SetSmooth(bool value) { m_smooth = value; }
    void SetTracking(bool value);
    // Copies Visible, Position and Increment.
    void Assign(const TVundScrollBar& source);

    // What the area shows along this bar, adjusted for the other bar (see the cpp).
    int VisibleExtent(bool ownBar, bool assumeOther) const;
    bool NeedsBar() const { return VisibleExtent(false, false) < m_range; }
    // The range from the extent of the content's visible children, plus Margin.
    void ComputeAutoRange();
    // Stores the flag, recomputes the range when it is on, and updates the bar.
    void ApplyAutoScroll(bool value);
    // Applies range, page and visibility to the real bar.
    void Update();
    // Where a shown horizontal bar starts: at the end of the range when its owner is laid out
    // right to left, else at 0.
    void ResetForRightToLeft();
    // A request from the bar: line, page, thumb, top or bottom.
    void HandleScroll(TScrollCode code, int trackPosition);

    // Called after every position change (the smooth steps repaint through it).
    std::function<void()> OnPositionChanged;

private:
    QScrollBar* bar() const;
    QScrollBar* otherBar() const;
    void moveBy(int delta);
    void applyLook();
    // Stores a changed look setting and shows it on the real bar.
    template <class T> void changeLook(T& field, const T& value)
    {
        if (field == value)
            return;
        field = value;
        applyLook();
        Update();
    }

    QPointer<QScrollArea> m_owner;
    TScrollBarKind m_kind;
    int m_increment = 8;
    int m_pageIncrement = 80;
    int m_position = 0;
    int m_range = 0;
    int m_computedRange = 0;
    int m_margin = 0;
    bool m_visible = true;
    bool m_tracking = false;
    bool m_smooth = false;
    int m_smoothDelayMs = 10;
    QColor m_color{161, 201, 224};
    bool m_parentColor = false;
    int m_buttonSize = 0;
    int m_size = 0;
    TFlatBarStyle m_style = fbRegular;
    int m_thumbSize = 0;
    bool m_autoScroll = false;
};

} // namespace vundControls
