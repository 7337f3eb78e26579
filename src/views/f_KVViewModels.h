// The modules library's view models: the objects behind the interfaces of f_KVViewModelIntf.
// They hold values and sub-objects only; the view wrappers fill them. Every sub-object is made
// with its owner and lives as long as it does; a list frees the items it drops.
#pragma once

#include "mainwindow/f_KVViewModelIntf.h"

#include <memory>
#include <vector>

using TColorModel = TBaseColorModel;
using TImageProperty = TBaseImageProperty;
using TImageModel = TBaseImageModel;
using TFontModule = TBaseFontModel;

// The values common to every visible element. The background colour and image start as the
// element's own objects; their setters point the element at other objects without owning them.
template <typename Intf> class TBaseViewImpl : public TKVInfImpl<TCustomInfObject, Intf>
{
public:
    IColorModel* GetBackColor() override { return m_backColor; }
    IImageModel* GetBackImage() override { return m_backImage; }
    bool GetEnabled() override { return m_enabled; }
    int32_t GetHeight() override { return m_height; }
    bool GetVisible() override { return m_visible; }
    int32_t GetWidth() override { return m_width; }
    // Stores the bare pointer without taking a reference, so the object given must outlive its use
    // here. The getter returns whatever was set last, null included.
    void SetBackColor(IColorModel* value) override { m_backColor = value; }
    void SetBackImage(IImageModel* value) override { m_backImage = value; }
    void SetEnabled(bool value) override { m_enabled = value; }
    void SetHeight(int32_t value) override { m_height = value; }
    void SetVisible(bool value) override { m_visible = value; }
    void SetWidth(int32_t value) override { m_width = value; }

private:
    // These two live as long as the element, even after a setter has pointed it at other objects.
    TColorModel m_ownBackColor;
    TImageModel m_ownBackImage;
    // Points into this same object. An element therefore has to stay at the address where it was
    // made; a member-wise copy would still point at the sub-objects of its source.
    IColorModel* m_backColor = &m_ownBackColor;
    IImageModel* m_backImage = &m_ownBackImage;
    // A new element is disabled, invisible and of zero size until someone fills it.
    bool m_enabled = false;
    bool m_visible = false;
    int32_t m_width = 0;
    int32_t m_height = 0;
};

// Adds alignment and position to the common values. It only stores them; nothing here computes a
// layout or checks a range.
template <typename Intf> class TPanelImpl : public TBaseViewImpl<Intf>
{
public:
    TKVByte GetHAlign() override { return m_hAlign; }
    TKVByte GetVAlign() override { return m_vAlign; }
    int32_t GetTop() override { return m_top; }
    int32_t GetLeft() override { return m_left; }
    void SetHAlign(TKVByte value) override { m_hAlign = value; }
    void SetVAlign(TKVByte value) override { m_vAlign = value; }
    void SetTop(int32_t value) override { m_top = value; }
    void SetLeft(int32_t value) override { m_left = value; }

private:
    TKVByte m_hAlign = 0;
    TKVByte m_vAlign = 0;
    // A reduced transfer does not write the position, so panels filled that way stay at 0,0 unless
    // set by other means.
    int32_t m_top = 0;
    int32_t m_left = 0;
};

