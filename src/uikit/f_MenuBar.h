// The menu-bar control: a tree of menu items, one collection per level, each item with a
// sub-level shown inline under it or in a popup panel. Items carry five state styles, number
// badges and listener windows; levels lay out, paint, scroll and route the mouse.
#pragma once

#include "platform/WinTypes.h"
#include "uikit/f_MenuBarOptions.h"

#include <QList>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <memory>
#include <vector>

namespace f_MenuBarGraphics {
class TModalPopupLoop;
}

namespace f_MenuBar {

using namespace f_MenuBarOptions;

class TMenuControl;
class TPopupPanel;
class TQzMenus;
class TQzMenuItem;

// Item states; the state picks the style an item is laid out and painted with.
enum TMenuItemState : quint8 {
    misNormal = 0,
    misDisabled = 1,
    misFocused = 2, // hovered, or owner of an open popup
    misSelected = 3,
    misExpanded = 4
};

using TNotifyEvent = std::function<void(TQzMenuItem* item)>;
using TOnSelectedEvent = std::function<void(TQzMenuItem* item, bool& allow)>;
using TOnExpandedEvent = std::function<void(TQzMenuItem* item, bool& allow)>;
using TOnMenuItemPaintEvent =
    std::function<void(TQzMenuItem* item, QPainter* canvas, const TRect& areaRect)>;

// The badge number as shown: the number below 100, "99+" from 100 on.
QString FlashNumText(int number);

class TQzMenuItem
{
public:
    ~TQzMenuItem();
    TQzMenuItem(const TQzMenuItem&) = delete;
    TQzMenuItem& operator=(const TQzMenuItem&) = delete;

    const QString& Title() const { return m_title; }
    void SetTitle(const QString& value);
    bool Enabled() const { return m_enabled; }
    void SetEnabled(bool value);
    bool ShowDivider() const { return m_showDivider; }
    void SetShowDivider(bool value);
    bool CanSelected() const { return m_canSelected; }
    void SetCanSelected(bool value) { m_canSelected = value; }
    const QString& Hint() const { return m_hint; }
    void SetHint(const QString& value) { m_hint = value; }
    bool ShowHint() const { return m_showHint; }
    void SetShowHint(bool value) { m_showHint = value; }
    bool Visible() const { return m_visible; }
    void SetVisible(bool value);
    TMenuStyles* Styles() const { return m_styles.get(); }
    void SetStyles(const TMenuStyles& value) { m_styles->Assign(value); }
    TQzMenus* SubMenus() const { return m_subMenus.get(); }
    // Takes `level` over as this item's sub-level (not a copy); the previous sub-level is freed.
    // Null is ignored.
    void SetSubMenus(std::unique_ptr<TQzMenus> level);
    const QString& Name() const { return m_name; }
    void SetName(const QString& value) { m_name = value; }
    int Tag() const { return m_tag; }
    void SetTag(int value) { m_tag = value; }

    TFont* FlashNumFont() const { return m_flashNumFont.get(); }
    void SetFlashNumFont(const TFont& font);
    TColor FlashBackColor() const { return m_flashBackColor; }
    void SetFlashBackColor(TColor value);
    int FlashNumtopMargin() const { return m_flashNumTopMargin; }
    void SetFlashNumtopMargin(int value);
    int FlashNumRightMargin() const { return m_flashNumRightMargin; }
    void SetFlashNumRightMargin(int value);
    int FlashNumInnerMargin() const { return m_flashNumInnerMargin; }
    void SetFlashNumInnerMargin(int value);
    bool FlashNumAlwaysdisplay() const { return m_flashNumAlwaysDisplay; }
    void SetFlashNumAlwaysdisplay(bool value) { m_flashNumAlwaysDisplay = value; }
    int FlashNum() const { return m_flashNum; }
    void SetFlashNum(int value);
    TPicture* FlashPicture() const { return m_flashPicture.get(); }
    // The pill badge as last painted (transparent where the key colour was).
    const QImage& PillBitmap() const { return m_pill; }

    TNotifyEvent OnClick;
    TOnSelectedEvent OnSelected;
    TOnExpandedEvent OnExpanded;
    TOnMenuItemPaintEvent OnPaint;
    TNotifyEvent OnMouseEnter;
    TNotifyEvent OnMouseLeave;

    // A host's own reference; the menu never reads it.
    void* Data = nullptr;

    bool Selected() const { return m_selected; }
    void SetSelected(bool value);
    bool Expanded() const { return m_expanded; }
    void SetExpanded(bool value);
    quint8 State() const { return m_state; }
    // The style of the current state; null only for a state outside 0 .. 4.
    TMenuStyle* CurrentStyle() const { return m_styles->ByState(m_state); }

