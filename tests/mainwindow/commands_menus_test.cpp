// The main window's menus: the system menu by allowed ids and edition, the system commands,
// the channel bar's overflow, menu-visibility requests, badge numbers, the callbacks of other
// threads, and where the exports find a channel item.
#include "KVTestSupport.h"
#include "mainwindow/f_AppMenuModel.h"
#include "mainwindow/f_MainFrameExports.h"
#include "mainwindow/f_SystemMenu.h"
#include "runtime/KVLog.h"
#include "uikit/f_MenuBar.h"

#include <QAction>
#include <QMenu>
#include <QTest>
#include <QThread>
#include <gtest/gtest.h>
#include <thread>

namespace {

// Lists the top level of the menu alone: a group shows up as its own caption and its entries are
// left out. Separators become "-", so comparing with an expected list also checks their position.
QStringList captions(const QMenu& menu)
{
    QStringList result;
    for (QAction* action : menu.actions())
        result << (action->isSeparator() ? QStringLiteral("-") : action->text());
    return result;
}

// Returns the node it added, so calls can nest to build a group and its entry in one expression.
// The caption is the id plus " name", which is why the expected menus below read "Backup name".
// The comment carries the code by which visibility requests address a node; nodes without one are
// used where no request is applied.
TAppMenuNode* addNode(TAppMenuNode* parent, const QString& id, const QString& comment = QString(),
                      bool visible = true)
{
    TAppMenuNode* node = parent->AddChild();
    node->SetID(id);
    node->SetDisplayName(id + QStringLiteral(" name"));
    node->SetComment(comment);
    node->SetVisible(visible);
    return node;
}

} // namespace

TEST(SystemMenu, FollowsTheAllowedIdsAndTheEdition)
{
    TAppMenuNode root;
    addNode(&root, QStringLiteral("Backup"));
    addNode(addNode(&root, QStringLiteral("Tools")), QStringLiteral("Log"));
    // Hidden nodes (not permitted or configured invisible) and a group left without an entry
    // are not offered.
    addNode(&root, QStringLiteral("Denied"), QString(), false);
    // These two groups are opposites: "Empty" is visible but its single entry is hidden, while
    // "Closed" is itself hidden around a visible entry. Neither may appear in the expected
    // captions.
    addNode(addNode(&root, QStringLiteral("Empty")), QStringLiteral("Hidden"), QString(), false);
    addNode(addNode(&root, QStringLiteral("Closed"), QString(), false), QStringLiteral("Shown"));
    struct Case
    {
        QString allowed;
        QString edition;
        bool showSwitchUser;
        QStringList items;
    };
    // An empty allowed list permits everything. Edition "50" drops the switch-user item even
    // though the flag asks for it, and "10" drops the switch-company item. A filled list limits
    // nodes and system commands alike and ignores case: "backup" admits the node "Backup",
    // "appexit" the exit command. The separator stays in front of the system commands even when no
    // node precedes it.
    const Case cases[] = {
        {"", "100", true, {"Backup name", "Tools name", "-", "切换企业", "切换用户", "退出"}},
        {"", "100", false, {"Backup name", "Tools name", "-", "切换企业", "退出"}},
        {"", "50", true, {"Backup name", "Tools name", "-", "切换企业", "退出"}},
        {"", "10", true, {"Backup name", "Tools name", "-", "切换用户", "退出"}},
        {"appexit", "100", true, {"-", "退出"}},
        {"backup,AppLogout", "100", true, {"Backup name", "-", "切换用户"}},
    };
    for (const Case& c : cases) {
        // The layout keeps a pointer to this menu, so the menu is declared first and destroyed
        // last.
        QMenu menu;
        TMainAppViewMenuLayout layout;
        layout.root = &root;
        layout.target = &menu;
        layout.allowedIds = c.allowed;
        layout.Rebuild(c.edition, c.showSwitchUser);
        EXPECT_EQ(captions(menu), c.items) << c.allowed.toStdString() << c.edition.toStdString();
        // Built again, the menu holds the same items and only the one group's sub-menu.
        layout.Rebuild(c.edition, c.showSwitchUser);
        EXPECT_EQ(captions(menu), c.items);
        // Rows that list "Tools name" account for one sub-menu and the last two rows for none, so
        // one is the upper limit. A rebuild that left the previous sub-menu behind would give two.
        EXPECT_LE(menu.findChildren<QMenu*>().size(), 1);
    }
    EXPECT_TRUE(CanLoadMenu(QString(), QStringLiteral("x")));
    // Ids are compared whole: "AppExit" is contained in "AppExitX" but is not permitted by it.
    EXPECT_FALSE(CanLoadMenu(QStringLiteral("AppExitX"), QStringLiteral("AppExit")));
}