// One clickable element: a button, a menu entry or a channel, with its texts, margins, font,
// pictures and the call it stands for. Font, call, icon and submenu sign follow the same scheme as
// the background: own objects at first, replaceable by borrowed ones.
class TAction final : public TBaseViewImpl<IAction>
{
public:
    QString GetID() override { return m_id; }
    QString GetDisplayName() override { return m_displayName; }
    bool GetFlag() override { return m_flag; }
    QString GetParentID() override { return m_parentID; }
    int32_t GetDisplayIndex() override { return m_displayIndex; }
    QString GetComment() override { return m_comment; }
    bool GetAlwaysDisplay() override { return m_alwaysDisplay; }
    // Returns the object currently pointed at, so a caller that fills through this getter writes
    // into a borrowed object once SetExecProp has put one there.
    IExecPropModel* GetExecProp() override { return m_execProp; }
    IFont* GetFont() override { return m_font; }
    QString GetHint() override { return m_hint; }
    IImageModel* GetIcon() override { return m_icon; }
    int32_t GetTopMargin() override { return m_topMargin; }
    int32_t GetLeftMargin() override { return m_leftMargin; }
    int32_t GetRightMargin() override { return m_rightMargin; }
    int32_t GetBottomMargin() override { return m_bottomMargin; }
    int32_t GetTitleTopMargin() override { return m_titleTopMargin; }
    int32_t GetTitleLeftMargin() override { return m_titleLeftMargin; }
    int32_t GetTitleRightMargin() override { return m_titleRightMargin; }
    int32_t GetTitleBottomMargin() override { return m_titleBottomMargin; }
    TKVByte GetIconLayout() override { return m_iconLayout; }
    IImageModel* GetSubMenuSign() override { return m_subMenuSign; }
    bool GetShowSpliter() override { return m_showSpliter; }
    void SetID(const QString& value) override { m_id = value; }
    void SetParentID(const QString& value) override { m_parentID = value; }
    void SetDisplayName(const QString& value) override { m_displayName = value; }
    void SetFlag(bool value) override { m_flag = value; }
    void SetDisplayIndex(int32_t value) override { m_displayIndex = value; }
    void SetComment(const QString& value) override { m_comment = value; }
    void SetAlwaysDisplay(bool value) override { m_alwaysDisplay = value; }
    void SetExecProp(IExecPropModel* value) override { m_execProp = value; }
    // Borrowed as well: the previous font is neither released nor copied, and m_ownFont stays in
    // place unused.
    void SetFont(IFont* value) override { m_font = value; }
    void SetHint(const QString& value) override { m_hint = value; }
    void SetIcon(IImageModel* value) override { m_icon = value; }
    void SetTopMargin(int32_t value) override { m_topMargin = value; }
    void SetLeftMargin(int32_t value) override { m_leftMargin = value; }
    void SetRightMargin(int32_t value) override { m_rightMargin = value; }
    void SetBottomMargin(int32_t value) override { m_bottomMargin = value; }
    void SetTitleTopMargin(int32_t value) override { m_titleTopMargin = value; }
    void SetTitleLeftMargin(int32_t value) override { m_titleLeftMargin = value; }
    void SetTitleRightMargin(int32_t value) override { m_titleRightMargin = value; }
    void SetTitleBottomMargin(int32_t value) override { m_titleBottomMargin = value; }
    void SetIconLayout(TKVByte value) override { m_iconLayout = value; }
    void SetSubMenuSign(IImageModel* value) override { m_subMenuSign = value; }
    void SetShowSpliter(bool value) override { m_showSpliter = value; }
    TKVColor GetColor() override { return m_color; }
    void SetColor(TKVColor value) override { m_color = value; }

private:
    // The sub-objects must not be reached by address after the action is gone; a list that drops
    // the action ends them with it.
    TFontModule m_ownFont;
    TExecPropModel m_ownExecProp;
    TImageModel m_ownIcon;
    TImageModel m_ownSubMenuSign;
    // From here on the four pointers start at the four own objects above, so the getters give a
    // usable object without any setter having run.
    IFont* m_font = &m_ownFont;
    IExecPropModel* m_execProp = &m_ownExecProp;
    IImageModel* m_icon = &m_ownIcon;
    IImageModel* m_subMenuSign = &m_ownSubMenuSign;
    QString m_id;
    QString m_parentID;
    QString m_displayName;
    QString m_hint;
    QString m_comment;
    // The transfer in the view wrappers does not write this flag; it stays false until another
    // caller sets it.
    bool m_flag = false;
    bool m_alwaysDisplay = false;
    bool m_showSpliter = false;
    // Only a value: the list does not order its items by it. Menus are sorted by it in their
    // entity before they are copied here.
    int32_t m_displayIndex = 0;
    int32_t m_topMargin = 0;
    int32_t m_leftMargin = 0;
    int32_t m_rightMargin = 0;
    int32_t m_bottomMargin = 0;
    int32_t m_titleTopMargin = 0;
    int32_t m_titleLeftMargin = 0;
    int32_t m_titleRightMargin = 0;
    int32_t m_titleBottomMargin = 0;
    // Like the title margins, the divider flag and the colour, this stays 0 in actions filled by a
    // reduced transfer.
    TKVByte m_iconLayout = 0;
    TKVColor m_color = 0;
};

