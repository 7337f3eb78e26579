// The menu-visibility requests of modules (";"-separated "code|flag" entries): each request is
// applied to the current application's menu tree and the left menu bar at once, and queued, so
// that a request that came before the menu was built takes effect once it is (the container
// applies the queue after building a view's menu and clears it before loading another).
#pragma once

#include <QString>
#include <QStringList>
#include <functional>

class TAppMenuNode;
namespace f_MenuBar {
class TMenuBar;
class TQzMenus;
} // namespace f_MenuBar

struct TMenuVisibilityHooks
{
    // The current application's menu root; nullptr while no menu is built.
    std::function<TAppMenuNode*()> currentRoot;
    // The folder of the current application (for the log) and its code.
    std::function<QString()> appPath;
    std::function<QString()> currentAppCode;
    std::function<f_MenuBar::TMenuBar*()> leftMenu;
    // Runs a function point of no particular application ("RefreshMenuFunccode").
    std::function<void(const QString& funcCode)> runFuncPoint;
};

class TMenuVisibility
{
public:
    explicit TMenuVisibility(TMenuVisibilityHooks hooks);

    // Queues the request and applies it to the current menu (when there is one).
    void SetMenuVisible(const QString& text);
    // Applies every queued request again (the left menu bar hidden meanwhile), empties the
    // queue, then runs the parameters' "RefreshMenuFunccode" when set.
    void SetDelayMenuVisible(const QString& params);
    void ClearDelayMenuVisible() { m_queue.clear(); }
    const QStringList& Queue() const { return m_queue; }

private:
    void applyToItems(f_MenuBar::TQzMenus* items, TAppMenuNode* root);

    TMenuVisibilityHooks m_hooks;
    QStringList m_queue;
};
