// The function tabs of the main window: every module form and sub-application view it hosts
// sits under one tab of the strip `pcWindows`, whose first sheet "首页" is never closed. Module
// forms arrive as WM_COPYDATA 1282 ("|" columns naming the form), are followed through the live
// form list until they are freed (1302), and are activated, renamed and closed by key or form.
// The breadcrumb of the active function is drawn in the navigation bar.
#pragma once

#include "platform/WinTypes.h"
#include "uikit/f_CustomForm.h"

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QString>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QLabel;
class QMenu;
class QTabBar;
class QWidget;

// One tab. Module forms are handed `closeLock` with message 1335; the form base clears it when
// the form is destroyed, and a close skips a record whose lock is set.
struct TFuncTabRecord
{
    static constexpr int KeyLength = 50;

    TModuleTabState closeLock;
    QString key; // at most 50 characters
    QPointer<QWidget> parent;
    QPointer<QWidget> form;
    quintptr formAddress = 0; // the form's address, also after it is gone
    HWND formHandle = 0;      // the form's window handle, 0 for a plain widget
    bool help = false;
    QString helpPage;
    QString previousKey; // the tab active when this one was made
    quintptr previousForm = 0;
    QString params; // "NeedTriggerOnShow", "NoTriggerChangeEvent"
    bool view = false;
    QString returnKey;
    QString caption;
    QString appCode; // at most 2 characters
};

// The rest of the portal, as the tabs need it; an empty hook does nothing.
struct TFuncTabHooks
{
    std::function<QWidget*()> currentParentForm;
    // A 1282 whose form is not under its parent runs the function once more.
    std::function<void(QWidget* parent, const QString& key)> executeFuncAgain;
    std::function<void(const QString& key, bool start)> reportUsage;
    // Deselects the left menu's item whose name up to its first "|" is the key; when no item
    // has it and `clearWhenMissing`, clears the menu's whole selection.
    std::function<void(const QString& key, bool clearWhenMissing)> deselectMenuItem;
    // The key (its name up to the first "|") of the left menu's item the user's click is
    // selecting; nothing when the menu remembers no such item.
    std::function<std::optional<QString>()> clickedMenuItemKey;
    std::function<void(const QString& appCode, const QString& viewId, bool shown, HWND form)>
        setSubAppViewTab;
    // The app container's menu path of a function ("name=code" items after ">>").
    std::function<QString(const QString& key)> menuPathText;
    // The function's display name; empty when there is no such function.
    std::function<QString(const QString& funcCode)> functionDisplayName;
    std::function<bool(const QString& code)> isExecutable;
    std::function<void(const QString& code, const QString& previousCrumb)> runCrumbFunction;
    std::function<void(bool help, const QString& page)> showHelpPane;
    std::function<QString()> currentHelpName;
    std::function<void()> hideBrowser;
    // The page close button follows the active tab: enabled for a function's page.
    std::function<void(bool enabled)> enablePageClose;
};

// One crumb of the breadcrumb: its name and the function it opens (empty: none).
struct TCrumb
{
    QString name;
    QString code;
};

class TFuncTabs : public QObject
{
public:
    // strip: `pcWindows` with its home sheet; client: `pnl_Client`; crumbs: the breadcrumb area.
    TFuncTabs(QTabBar* strip, QWidget* client, QWidget* crumbs, TFuncTabHooks hooks);
    ~TFuncTabs() override;

    void SetMultiTabMode(bool on) { m_multiTab = on; }
    void SetReturnToParentMode(bool on) { m_returnToParent = on; }

    // WM_COPYDATA 1282.
    void OpenModuleForm(const QString& fullParams);
    bool AddViewFormTab(const QString& key, HWND form);
    bool ShowFormInTab(QWidget* parent, const QString& key, bool triggerOnShow, bool closeOthers,
                       const QString& kind, quintptr form, const QString& caption, bool help,
                       const QString& previousKey);

