// What assistive tools are told when the items of the drawn menus change: items that come, go
// or move, groups that open or close, the item the keys come to. Run with the accessibility bus
// of a D-Bus session of the test's own, so that Qt knows a tool listens, as a screen reader
// makes it know.
#include "AccessibleMenuBarForm.h"
#include "KVTestSupport.h"

#include "uikit/f_ListMenu.h"
#include "uikit/f_MenuBar.h"

#include <QAccessible>
#include <QPushButton>
#include <QTest>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <ostream>
#include <utility>
#include <vector>

namespace accessible_events_test {

using namespace f_MenuBar;
using namespace accessible_forms;
using ::testing::Contains;
using ::testing::IsEmpty;
using ::testing::Not;

namespace {

// One event sent to assistive tools: about the child `child` of `object` (-1: the object
// itself), or about `item`, an interface of no object of its own.
struct Told
{
    QAccessible::Event type;
    QObject* object = nullptr;
    int child = -1;
    QAccessibleInterface* item = nullptr;
    QAccessible::State changed = {};

    bool operator==(const Told& other) const
    {
        return type == other.type && object == other.object && child == other.child &&
               item == other.item && changed == other.changed;
    }
    friend void PrintTo(const Told& told, std::ostream* out)
    {
        *out << "event 0x" << std::hex << int(told.type) << std::dec << " child " << told.child
             << (told.object ? " of the control" : "") << " item " << told.item;
    }
};

// Records what is told to assistive tools while it lives; the update handler before it comes
// back when it goes.
class ToldEvents
{
public:
    ToldEvents() : m_previous(QAccessible::installUpdateHandler(&ToldEvents::record))
    {
        recorded().clear();
    }
    ~ToldEvents() { QAccessible::installUpdateHandler(m_previous); }
    ToldEvents(const ToldEvents&) = delete;
    ToldEvents& operator=(const ToldEvents&) = delete;

    // What was told since the last call.
    std::vector<Told> Take() { return std::exchange(recorded(), {}); }
    // The focus events among them.
    std::vector<Told> TakeFocus()
    {
        std::vector<Told> focus;
        for (const Told& event : Take())
            if (event.type == QAccessible::Focus)
                focus.push_back(event);
        return focus;
    }

private:
    static std::vector<Told>& recorded()
    {
        static std::vector<Told> events;
        return events;
    }
    static void record(QAccessibleEvent* event)
    {
        Told told{event->type(), event->object(), event->object() ? event->child() : -1};
        if (!event->object())
            told.item = event->accessibleInterface();
        if (event->type() == QAccessible::StateChanged)
            told.changed = static_cast<QAccessibleStateChangeEvent*>(event)->changedStates();
        recorded().push_back(told);
    }

