// Style options of the list-menu family: every visual setting of its items, containers,
// dividers and scroll bars, with change notification up the owner chain and the drawing routines
// for bordered, filled and pictured areas. The property-set base, font and picture come from the
// menu bar's graphic layers; classes of the same name as the menu bar's live in this namespace.
#pragma once

#include "uikit/f_MenuBarGraphics.h"

#include <QPointer>

namespace f_ListMenu {

using f_MenuBarGraphics::AllSides;
using f_MenuBarGraphics::clBtnFace;
using f_MenuBarGraphics::clInactiveBorder;
using f_MenuBarGraphics::clWhite;
using f_MenuBarGraphics::clWindow;
using f_MenuBarGraphics::ColorToQColor;
using f_MenuBarGraphics::TColor;
using f_MenuBarGraphics::TFont;
using f_MenuBarGraphics::THorzAlign;
using f_MenuBarGraphics::TPicture;
using f_MenuBarGraphics::TRect;
using f_MenuBarGraphics::TRepeatEffect;
using f_MenuBarGraphics::TSide;
using f_MenuBarGraphics::TSides;
using f_MenuBarGraphics::TStretchEffect;
using f_MenuBarGraphics::TUISize;
using f_MenuBarGraphics::TVertAlign;
using namespace f_MenuBarGraphics; // enumerator values: haLeft, seNone, reNone, sdLeft, ...

// One bit per corner, so a set is made by or-ing them: 1 | 2 = 3 stands for both upper corners,
// and all four give 15.
enum TRound : quint8 { rdLeftTop = 1, rdTopRight = 2, rdLeftBottom = 4, rdRightBottom = 8 };
using TRounds = quint8;
constexpr TRounds AllRounds = rdLeftTop | rdTopRight | rdLeftBottom | rdRightBottom;

enum TShowStyle { ssPopup, ssPanel };
enum TPopupWay { pwFocus, pwClick };
enum TScrollBarType { stSlider, stSideButton, stSpinButton };
enum TSpinButtonPosition { spFirst, spLast };
enum TSliderPosition { spLeft, spRight, spTop, spBottom };
// gradientFor switches over these values without a default branch, so a new direction needs a case
// there; otherwise the fill uses the end points of a default-constructed QLinearGradient.
enum TGradientDirection {
    gdDiagonalUp,
    gdDiagonalDown,
    gdHorizontalEnd,
    gdHorizontalCenter,
    gdHorizontalBox,
    gdVerticalEnd,
    gdVerticalCenter,
    gdVerticalBox,
    gdSquareBox,
    gdBigSquareBox
};

// Base of every options class: assigning between unrelated classes does nothing.
class TOptions : public f_MenuBarGraphics::TPersistentSet
{
};

// The four side values with the menu bar's setters and assignment; sums and deflation added.
class TMargins : public f_MenuBarGraphics::TMargins
{
public:
    int Horz() const { return MarginsWidth(this); }
    int Vert() const { return MarginsHeight(this); }
    TRect Deflate(const TRect& rect) const { return DeflateByMargins(rect, this); }
};

// The same four values under a type of their own: SetPadding does not accept plain TMargins, while
// a padding still passes wherever margins are expected.
class TPadding : public TMargins
{
};

// Holds a size and margins; the descendants publish what they use of them.
class TContainerOptions : public TOptions
{
public:
    TContainerOptions();
    TUISize Width() const { return m_width; }
    TUISize Height() const { return m_height; }
    TUISize Size() const { return m_size; }
    // The object stays owned by this container and is never replaced, since SetMargins copies into
    // it. The pointer may be kept as long as the container lives, and edits made through it are
    // reported up the chain.
    TMargins* Margins() const { return m_margins.get(); }
    // A negative value is stored as 0, so the layout and drawing code never meets a negative size:
    // SetWidth(-5) leaves 0. The same clamp guards height and size.
    void SetWidth(TUISize value) { setValue(m_width, qMax(0, value)); }
    void SetHeight(TUISize value) { setValue(m_height, qMax(0, value)); }
    void SetSize(TUISize value) { setValue(m_size, qMax(0, value)); }
    void SetMargins(const TMargins& value) { m_margins->Assign(value); }

protected:
    void AssignTo(TPersistentSet& destination) const override;
    // Stores a size without a change report (a picture's own size taken over).
    void storeSize(TUISize width, TUISize height)
    {
        m_width = width;
        m_height = height;
    }

private:
    // Three independent values: setting one does not touch the others. A descendant that wants
    // another default sets it in its constructor, as TScrollBarOptions does with the size.
    TUISize m_width = 32;
    TUISize m_height = 32;
    TUISize m_size = 32;
    // Owning the margins by unique_ptr rules out copying a container by constructor or by the =
    // operator; Assign is the way to carry settings over.
    std::unique_ptr<TMargins> m_margins;
};

// Width and height are the diameters of the corner ellipse, not its radii: 10 by 10 rounds with a
// radius of 5. Both start at 0, so rounding is off by default although the corner set is full.
class TRoundOptions : public TOptions
{
public:
    TUISize Width() const { return m_width; }
    TUISize Height() const { return m_height; }
    TRounds Rounds() const { return m_rounds; }
    void SetWidth(TUISize value) { setValue(m_width, qMax(0, value)); }
    void SetHeight(TUISize value) { setValue(m_height, qMax(0, value)); }
    // Bits beyond the four corners are dropped before the comparison and the store, so 31 is kept
    // as 15, and a value of 16 alone becomes 0 and switches the rounding off.
    void SetRounds(TRounds value) { setValue(m_rounds, TRounds(value & AllRounds)); }
    // Rounding acts as a switch: width, height and the corner set all non-zero.
    bool InEffect() const { return m_width != 0 && m_height != 0 && m_rounds != 0; }

protected:
    void AssignTo(TPersistentSet& destination) const override;

private:
    TUISize m_width = 0;
    TUISize m_height = 0;
    TRounds m_rounds = AllRounds;
};

// One width and one colour serve all the sides that are on. The default width of 0 means no
// border: nothing is drawn and no space is taken, even though all four sides are set.
class TBorderOptions : public TOptions
{
public:
    TSides BorderSides() const { return m_sides; }
    TUISize Width() const { return m_width; }
    TColor Color() const { return m_color; }
    // Masked to the four known sides, so a stray bit cannot make the set look non-empty when Draw
    // tests it against 0.
    void SetBorderSides(TSides value) { setValue(m_sides, TSides(value & AllSides)); }
    void SetWidth(TUISize value) { setValue(m_width, qMax(0, value)); }
    void SetColor(TColor value) { setValue(m_color, value); }

