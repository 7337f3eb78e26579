// The list-menu family: owner-drawn menu items and their collection, the panel that lays them
// out, paints them through a back buffer and scrolls them, and the controls forms use — a popup
// panel (also every cascading sub-menu), a list menu placed on a form and a popup menu.
#pragma once

#include "uikit/f_ListMenuLayout.h"

#include <QImage>
#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <functional>
#include <memory>
#include <stdexcept>
#include <vector>

class QEventLoop;

namespace f_ListMenu {

class TQuenzorMenus;
class TQuenzorMenuPanel;
class TQuenzorPopupPanel;

// Raised by a group index lower than a previous sibling's.
class EQuenzorMenuError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

enum TMenuType { mtMenu, mtDivider };
// Whether accelerators and line reductions follow the parent menu (2), are automatic (0) or
// manual (1); stored only.
enum TMenuItemAutoFlag { maAutomatic, maManual, maParent };
enum TMenuBreak { mbNone, mbBreak, mbBarBreak };

class TQuenzorMenuItem;
using TNotifyEvent = std::function<void(TQuenzorMenuItem* sender)>;
using TOnSelectedEvent = std::function<void(TQuenzorMenuItem* sender, bool& canSelected)>;
using TOnMenuItemPaintEvent =
    std::function<void(TQuenzorMenuItem* sender, QPainter* canvas, const TRect& rect)>;

// Item states: which of its four looks an item shows.
enum TItemState : quint8 { isNormal = 0, isDisabled = 1, isFocused = 2, isSelected = 3 };

class TQuenzorMenuItem
{
public:
    explicit TQuenzorMenuItem(TQuenzorMenus* collection);
    ~TQuenzorMenuItem();
    TQuenzorMenuItem(const TQuenzorMenuItem&) = delete;
    TQuenzorMenuItem& operator=(const TQuenzorMenuItem&) = delete;

    QString GetDisplayName() const { return m_caption; }
    TQuenzorMenus* Collection() const { return m_collection; }
    TQuenzorMenuItem* ParentItem() const { return m_parentItem; }
    int Index() const;

    TMenuType MenuType() const { return m_menuType; }
    bool CanSelected() const { return m_canSelected; }
    QString Caption() const { return m_caption; }
    bool Checked() const { return m_checked; }
    bool Enabled() const { return m_enabled; }
    quint8 GroupIndex() const { return m_groupIndex; }
    bool RadioItem() const { return m_radioItem; }
    bool Visible() const { return m_visible; }
    QString Hint() const { return m_hint; }
    // Stored only: nothing in this family reads them.
    bool AutoCheck() const { return m_autoCheck; }
    TMenuItemAutoFlag AutoHotkeys() const { return m_autoHotkeys; }
    TMenuItemAutoFlag AutoLineReduction() const { return m_autoLineReduction; }
    TMenuBreak MenuBreak() const { return m_menuBreak; }
    int ShortCut() const { return m_shortCut; }
    TStyles* Styles() const { return m_styles.get(); }
    TQuenzorMenus* SubMenus() const { return m_subMenus.get(); }
    TMenuOptions* SubMenuOptions() const;

    void SetMenuType(TMenuType value);
    void SetCanSelected(bool value) { m_canSelected = value; }
    void SetCaption(const QString& value);
    void SetChecked(bool value);
    void SetEnabled(bool value);
    // Throws EQuenzorMenuError when a previous sibling has a higher group index.
    void SetGroupIndex(quint8 value);
    void SetRadioItem(bool value);
    void SetVisible(bool value);
    void SetHint(const QString& value) { m_hint = value; }
    void SetAutoCheck(bool value) { m_autoCheck = value; }
    void SetAutoHotkeys(TMenuItemAutoFlag value) { setLooked(m_autoHotkeys, value); }
    void SetAutoLineReduction(TMenuItemAutoFlag value) { setLooked(m_autoLineReduction, value); }
    void SetMenuBreak(TMenuBreak value) { setLooked(m_menuBreak, value); }
    void SetShortCut(int value) { setLooked(m_shortCut, value); }
    void SetStyles(const TStyles& value) { m_styles->Assign(value); }
    void SetSubMenuOptions(const TMenuOptions& value);

