// Style options of the menu bar: the look of an item in each state (area, title, icon, sub-menu
// sign), the container of a menu level with its stacking, popup and selection rules, scroll bars
// and divider. Every setter reports a change up the owner chain unless noted as plain stored.
#pragma once

#include "uikit/f_MenuBarGraphics.h"

namespace f_MenuBarOptions {

using namespace f_MenuBarGraphics;

enum TDisplayStyle { dsExpand, dsPopup };
enum TPopupPosion {
    ppUpLeft,
    ppUpRight,
    ppDownLeft,
    ppDownRight,
    ppLeftUp,
    ppLeftDown,
    ppRightUp,
    ppRightDown
};
enum TOverflowStyle { osNone, osScroll, osWrap };
enum TDividerPosion { dpBegin, dpEnd };
enum THorzScrollBarPosition { hpTop, hpBottom };
enum TVertScrollBarPosition { vpLeft, vpRight };

// Size limits of a control; 0 means no limit.
class TSizeConstraints : public TPersistentSet
{
public:
    int MaxWidth() const { return m_maxWidth; }
    int MaxHeight() const { return m_maxHeight; }
    int MinWidth() const { return m_minWidth; }
    int MinHeight() const { return m_minHeight; }
    void SetMaxWidth(int value) { setValue(m_maxWidth, qMax(0, value)); }
    void SetMaxHeight(int value) { setValue(m_maxHeight, qMax(0, value)); }
    void SetMinWidth(int value) { setValue(m_minWidth, qMax(0, value)); }
    void SetMinHeight(int value) { setValue(m_minHeight, qMax(0, value)); }
    bool SameAs(const TSizeConstraints& other) const;
    // Applies the limits to a size.
    QSize Constrain(QSize size) const;

protected:
    void AssignTo(TPersistentSet& destination) const override;

private:
    int m_maxWidth = 0;
    int m_maxHeight = 0;
    int m_minWidth = 0;
    int m_minHeight = 0;
};

class TMenuTitle : public TTextSettings<TGraphicLayer>
{
public:
    TMenuTitle();
    bool Visible() const { return m_visible; }
    // Copies colour, height, name, size and style of `font` in one change; null changes nothing.
    void SetFont(const TFont* font);
    void SetVisible(bool value) { setValue(m_visible, value); }

protected:
    void AssignTo(TPersistentSet& destination) const override;

private:
    bool m_visible = true;
};

class TMenuIcon : public TGraphicContainer
{
public:
    TMenuIcon();
    TBackgroundImage* IconImage() const { return BackgroundImage(); }
    void SetIconImage(const TBackgroundImage& value) { SetBackgroundImage(value); }
    bool Visible() const { return m_visible; }
    void SetVisible(bool value) { setValue(m_visible, value); }

protected:
    void AssignTo(TPersistentSet& destination) const override;

private:
    bool m_visible = true;
};

class TSubMenuSign : public TGraphicContainer
{
public:
    TSubMenuSign();
    bool Visible() const { return m_visible; }
    void SetVisible(bool value) { setValue(m_visible, value); }

protected:
    void AssignTo(TPersistentSet& destination) const override;

private:
    bool m_visible = true;
};

// The thumb of a scroll bar; its length is computed by the menu.
class TSlider : public TGraphicContainer
{
};

// An arrow button at one end of a scroll bar; Size is its length along the track.
class TScrollArrow : public TGraphicContainer
{
};

class TScrollBarStyle : public TGraphicContainer
{
public:
    TScrollBarStyle();
    TSlider* Slider() const { return m_slider.get(); }
    TScrollArrow* FirstArrow() const { return m_firstArrow.get(); }
    TScrollArrow* LastArrow() const { return m_lastArrow.get(); }
    void SetSlider(const TSlider& value) { m_slider->Assign(value); }
    void SetFirstArrow(const TScrollArrow& value) { m_firstArrow->Assign(value); }
    void SetLastArrow(const TScrollArrow& value) { m_lastArrow->Assign(value); }

protected:
    void AssignTo(TPersistentSet& destination) const override;

private:
    std::unique_ptr<TSlider> m_slider;
    std::unique_ptr<TScrollArrow> m_firstArrow;
    std::unique_ptr<TScrollArrow> m_lastArrow;
};

enum TScrollBarState : quint8 { sbsNormal = 0, sbsFocused = 1, sbsDisabled = 2, sbsDown = 3 };

// A scroll bar of a menu level; Size is its thickness.
class TScrollBar : public TLayer
{
public:
    TScrollBar();
    int Increment() const { return m_increment; }
    bool Visible() const { return m_visible; }
    bool AutoShow() const { return m_autoShow; }
    bool HideOnLoseFocus() const { return m_hideOnLoseFocus; }
    bool Float() const { return m_float; }
    TScrollBarStyle* NormalStyle() const { return style(sbsNormal); }
    TScrollBarStyle* FocusedStyle() const { return style(sbsFocused); }
    TScrollBarStyle* DisableStyle() const { return style(sbsDisabled); }
    TScrollBarStyle* DownStyle() const { return style(sbsDown); }
    void SetIncrement(int value) { m_increment = value; } // plain stored
    void SetVisible(bool value) { setValue(m_visible, value); }
    void SetAutoShow(bool value) { setValue(m_autoShow, value); }
    void SetHideOnLoseFocus(bool value) { setValue(m_hideOnLoseFocus, value); }
    void SetFloat(bool value) { setValue(m_float, value); }