    // The rect with each bordered side moved in, never past the opposite edge.
    TRect GetContentRect(const TRect& rect) const;
    // Draws the border bands (rounded when `rounds` is given and in effect); answers the rect
    // inside them.
    TRect Draw(QPainter* canvas, const TRect& rect, const TRoundOptions* rounds) const;
    // Border extent across (left + right) and along (top + bottom).
    int ExtentX() const;
    int ExtentY() const;

protected:
    void AssignTo(TPersistentSet& destination) const override;

private:
    TSides m_sides = AllSides;
    TUISize m_width = 0;
    TColor m_color = clInactiveBorder;
};

// Adds font, alignment and layout to a container's size and margins. The font is copied value by
// value through SetFont, so the caption keeps its own font object after an assignment.
class TCaptionOptions : public TTextSettings<TContainerOptions>
{
public:
    // Copies colour, height, name, size and style in one change (not the character set); null
    // is ignored.
    void SetFont(const TFont* font);

protected:
    void AssignTo(TPersistentSet& destination) const override;
};

// A picture together with the way it is placed: alignment, stretch and repeat. The inherited width
// and height double as the picture's size; with auto size on, each new picture that has a size
// overwrites them, and otherwise they stay as set by hand.
class TPictureOptions : public TContainerOptions
{
public:
    TPictureOptions();
    bool AutoSize() const { return m_autoSize; }
    TStretchEffect StretchEffect() const { return m_stretch; }
    TRepeatEffect RepeatEffect() const { return m_repeat; }
    THorzAlign HorzAlign() const { return m_horzAlign; }
    TVertAlign VertAlign() const { return m_vertAlign; }
    bool Transparent() const { return m_transparent; }
    // Loading or clearing through this pointer is noticed as well, because the picture's OnChange
    // leads to pictureChanged. Replacing that handler would stop auto size, the assigned flag and
    // the change reports.
    TPicture* Picture() const { return m_picture.get(); }
    // Set once the picture was loaded, assigned or cleared, even to an empty one.
    bool PictureAssigned() const { return m_pictureAssigned; }
    // Stores the flag only, so the size of a picture already present is not taken until the
    // picture changes again. It is virtual so that an icon can take the size at once.
    virtual void SetAutoSize(bool value) { setValue(m_autoSize, value); }
    void SetStretchEffect(TStretchEffect value) { setValue(m_stretch, value); }
    void SetRepeatEffect(TRepeatEffect value) { setValue(m_repeat, value); }
    void SetHorzAlign(THorzAlign value) { setValue(m_horzAlign, value); }
    void SetVertAlign(TVertAlign value) { setValue(m_vertAlign, value); }
    void SetTransparent(bool value) { setValue(m_transparent, value); }
    void SetPicture(const TPicture& value) { m_picture->Assign(value); }

