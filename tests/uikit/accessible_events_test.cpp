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
// itself), or about `item`, an interface of no object of its own. An object destroyed names the
// parent it went from.
struct Told
{
    QAccessible::Event type;
    QObject* object = nullptr;
    int child = -1;
    QAccessibleInterface* item = nullptr;
    QAccessible::State changed = {};
    QAccessibleInterface* parent = nullptr;

    bool operator==(const Told& other) const
    {
        return type == other.type && object == other.object && child == other.child &&
               item == other.item && changed == other.changed && parent == other.parent;
    }
    friend void PrintTo(const Told& told, std::ostream* out)
    {
        *out << "event 0x" << std::hex << int(told.type) << std::dec << " child " << told.child
             << (told.object ? " of the control" : "") << " item " << told.item << " parent "
             << told.parent;
    }
};

Told Destroyed(QAccessibleInterface* item, QAccessibleInterface* parent)
{
    return Told{QAccessible::ObjectDestroyed, nullptr, -1, item, {}, parent};
}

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
        if (event->type() == QAccessible::ObjectDestroyed && told.item && told.item->isValid())
            told.parent = told.item->parent();
        recorded().push_back(told);
    }

    QAccessible::UpdateHandler m_previous;
};

// Collects what Qt warns of while it lives: an event about a child index the control no longer
// has is one such warning (and is told of the control itself instead).
class QtWarnings
{
public:
    QtWarnings() : m_previous(qInstallMessageHandler(&QtWarnings::record)) { recorded().clear(); }
    ~QtWarnings() { qInstallMessageHandler(m_previous); }
    QtWarnings(const QtWarnings&) = delete;
    QtWarnings& operator=(const QtWarnings&) = delete;

    QStringList Taken() { return std::exchange(recorded(), {}); }

private:
    static QStringList& recorded()
    {
        static QStringList messages;
        return messages;
    }
    static void record(QtMsgType type, const QMessageLogContext&, const QString& message)
    {
        if (type != QtDebugMsg && type != QtInfoMsg)
            recorded() << message;
    }

    QtMessageHandler m_previous;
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
    void TearDown() override
    {
        EXPECT_THAT(warnings.Taken(), IsEmpty());
        AccessibleMenuBar::TearDown();
    }

    QtWarnings warnings;
};

} // namespace

// Items that come are told as the bar's children at their places, and so are the items that
// move; an item that goes is told as destroyed through its own interface, never by the place it
// left (another item may be there now, or none); the bar is told that its children changed.
TEST_F(AccessibleMenuBarTold, ItemsShownHiddenOrRebuiltAreToldAtTheirPlaces)
{
    QAccessibleInterface* menu = accessibleOf(bar);
    ASSERT_EQ(childNames(menu), (QStringList{"系统", "帮助", "退出"}));
    QAccessibleInterface* const shown[] = {menu->child(0), menu->child(1), menu->child(2)};
    ToldEvents told;
    const Told reordered{QAccessible::ObjectReorder, bar};
    const auto aboutAnItemThatWent = [](const Told& event) {
        return event.type == QAccessible::ObjectHide ||
               (event.type == QAccessible::ObjectDestroyed && event.object);
    };

    help->SetVisible(false);
    std::vector<Told> events = told.Take();
    EXPECT_THAT(events, Contains(Destroyed(shown[1], menu)));
    EXPECT_THAT(events, Not(Contains(::testing::Truly(aboutAnItemThatWent))));
    EXPECT_THAT(events, Contains(reordered));
    // "退出" moved up into the place "帮助" left.
    EXPECT_THAT(events, Contains(Told{QAccessible::LocationChanged, bar, 1}));
    EXPECT_EQ(menu->child(2), nullptr) << "the place \"退出\" left";

    help->SetVisible(true);
    events = told.Take();
    EXPECT_THAT(events, Contains(Told{QAccessible::ObjectShow, bar, 1}));
    EXPECT_THAT(events, Contains(reordered));
    EXPECT_THAT(events, Not(Contains(::testing::Truly(aboutAnItemThatWent))));

    // A layout that changes nothing tells nothing.
    bar->Repaint();
    EXPECT_THAT(told.Take(), IsEmpty());

    // A new model with fewer items: the three go, the two of the new one come.
    QAccessibleInterface* const before[] = {menu->child(0), menu->child(1), menu->child(2)};
    auto rebuilt = std::make_unique<TQzMenus>();
    for (const char* title : {"首页", "设置"})
        rebuilt->Add()->SetTitle(title);
    bar->SetMenus(std::move(rebuilt));
    system = help = quit = nullptr;
    events = told.Take();
    for (QAccessibleInterface* item : before)
        EXPECT_THAT(events, Contains(Destroyed(item, menu)));
    EXPECT_THAT(events, Not(Contains(::testing::Truly(aboutAnItemThatWent))));
    for (int child : {0, 1})
        EXPECT_THAT(events, Contains(Told{QAccessible::ObjectShow, bar, child})) << child;
    EXPECT_THAT(events, Contains(reordered));
    ASSERT_EQ(childNames(menu), (QStringList{"首页", "设置"}));
    EXPECT_EQ(menu->child(2), nullptr) << "the old third place";

    // Of a bar that is not shown only the items that went are told, as destroyed.
    QAccessibleInterface* first = menu->child(0);
    bar->hide();
    told.Take();
    bar->Menus()->Items(0)->SetVisible(false);
    EXPECT_THAT(told.Take(), ::testing::ElementsAre(Destroyed(first, menu)));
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
    EXPECT_THAT(events, Contains(Destroyed(about, helpItem)));

    // A group that goes with its items open: each item names the one it was under.
    help->SetExpanded(true);
    about = helpItem->child(0);
    told.Take();
    help->SetVisible(false);
    events = told.Take();
    EXPECT_THAT(events, Contains(Destroyed(about, helpItem)));
    EXPECT_THAT(events, Contains(Destroyed(helpItem, menu)));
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
    QAccessibleInterface* shown = accessibleOf(&list);
    ASSERT_EQ(childNames(shown), (QStringList{"企业信息", "操作员管理"}));
    QAccessibleInterface* first = shown->child(0);
    QtWarnings warnings;
    ToldEvents told;

    list.Menus()->Add()->SetCaption("数据备份");
    std::vector<Told> events = told.Take();
    EXPECT_THAT(events, Contains(Told{QAccessible::ObjectShow, &list, 2}));
    EXPECT_THAT(events, Contains(Told{QAccessible::ObjectReorder, &list}));

    list.Menus()->Delete(0);
    events = told.Take();
    EXPECT_THAT(events, Contains(Destroyed(first, shown)));
    EXPECT_THAT(events, Not(Contains(Told{QAccessible::ObjectHide, &list, 0})));
    EXPECT_THAT(events, Contains(Told{QAccessible::ObjectReorder, &list}));
    EXPECT_THAT(events, Contains(Told{QAccessible::LocationChanged, &list, 0}));

    // Down to one entry: the place of the second is gone with it.
    QAccessibleInterface* second = shown->child(1);
    list.Menus()->Delete(1);
    EXPECT_THAT(told.Take(), Contains(Destroyed(second, shown)));
    EXPECT_EQ(shown->child(1), nullptr);
    EXPECT_THAT(warnings.Taken(), IsEmpty());
}

} // namespace accessible_events_test