    TNotifyEvent OnClick;
    TOnSelectedEvent OnSelected;
    TOnMenuItemPaintEvent OnPaint;
    // A value the owning form may attach; never read here.
    void* Data = nullptr;

    bool Selected() const { return m_selected; }
    quint8 State() const { return m_state; }
    void SetSelected(bool value);

    const TRect& ItemRect() const { return m_geometry.ItemRect; }
    const TRect& InnerRect() const { return m_geometry.InnerRect; }
    const TRect& IconRect() const { return m_geometry.IconRect; }
    const TRect& CaptionRect() const { return m_geometry.CaptionRect; }

    // The look the item currently shows: its style by state, or the divider options.
    TGraphicContainerOptions* CurrentLook() const;
    TMenuStyle* CurrentStyle() const { return m_styles->ByState(m_state); }
    // The pictures drawn, after the fall-backs through the collection's styles and the parents.
    QImage IconGraphic() const;
    QImage BackgroundGraphic() const;
    QImage DividerBackground() const;

    void SetItemBounds(const TRect& rect);
    // Snapshots the buffer under the cell and paints the item on `canvas`.
    void PaintTo(QPainter* canvas);
    void Paint(QPainter* canvas);
    // Lays the item out again for its current look and repaints it on its panel's buffer.
    void UpdateLook();
    void MouseEnter();
    void MouseLeave();
    void Click();
    QSize MeasureNaturalSize() const;

private:
    friend class TQuenzorMenus;
    void verifyGroupIndex(quint8 value);
    void uncheckGroup();
    void setState(quint8 state, bool updateLook);
    void paintCaption(QPainter* canvas) const;
    bool isDivider() const { return m_menuType == mtDivider; }
    // Stores a changed value and shows the item again.
    template <class T> void setLooked(T& field, T value)
    {
        if (field == value)
            return;
        field = value;
        UpdateLook();
    }

    TQuenzorMenus* m_collection;
    TQuenzorMenuItem* m_parentItem;
    TMenuType m_menuType = mtMenu;
    bool m_canSelected = true;
    QString m_caption;
    bool m_checked = false;
    bool m_enabled = true;
    quint8 m_groupIndex = 0;
    bool m_radioItem = false;
    bool m_visible = true;
    QString m_hint;
    bool m_autoCheck = false;
    TMenuItemAutoFlag m_autoHotkeys = maParent;
    TMenuItemAutoFlag m_autoLineReduction = maParent;
    TMenuBreak m_menuBreak = mbNone;
    int m_shortCut = 0;
    std::unique_ptr<TStyles> m_styles;
    std::unique_ptr<TQuenzorMenus> m_subMenus;
    bool m_selected = false;
    quint8 m_state = isNormal;
    TItemGeometry m_geometry;
    QImage m_snapshot;
    bool m_painted = false;
};

// The items of one menu level with the options that shape them.
class TQuenzorMenus
{
public:
    // A collection of sub-items of `ownerItem` (none for a top collection); `owner` is the
    // object above it (a control, or the collection holding the owner item).
    TQuenzorMenus(TQuenzorMenuItem* ownerItem, QObject* owner);
    // A top collection shown by `panel`.
    TQuenzorMenus(TQuenzorMenuPanel* panel, QObject* owner);
    ~TQuenzorMenus();
    TQuenzorMenus(const TQuenzorMenus&) = delete;
    TQuenzorMenus& operator=(const TQuenzorMenus&) = delete;