// A panel with a growing row of items and five fixed actions beside them. Count, index, search and
// Clear concern the items alone; the fixed actions exist from the start and keep their values when
// the list is cleared.
class TActionList final : public TPanelImpl<IActionList>
{
public:
    IAction* GetArrow() override { return &m_arrow; }
    IAction* GetConfigButton() override { return &m_configButton; }
    IAction* GetDefault() override { return &m_default; }
    IAction* GetMoreButton() override { return &m_moreButton; }
    IAction* GetSpliter() override { return &m_spliter; }
    IAction* GetItem(int32_t index) override;
    QString GetMiniWindowSkin() override { return m_miniWindowSkin; }
    void SetMiniWindowSkin(const QString& value) override { m_miniWindowSkin = value; }
    // The new action goes to the end with default values, and the caller fills it through the
    // returned pointer. The list stays its owner.
    IAction* Add() override;
    void Clear() override;
    // Items behind the removed one move down by one index, so a loop that deletes while counting
    // up would skip entries.
    void Delete(int32_t index) override;
    int32_t IndexOf(const QString& id) override;
    int32_t GetCount() override { return int32_t(m_items.size()); }

private:
    TAction m_arrow;
    TAction m_configButton;
    TAction m_default;
    TAction m_moreButton;
    TAction m_spliter;
    QString m_miniWindowSkin;
    // Held through unique_ptr so that growth of the vector moves only the pointers: actions
    // already handed out keep their address, and their inner pointers stay right.
    std::vector<std::unique_ptr<TAction>> m_items;
};

// Holds the looks of both states and a picture; which state is current is not kept here.
class TSwitchAction final : public TKVInfImpl<TCustomInfObject, ISwitchAction>
{
public:
    IAction* GetExpanded() override { return &m_expanded; }
    IAction* GetCollapsed() override { return &m_collapsed; }
    IImageModel* GetAdvtImage() override { return &m_advtImage; }

private:
    TAction m_expanded;
    TAction m_collapsed;
    TImageModel m_advtImage;
};

// The navigation bar: four action lists and four pictures held by value, so the pointers its
// getters return stay valid as long as the model itself.
class TNavigatorViewModel : public TPanelImpl<INavigatorViewModel>
{
public:
    IActionList* GetChannelPanel() override { return &m_channelPanel; }
    IActionList* GetToolbarPanel() override { return &m_toolbarPanel; }
    IActionList* GetOtherToolPanel() override { return &m_otherToolPanel; }
    IImageModel* GetLogo() override { return &m_logo; }
    IImageModel* GetLeftBackground() override { return &m_leftBackground; }
    IImageModel* GetCenterBackground() override { return &m_centerBackground; }
    IImageModel* GetRightBackground() override { return &m_rightBackground; }
    IActionList* GetSysBarPanel() override { return &m_sysBarPanel; }
    QString GetBannerClass() override { return m_bannerClass; }
    // Not marked as an override; the wrapper calls it on itself while it refills.
    void SetBannerClass(const QString& value) { m_bannerClass = value; }

private:
    TImageModel m_logo;
    TImageModel m_leftBackground;
    TImageModel m_centerBackground;
    TImageModel m_rightBackground;
    TActionList m_channelPanel;
    TActionList m_toolbarPanel;
    TActionList m_otherToolPanel;
    TActionList m_sysBarPanel;
    QString m_bannerClass;
};

// The menus of one channel, as a panel around an action list.
class TMenusViewModel : public TPanelImpl<IMenusViewModel>
{
public:
    IActionList* GetMenus() override { return &m_menus; }
    // This is the model's own default action, not the one inside m_menus. The wrapper fills this
    // one, so GetMenus()->GetDefault() keeps its initial values.
    IAction* GetDefault() override { return &m_default; }

private:
    TAction m_default;
    TActionList m_menus;
};

// The frame around the menus: caption, body and the bar at the bottom.
class TMenuBarViewModel : public TPanelImpl<IMenuBarViewModel>
{
public:
    // A single picture, unlike the body bar, whose image model has one picture for each of four
    // states.
    IImageProperty* GetCaption() override { return &m_caption; }
    IAction* GetCaptionAction() override { return &m_captionAction; }
    // The wrapper copies only the items into this list; its panel values and fixed actions stay as
    // constructed.
    IActionList* GetCaptionBar() override { return &m_captionBar; }
    IImageModel* GetBodyBar() override { return &m_bodyBar; }
    ISwitchAction* GetBottomBar() override { return &m_bottomBar; }

private:
    TImageProperty m_caption;
    TAction m_captionAction;
    TActionList m_captionBar;
    TImageModel m_bodyBar;
    TSwitchAction m_bottomBar;
};