    TQzMenus* Collection() const { return m_collection; }
    // The owner item of this item's level; null at the top level.
    TQzMenuItem* Parent() const;
    int Index() const;
    QString GetDisplayName() const { return m_title; }

    // Windows told with message 9846 (WParam = the item, LParam = 1) when the item is freed.
    void AddListener(HWND window);
    void RemoveListener(HWND window);
    const QList<HWND>& Listeners() const { return m_listeners; }

    // Rectangles set by the layout, in the host's client coordinates.
    const TRect& ItemRect() const { return m_itemRect; }
    const TRect& AreaRect() const { return m_areaRect; }
    const TRect& DividerRect() const { return m_dividerRect; }
    const TRect& SignRect() const { return m_signRect; }
    const TRect& IconRect() const { return m_iconRect; }
    const TRect& TitleRect() const { return m_titleRect; }
    // The open popup panel's rectangle on screen, else the area rect.
    TRect GetScreenRect() const;

    void Paint(QPainter* canvas);
    // Raises the item's change event.
    void Changed();

    // Mouse behaviours, called by the level that routes the mouse.
    void MouseEnter();
    void MouseLeave();
    void Click();
    // What pressing the item (a key, an assistive tool) does: a level that pops up when pointed
    // at opens as pointing opens it, any other item is clicked.
    void Press();

private:
    friend class TQzMenus;
    explicit TQzMenuItem(TQzMenus* collection);
    void bindSubLevel();
    void refreshHostBar();
    void clearRects();
    void setState(quint8 state) { m_state = state; }
    void paintTitleText(QPainter* canvas, const TMenuTitle* title) const;
    void paintBadge(QPainter* canvas);
    void buildPill(qreal devicePixelRatio);

    QString m_title;
    bool m_enabled = true;
    bool m_showDivider = false;
    bool m_canSelected = true;
    QString m_hint;
    bool m_showHint = false;
    bool m_visible = true;
    QString m_name;
    int m_tag = 0;
    std::unique_ptr<TFont> m_flashNumFont;
    TColor m_flashBackColor = 1;
    int m_flashNumTopMargin = 0;
    int m_flashNumRightMargin = 0;
    int m_flashNumInnerMargin = 1;
    bool m_flashNumAlwaysDisplay = false;
    int m_flashNum = 0;
    std::unique_ptr<TPicture> m_flashPicture;
    QImage m_pill;
    bool m_selected = false;
    bool m_expanded = false;
    quint8 m_state = misNormal;
    TQzMenus* m_collection = nullptr;
    std::unique_ptr<TMenuStyles> m_styles;
    std::unique_ptr<TQzMenus> m_subMenus;
    std::function<void(TQzMenuItem*)> m_onChange;
    QList<HWND> m_listeners;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
    TRect m_itemRect, m_areaRect, m_dividerRect, m_signRect, m_iconRect, m_titleRect;
};

// One menu level: a collection of items with its container settings, layout, painting,
// scroll state, mouse handling and popup panel.
class TQzMenus
{
public:
    // (sending level, structural change)
    using TOwnerNotify = std::function<void(TQzMenus* sender, bool structural)>;

    // A top-level collection, hosted by `control` (may be null until a control takes it over).
    explicit TQzMenus(TMenuControl* control = nullptr);
    ~TQzMenus();
    TQzMenus(const TQzMenus&) = delete;
    TQzMenus& operator=(const TQzMenus&) = delete;

    int Count() const { return int(m_items.size()); }
    TQzMenuItem* Items(int index) const;
    TQzMenuItem* Add();
    void Delete(int index);
    void Clear();
    // Clears the collection and forgets the hovered item.
    void ClearItems();
    void BeginUpdate() { ++m_updateCount; }
    void EndUpdate();

    // The styles the level gives to new items.
    TDefaultMenuStyles* DefaultStyles() const;
    void SetDefaultStyles(const TDefaultMenuStyles& value) { DefaultStyles()->Assign(value); }
    TMenuContainer* MenuContainer() const { return m_container.get(); }
    void SetMenuContainer(const TMenuContainer& value) { m_container->Assign(value); }
    int VerScrollPostion() const { return m_position; }
    // Clamped to 0 .. MaxPosition; reports a change.
    void SetVerScrollPostion(int value);