    // Current state, set by the menu; not a published value and reports nothing.
    quint8 State() const { return m_state; }
    void SetState(quint8 state) { m_state = state; }
    // The style of the current state; an unknown state draws the normal style.
    TScrollBarStyle* StateStyle() const;
    // Draws the current state's style into the rect less the bar's margins.
    virtual void Draw(QPainter* canvas, const TRect& rect) const;

protected:
    void AssignTo(TPersistentSet& destination) const override;

private:
    int m_increment = 8;
    bool m_visible = false;
    bool m_autoShow = true;
    bool m_hideOnLoseFocus = false;
    bool m_float = false;
    quint8 m_state = sbsDisabled;
    // Made when first asked for: most menus never show a scroll bar, and a style is a tree
    // of a dozen objects.
    TScrollBarStyle* style(int state) const;
    mutable std::unique_ptr<TScrollBarStyle> m_styles[4];
};

class THorzScrollBar : public TScrollBar
{
public:
    THorzScrollBarPosition ScrollBarPosition() const { return m_position; }
    // Takes effect at the next layout; reports nothing.
    void SetScrollBarPosition(THorzScrollBarPosition value) { m_position = value; }
    int SliderMinWidth() const { return m_sliderMinWidth; }
    void SetSliderMinWidth(int value) { setValue(m_sliderMinWidth, value); }

protected:
    void AssignTo(TPersistentSet& destination) const override;

private:
    THorzScrollBarPosition m_position = hpBottom;
    int m_sliderMinWidth = 20;
};

class TVertScrollBar : public TScrollBar
{
public:
    TVertScrollBarPosition ScrollBarPosition() const { return m_position; }
    // Takes effect at the next layout; reports nothing.
    void SetScrollBarPosition(TVertScrollBarPosition value) { m_position = value; }
    int SliderMinHeight() const { return m_sliderMinHeight; }
    void SetSliderMinHeight(int value) { setValue(m_sliderMinHeight, value); }

protected:
    void AssignTo(TPersistentSet& destination) const override;

private:
    TVertScrollBarPosition m_position = vpRight;
    int m_sliderMinHeight = 20;
};

// Drawn with an item whose ShowDivider is set; Size is its thickness along the stack.
class TMenuDivider : public TGraphicContainer
{
public:
    TMenuDivider();
    TDividerPosion DividerPosion() const { return m_position; }
    void SetDividerPosion(TDividerPosion value) { setValue(m_position, value); }

private:
    TDividerPosion m_position = dpEnd;
};

// The settings and look of one menu level.
class TMenuContainer : public TGraphicContainer
{
public:
    TMenuContainer();
    TMenuItemAlign ItemAlign() const { return m_itemAlign; }
    TDisplayStyle DisplayStyle() const { return m_displayStyle; }
    bool AutoPopup() const { return m_autoPopup; }
    bool AutoHide() const { return m_autoHide; }
    TPopupPosion PopupPosion() const { return m_popupPosion; }
    bool MultiSelect() const { return m_multiSelect; }
    bool MultiExpand() const { return m_multiExpand; }
    bool ClearSelectionOnHide() const { return m_clearSelectionOnHide; }
    bool DeepCollapse() const { return m_deepCollapse; }
    TMenuDivider* Divider() const { return m_divider.get(); }
    bool Hereditary() const { return m_hereditary; }
    TOverflowStyle OverflowStyle() const { return m_overflowStyle; }
    bool AutoWidth() const { return m_autoWidth; }
    bool AutoHeight() const { return m_autoHeight; }
    TSizeConstraints* Constraints() const { return m_constraints.get(); }
    THorzScrollBar* HorzScrollBar() const { return m_horzScrollBar.get(); }
    TVertScrollBar* VertScrollBar() const { return m_vertScrollBar.get(); }