    TMenuOptions* Options() const { return m_options.get(); }
    void SetOptions(const TMenuOptions& value) { m_options->Assign(value); }
    TQuenzorMenuPanel* Panel() const { return m_panel; }
    void SetPanel(TQuenzorMenuPanel* panel);
    TQuenzorMenuItem* OwnerItem() const { return m_ownerItem; }
    QObject* Owner() const { return m_owner; }
    bool Active() const { return m_active; }
    void SetActive(bool value) { m_active = value; }
    bool Showing() const { return m_showing; }
    void SetShowing(bool value) { m_showing = value; }
    bool IsPopup() const { return m_isPopup; }

    int Count() const { return int(m_items.size()); }
    TQuenzorMenuItem* Items(int index) const { return m_items.at(size_t(index)).get(); }
    TQuenzorMenuItem* Add();
    void Delete(int index);
    void Clear();

    // The first visible item whose cell holds the point, edges included.
    TQuenzorMenuItem* ItemAt(int x, int y) const;
    void ClearSelection();
    void CloseMenu();
    void CloseSubMenus();
    void ShowInPanel();
    // Pops the items up at a screen point and returns when the popup has closed.
    void Popup(int x, int y);
    void PopupAtOwnerItem();

    // Called by an item joining the collection.
    void Notify(TQuenzorMenuItem* item);
    // The collection changed: a shown panel shows it again.
    void Update();

private:
    void inheritOptions();
    void runPopupLoop(TQuenzorPopupPanel* panel);

    std::unique_ptr<TMenuOptions> m_options;
    QPointer<TQuenzorMenuPanel> m_panel;
    bool m_ownsPanel = false;
    TQuenzorMenuItem* m_ownerItem = nullptr;
    QPointer<QObject> m_owner;
    bool m_active = false;
    bool m_showing = false;
    bool m_isPopup = false;
    bool m_inherited = false;
    std::vector<std::unique_ptr<TQuenzorMenuItem>> m_items;
};

// Lays a collection out in cells, paints it through a back buffer at the screen's pixel ratio
// and scrolls it with its own scroll bar.
class TQuenzorMenuPanel : public QWidget
{
public:
    explicit TQuenzorMenuPanel(QWidget* parent = nullptr);
    TQuenzorMenuPanel(TQuenzorMenus* menus, QWidget* parent);
    ~TQuenzorMenuPanel() override;

    TQuenzorMenus* Menus() const { return m_menus; }
    void SetMenus(TQuenzorMenus* menus) { m_menus = menus; }
    TScrollBarOptions* ScrollBarOptions() const { return m_scrollBar; }
    void SetScrollBarOptions(TScrollBarOptions* options) { m_scrollBar = options; }

    const TPanelLayout& Layout() const { return m_layout; }
    int ScrollOffset() const { return m_layout.ScrollOffset; }
    bool BarShown() const { return m_layout.BarShown; }
    TQuenzorMenuItem* HoveredItem() const { return m_hoveredItem; }
    bool Dragging() const { return m_dragging; }
    bool Repeating() const { return m_repeating; }

    void Realign();
    void RedrawAll();
    void ScrollBy(int delta);
    void DragSliderTo(const QPoint& point);

    // The back buffer every item paints on, at the screen's pixel ratio.
    QImage& Buffer() { return m_buffer; }
    // Repaints padding, scroll bar and border over the items and shows the buffer.
    void PaintFrame(QPainter* canvas);
    // Renders the whole panel into the buffer and shows it.
    void Paint();
    // True while the panel renders into its buffer.
    bool Painting() const { return m_painting; }
    // A removed item is no longer the hovered one.
    void ForgetItem(TQuenzorMenuItem* item);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

    void MouseLeft();
    void Click(const QPoint& point);

private:
    TLayoutInput layoutInput() const;
    void applyCells();
    void placeAndPaint();
    void ensureBuffer();
    void paintPadding(QPainter* canvas) const;
    void paintScrollBar(QPainter* canvas) const;
    void repaintBar();
    void setHot(bool& flag, bool value, bool repaint = true);
    void leaveBar();
    void startRepeat(int direction);
    void stopRepeat();
    void repeatStep();
    void dropHoveredItem(bool closeSubMenus);