    // Draws `graphic` into the rect with this look's alignment, stretch and repeat.
    void DrawGraphic(QPainter* canvas, const QImage* graphic, const TRect& rect) const
    {
        DrawPicture(canvas, graphic, rect, m_vertAlign, m_horzAlign, m_repeat, m_stretch);
    }

protected:
    void AssignTo(TPersistentSet& destination) const override;
    // Guards every silent store of a picture's size: an empty picture must not shrink the stored
    // width and height to 0.
    bool pictureHasSize() const
    {
        return m_picture->Graphic().width() > 0 && m_picture->Graphic().height() > 0;
    }

private:
    // Runs on every change of the picture, after the picture has its new content, and ends in a
    // change report of these options.
    void pictureChanged();

    bool m_autoSize = false;
    TStretchEffect m_stretch = seNone;
    TRepeatEffect m_repeat = reNone;
    THorzAlign m_horzAlign = haLeft;
    TVertAlign m_vertAlign = vaTop;
    bool m_transparent = true;
    std::unique_ptr<TPicture> m_picture;
    bool m_pictureAssigned = false;
};

// An item's icon: either settings for an own picture or an index, with a visibility switch. The
// index is stored as given, and its default of -1 lies below every valid list position.
class TIconOptions : public TPictureOptions
{
public:
    int ImageIndex() const { return m_imageIndex; }
    bool Visible() const { return m_visible; }
    void SetImageIndex(int value) { setValue(m_imageIndex, value); }
    void SetVisible(bool value) { setValue(m_visible, value); }
    // Turning it on takes the picture's size when it has one.
    void SetAutoSize(bool value) override;

protected:
    void AssignTo(TPersistentSet& destination) const override;

private:
    int m_imageIndex = -1;
    bool m_visible = true;
};

// Adds nothing to its base and so keeps the plain SetAutoSize: turning auto size on waits for the
// next picture change, where an icon would react at once.
class TBackgroundImage : public TPictureOptions
{
};

// The look of an area: colour or gradient fill, border (optionally rounded) and a picture.
class TGraphicContainerOptions : public TContainerOptions
{
public:
    TGraphicContainerOptions();
    TColor Color() const { return m_color; }
    TColor GradientColorStart() const { return m_gradientStart; }
    TColor GradientColorStop() const { return m_gradientStop; }
    TGradientDirection GradientDirection() const { return m_gradientDirection; }
    bool UseGradients() const { return m_useGradients; }
    // Holds back the colour or gradient fill only. The border and a picture are still drawn over
    // whatever lies beneath.
    bool Transparent() const { return m_transparent; }
    TRoundOptions* RoundOptions() const { return m_round.get(); }
    TBorderOptions* BorderOptions() const { return m_border.get(); }
    TBackgroundImage* BackgroundOptions() const { return m_background.get(); }
    void SetColor(TColor value) { setValue(m_color, value); }
    void SetGradientColorStart(TColor value) { setValue(m_gradientStart, value); }
    void SetGradientColorStop(TColor value) { setValue(m_gradientStop, value); }
    void SetGradientDirection(TGradientDirection value) { setValue(m_gradientDirection, value); }
    void SetUseGradients(bool value) { setValue(m_useGradients, value); }
    void SetTransparent(bool value) { setValue(m_transparent, value); }
    // These setters copy the contents into the parts this object already owns, so pointers from
    // the getters stay good and the parts stay chained.
    void SetRoundOptions(const TRoundOptions& value) { m_round->Assign(value); }
    void SetBorderOptions(const TBorderOptions& value) { m_border->Assign(value); }
    void SetBackgroundOptions(const TBackgroundImage& value) { m_background->Assign(value); }