    bool ActivateTabByKey(const QString& key);
    bool ActivateTabByForm(quintptr form);
    void ActivateTabByRef(const QString& columns); // 1301
    void CloseFuncTab(TFuncTabRecord* record);
    void RemoveFuncTab(TFuncTabRecord* record);
    void CloseAllFuncTabs();
    void CloseOtherFuncTabs(const QString& key);
    void SetFuncTabCaption(const QString& key, const QString& caption);
    void SetTabCaptionByRef(const QString& columns); // 1298
    void CloseTabByRef(const QString& columns);      // 1315
    void OnFuncPageClosed(const QString& columns);   // 1302
    void DropOrphanTabs();
    void CloseTabsSingleMode(bool all, bool quiet); // 1332, 1365
    LRESULT QueryActiveFuncForm();                  // 1330
    // The close button of the sheet at `index`: closes that tab's form (never the first sheet).
    void pcWindowsTabClose(int index);
    // The page close button: the active tab closes like by its own close button.
    void CloseActiveTab() { pcWindowsTabClose(ActiveIndex()); }
    // Every tab but the first closes ("关闭所有窗口").
    void CloseAllWindows();
    // "首页" of the navigation bar: every tab closes, the breadcrumb goes and the first sheet's
    // page shows.
    void GoHome();
    // The strip's popup ("关闭", "关闭所有窗口", "关闭所有其他窗口"), its items enabled for
    // the sheets there are; a right click on a tab activates that tab first.
    QMenu* ModuleWindowsMenu();

    QString ComputeReturnKey(const QString& previousKey) const;
    // The crumbs of a function: from its return key, else the container's menu path, else
    // its caption or display name. False when a crumb of the return key names no function.
    bool FuncMenuPath(const QString& key, const QString& caption, const QString& returnKey,
                      std::vector<TCrumb>& crumbs) const;
    QString BreadcrumbText() const { return m_breadcrumb; }

    int Count() const { return int(m_records.size()); }
    TFuncTabRecord* Record(int index) const;
    TFuncTabRecord* FindByKey(const QString& key, Qt::CaseSensitivity cs) const;
    TFuncTabRecord* FindByForm(quintptr form) const;
    int ActiveIndex() const;
    // The active tab's record; nullptr when no tab is active.
    TFuncTabRecord* ActiveRecord() const { return Record(ActiveIndex()); }
    bool IsLiveTabForm(quintptr form) const;

private:
    int indexOf(const TFuncTabRecord* record) const;
    void removeHomeCloseButton();
    QWidget* findForm(QWidget* parent, quintptr form) const;
    void registerTabForm(QWidget* form, const QString& key);
    void activate(int index);
    void giveKeys(const TFuncTabRecord* record);
    void pcWindowsChange();
    void showFuncMenuPath(const QString& key, const QString& caption, const QString& returnKey);
    void buildFuncPathLabels(const std::vector<TCrumb>& crumbs, const QString& key,
                             const QString& caption, const QString& current);
    void crumbClicked(QLabel* label);
    // The left menu lets the key's item go; with one sheet left in single-tab mode the
    // breadcrumb goes too.
    void deselectMenuItem(const QString& key);
    void clearBreadcrumb();
    // A new tab takes the selection from the item the user clicked before.
    void deselectClickedMenuItem();
    void withoutChangeEvent(const std::function<void()>& work);
    template <typename F, typename... Args> void call(const F& hook, Args&&... args) const
    {
        if (hook)
            hook(std::forward<Args>(args)...);
    }

    QTabBar* m_strip;
    QWidget* m_client;
    QWidget* m_crumbs;
    TFuncTabHooks m_hooks;
    std::vector<std::unique_ptr<TFuncTabRecord>> m_records;
    QHash<quintptr, QPointer<QWidget>> m_liveForms;
    std::unique_ptr<QMenu> m_moduleWindows;
    QString m_removingKey;
    QString m_breadcrumb;
    bool m_multiTab = true;
    bool m_returnToParent = false;
    bool m_changeEventAttached = true;
};