    TQuenzorMenus* m_menus = nullptr;
    TScrollBarOptions* m_scrollBar = nullptr;
    TPanelLayout m_layout;
    QImage m_buffer;
    bool m_copyToScreen = true;
    bool m_overBar = false;
    bool m_sliderHot = false;
    bool m_firstHot = false;
    bool m_lastHot = false;
    bool m_repeating = false;
    int m_repeatDirection = 0;
    QTimer m_repeatTimer;
    bool m_dragging = false;
    QPoint m_dragMouse;
    int m_dragSliderTop = 0;
    bool m_pressed = false;
    bool m_painting = false;
    bool m_inPaintEvent = false;
    TQuenzorMenuItem* m_hoveredItem = nullptr;
};

// A panel sized to its items and shown on a form at a screen point.
class TQuenzorPopupPanel : public TQuenzorMenuPanel
{
public:
    explicit TQuenzorPopupPanel(QWidget* parent = nullptr);

    bool AutoWidth() const { return m_autoWidth; }
    bool AutoHeight() const { return m_autoHeight; }
    int MinWidth() const { return m_minWidth; }
    int MinHeight() const { return m_minHeight; }
    void SetAutoWidth(bool value) { m_autoWidth = value; }
    void SetAutoHeight(bool value) { m_autoHeight = value; }
    void SetMinWidth(int value) { m_minWidth = value; }
    void SetMinHeight(int value) { m_minHeight = value; }

    void AutoSizePanel();
    // Shows the panel on its host form at a screen point; answers whether it was shown.
    bool ShowAt(int x, int y);

private:
    QWidget* hostForm() const;

    bool m_autoWidth = true;
    bool m_autoHeight = true;
    int m_minWidth = 0;
    int m_minHeight = 0;
};

// The panel forms place: it owns its items and scroll-bar options and shows them from its first
// paint on.
class TQuenzorListMenu : public TQuenzorMenuPanel
{
public:
    explicit TQuenzorListMenu(QWidget* parent = nullptr);
    ~TQuenzorListMenu() override;

    TMenuOptions* MenuOptions() const { return Menus()->Options(); }
    void SetMenuOptions(const TMenuOptions& value) { MenuOptions()->Assign(value); }
    void SetScrollBarOptionsFrom(const TScrollBarOptions& value) { m_ownBar->Assign(value); }

protected:
    // The first paint shows the collection.
    void paintEvent(QPaintEvent* event) override;

private:
    std::unique_ptr<TQuenzorMenus> m_ownMenus;
    std::unique_ptr<TScrollBarOptions> m_ownBar;
};

// Pops its items up at a screen point on the form it belongs to.
class TQuenzorPopupMenu : public QObject
{
public:
    explicit TQuenzorPopupMenu(QObject* owner = nullptr);
    ~TQuenzorPopupMenu() override;

    TQuenzorMenus* Menus() const { return m_menus.get(); }
    TMenuOptions* MenuOptions() const { return m_menus->Options(); }
    void SetMenuOptions(const TMenuOptions& value) { MenuOptions()->Assign(value); }
    TScrollBarOptions* ScrollBarOptions() const { return m_scrollBar.get(); }
    TQuenzorPopupPanel* Panel() const { return m_panel; }
    bool AutoWidth() const;
    bool AutoHeight() const;
    void SetAutoWidth(bool value);
    void SetAutoHeight(bool value);
    int Width() const;
    int Height() const;
    // Sets the panel's size and its minimum.
    void SetWidth(int value);
    void SetHeight(int value);
    QPoint PopupPoint() const { return m_popupPoint; }

    // Returns when the popup has closed; an empty menu returns at once.
    virtual void Popup(int x, int y);

private:
    QPointer<TQuenzorPopupPanel> m_panel;
    std::unique_ptr<TQuenzorMenus> m_menus;
    std::unique_ptr<TScrollBarOptions> m_scrollBar;
    QPoint m_popupPoint;
};

} // namespace f_ListMenu