    TQzMenuItem* OwnerItem() const { return m_ownerItem; }
    TMenuControl* Control() const { return m_control; }
    TQzMenus* TopLevel();
    const TOwnerNotify& OwnerNotify() const { return m_ownerNotify; }
    void SetOwnerNotify(TOwnerNotify notify) { m_ownerNotify = std::move(notify); }
    TQzMenuItem* HoveredItem() const { return hovered(); }
    TPopupPanel* PopupPanel() const { return m_panel; }
    bool PopupShowing() const { return m_popupShowing; }
    TNotificationComponent* NotificationComponent() const { return m_notification.get(); }
    // The widget whose client coordinates this level's rectangles are in: the level's popup
    // panel, else the host of the level it is shown inline in, ending at the control.
    QWidget* HostControl() const;

    bool IsVertical() const { return m_container->IsVertical(); }
    bool IsInline() const { return m_container->DisplayStyle() == dsExpand; }
    bool IsPopupLevel() const { return m_ownerItem && m_container->DisplayStyle() == dsPopup; }

    // Notifies the owner of a non-structural change.
    void Changed(TQzMenuItem* sender = nullptr);

    TQzMenuItem* ItemAtPos(int x, int y) const;
    void ClearSelection();
    void CollapseAll();
    bool HasVisibleItems() const;
    int ContentExtent() const;
    // The width (vertical level) or height (horizontal level) an item needs.
    int MeasureItem(const TQzMenuItem* item) const;
    void Layout(const TRect& rect);
    void Paint(QPainter* canvas);
    void DrawScrollBar(QPainter* canvas, TScrollBar* bar, int minimumSliderLength);

    const TRect& MenuRect() const { return m_menuRect; }
    const TRect& ViewRect() const { return m_viewRect; }
    void SetViewRect(const TRect& rect) { m_viewRect = rect; }
    const TRect& ScrollBarRect() const { return m_scrollBarRect; }
    const TRect& SliderRect() const { return m_sliderRect; }
    const TRect& FirstArrowRect() const { return m_firstArrowRect; }
    const TRect& LastArrowRect() const { return m_lastArrowRect; }
    int MaxPosition() const { return m_maxPosition; }
    double Ratio() const { return m_ratio; }
    bool VertBarShown() const { return m_vertShown; }
    bool HorzBarShown() const { return m_horzShown; }
    bool Dragging() const { return m_dragging; }

    // Mouse handling; points are in the host's client coordinates.
    void MouseDown(int x, int y);
    void MouseUp(int x, int y);
    void MouseMove(int x, int y);
    void MouseEnter();
    void MouseLeave();
    void Click();

    // Popups.
    void ShowPopup();
    void HidePopup();
    void ClosePopups(TQzMenuItem* except);
    void ClosePopupsExcept(TQzMenuItem* item);
    TPopupPanel* EnsurePopupPanel();

private:
    friend class TQzMenuItem;
    friend class TMenuControl;
    TQzMenus(TQzMenus* ownerCollection, TQzMenuItem* ownerItem);
    void init();
    void update();
    void bindItem(TQzMenuItem* item);
    void hoverUpdate(int x, int y);
    void layoutItem(TQzMenuItem* item, TRect& work);
    void placeArea(TQzMenuItem* item, TRect& work);
    void placeDivider(TQzMenuItem* item, TRect& work);
    void placeSubLevel(TQzMenuItem* item, TRect& work);
    void layoutParts(TQzMenuItem* item);
    void forgetItem(TQzMenuItem* item);

    // Whether new items take the level's default styles.
    bool defaultsHereditary() const;
    // The default styles as they are now, null while they are the fresh ones.
    std::shared_ptr<const TDefaultMenuStyles> defaultsSnapshot() const;

    std::vector<std::unique_ptr<TQzMenuItem>> m_items;
    // Every item has a sub-level, mostly empty, and five styles are no small object: a level's
    // default styles are made when asked for, from those it inherited, which the sub-levels of
    // one level's items share until one of them asks for its own.
    mutable std::unique_ptr<TDefaultMenuStyles> m_defaultStyles;
    mutable std::shared_ptr<const TDefaultMenuStyles> m_inheritedDefaults;
    mutable std::shared_ptr<const TDefaultMenuStyles> m_defaultsSnapshot;
    std::unique_ptr<TMenuContainer> m_container;
    std::unique_ptr<TNotificationComponent> m_notification;
    TMenuControl* m_control = nullptr;
    TQzMenus* m_ownerCollection = nullptr;
    TQzMenuItem* m_ownerItem = nullptr;
    TOwnerNotify m_ownerNotify;
    // The item under the mouse may lie on a level below this one, which frees its items on its
    // own: the item's life flag, kept with it, tells whether it is still there.
    TQzMenuItem* hovered() const { return m_hoveredAlive && *m_hoveredAlive ? m_hovered : nullptr; }
    void setHovered(TQzMenuItem* item)
    {
        m_hovered = item;
        m_hoveredAlive = item ? item->m_alive : nullptr;
    }
    TQzMenuItem* m_hovered = nullptr;
    std::shared_ptr<bool> m_hoveredAlive;
    QPointer<TPopupPanel> m_panel;
    int m_updateCount = 0;
    bool m_popupShowing = false;
    bool m_busy = false;
    bool m_destroying = false;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);

