/*
 * Turns visibility requests into the state of the menu tree, then copies that state to the items
 * of the left menu bar. SetMenuVisible does this for one request and also queues it;
 * SetDelayMenuVisible replays the queue through the same method, so requests that found no tree
 * take effect later. The tree, the bar and the application's details are asked for through hooks
 * at each use, as they may change between calls.
 */
#include "mainwindow/f_MenuVisibility.h"

#include "core/f_GlobalDefine.h"
#include "mainwindow/f_AppMenuModel.h"
#include "mainwindow/f_SystemMenu.h"
#include "runtime/KVLog.h"
#include "runtime/KVSubApps.h"
#include "uikit/f_MenuBar.h"

namespace {

// An unset hook answers like one with nothing to give: nullptr for a pointer, an empty text for a
// QString.
template <typename Result, typename Hook> Result askMenuHook(const Hook& hook)
{
    return hook ? hook() : Result{};
}

// Whether a function named visible may show: its configuration, when it has one, must enable it.
bool menuFunctionEnabled(const QString& code)
{
    const TFuncNode* node = SubApps::GetFuncConfigHash(ConvertToFuncCode(code));
    return !node || node->enabled;
}

// The node whose Comment + "|" + ID is the name: depth-first, a child before its subtree.
TAppMenuNode* menuNodeNamed(TAppMenuNode* node, const QString& name)
{
    // The starting node itself is not compared. A child with comment "Tax" and ID "12" answers to
    // "Tax|12"; of several equal names, the first in this order wins.
    for (int i = 0; i < node->GetChildCount(); ++i) {
        TAppMenuNode* child = node->GetChild(i);
        if (child->GetComment() + u'|' + child->GetID() == name)
            return child;
        if (TAppMenuNode* found = menuNodeNamed(child, name))
            return found;
    }
    return nullptr;
}

} // namespace

TMenuVisibility::TMenuVisibility(TMenuVisibilityHooks hooks) : m_hooks(std::move(hooks)) {}

void TMenuVisibility::SetMenuVisible(const QString& text)
{
    KVRuntime::WriteDebugLog(QStringLiteral("===== begin SetVisible info: \r\n[") + text + u']');
    // Queued before the root is looked up, so a request that finds no tree is kept for
    // SetDelayMenuVisible.
    m_queue << text;
    const std::vector<TMenuVisibleEntry> entries = ParseMenuVisible(text);
    TAppMenuNode* root = askMenuHook<TAppMenuNode*>(m_hooks.currentRoot);
    if (!root) {
        KVRuntime::WriteDebugLog(QStringLiteral("vCurAppMenuRoot: is Null: AppPath:[") +
                                 askMenuHook<QString>(m_hooks.appPath) + u']');
        return;
    }
    KVRuntime::WriteDebugLog(QStringLiteral("vCurAppMenuRoot: is not Null:"));
    root->SetVisible(true);
    ApplyVisibleList(root, entries, menuFunctionEnabled);
    if (f_MenuBar::TMenuBar* bar = askMenuHook<f_MenuBar::TMenuBar*>(m_hooks.leftMenu))
        applyToItems(bar->Menus(), root);
    KVRuntime::WriteDebugLog(QStringLiteral("===== End SetVisible info ===="));
}

void TMenuVisibility::applyToItems(f_MenuBar::TQzMenus* items, TAppMenuNode* root)
{
    if (!items)
        return;
    for (int i = 0; i < items->Count(); ++i) {
        f_MenuBar::TQzMenuItem* item = items->Items(i);
        // Each item is searched for from the root, so its depth in the bar need not match the
        // tree. An item without a node keeps its visibility, but its sub-items are still visited.
        if (TAppMenuNode* node = menuNodeNamed(root, item->Name()))
            item->SetVisible(node->GetVisible());
        applyToItems(item->SubMenus(), root);
    }
}

void TMenuVisibility::SetDelayMenuVisible(const QString& params)
{
    const QString refreshCode = GetFuncParamsValue(params, QStringLiteral("RefreshMenuFunccode"));
    // The left menu bar is hidden while it changes and shown again however the work ends.
    struct HiddenMenuBar
    {
        f_MenuBar::TMenuBar* bar;
        ~HiddenMenuBar()
        {
            if (bar)
                bar->show();
        }
    } hidden{nullptr};
    if (f_MenuBar::TMenuBar* bar = askMenuHook<f_MenuBar::TMenuBar*>(m_hooks.leftMenu);
        bar && bar->isVisible()) {
        bar->hide();
        // Set only for a bar that was visible, so one that was already hidden stays hidden at the
        // end.
        hidden.bar = bar;
    }
    // The loop needs a copy because SetMenuVisible appends to m_queue: with 2 requests queued, the
    // member holds 4 after the loop, until it is cleared.
    const QStringList queued = m_queue;
    KVRuntime::WriteDebugLog(
        QStringLiteral("==== Begin SetDelayMenuVisible  MsgCount:[%1],AppCode:[%2]")
            .arg(queued.size())
            .arg(askMenuHook<QString>(m_hooks.currentAppCode)));
    for (const QString& text : queued)
        SetMenuVisible(text);
    m_queue.clear();
    // Runs after the clearing, so requests made by this function point stay queued.
    if (!refreshCode.isEmpty() && m_hooks.runFuncPoint)
        m_hooks.runFuncPoint(refreshCode);
    KVRuntime::WriteDebugLog(
        QStringLiteral("==== End SetDelayMenuVisible  MsgCount:[%1]").arg(queued.size()));
}