    // Fills the area, draws the picture (`graphic` when not empty, else the own background
    // picture) and, with drawBorder, the border.
    void Draw(QPainter* canvas, const TRect& rect, const QImage* graphic, bool drawBorder) const;

protected:
    void AssignTo(TPersistentSet& destination) const override;

private:
    // The plain colour and the two gradient colours are kept side by side. m_useGradients picks
    // which of them fills the area, so switching it back and forth loses nothing.
    TColor m_color = clWindow;
    TColor m_gradientStart = clWhite;
    TColor m_gradientStop = clBtnFace;
    TGradientDirection m_gradientDirection = gdHorizontalEnd;
    bool m_useGradients = false;
    bool m_transparent = false;
    // Created in the constructor and never reset, so the getters and Draw use them without a null
    // check.
    std::unique_ptr<TRoundOptions> m_round;
    std::unique_ptr<TBorderOptions> m_border;
    std::unique_ptr<TBackgroundImage> m_background;
};

// The look of a panel together with its sizing rules. The minimum sizes and the automatic flags
// are only stored and reported here; they match the fields of TAutoSizeInput, from which
// AutoPanelSize works.
class TMenuContainerOptions : public TGraphicContainerOptions
{
public:
    TMenuContainerOptions();
    TUISize MinWidth() const { return m_minWidth; }
    TUISize MinHeight() const { return m_minHeight; }
    bool AutoWidth() const { return m_autoWidth; }
    bool AutoHeight() const { return m_autoHeight; }
    TPadding* Padding() const { return m_padding.get(); }
    // Clamped at 0 like the other sizes but not compared with the current width, so a minimum
    // above Width() is kept as it is.
    void SetMinWidth(TUISize value) { setValue(m_minWidth, qMax(0, value)); }
    void SetMinHeight(TUISize value) { setValue(m_minHeight, qMax(0, value)); }
    void SetAutoWidth(bool value) { setValue(m_autoWidth, value); }
    void SetAutoHeight(bool value) { setValue(m_autoHeight, value); }
    void SetPadding(const TPadding& value) { m_padding->Assign(value); }

protected:
    void AssignTo(TPersistentSet& destination) const override;

private:
    TUISize m_minWidth = 0;
    TUISize m_minHeight = 0;
    bool m_autoWidth = true;
    bool m_autoHeight = true;
    std::unique_ptr<TPadding> m_padding;
};

// One look of an item: the area's fill, border and picture come from the base class, the caption
// and icon settings are added here. Because both are part of the style, font, icon size and
// margins can differ from state to state.
class TMenuStyle : public TGraphicContainerOptions
{
public:
    TMenuStyle();
    TCaptionOptions* CaptionOptions() const { return m_caption.get(); }
    TIconOptions* IconOptions() const { return m_icon.get(); }
    void SetCaptionOptions(const TCaptionOptions& value) { m_caption->Assign(value); }
    void SetIconOptions(const TIconOptions& value) { m_icon->Assign(value); }

protected:
    void AssignTo(TPersistentSet& destination) const override;

private:
    std::unique_ptr<TCaptionOptions> m_caption;
    std::unique_ptr<TIconOptions> m_icon;
};

// The four looks of an item, by state: 0 normal, 1 disabled, 2 focused, 3 selected.
class TStyles : public TOptions
{
public:
    TStyles();
    TMenuStyle* NormalStyle() const { return m_styles[0].get(); }
    TMenuStyle* DisableStyle() const { return m_styles[1].get(); }
    TMenuStyle* FocusedStyle() const { return m_styles[2].get(); }
    TMenuStyle* SelectedStyle() const { return m_styles[3].get(); }
    // The normal style for a state outside 0 .. 3.
    TMenuStyle* ByState(int state) const;

protected:
    void AssignTo(TPersistentSet& destination) const override;

private:
    // The index is the state number, shared by the named getters and ByState, so the order must
    // not change on its own. The scroll bar's array has a different order: there 1 is focused and
    // 2 is disabled.
    std::unique_ptr<TMenuStyle> m_styles[4];
};

// The base look under its own type. It adds no values, so the inherited AssignTo copies a divider
// completely as far as that method goes.
class TDividerOptions : public TGraphicContainerOptions
{
};

// All settings of one menu: the panel's look and sizing, the four item styles, the divider, and
// how items are arranged. The nested objects are chained to this one, so a colour change deep
// inside a style is reported here too.
class TMenuOptions : public TContainerOptions
{
public:
    TMenuOptions();
    TShowStyle ShowStyle() const { return m_showStyle; }
    TPopupWay PopupWay() const { return m_popupWay; }
    TMenuItemAlign Align() const { return m_align; }
    TPadding* Padding() const { return m_padding.get(); }
    TGlyphLayout GlyphLayout() const { return m_glyphLayout; }
    TMenuContainerOptions* ContainerOptions() const { return m_container.get(); }
    TStyles* Styles() const { return m_styles.get(); }
    TDividerOptions* DividerOptions() const { return m_divider.get(); }
    bool Hereditary() const { return m_hereditary; }
    bool Wrapable() const { return m_wrapable; }
    // An image-list object; kept as data and cleared when that object is destroyed.
    QObject* Images() const { return m_images; }

