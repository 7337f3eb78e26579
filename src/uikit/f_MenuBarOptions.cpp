/*
 * Builds the option objects of the menu bar with their default looks and copies their settings
 * from one object to another. Composite objects own their parts and chain them, so that a change
 * in a part can be reported through its owner. An AssignTo offers the destination to AssignAs as
 * its own type and fills it through setters, leaving inherited values to the base class; if
 * AssignAs returns false, the base class gets the destination instead. Parts are copied into the
 * destination's existing objects, so ownership does not move. Scroll bar styles are made on
 * demand, item styles at construction.
 */
#include "uikit/f_MenuBarOptions.h"

namespace f_MenuBarOptions {

// ---- TSizeConstraints

bool TSizeConstraints::SameAs(const TSizeConstraints& other) const
{
    return m_maxWidth == other.m_maxWidth && m_maxHeight == other.m_maxHeight &&
           m_minWidth == other.m_minWidth && m_minHeight == other.m_minHeight;
}

// Applies the maximum limits before the minimum ones, so a minimum wins where the two conflict:
// with a maximum width of 100 and a minimum of 150, a width of 200 first becomes 100 and then 150.
// A limit of 0 fails the first half of its test and is skipped.
QSize TSizeConstraints::Constrain(QSize size) const
{
    if (m_maxWidth > 0 && size.width() > m_maxWidth)
        size.setWidth(m_maxWidth);
    if (m_maxHeight > 0 && size.height() > m_maxHeight)
        size.setHeight(m_maxHeight);
    if (m_minWidth > 0 && size.width() < m_minWidth)
        size.setWidth(m_minWidth);
    if (m_minHeight > 0 && size.height() < m_minHeight)
        size.setHeight(m_minHeight);
    return size;
}

void TSizeConstraints::AssignTo(TPersistentSet& destination) const
{
    if (!AssignAs<TSizeConstraints>(*this, destination, [this](TSizeConstraints& d) {
            d.SetMaxWidth(m_maxWidth);
            d.SetMaxHeight(m_maxHeight);
            d.SetMinWidth(m_minWidth);
            d.SetMinHeight(m_minHeight);
        }))
        TPersistentSet::AssignTo(destination);
}

// ---- TMenuTitle

TMenuTitle::TMenuTitle()
{
    SetTransparent(true);
}

// Copies into the title's own font instead of keeping the pointer, so the caller still owns what
// it passed.
void TMenuTitle::SetFont(const TFont* font)
{
    if (font)
        Font()->Assign(*font);
}

void TMenuTitle::AssignTo(TPersistentSet& destination) const
{
    if (!AssignAs<TMenuTitle>(*this, destination, [this](TMenuTitle& d) {
            d.SetAlignment(Alignment());
            d.SetFont(Font());
            d.SetLayout(Layout());
            d.SetWordWrap(WordWrap());
            d.SetShowAccelChar(ShowAccelChar());
            d.SetVisible(m_visible);
            // The text settings are set one by one above because this call goes straight to
            // TGraphicLayer, past TTextSettings.
            TGraphicLayer::AssignTo(d);
        }))
        TGraphicLayer::AssignTo(destination);
}

// ---- TMenuIcon

TMenuIcon::TMenuIcon()
{
    SetSize(32);
    SetTransparent(true);
}

void TMenuIcon::AssignTo(TPersistentSet& destination) const
{
    if (!AssignAs<TMenuIcon>(*this, destination, [this](TMenuIcon& d) {
            d.SetVisible(m_visible);
            TGraphicContainer::AssignTo(d);
        }))
        TGraphicContainer::AssignTo(destination);
}

// ---- TSubMenuSign

TSubMenuSign::TSubMenuSign()
{
    SetSize(8);
    Border()->SetWidth(1);
    Border()->SetColor(clInactiveBorder);
    SetColor(clBtnFace);
    SetTransparent(true);
}

void TSubMenuSign::AssignTo(TPersistentSet& destination) const
{
    if (!AssignAs<TSubMenuSign>(*this, destination, [this](TSubMenuSign& d) {
            d.SetVisible(m_visible);
            TGraphicContainer::AssignTo(d);
        }))
        TGraphicContainer::AssignTo(destination);
}

// ---- TScrollBarStyle

TScrollBarStyle::TScrollBarStyle()
    : m_slider(std::make_unique<TSlider>()), m_firstArrow(std::make_unique<TScrollArrow>()),
      m_lastArrow(std::make_unique<TScrollArrow>())
{
    SetColor(clMenuBar);
    m_slider->SetColor(clScrollBar);
    m_firstArrow->SetColor(cl3DDkShadow);
    m_lastArrow->SetColor(cl3DDkShadow);
    chain(*m_slider);
    chain(*m_firstArrow);
    chain(*m_lastArrow);
}

void TScrollBarStyle::AssignTo(TPersistentSet& destination) const
{
    if (!AssignAs<TScrollBarStyle>(*this, destination, [this](TScrollBarStyle& d) {
            d.SetSlider(*m_slider);
            d.SetFirstArrow(*m_firstArrow);
            d.SetLastArrow(*m_lastArrow);
            TGraphicContainer::AssignTo(d);
        }))
        TGraphicContainer::AssignTo(destination);
}

// ---- TScrollBar

TScrollBar::TScrollBar()
{
    SetSize(20);
}

// The state is used as an index unchecked, so it must be 0 to 3. The array is mutable so that
// const getters and Draw can fill it. A made style is not replaced later, so the returned pointer
// stays valid as long as the bar.
TScrollBarStyle* TScrollBar::style(int state) const
{
    std::unique_ptr<TScrollBarStyle>& made = m_styles[state];
    if (!made) {
        made = std::make_unique<TScrollBarStyle>();
        // A style made late is chained just like a part made in a constructor; without this,
        // changes to it would not be reported through the bar. The cast is needed because the
        // getters are const.
        const_cast<TScrollBar*>(this)->chain(*made);
    }
    return made.get();
}

TScrollBarStyle* TScrollBar::StateStyle() const
{
    // SetState stores its value unchecked, so this test keeps the index inside the four styles: 3
    // gives the down style, while 4 or 200 gives the normal one.
    return style(m_state < 4 ? m_state : int(sbsNormal));
}

void TScrollBar::Draw(QPainter* canvas, const TRect& rect) const
{
    // May make the style while drawing: a new bar starts as sbsDisabled, so its first draw creates
    // entry 2 and leaves the others empty.
    StateStyle()->Draw(canvas, DeflateByMargins(rect, Margins()));
}

// A style made on just one side gets made on the other before copying. If only the destination has
// a focused style, the source creates a default one, and copying it resets the destination's. The
// current state is not copied, so the destination keeps the one its menu set.
void TScrollBar::AssignTo(TPersistentSet& destination) const
{
    if (!AssignAs<TScrollBar>(*this, destination, [this](TScrollBar& d) {
            d.SetIncrement(m_increment);
            d.SetVisible(m_visible);
            d.SetAutoShow(m_autoShow);
            d.SetHideOnLoseFocus(m_hideOnLoseFocus);
            d.SetFloat(m_float);
            // A style neither side has made is the default on both.
            for (int i = 0; i < 4; ++i)
                if (m_styles[i] || d.m_styles[i])
                    d.style(i)->Assign(*style(i));
            TLayer::AssignTo(d);
        }))
        TLayer::AssignTo(destination);
}

void THorzScrollBar::AssignTo(TPersistentSet& destination) const
{
    if (!AssignAs<THorzScrollBar>(*this, destination, [this](THorzScrollBar& d) {
            d.SetSliderMinWidth(m_sliderMinWidth);
            d.SetScrollBarPosition(m_position);
            TScrollBar::AssignTo(d);
        }))
        TScrollBar::AssignTo(destination);
}

void TVertScrollBar::AssignTo(TPersistentSet& destination) const
{
    if (!AssignAs<TVertScrollBar>(*this, destination, [this](TVertScrollBar& d) {
            d.SetSliderMinHeight(m_sliderMinHeight);
            d.SetScrollBarPosition(m_position);
            TScrollBar::AssignTo(d);
        }))
        TScrollBar::AssignTo(destination);
}

// ---- TMenuDivider

TMenuDivider::TMenuDivider()
{
    SetSize(16);
    Border()->SetWidth(1);
    Border()->SetColor(clInactiveBorder);
    SetColor(clBtnFace);
}

// ---- TMenuContainer

TMenuContainer::TMenuContainer()
    : m_divider(std::make_unique<TMenuDivider>()),
      m_constraints(std::make_unique<TSizeConstraints>()),
      m_horzScrollBar(std::make_unique<THorzScrollBar>()),
      m_vertScrollBar(std::make_unique<TVertScrollBar>())
{
    // These four parts live as long as the container. The setters copy into them and do not swap
    // them, so pointers from getters such as Divider() stay valid.
    chain(*m_divider);
    chain(*m_constraints);
    chain(*m_horzScrollBar);
    chain(*m_vertScrollBar);
    SetWidth(200);
    SetHeight(100);
}

void TMenuContainer::AssignTo(TPersistentSet& destination) const
{
    if (!AssignAs<TMenuContainer>(*this, destination, [this](TMenuContainer& d) {
            d.SetItemAlign(m_itemAlign);
            d.SetDisplayStyle(m_displayStyle);
            d.SetAutoPopup(m_autoPopup);
            d.SetPopupPosion(m_popupPosion);
            d.SetMultiSelect(m_multiSelect);
            d.SetMultiExpand(m_multiExpand);
            d.SetClearSelectionOnHide(m_clearSelectionOnHide);
            d.SetDeepCollapse(m_deepCollapse);
            d.SetDivider(*m_divider);
            d.SetHereditary(m_hereditary);
            d.SetOverflowStyle(m_overflowStyle);
            d.SetAutoWidth(m_autoWidth);
            d.SetAutoHeight(m_autoHeight);
            d.SetConstraints(*m_constraints);
            d.SetHorzScrollBar(*m_horzScrollBar);
            d.SetVertScrollBar(*m_vertScrollBar);
            TGraphicContainer::AssignTo(d);
        }))
        TGraphicContainer::AssignTo(destination);
}

// ---- TMenuStyle

TMenuStyle::TMenuStyle()
    : m_title(std::make_unique<TMenuTitle>()), m_icon(std::make_unique<TMenuIcon>()),
      m_subMenuSign(std::make_unique<TSubMenuSign>())
{
    chain(*m_title);
    chain(*m_icon);
    chain(*m_subMenuSign);
    SetSize(48);
    SetColor(clMenuBar);
}

void TMenuStyle::AssignTo(TPersistentSet& destination) const
{
    if (!AssignAs<TMenuStyle>(*this, destination, [this](TMenuStyle& d) {
            d.SetGlyphLayout(m_glyphLayout);
            d.SetTitle(*m_title);
            d.SetIcon(*m_icon);
            d.SetSubMenuSign(*m_subMenuSign);
            TGraphicContainer::AssignTo(d);
        }))
        TGraphicContainer::AssignTo(destination);
}

// ---- TMenuStyles

TMenuStyles::TMenuStyles()
{
    // Indexed by state in the order the getters use, so entry 2 colours the focused style.
    // Selected and expanded items start with the same colour.
    static const TColor colors[5] = {clMenu, clBtnFace, clGradientInactiveCaption,
                                     clGradientActiveCaption, clGradientActiveCaption};
    for (int i = 0; i < 5; ++i) {
        m_styles[i] = std::make_unique<TMenuStyle>();
        // Replaces the clMenuBar colour set by the TMenuStyle constructor.
        m_styles[i]->SetColor(colors[i]);
        m_styles[i]->Border()->SetWidth(1);
        chain(*m_styles[i]);
    }
}

// Takes a computed index, so a caller must be ready for null: 4 gives the expanded style, while -1
// and 5 give null.
TMenuStyle* TMenuStyles::ByState(int state) const
{
    return state >= 0 && state < 5 ? m_styles[state].get() : nullptr;
}

// Both sides have held all five styles since construction, so each is copied in place without a
// null check.
void TMenuStyles::AssignTo(TPersistentSet& destination) const
{
    if (!AssignAs<TMenuStyles>(*this, destination, [this](TMenuStyles& d) {
            for (int i = 0; i < 5; ++i)
                d.m_styles[i]->Assign(*m_styles[i]);
        }))
        TPersistentSet::AssignTo(destination);
}

// Adds just the hereditary flag and leaves the five styles to TMenuStyles.
void TDefaultMenuStyles::AssignTo(TPersistentSet& destination) const
{
    if (!AssignAs<TDefaultMenuStyles>(*this, destination, [this](TDefaultMenuStyles& d) {
            d.SetHereditary(m_hereditary);
            TMenuStyles::AssignTo(d);
        }))
        TMenuStyles::AssignTo(destination);
}

} // namespace f_MenuBarOptions
