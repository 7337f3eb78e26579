// The left side of the main window: the menu-bar view model applied to the caption, list
// panel, bottom bar and QR code (TAppMenuBarPresenter, which also collapses the menu to icons),
// and the menu tree laid out as menu-bar items (TMenuViewPresenter with its TMenuViewLayout).
#pragma once

#include "mainwindow/f_AppMenuModel.h"

#include <QPointer>
#include <QString>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

class Tfrm_MainFrame;
class QWidget;
class TBottomBarLine;

namespace f_MenuBar {
class TMenuBar;
class TQzMenuItem;
class TQzMenus;
} // namespace f_MenuBar

// The left menu's own picture of that name that the portal ships (Images/LeftMenu under the
// program folder); empty when it is missing.
QString ProgramMenuImage(const QString& name);

using TMenuExecuteEvent = std::function<void(f_MenuBar::TQzMenuItem* item, bool& allow)>;
using TMenuSelectEvent = std::function<void(f_MenuBar::TQzMenuItem* item)>;

class TAppMenuBarPresenter
{
public:
    explicit TAppMenuBarPresenter(Tfrm_MainFrame* form);

    void SetModel(IMenuBarViewModel* model) { m_model = model; }
    void SetImageFolder(const QString& folder) { m_imageFolder = folder; }
    void Refresh();
    void SetCaption(const QString& text);
    void SetCaptionLeft(int left);
    // Switches the left menu between its full and its icon-only form.
    void Toggle();
    bool Expanded() const { return m_expanded; }
    bool TipVisible() const { return m_tipVisible; }

private:
    void applyBottomBar();
    void applyQrCode();
    void collapseMenu();
    void expandMenu();
    QString resolve(const QString& name) const;

    Tfrm_MainFrame* m_form;
    IMenuBarViewModel* m_model = nullptr;
    QString m_imageFolder;
    bool m_expanded = true;
    int m_expandedWidth = 195;
    int m_collapsedWidth = 40;
    bool m_tipVisible = false;
    QString m_caption;
    int m_captionLeft = 66;
    // Owned by the bottom bar.
    QPointer<TBottomBarLine> m_bottomLine;
};

// Turns a menu tree into menu-bar items.
class TMenuViewLayout
{
public:
    explicit TMenuViewLayout(f_MenuBar::TMenuBar* bar);

    void SetAppPath(const QString& path) { m_appPath = path; }
    // The bar shows after a rebuild only while this panel does.
    void SetListPanel(QWidget* panel) { m_listPanel = panel; }
    TMenuExecuteEvent OnExecute;
    TMenuSelectEvent OnSelect;
    // Called with the item the user chose, after OnExecute allowed it.
    std::function<void(f_MenuBar::TQzMenuItem* item, bool allowed)> OnRemember;
    // Whether the select check lets an item be selected.
    std::function<bool(f_MenuBar::TQzMenuItem* item)> CanSelect;

    void BuildAll(TAppMenuNode* root);
    // Rebuilds the sub-items of the node's item; false when no item carries the node.
    bool BuildSubItems(TAppMenuNode* node);
    f_MenuBar::TQzMenuItem* CurrentItem() const { return m_currentItem; }
    // Depth first, items before their sub-items.
    f_MenuBar::TQzMenuItem* FindItem(const QString& name) const;
    // The node whose item this is.
    static TAppMenuNode* NodeOf(f_MenuBar::TQzMenuItem* item);
    // The execute handler of an item of event type 1 (the item's click).
    void Execute(f_MenuBar::TQzMenuItem* item);

private:
    void layoutItem(f_MenuBar::TQzMenuItem* item, TAppMenuNode* node);
    void makeHeader(f_MenuBar::TQzMenuItem* header, TAppMenuNode* node);
    void fillSubItems(f_MenuBar::TQzMenuItem* item, TAppMenuNode* node);
    void bindHandlers(f_MenuBar::TQzMenuItem* item, TKVByte eventType);
    void attachExecProp(f_MenuBar::TQzMenuItem* item, TAppMenuNode* node);
    void buildPending(f_MenuBar::TQzMenuItem* item);
    QString findFile(const QString& own, const QString& defaultName) const;

    f_MenuBar::TMenuBar* m_bar;
    QWidget* m_listPanel = nullptr;
    QString m_appPath;
    QString m_portalFolder;
    QString m_baseFolder;
    f_MenuBar::TQzMenuItem* m_currentItem = nullptr;
    // Counts the rebuilds, so that a click can tell that its item went with one.
    quint64 m_builds = 0;
    // The items' execute-property copies, freed with the next whole rebuild.
    std::vector<std::unique_ptr<TExecPropModel>> m_execProps;
};

class TMenuViewPresenter
{
public:
    explicit TMenuViewPresenter(Tfrm_MainFrame* form);

    void SetRootNode(TAppMenuNode* root) { m_root = root; }
    void SetAppPath(const QString& path);
    TMenuExecuteEvent OnExecute;
    TMenuSelectEvent OnSelect;
    // Without a node the whole menu, else that node's sub-items.
    void ShowMenuView(TAppMenuNode* node = nullptr);
    // Deselects the first item, depth first, whose name up to its first "|" is the key; when
    // none has it and `clearWhenMissing`, clears the whole selection.
    void DeselectMenuItemByKey(const QString& key, bool clearWhenMissing);
    // The name up to its first "|" of the item the user's last allowed click chose; nothing
    // before the first such click and after the menu was rebuilt.
    std::optional<QString> ClickedItemKey() const;
    TMenuViewLayout& Layout() { return m_layout; }

private:
    Tfrm_MainFrame* m_form;
    TMenuViewLayout m_layout;
    TAppMenuNode* m_root = nullptr;
    QString m_appPath;
    f_MenuBar::TQzMenuItem* m_lastSelected = nullptr;
    f_MenuBar::TQzMenuItem* m_modalItem = nullptr;
};
