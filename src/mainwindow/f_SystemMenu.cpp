/*
 * Builds the system menu from a node tree, shares out channel items between the bar and its popup,
 * applies visibility requests to the tree, and sets badges and hints on bar items.
 * ApplyVisibleList changes only the tree, so a menu shows the new state after the next Rebuild.
 * The message badge has its own path: the centre's callbacks only post work to the keeper's
 * context object, and the posted calls then query the count and change the item in that object's
 * thread.
 */
#include "mainwindow/f_SystemMenu.h"

#include "core/f_GlobalDefine.h"
#include "mainwindow/f_AppMenuModel.h"
#include "uikit/f_MenuBar.h"

#include <QAction>
#include <QMenu>
#include <QMetaObject>
#include <algorithm>

using f_MenuBar::TMenuBar;
using f_MenuBar::TQzMenuItem;

// The commas put around both sides make only whole ids match: "AB,CD" becomes ",AB,CD,", which
// contains ",CD," but not ",C,". Spaces in the list are not trimmed and count as part of an id.
bool CanLoadMenu(const QString& allowedIds, const QString& id)
{
    if (allowedIds.isEmpty())
        return true;
    const QString list = QLatin1Char(',') + allowedIds.toUpper() + QLatin1Char(',');
    return list.contains(QLatin1Char(',') + id.toUpper() + QLatin1Char(','));
}

// The connected lambdas read click through this object, so it must stay alive and in place while
// the items can be triggered. Whether to connect is decided here, so click has to be set before
// the call.
void TMainAppViewMenuLayout::Rebuild(const QString& editionType, bool showSwitchUser)
{
    if (!target)
        return;
    target->clear();
    // The sub-menus of groups are children of the menu; clear() leaves them.
    qDeleteAll(target->findChildren<QMenu*>(Qt::FindDirectChildrenOnly));
    if (root)
        addNodes(root, target);
    QAction* separator = target->addSeparator();
    if (click)
        QObject::connect(separator, &QAction::triggered, separator,
                         [this, separator] { click(separator); });
    // Edition "100" can get both this item and the switch of user, edition "50" only this one, and
    // other editions only the switch of user.
    if ((editionType == u"100" || editionType == u"50") &&
        CanLoadMenu(allowedIds, QStringLiteral("AppChangeCompany")))
        addFixed(QStringLiteral("切换企业"), QStringLiteral("AppChangeCompany"));
    if (editionType != u"50" && CanLoadMenu(allowedIds, QStringLiteral("AppLogout")) &&
        showSwitchUser)
        addFixed(QStringLiteral("切换用户"), QStringLiteral("AppLogout"));
    if (CanLoadMenu(allowedIds, QStringLiteral("AppExit")))
        addFixed(QStringLiteral("退出"), QStringLiteral("AppExit"));
}

// Only leaves are connected to click. A group that is hidden or not allowed takes its whole branch
// with it, even children whose own ids are allowed.
void TMainAppViewMenuLayout::addNodes(TAppMenuNode* node, QMenu* parent)
{
    for (int i = 0; i < node->GetChildCount(); ++i) {
        TAppMenuNode* child = node->GetChild(i);
        if (!child)
            break;
        // A hidden node is a function the operator may not use or one configured invisible.
        if (!child->GetVisible() || !CanLoadMenu(allowedIds, child->GetID()))
            continue;
        if (child->GetChildCount() > 0) {
            QMenu* sub = parent->addMenu(child->GetDisplayName());
            sub->menuAction()->setData(child->GetID());
            // The children are added before the emptiness test, so an inner group that was deleted
            // no longer counts, and a chain of empty groups disappears from the inside out.
            addNodes(child, sub);
            // A group left without an entry is not offered.
            if (sub->isEmpty())
                delete sub;
            continue;
        }
        QAction* item = parent->addAction(child->GetDisplayName());
        item->setData(child->GetID());
        item->setStatusTip(child->GetID());
        if (click)
            QObject::connect(item, &QAction::triggered, item, [this, item] { click(item); });
    }
}

void TMainAppViewMenuLayout::addFixed(const QString& caption, const QString& command)
{
    QAction* item = target->addAction(caption);
    item->setData(command);
    item->setStatusTip(command);
    if (click)
        QObject::connect(item, &QAction::triggered, item, [this, item] { click(item); });
}

// These names are the data addFixed puts on the fixed items, so both places must change together.
TSysCommand SysCommandOf(const QString& name)
{
    const QString command = name.trimmed();
    if (command == u"AppExit")
        return TSysCommand::Exit;
    if (command == u"AppLogout")
        return TSysCommand::Logout;
    if (command == u"AppChangeCompany")
        return TSysCommand::ChangeCompany;
    return TSysCommand::None;
}

