// The main window's own menus: the system menu built from the portal's base menu tree with
// the fixed items of the edition, the system commands, the fitting of the channel bar with its
// overflow popup, the menu-visibility requests of modules, the badge numbers of channel items,
// and the message-centre callbacks, which reach the main thread whatever thread calls them.
#pragma once

#include "runtime/KVMessageCenter.h"

#include <QMutex>
#include <QObject>
#include <QString>
#include <QStringList>
#include <functional>
#include <vector>

class QAction;
class QMenu;
class TAppMenuNode;

namespace f_MenuBar {
class TMenuBar;
class TQzMenuItem;
} // namespace f_MenuBar

// True when the ","-separated list is empty or names the id (upper case on both sides).
bool CanLoadMenu(const QString& allowedIds, const QString& id);

// The system menu: the base menu tree's nodes that are visible and allowed (a group only with
// an entry), then a separator and the fixed items "切换企业" (editions "100" and "50"),
// "切换用户" (not edition "50", and only with `ShowSwitchUser` "1") and "退出". An item's data
// is its node's ID or the command name.
class TMainAppViewMenuLayout
{
public:
    TAppMenuNode* root = nullptr;
    QMenu* target = nullptr;
    QString allowedIds;
    std::function<void(QAction* item)> click;

    void Rebuild(const QString& editionType, bool showSwitchUser);

private:
    void addNodes(TAppMenuNode* node, QMenu* parent);
    void addFixed(const QString& caption, const QString& command);
};

enum class TSysCommand { None, Exit, Logout, ChangeCompany };
// "AppExit", "AppLogout", "AppChangeCompany" (exact, after trimming); anything else: None.
TSysCommand SysCommandOf(const QString& name);

// Where the channel bar's items go when the bar is too narrow: the last item (the "more" item)
// stays aside. An item's width counts only when it is a regular visible channel.
struct TChannelFit
{
    int last = 99; // the last item shown on the bar
    bool moreVisible = false;
    std::vector<bool> onBar; // per item but the last
    std::vector<bool> inPopup;
};
TChannelFit ArrangeChannelOverflow(const std::vector<int>& widths,
                                   const std::vector<bool>& visibleChannel, int room);

// One entry of a menu-visibility request: the function code and its flag.
struct TMenuVisibleEntry
{
    QString key;
    bool visible = false;
};
std::vector<TMenuVisibleEntry> ParseMenuVisible(const QString& text);
// Visibility of a tree by the entries: a group is visible only when one of its children is; a
// leaf always shown stays visible. `funcEnabled` answers whether a function configured for
// the code is enabled (true when it has no configuration).
void ApplyVisibleList(TAppMenuNode* node, const std::vector<TMenuVisibleEntry>& entries,
                      const std::function<bool(const QString& code)>& funcEnabled);

// WM_COPYDATA 1363: with `MENUID` and `VISIBLE` "1", the badge number `MESSAGE` goes to the item
// of that name on the channel bar, else on the tool bar. False when nothing changed.
bool SetMenuBadge(const QString& params, f_MenuBar::TMenuBar* channelBar,
                  f_MenuBar::TMenuBar* toolBar);
// The first item of that name (case-insensitive) on the first bar, then on the second.
f_MenuBar::TQzMenuItem* FindBarItem(const QString& name, f_MenuBar::TMenuBar* first,
                                    f_MenuBar::TMenuBar* second);

// Keeps the "KV-MESSAGE" channel item's badge (unread messages that need a reminder) and its
// hint (the title of a new message) current. The message centre calls from its own threads,
// and registering happens on a worker: every change to the item runs on the main thread, and
// nothing runs once the keeper is gone.
class TMessageBadgeKeeper
{
public:
    // item: the "KV-MESSAGE" item, nullptr while there is none (or no main window).
    TMessageBadgeKeeper(KVRuntime::IKVMessageCenter* centre,
                        std::function<f_MenuBar::TQzMenuItem*()> item,
                        std::function<void()> refreshWebPages);
    ~TMessageBadgeKeeper();

    // Registers both callbacks with the message centre; any thread.
    void Register();
    void Unregister();

    void MessageArrived(const QList<KVRuntime::TKVMessage>& messages);
    void MessageStateChanged(const QString& id);

private:
    void updateCount(f_MenuBar::TQzMenuItem* item);
    void restoreHint(f_MenuBar::TQzMenuItem* item);

    KVRuntime::IKVMessageCenter* m_centre;
    std::function<f_MenuBar::TQzMenuItem*()> m_item;
    std::function<void()> m_refreshWebPages;
    QObject m_context; // queued work dies with it
    QString m_earlierHint;
    bool m_hintRemembered = false;
    QString m_shownId;
    // Register and Unregister run on the reminder workers of successive logins, which may
    // overlap, and on the main thread.
    QMutex m_registrationLock;
    std::vector<int> m_registrations;
};
