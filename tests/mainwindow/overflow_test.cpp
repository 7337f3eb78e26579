// The channels that do not fit on the channel bar go to the "more" popup and come back when
// there is room again; menu-visibility requests that came before the menu was built are applied
// once it is, and a request sent to the window reaches the queue.
#include "KVTestSupport.h"
#include "core/Gbk.h"
#include "core/f_GlobalDefine.h"
#include "mainwindow/f_AppMenuModel.h"
#include "mainwindow/f_ChannelOverflow.h"
#include "mainwindow/f_KVViewModelIntf.h"
#include "mainwindow/f_MainFrame.h"
#include "mainwindow/f_MainFrameAtWork.h"
#include "mainwindow/f_MenuVisibility.h"
#include "platform/MessageRouter.h"
#include "runtime/KVLog.h"
#include "uikit/f_ListMenu.h"
#include "uikit/f_MenuBar.h"
#include "views/f_KVViewModels.h"

#include <gtest/gtest.h>

namespace {

// The name doubles as the channel's identifier: the tests give a bar item the same name as its
// action's ID. The caption follows the actions' pattern, so "B" is titled "B channel" on both
// sides.
f_MenuBar::TQzMenuItem* addOverflowBarItem(f_MenuBar::TMenuBar& bar, const QString& name,
                                           bool visible)
{
    f_MenuBar::TQzMenuItem* item = bar.Menus()->Add();
    item->SetName(name);
    item->SetTitle(name + QStringLiteral(" channel"));
    item->SetVisible(visible);
    return item;
}

// Right is the last pixel inside the item, hence the added one: Left 0 and Right 99 make a width
// of 100.
int overflowTestWidth(const f_MenuBar::TQzMenuItem* item)
{
    return item->ItemRect().Right - item->ItemRect().Left + 1;
}

// The function code goes into the comment, and a request such as "0102|0;" names its node by that
// code. Nodes start visible, so a later hidden state can be put down to a request. The parent must
// not be null.
TAppMenuNode* addVisibilityNode(TAppMenuNode* parent, const QString& id, const QString& code)
{
    TAppMenuNode* node = parent->AddChild();
    node->SetID(id);
    node->SetComment(code);
    node->SetVisible(true);
    return node;
}

// Reduces the debug log to the lines that tell how a request went. The bracket test comes first,
// so a request line is kept whole, while the other kept lines lose their first 24 characters and
// can be compared with fixed texts. Lines with none of the three words are dropped.
QStringList visibilityLogLines()
{
    QStringList lines;
    for (const QString& line : KVTest::readLines(KVRuntime::DebugLogFile()))
        if (line.startsWith(u'['))
            lines << line; // the request, on a line of its own
        else if (line.contains(QStringLiteral("SetVisible")) ||
                 line.contains(QStringLiteral("SetDelayMenuVisible")) ||
                 line.contains(QStringLiteral("vCurAppMenuRoot")))
            lines << line.mid(24); // after the time stamp
    return lines;
}

} // namespace