// Widths {60, 60, 60, 30}, all visible, with room 130: the sums 60 and 120 fit, 180 does not, so
// last is 1, the third item goes to the popup and moreVisible is true. A sum equal to room still
// fits. visibleChannel needs an entry for each item but the last, as at() throws beyond its end.
TChannelFit ArrangeChannelOverflow(const std::vector<int>& widths,
                                   const std::vector<bool>& visibleChannel, int room)
{
    TChannelFit fit;
    const int count = int(widths.size());
    if (count <= 1)
        return fit;
    int sum = 0;
    for (int i = 0; i <= count - 2; ++i) {
        sum += visibleChannel.at(size_t(i)) ? widths.at(size_t(i)) : 0;
        if (sum > room)
            break;
        fit.last = i;
    }
    fit.moreVisible = fit.last < count - 2;
    // A channel that is not visible goes to neither list; a visible one goes to exactly one of
    // them.
    for (int i = 0; i <= count - 2; ++i) {
        const bool visible = visibleChannel.at(size_t(i));
        fit.onBar.push_back(visible && i <= fit.last);
        fit.inPopup.push_back(visible && i > fit.last);
    }
    return fit;
}

// "A01=1;B02=0" gives A01 visible and B02 hidden. The last two characters are cut off as separator
// and flag without checking which separator it is, and a flag other than "1" means hidden.
std::vector<TMenuVisibleEntry> ParseMenuVisible(const QString& text)
{
    std::vector<TMenuVisibleEntry> entries;
    for (const QString& raw : text.split(QLatin1Char(';'))) {
        const QString entry = raw.trimmed();
        if (entry.size() < 2)
            continue;
        entries.push_back({entry.left(entry.size() - 2), entry.endsWith(QLatin1Char('1'))});
    }
    return entries;
}

namespace {

// The first entry with the code decides. A hiding entry holds without asking funcEnabled, while a
// showing one also needs its consent; with no code or no matching entry the default stays.
bool visibleFromList(const QString& code, bool defaultValue,
                     const std::vector<TMenuVisibleEntry>& entries,
                     const std::function<bool(const QString&)>& funcEnabled)
{
    if (code.isEmpty())
        return defaultValue;
    for (const TMenuVisibleEntry& entry : entries) {
        if (entry.key.isEmpty() || entry.key.compare(code, Qt::CaseInsensitive) != 0)
            continue;
        if (!entry.visible)
            return false;
        return !funcEnabled || funcEnabled(code);
    }
    return defaultValue;
}

} // namespace

void ApplyVisibleList(TAppMenuNode* node, const std::vector<TMenuVisibleEntry>& entries,
                      const std::function<bool(const QString&)>& funcEnabled)
{
    if (node->GetChildCount() > 0) {
        bool anyChild = false;
        for (int i = 0; i < node->GetChildCount(); ++i) {
            // Children come first because the group's state depends on theirs. The call stands
            // apart from the || below, which would otherwise skip the remaining children after the
            // first visible one.
            ApplyVisibleList(node->GetChild(i), entries, funcEnabled);
            anyChild = anyChild || node->GetChild(i)->GetVisible();
        }
        // HiddenAsEmpty tells a group hidden for lack of visible children from one hidden by
        // itself. If its only child is hidden, the group gets visible false and the flag true;
        // when a later request shows the child, current is true again and the group returns. From
        // GetVisible alone it would stay hidden.
        const bool current = node->GetVisible() || node->GetHiddenAsEmpty();
        const bool own = visibleFromList(node->GetComment(), current, entries, funcEnabled);
        node->SetVisible(own && anyChild);
        node->SetHiddenAsEmpty(own && !anyChild);
        return;
    }
    node->SetVisible(
        visibleFromList(node->GetComment(), node->GetVisible(), entries, funcEnabled) ||
        node->GetAlwaysDisplay());
}

TQzMenuItem* FindBarItem(const QString& name, TMenuBar* first, TMenuBar* second)
{
    for (TMenuBar* bar : {first, second}) {
        if (!bar || !bar->Menus())
            continue;
        for (int i = 0; i < bar->Menus()->Count(); ++i) {
            TQzMenuItem* item = bar->Menus()->Items(i);
            if (item && item->Name().compare(name, Qt::CaseInsensitive) == 0)
                return item;
        }
    }
    return nullptr;
}