// Surrounding blanks are dropped, but case counts here, unlike in the list of allowed ids, where
// "appexit" does match.
TEST(SystemMenu, CommandsAreExactNames)
{
    EXPECT_EQ(SysCommandOf(QStringLiteral(" AppExit ")), TSysCommand::Exit);
    EXPECT_EQ(SysCommandOf(QStringLiteral("AppLogout")), TSysCommand::Logout);
    EXPECT_EQ(SysCommandOf(QStringLiteral("AppChangeCompany")), TSysCommand::ChangeCompany);
    EXPECT_EQ(SysCommandOf(QStringLiteral("appexit")), TSysCommand::None);
}

TEST(ChannelOverflow, ItemsThatDoNotFitGoToThePopup)
{
    // Four channels and the "more" item; the third is not a visible channel.
    const std::vector<int> widths = {100, 100, 500, 100, 40};
    const std::vector<bool> visible = {true, true, false, true, true};
    // The three visible channels need 100 + 100 + 100 = 300, which just fits. The hidden channel's
    // 500 and the "more" item's 40 are not counted, because nothing has to overflow.
    const TChannelFit all = ArrangeChannelOverflow(widths, visible, 300);
    // The index refers to the full channel list, hidden channels included. The two result lists
    // have four elements, as the "more" item is left out of them.
    EXPECT_EQ(all.last, 3);
    EXPECT_FALSE(all.moreVisible);
    EXPECT_EQ(all.onBar, std::vector<bool>({true, true, false, true}));
    EXPECT_EQ(all.inPopup, std::vector<bool>({false, false, false, false}));

    // With 150 the first channel and the "more" item take 100 + 40 = 140; a second channel would
    // need 240. Channels 1 and 3 move to the popup, while hidden channel 2 appears in neither
    // list.
    const TChannelFit some = ArrangeChannelOverflow(widths, visible, 150);
    EXPECT_EQ(some.last, 0);
    EXPECT_TRUE(some.moreVisible);
    EXPECT_EQ(some.onBar, std::vector<bool>({true, false, false, false}));
    EXPECT_EQ(some.inPopup, std::vector<bool>({false, true, false, true}));

    // With no channel besides the "more" item there is nothing to overflow, so it stays hidden
    // although its 40 exceeds the width of 10.
    EXPECT_FALSE(ArrangeChannelOverflow({40}, {true}, 10).moreVisible);
}

TEST(MenuVisibility, GroupsFollowTheirChildrenAndAlwaysShownLeavesStay)
{
    TAppMenuNode root;
    TAppMenuNode* group = addNode(&root, QStringLiteral("G"), QStringLiteral("0100"));
    TAppMenuNode* disabled = addNode(group, QStringLiteral("a"), QStringLiteral("0101"));
    TAppMenuNode* hidden = addNode(group, QStringLiteral("b"), QStringLiteral("0102"));
    TAppMenuNode* always = addNode(&root, QStringLiteral("c"), QStringLiteral("0103"));
    always->SetAlwaysDisplay(true);
    TAppMenuNode* other = addNode(&root, QStringLiteral("d"), QStringLiteral("0104"));
    // Blanks around a key or a flag are ignored, and the closing semicolon does not produce a
    // fifth entry.
    const auto entries = ParseMenuVisible(QStringLiteral("0100|1;0101|1;0102|0; 0103|0 ;"));
    ASSERT_EQ(entries.size(), 4u);
    EXPECT_EQ(entries[3].key, u"0103");
    root.SetVisible(true);
    // An entry's flag is not enough: the predicate must also accept the code. It refuses 0101
    // alone, so "a" is hidden in spite of its flag 1.
    ApplyVisibleList(&root, entries, [](const QString& code) { return code != u"0101"; });
    EXPECT_FALSE(disabled->GetVisible()); // flag 1, but its function is not enabled
    EXPECT_FALSE(hidden->GetVisible());
    EXPECT_FALSE(group->GetVisible()); // "1" itself, but no child is visible
    // The request says 0 for this leaf, but the always-display mark outweighs it.
    EXPECT_TRUE(always->GetVisible());
    EXPECT_TRUE(other->GetVisible()); // no entry: unchanged
    EXPECT_TRUE(root.GetVisible());
}