TEST(ChannelOverflow, ChannelsThatDoNotFitGoToThePopupAndComeBack)
{
    // Declared first and therefore destroyed last, after the objects that work inside this
    // installation.
    KVTest::TempInstallation install;
    TActionList channels;
    const QStringList ids = {"A", "B", "C", "H"};
    for (const QString& id : ids) {
        IAction* action = channels.Add();
        action->SetID(id);
        action->SetDisplayName(id + QStringLiteral(" channel"));
        // H is hidden here and on the bar as well, so every layout below can show that making room
        // does not reveal a channel that was hidden from the start.
        action->SetVisible(id != u"H");
        action->GetExecProp()->SetAppCode(QStringLiteral("GS"));
        action->GetExecProp()->SetParams(QStringLiteral("funccode=0101;"));
    }
    f_MenuBar::TMenuBar bar;
    bar.resize(1200, 40);
    for (const QString& id : ids)
        addOverflowBarItem(bar, id, id != u"H");
    // Added after the four channels, so indexes 0 to 3 on the bar are the channels in list order;
    // the index loops below depend on that.
    f_MenuBar::TQzMenuItem* more = addOverflowBarItem(bar, QStringLiteral("KV-NAVMORE"), true);
    bar.Menus()->MenuContainer()->SetItemAlign(f_MenuBar::miaLeft);
    bar.show();
    // The widths are measured on the finished bar and the limits below are built from them, so the
    // test does not depend on the pixel size of a font.
    const int widthA = overflowTestWidth(bar.Menus()->Items(0));
    const int widthB = overflowTestWidth(bar.Menus()->Items(1));
    const int widthMore = overflowTestWidth(more);

    TChannelOverflow overflow;
    QStringList chosen;
    // The cast is unchecked and relies on each popup item carrying its channel's TExecPropModel in
    // Data. The test gave the actions only a funccode, so a PopMenuId found in the parameters was
    // put there while the popup was being filled.
    overflow.SetPopMenuMore(&channels, [&](f_ListMenu::TQuenzorMenuItem* item, bool&) {
        chosen << GetFuncParamsValue(static_cast<TExecPropModel*>(item->Data)->Params,
                                     QStringLiteral("PopMenuId"));
    });
    EXPECT_EQ(overflow.VisibleChannelIds(), QStringList({"A", "B", "C"}));
    f_ListMenu::TQuenzorMenus* popup = overflow.PopMenuMore()->Menus();
    // H is left out of the visible identifiers yet has a popup item, which keeps popup and bar
    // indexes parallel. The assertion ends the test before a missing item could be read by index.
    ASSERT_EQ(popup->Count(), 4);
    EXPECT_EQ(popup->Items(1)->Caption(), u"B channel");
    bool allow = true;
    // Calls the item's handler directly instead of simulating a click. Item 2 is C, so its
    // identifier is what the handler must record.
    popup->Items(2)->OnSelected(popup->Items(2), allow);
    EXPECT_EQ(chosen, QStringList({"C"}));

    const auto onBar = [&] {
        QList<bool> shown;
        for (int i = 0; i < 4; ++i)
            shown << bar.Menus()->Items(i)->Visible();
        return shown;
    };
    // An item counts as offered when it is both visible and selectable; either flag being off
    // gives false.
    const auto inPopup = [&] {
        QList<bool> shown;
        for (int i = 0; i < 4; ++i)
            shown << (popup->Items(i)->Visible() && popup->Items(i)->CanSelected());
        return shown;
    };

    // Everything fits: no "more", nothing in the popup, the hidden channel stays hidden.
    overflow.Arrange(&bar, 5000, more);
    EXPECT_FALSE(more->Visible());
    EXPECT_EQ(onBar(), QList<bool>({true, true, true, false}));
    EXPECT_EQ(inPopup(), QList<bool>({false, false, false, false}));

    // Room for the first channel only.
    ASSERT_GT(widthA, 1);
    // Guards the sums below: with a width of 0 or 1 the limits would hardly differ from each other
    // and the expected layouts would prove nothing.
    ASSERT_GT(widthMore, 1);
    // With A 100 and "more" 60 pixels wide the limit is 160: both fit exactly and nothing is left
    // for B. B and C therefore move to the popup, and H shows in neither place.
    overflow.Arrange(&bar, widthA + widthMore, more);
    EXPECT_TRUE(more->Visible());
    EXPECT_EQ(onBar(), QList<bool>({true, false, false, false}));
    EXPECT_EQ(inPopup(), QList<bool>({false, true, true, false}));
    EXPECT_EQ(overflow.PopMenuMore()->Height(), bar.height());

    // A wider window takes back from the popup what fits now, measured as laid out on the bar.
    overflow.Arrange(&bar, widthA + widthB + widthMore, more);
    EXPECT_TRUE(more->Visible());
    EXPECT_EQ(onBar(), QList<bool>({true, true, false, false}));
    EXPECT_EQ(inPopup(), QList<bool>({false, false, true, false}));
    overflow.Arrange(&bar, 5000, more);
    EXPECT_FALSE(more->Visible());
    EXPECT_EQ(onBar(), QList<bool>({true, true, true, false}));
    EXPECT_EQ(inPopup(), QList<bool>({false, false, false, false}));
}

// A bar that holds no channel, only its "more" item, is left as it is.
TEST(ChannelOverflow, ABarWithoutChannelsIsLeftAsItIs)
{
    KVTest::TempInstallation install;
    TActionList channels;
    f_MenuBar::TMenuBar bar;
    bar.resize(1200, 40);
    f_MenuBar::TQzMenuItem* more = addOverflowBarItem(bar, QStringLiteral("KV-NAVMORE"), true);
    TChannelOverflow overflow;
    // The handler is left empty because the popup has no channel to select.
    overflow.SetPopMenuMore(&channels, {});
    // One limit is far wider than the bar's item needs and one far too narrow. With channels
    // present, 5000 would hide "more"; here it has to stay visible at both.
    for (const int width : {5000, 1}) {
        overflow.Arrange(&bar, width, more);
        EXPECT_TRUE(more->Visible()) << width;
        // The bar was never shown in this test, so it must still be hidden: Arrange may not show
        // it as a side effect.
        EXPECT_TRUE(bar.isHidden()) << width;
    }
}