    QAccessible::UpdateHandler m_previous;
};

// Qt learns from the accessibility bus that a tool listens; nothing is told before.
void WaitForAListeningTool()
{
    ASSERT_TRUE(QTest::qWaitFor([] { return QAccessible::isActive(); }, 10000))
        << "no accessibility bus in this session";
}

QAccessible::State ExpandedOrCollapsed()
{
    QAccessible::State changed;
    changed.expanded = true;
    changed.collapsed = true;
    return changed;
}

class AccessibleMenuBarTold : public AccessibleMenuBar
{
protected:
    void SetUp() override
    {
        AccessibleMenuBar::SetUp();
        WaitForAListeningTool();
    }
};

} // namespace

// Items that come or go are told as the bar's children at their places, and so are the items
// that move; the bar is told that its children changed.
TEST_F(AccessibleMenuBarTold, ItemsShownHiddenOrRebuiltAreToldAtTheirPlaces)
{
    QAccessibleInterface* menu = accessibleOf(bar);
    ASSERT_EQ(childNames(menu), (QStringList{"系统", "帮助", "退出"}));
    ToldEvents told;
    const Told reordered{QAccessible::ObjectReorder, bar};

    help->SetVisible(false);
    std::vector<Told> events = told.Take();
    EXPECT_THAT(events, Contains(Told{QAccessible::ObjectHide, bar, 1}));
    EXPECT_THAT(events, Contains(reordered));
    // "退出" moved up into the place "帮助" left.
    EXPECT_THAT(events, Contains(Told{QAccessible::LocationChanged, bar, 1}));

    help->SetVisible(true);
    events = told.Take();
    EXPECT_THAT(events, Contains(Told{QAccessible::ObjectShow, bar, 1}));
    EXPECT_THAT(events, Contains(reordered));
    EXPECT_THAT(events, Not(Contains(Told{QAccessible::ObjectHide, bar, 1})));

    // A layout that changes nothing tells nothing.
    bar->Repaint();
    EXPECT_THAT(told.Take(), IsEmpty());

    // A new model: the three items go, the two of the new one come.
    auto rebuilt = std::make_unique<TQzMenus>();
    for (const char* title : {"首页", "设置"})
        rebuilt->Add()->SetTitle(title);
    bar->SetMenus(std::move(rebuilt));
    system = help = quit = nullptr;
    ASSERT_EQ(childNames(menu), (QStringList{"首页", "设置"}));
    events = told.Take();
    for (int child : {0, 1, 2})
        EXPECT_THAT(events, Contains(Told{QAccessible::ObjectHide, bar, child})) << child;
    for (int child : {0, 1})
        EXPECT_THAT(events, Contains(Told{QAccessible::ObjectShow, bar, child})) << child;
    EXPECT_THAT(events, Contains(reordered));

    // Nothing is told of a bar that is not shown.
    bar->hide();
    told.Take();
    bar->Menus()->Items(0)->SetVisible(false);
    EXPECT_THAT(told.Take(), IsEmpty());
}

// A group that opens or closes is told as expanded or collapsed, and the items shown under it
// come and go as its children.
TEST_F(AccessibleMenuBarTold, AGroupOpenedOrClosedIsToldWithTheItemsUnderIt)
{
    QAccessibleInterface* menu = accessibleOf(bar);
    QAccessibleInterface* helpItem = menu->child(1);
    ToldEvents told;

    help->SetExpanded(true);
    ASSERT_EQ(childNames(helpItem), QStringList{"关于"});
    QAccessibleInterface* about = helpItem->child(0);
    std::vector<Told> events = told.Take();
    EXPECT_THAT(events,
                Contains(Told{QAccessible::StateChanged, bar, 1, nullptr, ExpandedOrCollapsed()}));
    EXPECT_THAT(events, Contains(Told{QAccessible::ObjectShow, nullptr, -1, about}));
    EXPECT_THAT(events, Contains(Told{QAccessible::ObjectReorder, nullptr, -1, helpItem}));
    // "退出" moved down below the group's items.
    EXPECT_THAT(events, Contains(Told{QAccessible::LocationChanged, bar, 2}));

    help->SetExpanded(false);
    events = told.Take();
    EXPECT_THAT(events,
                Contains(Told{QAccessible::StateChanged, bar, 1, nullptr, ExpandedOrCollapsed()}));
    EXPECT_THAT(events, Contains(Told{QAccessible::ObjectHide, nullptr, -1, about}));
}

// An item that goes takes its interface along, whether the bar shows when it goes or later:
// a bar whose items come and go keeps interfaces for no more than it shows.
TEST_F(AccessibleMenuBarTold, TheInterfacesOfItemsThatWentAreDeleted)
{
    QAccessibleInterface* menu = accessibleOf(bar);
    const QAccessible::Id systemId = QAccessible::uniqueId(menu->child(0));
    const QAccessible::Id helpId = QAccessible::uniqueId(menu->child(1));
    const QAccessible::Id quitId = QAccessible::uniqueId(menu->child(2));

    help->SetExpanded(true);
    ASSERT_EQ(childNames(menu->child(1)), QStringList{"关于"});
    const QAccessible::Id aboutId = QAccessible::uniqueId(menu->child(1)->child(0));
    help->SetExpanded(false);
    EXPECT_EQ(QAccessible::accessibleInterface(aboutId), nullptr) << "its group closed";
    help->SetVisible(false);
    EXPECT_EQ(QAccessible::accessibleInterface(helpId), nullptr);
    EXPECT_EQ(QAccessible::accessibleInterface(quitId), menu->child(1)) << "still shown";

    bar->hide();
    auto rebuilt = std::make_unique<TQzMenus>();
    rebuilt->Add()->SetTitle("首页");
    bar->SetMenus(std::move(rebuilt));
    system = help = quit = nullptr;
    bar->show();
    ASSERT_TRUE(QTest::qWaitFor([&] { return childNames(menu) == QStringList{"首页"}; }));
    for (const QAccessible::Id id : {systemId, quitId})
        EXPECT_EQ(QAccessible::accessibleInterface(id), nullptr) << id;
}

// The item the keys come to is told as focused: after the bar itself when Tab gives it the
// focus, then at each arrow key, the items shown under an open group among them.
TEST_F(AccessibleMenuBarTold, TheItemTheKeysComeToIsToldAsFocused)
{
    auto* before = new QPushButton("前", &form);
    before->move(200, 10);
    before->show();
    form.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
    before->setFocus();
    ASSERT_TRUE(QTest::qWaitFor([&] { return before->hasFocus(); }));
    help->SetExpanded(true);
    QAccessibleInterface* menu = accessibleOf(bar);
    QAccessibleInterface* about = menu->child(1)->child(0);
    ToldEvents told;

    QTest::keyClick(before, Qt::Key_Tab);
    ASSERT_TRUE(bar->hasFocus());
    const Told onFirst{QAccessible::Focus, bar, 0};
    ASSERT_TRUE(QTest::qWaitFor([&] {
        const std::vector<Told> focus = told.TakeFocus();
        return !focus.empty() && focus.back() == onFirst;
    }));

    struct Step
    {
        Qt::Key key;
        Told focus;
    };
    for (const Step& step : {Step{Qt::Key_Down, {QAccessible::Focus, bar, 1}},
                             Step{Qt::Key_Down, {QAccessible::Focus, nullptr, -1, about}},
                             Step{Qt::Key_Home, onFirst}}) {
        QTest::keyClick(bar, step.key);
        EXPECT_THAT(told.TakeFocus(), ::testing::ElementsAre(step.focus))
            << QTest::toString(step.key);
    }
    // A key that moves nowhere tells nothing.
    QTest::keyClick(bar, Qt::Key_Up);
    EXPECT_THAT(told.TakeFocus(), IsEmpty());
}

// Entries added to a list menu or deleted from it are told at their places among the list's
// children; the entries after them move.
TEST(AccessibleListMenuTold, EntriesAddedOrDeletedAreToldAtTheirPlaces)
{
    QWidget form;
    form.resize(300, 240);
    f_ListMenu::TQuenzorListMenu list(&form);
    list.setGeometry(0, 0, 150, 200);
    for (const char* caption : {"企业信息", "操作员管理"})
        list.Menus()->Add()->SetCaption(caption);
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    ASSERT_TRUE(QTest::qWaitFor([&] { return list.Menus()->Showing(); }));
    WaitForAListeningTool();
    ASSERT_EQ(childNames(accessibleOf(&list)), (QStringList{"企业信息", "操作员管理"}));
    ToldEvents told;

    list.Menus()->Add()->SetCaption("数据备份");
    std::vector<Told> events = told.Take();
    EXPECT_THAT(events, Contains(Told{QAccessible::ObjectShow, &list, 2}));
    EXPECT_THAT(events, Contains(Told{QAccessible::ObjectReorder, &list}));

    list.Menus()->Delete(0);
    events = told.Take();
    EXPECT_THAT(events, Contains(Told{QAccessible::ObjectHide, &list, 0}));
    EXPECT_THAT(events, Contains(Told{QAccessible::ObjectReorder, &list}));
    EXPECT_THAT(events, Contains(Told{QAccessible::LocationChanged, &list, 0}));
}

} // namespace accessible_events_test