    void SetItemAlign(TMenuItemAlign value) { setValue(m_itemAlign, value); }
    void SetDisplayStyle(TDisplayStyle value) { setValue(m_displayStyle, value); }
    void SetMultiSelect(bool value) { setValue(m_multiSelect, value); }
    void SetMultiExpand(bool value) { setValue(m_multiExpand, value); }
    void SetOverflowStyle(TOverflowStyle value) { setValue(m_overflowStyle, value); }
    void SetAutoWidth(bool value) { setValue(m_autoWidth, value); }
    void SetAutoHeight(bool value) { setValue(m_autoHeight, value); }
    void SetDivider(const TMenuDivider& value) { m_divider->Assign(value); }
    void SetConstraints(const TSizeConstraints& value) { m_constraints->Assign(value); }
    void SetHorzScrollBar(const THorzScrollBar& value) { m_horzScrollBar->Assign(value); }
    void SetVertScrollBar(const TVertScrollBar& value) { m_vertScrollBar->Assign(value); }
    // Plain stored values.
    void SetAutoPopup(bool value) { m_autoPopup = value; }
    void SetAutoHide(bool value) { m_autoHide = value; }
    void SetPopupPosion(TPopupPosion value) { m_popupPosion = value; }
    void SetClearSelectionOnHide(bool value) { m_clearSelectionOnHide = value; }
    void SetDeepCollapse(bool value) { m_deepCollapse = value; }
    void SetHereditary(bool value) { m_hereditary = value; }

    bool IsVertical() const { return IsVerticalAlign(m_itemAlign); }

protected:
    void AssignTo(TPersistentSet& destination) const override;

private:
    TMenuItemAlign m_itemAlign = miaTop;
    TDisplayStyle m_displayStyle = dsExpand;
    bool m_autoPopup = true;
    bool m_autoHide = false;
    TPopupPosion m_popupPosion = ppRightDown;
    bool m_multiSelect = false;
    bool m_multiExpand = false;
    bool m_clearSelectionOnHide = false;
    bool m_deepCollapse = false;
    std::unique_ptr<TMenuDivider> m_divider;
    bool m_hereditary = true;
    TOverflowStyle m_overflowStyle = osNone;
    bool m_autoWidth = true;
    bool m_autoHeight = true;
    std::unique_ptr<TSizeConstraints> m_constraints;
    std::unique_ptr<THorzScrollBar> m_horzScrollBar;
    std::unique_ptr<TVertScrollBar> m_vertScrollBar;
};

// The look of an item in one state; Size is the item's extent along the stack.
class TMenuStyle : public TGraphicContainer
{
public:
    TMenuStyle();
    TGlyphLayout GlyphLayout() const { return m_glyphLayout; }
    TMenuTitle* Title() const { return m_title.get(); }
    TMenuIcon* Icon() const { return m_icon.get(); }
    TSubMenuSign* SubMenuSign() const { return m_subMenuSign.get(); }
    void SetGlyphLayout(TGlyphLayout value) { setValue(m_glyphLayout, value); }
    void SetTitle(const TMenuTitle& value) { m_title->Assign(value); }
    void SetIcon(const TMenuIcon& value) { m_icon->Assign(value); }
    void SetSubMenuSign(const TSubMenuSign& value) { m_subMenuSign->Assign(value); }

protected:
    void AssignTo(TPersistentSet& destination) const override;

private:
    TGlyphLayout m_glyphLayout = glGlyphLeft;
    std::unique_ptr<TMenuTitle> m_title;
    std::unique_ptr<TMenuIcon> m_icon;
    std::unique_ptr<TSubMenuSign> m_subMenuSign;
};

// The five looks of an item, read by state: 0 normal, 1 disabled, 2 focused, 3 selected,
// 4 expanded.
class TMenuStyles : public TPersistentSet
{
public:
    TMenuStyles();
    TMenuStyle* NormalStyle() const { return m_styles[0].get(); }
    TMenuStyle* DisableStyle() const { return m_styles[1].get(); }
    TMenuStyle* FocusedStyle() const { return m_styles[2].get(); }
    TMenuStyle* SelectedStyle() const { return m_styles[3].get(); }
    TMenuStyle* ExpandedStyle() const { return m_styles[4].get(); }
    // Null for an index outside 0 .. 4.
    TMenuStyle* ByState(int state) const;

protected:
    void AssignTo(TPersistentSet& destination) const override;

private:
    std::unique_ptr<TMenuStyle> m_styles[5];
};

// The styles a menu level gives to new items.
class TDefaultMenuStyles : public TMenuStyles
{
public:
    bool Hereditary() const { return m_hereditary; }
    void SetHereditary(bool value) { m_hereditary = value; } // plain stored

protected:
    void AssignTo(TPersistentSet& destination) const override;

private:
    bool m_hereditary = true;
};

} // namespace f_MenuBarOptions