TEST(MenuVisibility, AGroupHiddenForWantOfEntriesComesBackWithTheFirstOneShown)
{
    TAppMenuNode root;
    TAppMenuNode* emptied = addNode(&root, QStringLiteral("G"), QStringLiteral("0100"));
    TAppMenuNode* entry = addNode(emptied, QStringLiteral("a"), QStringLiteral("0101"));
    TAppMenuNode* ownHidden = addNode(&root, QStringLiteral("H"), QStringLiteral("0200"));
    TAppMenuNode* itsEntry = addNode(ownHidden, QStringLiteral("b"), QStringLiteral("0201"));
    root.SetVisible(true);
    const auto always = [](const QString&) { return true; };
    // The build hid the first group for want of a visible entry; a request hid the second.
    entry->SetVisible(false);
    emptied->SetVisible(false);
    // This mark is what tells the two hidden groups apart: a group hidden for lack of entries may
    // return by itself, one hidden by request may not.
    emptied->SetHiddenAsEmpty(true);
    // Hides the second group by its own code while its entry keeps its visible flag.
    ApplyVisibleList(&root, ParseMenuVisible(QStringLiteral("0200|0")), always);
    ASSERT_FALSE(ownHidden->GetVisible());

    // The request names the entries and neither group, so any change to a group must follow from
    // its children.
    ApplyVisibleList(&root, ParseMenuVisible(QStringLiteral("0101|1;0201|1")), always);
    EXPECT_TRUE(entry->GetVisible());
    EXPECT_TRUE(emptied->GetVisible());
    EXPECT_TRUE(itsEntry->GetVisible());
    EXPECT_FALSE(ownHidden->GetVisible()); // hidden on its own: its entries do not bring it back

    // Hiding the last visible entry takes the group with it, and the next request brings it back.
    // So a group emptied by a request is treated like one emptied by the build.
    ApplyVisibleList(&root, ParseMenuVisible(QStringLiteral("0101|0")), always);
    EXPECT_FALSE(emptied->GetVisible());
    ApplyVisibleList(&root, ParseMenuVisible(QStringLiteral("0101|1")), always);
    EXPECT_TRUE(emptied->GetVisible());
}

TEST(MainFrameExports, SwitchCompanyEventLogsAndAnswersTheCloudSteps)
{
    KVTest::TempInstallation install;
    QStringList steps;
    EXPECT_FALSE(SwitchCompanyEvent(true)); // nothing installed
    // The hooks record into a local list by reference, and the upload and register steps give
    // different answers so that the results of the calls can be told apart.
    SetCloudSwitchHooks({[&] { steps << "enable"; },
                         [&] {
                             steps << "upload";
                             return true;
                         },
                         [&] {
                             steps << "register";
                             return false;
                         }});
    EXPECT_TRUE(SwitchCompanyEvent(true));
    EXPECT_FALSE(SwitchCompanyEvent(false));
    // Cleared before the test ends, since the installed hooks refer to a local variable that is
    // about to go away.
    SetCloudSwitchHooks({});
    // Over both calls together each step ran once, in this order.
    EXPECT_EQ(steps, QStringList({"enable", "upload", "register"}));
    const QString log = KVTest::readFile(KVRuntime::DebugLogFile());
    EXPECT_TRUE(log.contains(QStringLiteral("切换企业前")));
    EXPECT_TRUE(log.contains(QStringLiteral("切换企业后")));
}

namespace {

// The banner's two bars in a main window: "KV-MESSAGE" on both, "KV-HELP" on the tool bar only.
struct BannerBars
{
    BannerBars()
    {
        // The bars are children of the window, which deletes them; the struct must not delete them
        // itself.
        channelBar = new f_MenuBar::TMenuBar(&window);
        toolBar = new f_MenuBar::TMenuBar(&window);
        channelBar->setGeometry(10, 5, 400, 40);
        // The bounds test below relies on the offset (500, 8); move the bar and that expectation
        // has to change too.
        toolBar->setGeometry(500, 8, 200, 30);
        // The order of names fixes the indexes used by the tests: "KV-MESSAGE" is item 1 on the
        // channel bar and item 0 on the tool bar, "KV-HELP" item 1 on the tool bar.
        for (auto [bar, names] : {std::pair{channelBar, QStringList{"KV-HOME", "KV-MESSAGE"}},
                                  std::pair{toolBar, QStringList{"KV-MESSAGE", "KV-HELP"}}})
            for (const QString& name : names) {
                f_MenuBar::TQzMenuItem* item = bar->Menus()->Add();
                item->SetName(name);
                item->SetTitle(name);
            }
        window.resize(800, 100);
        window.show();
        // Delivers the pending show and resize events, so the tests begin with a window already on
        // display.
        QCoreApplication::processEvents();
    }
    f_MenuBar::TQzMenuItem* item(f_MenuBar::TMenuBar* bar, int index)
    {
        return bar->Menus()->Items(index);
    }

    QWidget window;
    f_MenuBar::TMenuBar* channelBar = nullptr;
    f_MenuBar::TMenuBar* toolBar = nullptr;
};

} // namespace