// toInt gives 0 for a missing or non-numeric "MESSAGE", and that 0 is set on the item as its
// number.
bool SetMenuBadge(const QString& params, TMenuBar* channelBar, TMenuBar* toolBar)
{
    const QString id = GetFuncParamsValue(params, QStringLiteral("MENUID"));
    if (id.isEmpty() || GetFuncParamsValue(params, QStringLiteral("VISIBLE")).trimmed() != u"1")
        return false;
    TQzMenuItem* item = FindBarItem(id, channelBar, toolBar);
    if (!item)
        return false;
    item->SetFlashNum(GetFuncParamsValue(params, QStringLiteral("MESSAGE")).toInt());
    return true;
}

TMessageBadgeKeeper::TMessageBadgeKeeper(KVRuntime::IKVMessageCenter* centre,
                                         std::function<TQzMenuItem*()> item,
                                         std::function<void()> refreshWebPages)
    : m_centre(centre), m_item(std::move(item)), m_refreshWebPages(std::move(refreshWebPages))
{
}

// The callbacks hold the address of m_context, so they have to be withdrawn before the members are
// destroyed.
TMessageBadgeKeeper::~TMessageBadgeKeeper()
{
    Unregister();
}

// Queued calls run in the thread m_context belongs to, which is the one that constructs the
// keeper: that must be the main thread. The callbacks only post and never take the registration
// lock. Each call adds two registrations, and Unregister withdraws all of them.
void TMessageBadgeKeeper::Register()
{
    if (!m_centre)
        return;
    QMutexLocker locker(&m_registrationLock);
    QObject* context = &m_context;
    m_registrations.push_back(m_centre->RegisterNewMessageCallback(
        [this, context](const QList<KVRuntime::TKVMessage>& messages) {
            QMetaObject::invokeMethod(
                context, [this, messages] { MessageArrived(messages); }, Qt::QueuedConnection);
        }));
    m_registrations.push_back(
        m_centre->RegisterStateCallback([this, context](const QString& id, int) {
            QMetaObject::invokeMethod(
                context, [this, id] { MessageStateChanged(id); }, Qt::QueuedConnection);
        }));
}

void TMessageBadgeKeeper::Unregister()
{
    QMutexLocker locker(&m_registrationLock);
    if (m_centre)
        for (const int registration : m_registrations)
            m_centre->UnregisterCallback(registration);
    // Emptying the list makes a repeated call harmless, such as the destructor's after an explicit
    // one.
    m_registrations.clear();
}

// The number is queried afresh rather than counted up from the messages, so a repeated or late
// notification cannot shift it.
void TMessageBadgeKeeper::updateCount(TQzMenuItem* item)
{
    if (item && m_centre)
        item->SetFlashNum(m_centre->QueryCount(QStringLiteral("readState=0;needRemind=1;")));
}

void TMessageBadgeKeeper::restoreHint(TQzMenuItem* item)
{
    if (!m_hintRemembered)
        return;
    if (item)
        item->SetHint(m_earlierHint);
    // The remembered state is dropped even when there is no item to restore, so the next message
    // saves the hint of whatever item exists then.
    m_hintRemembered = false;
    m_shownId.clear();
}

void TMessageBadgeKeeper::MessageArrived(const QList<KVRuntime::TKVMessage>& messages)
{
    TQzMenuItem* item = m_item ? m_item() : nullptr;
    updateCount(item);
    // Messages with id "-1" never supply a hint; a list with no other message puts the earlier
    // hint back.
    const auto shown = std::find_if(messages.cbegin(), messages.cend(),
                                    [](const KVRuntime::TKVMessage& m) { return m.id != u"-1"; });
    if (shown != messages.cend()) {
        if (item) {
            // Saved only for the first message: if A and then B arrive, saving again would keep
            // A's title as the earlier hint, and the original text would be lost.
            if (!m_hintRemembered) {
                m_earlierHint = item->Hint();
                m_hintRemembered = true;
            }
            item->SetHint(shown->title);
        }
        m_shownId = shown->id;
    } else {
        restoreHint(item);
    }
    if (m_refreshWebPages)
        m_refreshWebPages();
}

// Only a change to the message now in the hint restores the earlier text. After A and then B, a
// change to A updates just the count.
void TMessageBadgeKeeper::MessageStateChanged(const QString& id)
{
    TQzMenuItem* item = m_item ? m_item() : nullptr;
    updateCount(item);
    if (!m_shownId.isEmpty() && id.compare(m_shownId, Qt::CaseInsensitive) == 0)
        restoreHint(item);
}