    void SetShowStyle(TShowStyle value) { setValue(m_showStyle, value); }
    // The owners hear nothing of a new value; it counts from the next time somebody reads it.
    void SetPopupWay(TPopupWay value) { m_popupWay = value; } // plain stored
    void SetAlign(TMenuItemAlign value) { setValue(m_align, value); }
    void SetPadding(const TPadding& value) { m_padding->Assign(value); }
    void SetGlyphLayout(TGlyphLayout value) { setValue(m_glyphLayout, value); }
    void SetContainerOptions(const TMenuContainerOptions& value) { m_container->Assign(value); }
    void SetStyles(const TStyles& value) { m_styles->Assign(value); }
    void SetDividerOptions(const TDividerOptions& value) { m_divider->Assign(value); }
    void SetHereditary(bool value) { m_hereditary = value; } // plain stored
    // Reported as a change, unlike the hereditary flag above, so listeners get the chance to lay
    // the panel out again.
    void SetWrapable(bool value) { setValue(m_wrapable, value); }
    void SetImages(QObject* images);

protected:
    void AssignTo(TPersistentSet& destination) const override;

private:
    TShowStyle m_showStyle = ssPanel;
    TPopupWay m_popupWay = pwClick;
    TMenuItemAlign m_align = miaTop;
    std::unique_ptr<TPadding> m_padding;
    TGlyphLayout m_glyphLayout = glGlyphLeft;
    std::unique_ptr<TMenuContainerOptions> m_container;
    std::unique_ptr<TStyles> m_styles;
    std::unique_ptr<TDividerOptions> m_divider;
    bool m_hereditary = true;
    bool m_wrapable = false;
    // Not owned: these options never delete the object, and after its destruction Images() answers
    // null, so callers have to check.
    QPointer<QObject> m_images;
};

// A scroll button's look, with nothing added to the base. Each bar style holds two of them, so the
// first and the last button can differ.
class TScrollButtonOptions : public TGraphicContainerOptions
{
};

class TScrollBarSliderOptions : public TGraphicContainerOptions
{
};

// One look of the whole scroll bar. The base class part describes the bar's own area, and the
// slider and both buttons each have a complete look with colour, border and picture of their own.
class TScrollBarStyle : public TGraphicContainerOptions
{
public:
    TScrollBarStyle();
    TScrollBarSliderOptions* SliderOptions() const { return m_slider.get(); }
    TScrollButtonOptions* FirstScrollButton() const { return m_first.get(); }
    TScrollButtonOptions* LastScrollButton() const { return m_last.get(); }

protected:
    void AssignTo(TPersistentSet& destination) const override;

private:
    std::unique_ptr<TScrollBarSliderOptions> m_slider;
    std::unique_ptr<TScrollButtonOptions> m_first;
    std::unique_ptr<TScrollButtonOptions> m_last;
};

// Behaviour and looks of a scroll bar. The behaviour values are shared by all states, while the
// four styles change with the current state, which is kept here beside the settings but is not one
// of them.
class TScrollBarOptions : public TContainerOptions
{
public:
    TScrollBarOptions();
    TScrollBarType ScrollBarType() const { return m_type; }
    TSliderPosition SliderPosition() const { return m_sliderPosition; }
    TSpinButtonPosition SpinButtonPosition() const { return m_spinPosition; }
    int Increment() const { return m_increment; }
    bool Tracking() const { return m_tracking; }
    bool Visible() const { return m_visible; }
    bool AutoShow() const { return m_autoShow; }
    bool HiddenOnLosefocus() const { return m_hiddenOnLosefocus; }
    // The positions follow the state numbers of CurrentState. They differ from the item styles,
    // where 1 is disabled and 2 is focused, so a state number must not be carried from one to the
    // other.
    TScrollBarStyle* NormalStyle() const { return m_styles[0].get(); }
    TScrollBarStyle* FocusedStyle() const { return m_styles[1].get(); }
    TScrollBarStyle* DisableStyle() const { return m_styles[2].get(); }
    TScrollBarStyle* DownStyle() const { return m_styles[3].get(); }
    TMargins* SliderMargins() const { return m_sliderMargins.get(); }
    TUISize SliderMinSize() const { return m_sliderMinSize; }
    TMargins* ArrowMargins() const { return m_arrowMargins.get(); }
    TUISize ArrowSize() const { return m_arrowSize; }