TEST(MenuBadge, GoesToTheChannelBarFirstAndOnlyWhenVisible)
{
    BannerBars bars;
    // The id is matched without regard to case, and the blank before the 1 does no harm. Both bars
    // hold this item; the channel bar's gets the 7 and the tool bar's stays at 0.
    EXPECT_TRUE(SetMenuBadge(QStringLiteral("MENUID=kv-message;MESSAGE=7;VISIBLE= 1;"),
                             bars.channelBar, bars.toolBar));
    EXPECT_EQ(bars.item(bars.channelBar, 1)->FlashNum(), 7);
    EXPECT_EQ(bars.item(bars.toolBar, 0)->FlashNum(), 0);
    // A request with VISIBLE=0 is refused and changes nothing: the badge keeps its 7 instead of
    // taking the 0.
    EXPECT_FALSE(SetMenuBadge(QStringLiteral("MENUID=KV-MESSAGE;MESSAGE=0;VISIBLE=0;"),
                              bars.channelBar, bars.toolBar));
    EXPECT_EQ(bars.item(bars.channelBar, 1)->FlashNum(), 7);
    // The channel bar has no such item, so the tool bar is searched next. A count that is not a
    // number still succeeds and leaves the badge at 0.
    EXPECT_TRUE(SetMenuBadge(QStringLiteral("MENUID=KV-HELP;MESSAGE=x;VISIBLE=1;"), bars.channelBar,
                             bars.toolBar));
    EXPECT_EQ(bars.item(bars.toolBar, 1)->FlashNum(), 0);
    EXPECT_FALSE(SetMenuBadge(QStringLiteral("MENUID=KV-NONE;MESSAGE=3;VISIBLE=1;"),
                              bars.channelBar, bars.toolBar));
}

TEST(MainFrameExports, MenuItemBoundsAreInTheMainWindowsCoordinates)
{
    BannerBars bars;
    // Arbitrary starting values, to show that neither failure, 1 without a main window and 2 for
    // an unknown item, touches the caller's rectangle.
    QRect rect(1, 2, 3, 4);
    EXPECT_EQ(MenuItemBoundsRect(nullptr, bars.channelBar, bars.toolBar, "KV-HELP", rect), 1);
    EXPECT_EQ(MenuItemBoundsRect(&bars.window, bars.channelBar, bars.toolBar, "KV-NONE", rect), 2);
    EXPECT_EQ(rect, QRect(1, 2, 3, 4));
    ASSERT_EQ(MenuItemBoundsRect(&bars.window, bars.channelBar, bars.toolBar, "kv-help", rect), 0);
    // The item's rectangle is relative to its bar, so the bar's position (500, 8) is added to
    // reach window coordinates.
    const QRect onBar = bars.item(bars.toolBar, 1)->ItemRect().toQRect();
    EXPECT_EQ(rect, onBar.translated(500, 8));
}

TEST(MessageBadge, FollowsTheMessageCentreOnTheMainThread)
{
    KVTest::TempInstallation install;
    KVRuntime::TKVMemoryMessageCenter centre;
    BannerBars bars;
    f_MenuBar::TQzMenuItem* item = bars.item(bars.channelBar, 1);
    item->SetHint(QStringLiteral("消息"));
    int refreshed = 0;
    QList<QThread*> threads;
    // The callbacks capture locals by reference, so those are declared before the keeper and
    // outlive it. The first callback also records the thread it runs on.
    TMessageBadgeKeeper keeper(
        &centre,
        [&] {
            threads << QThread::currentThread();
            return item;
        },
        [&] { ++refreshed; });
    // Registered on a worker and called there, as the message centre does.
    std::thread worker([&] {
        keeper.Register();
        KVRuntime::TKVMessage message;
        message.id = QStringLiteral("7");
        message.title = QStringLiteral("新消息");
        message.needRemind = true;
        EXPECT_TRUE(centre.AddMessages({message}));
    });
    // The main thread is blocked here and handles no events, so a callback that made the worker
    // wait for it would hang. The badge work has to be queued and runs in the wait below.
    worker.join();
    EXPECT_TRUE(QTest::qWaitFor([&] { return refreshed == 1; }));
    EXPECT_EQ(item->FlashNum(), 1);
    EXPECT_EQ(item->Hint(), u"新消息");

    // Once the message's state is updated, the badge returns to 0 and the item gets back the hint
    // it had before the message.
    centre.UpdateMessageState(QStringLiteral("[{ID:7,BizCode:\"tcfk\",State:1,StateType:0}]"));
    EXPECT_TRUE(QTest::qWaitFor([&] { return item->Hint() == u"消息"; }));
    EXPECT_EQ(item->FlashNum(), 0);
    // The item was fetched twice, once for each change, and both times on the main thread although
    // the keeper was registered on a worker.
    EXPECT_EQ(threads, QList<QThread*>({QThread::currentThread(), QThread::currentThread()}));
}