    int m_position = 0;
    int m_maxPosition = 0;
    double m_ratio = 1.0;
    bool m_vertShown = false;
    bool m_horzShown = false;
    bool m_dragging = false;
    bool m_mouseInside = false;
    QPoint m_lastPoint{-1, -1};
    QPoint m_dragOrigin{-1, -1};

    TRect m_menuRect, m_viewRect, m_scrollBarRect, m_sliderRect, m_firstArrowRect, m_lastArrowRect;
};

// How a control is placed in its parent; decides which sides auto-sizing may change.
enum TAlign { alNone, alTop, alBottom, alLeft, alRight, alClient, alCustom };

// Hosts the top level of a menu; every mouse call goes to the menus, one at a time. It takes
// the focus from the Tab key: the arrow keys then go through the items it shows (with the
// items shown inline under an expanded one), Enter and Space press the item the keys are on.
class TMenuControl : public QWidget
{
public:
    explicit TMenuControl(QWidget* parent = nullptr);
    ~TMenuControl() override;

    TQzMenus* Menus() const { return m_menus.get(); }
    TAlign Align() const { return m_align; }
    void SetAlign(TAlign value) { m_align = value; }
    TSizeConstraints* Constraints() const { return m_constraints.get(); }

    // Moves and sizes the control; CanResize and the constraints may change the size.
    void SetBounds(int left, int top, int width, int height);
    virtual bool CanResize(int& newWidth, int& newHeight);
    virtual void MenusChanged(TQzMenus* sender, bool structural);
    // Lays the menus out over the client area and schedules a paint.
    void Repaint();
    // The items the arrow keys go through, in their order on the screen.
    QList<TQzMenuItem*> KeyItems() const;
    // The shown item the keys are on; null when there is none.
    TQzMenuItem* KeyItem() const;

protected:
    void takeOverMenus(std::unique_ptr<TQzMenus> menus);
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    template <class Call> void route(Call call);
    void bindMenus();
    QSize adjustedSize(QSize size);

    void setKeyItem(TQzMenuItem* item);

    std::unique_ptr<TQzMenus> m_menus;
    std::unique_ptr<TSizeConstraints> m_constraints;
    // Only compared with the items shown now (KeyItem), never followed on its own: the item
    // may have gone since.
    const TQzMenuItem* m_keyItem = nullptr;
    TAlign m_align = alNone;
    bool m_resized = false;
    bool m_laidOut = false;
    bool m_busy = false;
    bool m_settingBounds = false;
};

class TMenuBar : public TMenuControl
{
public:
    explicit TMenuBar(QWidget* parent = nullptr);
    // Takes `menus` over as the top level (not a copy); null is ignored.
    void SetMenus(std::unique_ptr<TQzMenus> menus);
};

// Shows a popup sub-level over the form of its item's host and, while modal, runs a loop
// that keeps it open until the mouse goes elsewhere. Opened from the keys (its host holds
// them), it takes them: the arrow keys go through its items, Enter presses one, Escape or Left
// closes it.
class TPopupPanel : public QWidget
{
public:
    explicit TPopupPanel(TNotificationComponent* owner);
    ~TPopupPanel() override;

    TQzMenuItem* Item() const { return m_item; }
    QWidget* Host() const { return m_host; }
    QWidget* Form() const { return m_form; }
    TQzMenus* Level() const { return m_level; }
    bool Modal() const { return m_modal; }
    void SetModal(bool value) { m_modal = value; }

    void PopupAt(TQzMenuItem* item);
    // When modal: forgets the shown level and hides the panel, which ends its loop.
    void Hide();
    void Relayout();
    bool LoopRunning() const { return m_loop != nullptr; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void runModalLoop();
    QList<TQzMenuItem*> keyItems() const;
    void refresh();
    void unbindLevel();
    bool admitsMouseEvent(QObject* target, const QPointF& globalPos) const;

    TQzMenuItem* m_item = nullptr;
    QPointer<QWidget> m_host;
    QPointer<QWidget> m_form;
    TQzMenus* m_level = nullptr;
    TQzMenus::TOwnerNotify m_savedNotify;
    bool m_modal = true;
    TModalPopupLoop* m_loop = nullptr; // while the popup runs modally
    TQzMenuItem* m_keyItem = nullptr;  // the item the keys are on
};

} // namespace f_MenuBar