TEST(ChannelOverflow, PopsUpTwentyPixelsBelowTheBar)
{
    QWidget parent;
    parent.setGeometry(100, 50, 800, 200);
    f_MenuBar::TMenuBar bar(&parent);
    bar.setGeometry(30, 10, 500, 40);
    // Within the parent the point is the bar's left edge, 30, and its top 10 plus height 40 plus
    // 20, which is 70. Mapping the expected point through the parent keeps the test independent of
    // where the window really stands.
    EXPECT_EQ(TChannelOverflow::PopupPoint(&bar), parent.mapToGlobal(QPoint(30, 70)));
}

TEST(MenuVisibility, RequestsBeforeTheMenuWaitForItAndApplyToTheLeftMenu)
{
    KVTest::TempInstallation install;
    // Starts as null, which stands for a menu not built yet. The first callback below captures
    // this variable by reference, so a tree assigned later is seen without telling the object
    // under test.
    std::unique_ptr<TAppMenuNode> root;
    f_MenuBar::TMenuBar leftMenu;
    // The item name joins a node's function code and its ID: "0101|a" belongs to the node with ID
    // "a" and code "0101" added further down.
    f_MenuBar::TQzMenuItem* first = addOverflowBarItem(leftMenu, QStringLiteral("0101|a"), true);
    f_MenuBar::TQzMenuItem* second = addOverflowBarItem(leftMenu, QStringLiteral("0102|b"), true);
    QStringList ran;
    // The callbacks supply, in order, the menu root, the application path, the application code,
    // the left menu and the way to run a function code. The path and the code differ in form, so
    // the log lines show which one was used.
    TMenuVisibility visibility({[&] { return root.get(); }, [] { return QStringLiteral("/GS/"); },
                                [] { return QStringLiteral("GS"); }, [&] { return &leftMenu; },
                                [&](const QString& code) { ran << code; }});

    // A request is a function code, a bar and a flag, closed by a semicolon; 0 hides the item.
    visibility.SetMenuVisible(QStringLiteral("0102|0;"));
    EXPECT_TRUE(second->Visible()) << "no menu yet: only queued";

    root = std::make_unique<TAppMenuNode>();
    addVisibilityNode(root.get(), QStringLiteral("a"), QStringLiteral("0101"));
    addVisibilityNode(root.get(), QStringLiteral("b"), QStringLiteral("0102"));
    // The nodes must be in the tree before this call, which applies the waiting requests to it.
    // The code given as RefreshMenuFunccode is handed to the last callback, hence "0909" in ran.
    visibility.SetDelayMenuVisible(QStringLiteral("RefreshMenuFunccode=0909;"));
    EXPECT_TRUE(first->Visible());
    EXPECT_FALSE(second->Visible());
    // An emptied queue means that another call would not apply the same request again.
    EXPECT_TRUE(visibility.Queue().isEmpty());
    EXPECT_EQ(ran, QStringList({"0909"}));
    // The request is logged twice: the first attempt ends at the null root, the second runs to its
    // end line. The closing MsgCount is still 1 although the queue is empty by then, so it counts
    // the requests taken up, not those left.
    EXPECT_EQ(visibilityLogLines(), QStringList({
                                        "===== begin SetVisible info: ",
                                        "[0102|0;]",
                                        "vCurAppMenuRoot: is Null: AppPath:[/GS/]",
                                        "==== Begin SetDelayMenuVisible  MsgCount:[1],AppCode:[GS]",
                                        "===== begin SetVisible info: ",
                                        "[0102|0;]",
                                        "vCurAppMenuRoot: is not Null:",
                                        "===== End SetVisible info ====",
                                        "==== End SetDelayMenuVisible  MsgCount:[1]",
                                    }));
}

TEST(MenuVisibility, TheWindowQueuesTheRequestsOfModules)
{
    KVTest::TempInstallation install;
    Tfrm_MainFrame frame([] { return QRect(0, 0, 1600, 900); });
    TMainFrameAtWork atWork(frame, TMainFrameServices{});
    QByteArray text = Gbk::encode(QStringLiteral("0101|1;0102|0;"));
    // QByteArray does not count its own terminator in its size, so the zero is appended to travel
    // with the message. The queued text must come out without it.
    text.append('\0');
    KVWin::sendCopyData(atWork.Commands().Handle(), MainFrameCmd::MenuVisibility, text);
    // Two codes sent in one message stay one queue entry; the text is not split on arrival.
    EXPECT_EQ(atWork.MenuVisibility().Queue(), QStringList({"0101|1;0102|0;"}));
    atWork.MenuVisibility().ClearDelayMenuVisible();
    EXPECT_TRUE(atWork.MenuVisibility().Queue().isEmpty());
}