    void SetScrollBarType(TScrollBarType value) { setValue(m_type, value); }
    void SetSliderPosition(TSliderPosition value) { setValue(m_sliderPosition, value); }
    void SetSpinButtonPosition(TSpinButtonPosition value) { setValue(m_spinPosition, value); }
    void SetIncrement(int value) { setValue(m_increment, value); }
    void SetTracking(bool value) { setValue(m_tracking, value); }
    void SetVisible(bool value) { setValue(m_visible, value); }
    void SetAutoShow(bool value) { setValue(m_autoShow, value); }
    void SetHiddenOnLosefocus(bool value) { setValue(m_hiddenOnLosefocus, value); }
    // Clamped at 0 like the container sizes. It is stored independently of Size(), so changing the
    // bar's size leaves the smallest slider length alone.
    void SetSliderMinSize(TUISize value) { setValue(m_sliderMinSize, qMax(0, value)); }
    void SetArrowSize(TUISize value) { setValue(m_arrowSize, qMax(0, value)); }

    // Current look: 0 normal, 1 focused (mouse over the bar), 2 disabled, 3 down.
    int CurrentState() const { return m_state; }
    // Bounded so that CurrentStyle can index the array directly: 7 becomes 3 and -1 becomes 0.
    // Unlike the setters above, it reports no change, so the caller has to repaint the bar itself.
    void SetCurrentState(int state) { m_state = qBound(0, state, 3); }
    TScrollBarStyle* CurrentStyle() const { return m_styles[m_state].get(); }

protected:
    void AssignTo(TPersistentSet& destination) const override;

private:
    TScrollBarType m_type = stSpinButton;
    TSliderPosition m_sliderPosition = spRight;
    TSpinButtonPosition m_spinPosition = spLast;
    int m_increment = 8;
    bool m_tracking = true;
    bool m_visible = false;
    bool m_autoShow = false;
    bool m_hiddenOnLosefocus = false;
    // Filled in the constructor, in the order normal, focused, disabled, down; m_state selects the
    // entry in use.
    std::unique_ptr<TScrollBarStyle> m_styles[4];
    std::unique_ptr<TMargins> m_sliderMargins;
    TUISize m_sliderMinSize = 20;
    std::unique_ptr<TMargins> m_arrowMargins;
    TUISize m_arrowSize = 20;
    // Written only by SetCurrentState, which keeps it within 0 to 3. A new bar starts with the
    // normal look, and assigning other options leaves the state as it is.
    int m_state = 0;
};

} // namespace f_ListMenu
