// What assistive tools learn of the drawn controls: items with their captions, places, states
// and press actions, found through the accessibility interfaces as a screen reader finds them.
#include "AccessibleMenuBarForm.h"
#include "KVTestSupport.h"

#include "uikit/f_ListMenu.h"
#include "uikit/f_MenuBar.h"
#include "uikit/f_UikitAccessible.h"
#include "uikit/f_VundImageButton.h"

#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QGroupBox>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <gtest/gtest.h>

namespace accessible_test {

using namespace f_MenuBar;
using namespace accessible_forms;

namespace {

void press(QAccessibleInterface* control)
{
    QAccessibleActionInterface* actions = control->actionInterface();
    ASSERT_NE(actions, nullptr);
    ASSERT_FALSE(actions->actionNames().isEmpty());
    actions->doAction(actions->actionNames().first());
}

} // namespace

TEST_F(AccessibleMenuBar, ShownItemsAreMenuItemsWithTheirPlacesAndStates)
{
    QAccessibleInterface* menu = accessibleOf(bar);
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(menu->role(), QAccessible::MenuBar);
    // The hidden item is left out; an item without a title is named by its hint.
    EXPECT_EQ(childNames(menu), (QStringList{"系统", "帮助", "退出"}));

    QAccessibleInterface* first = menu->child(0);
    EXPECT_EQ(first->role(), QAccessible::MenuItem);
    EXPECT_EQ(first->parent(), menu);
    EXPECT_EQ(menu->indexOfChild(first), 0);
    EXPECT_EQ(first->rect(), QRect(bar->mapToGlobal(system->ItemRect().toQRect().topLeft()),
                                   system->ItemRect().toQRect().size()));
    EXPECT_EQ(menu->childAt(first->rect().center().x(), first->rect().center().y()), first);
    EXPECT_TRUE(first->state().hasPopup);
    EXPECT_TRUE(menu->child(2)->state().disabled);
    EXPECT_TRUE(menu->child(2)->actionInterface()->actionNames().isEmpty());
    // The same item keeps its interface.
    EXPECT_EQ(menu->child(0), first);

    // An inline level shows under its item once the item is expanded.
    QAccessibleInterface* helpItem = menu->child(1);
    EXPECT_TRUE(helpItem->state().collapsed);
    EXPECT_EQ(helpItem->childCount(), 0);
    press(helpItem);
    ASSERT_TRUE(QTest::qWaitFor([&] { return help->Expanded(); }));
    bar->Repaint();
    EXPECT_TRUE(helpItem->state().expanded);
    ASSERT_EQ(childNames(helpItem), QStringList{"关于"});
    EXPECT_EQ(helpItem->child(0)->parent(), helpItem);
}

TEST_F(AccessibleMenuBar, PressingAnItemOpensItsPopupWhoseItemsAreFoundInThePopupMenu)
{
    // The popup runs a loop of its own: it is read and closed from a timer inside that loop.
    QAccessible::Role popupRole = QAccessible::NoRole;
    QStringList popupNames;
    QRect secondRect;
    QTimer reader;
    reader.setInterval(5);
    QObject::connect(&reader, &QTimer::timeout, [&] {
        TPopupPanel* panel = system->SubMenus()->PopupPanel();
        if (!panel || !panel->isVisible())
            return;
        reader.stop();
        QAccessibleInterface* popup = accessibleOf(panel);
        popupRole = popup->role();
        popupNames = childNames(popup);
        secondRect = popup->childCount() > 1 ? popup->child(1)->rect() : QRect();
        panel->SetModal(true);
        panel->Hide();
    });
    reader.start();
    press(accessibleOf(bar)->child(0));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !reader.isActive(); }));
    EXPECT_EQ(popupRole, QAccessible::PopupMenu);
    EXPECT_EQ(popupNames, (QStringList{"网络设置", "数据备份"}));
    EXPECT_FALSE(secondRect.isEmpty());
}

TEST_F(AccessibleMenuBar, AnItemThatIsGoneIsNoLongerValid)
{
    QAccessibleInterface* menu = accessibleOf(bar);
    QAccessibleInterface* last = menu->child(2);
    ASSERT_TRUE(last->isValid());
    bar->Menus()->Delete(3);
    EXPECT_FALSE(last->isValid());
    EXPECT_EQ(last->text(QAccessible::Name), QString());
    EXPECT_EQ(childNames(menu), (QStringList{"系统", "帮助"}));
}

// The keyboard's way through the bar: Tab gives it the focus, the arrows go through the items
// it shows (the inline level of an expanded item among them; hidden and disabled ones left
// out), Enter presses the item the keys are on. A screen reader learns that item as focused.
TEST_F(AccessibleMenuBar, TheArrowKeysGoThroughTheShownItemsAndEnterPressesOne)
{
    auto* before = new QPushButton("前", &form);
    before->move(200, 10);
    before->show();
    before->setFocus();
    ASSERT_TRUE(QTest::qWaitFor([&] { return before->hasFocus(); }));
    help->SetExpanded(true);
    bar->Repaint();
    int clicked = 0;
    help->SubMenus()->Items(0)->OnClick = [&](TQzMenuItem*) { ++clicked; };

    QTest::keyClick(before, Qt::Key_Tab);
    ASSERT_TRUE(bar->hasFocus());
    const auto focusedName = [&] {
        QAccessibleInterface* menu = accessibleOf(bar);
        for (int i = 0; i < menu->childCount(); ++i) {
            QAccessibleInterface* item = menu->child(i);
            if (item->state().focused)
                return item->text(QAccessible::Name);
            for (int j = 0; j < item->childCount(); ++j)
                if (item->child(j)->state().focused)
                    return item->child(j)->text(QAccessible::Name);
        }
        return QString();
    };
    EXPECT_EQ(focusedName(), "系统");
    struct Step
    {
        Qt::Key key;
        QString on;
    };
    for (const Step& step :
         {Step{Qt::Key_Down, "帮助"}, Step{Qt::Key_Down, "关于"}, Step{Qt::Key_Down, "关于"},
          Step{Qt::Key_Up, "帮助"}, Step{Qt::Key_End, "关于"}, Step{Qt::Key_Home, "系统"},
          Step{Qt::Key_Right, "帮助"}, Step{Qt::Key_Right, "关于"}}) {
        QTest::keyClick(bar, step.key);
        EXPECT_EQ(focusedName(), step.on) << QTest::toString(step.key);
    }
    QTest::keyClick(bar, Qt::Key_Return);
    EXPECT_EQ(clicked, 1);
    QTest::keyClick(bar, Qt::Key_Space);
    EXPECT_EQ(clicked, 2);

    // Folding the level takes its item out of the way; the keys come back to the first one.
    help->SetExpanded(false);
    bar->Repaint();
    EXPECT_EQ(bar->KeyItem(), nullptr);
    QTest::keyClick(bar, Qt::Key_Down);
    EXPECT_EQ(focusedName(), "系统");
    // Without the focus no item is the keys'.
    before->setFocus();
    ASSERT_TRUE(QTest::qWaitFor([&] { return before->hasFocus(); }));
    EXPECT_EQ(focusedName(), QString());
}

TEST(AccessibleNames, CaptionsAreSpokenWithoutTheSpacesOfTheirLooks)
{
    struct Case
    {
        QString caption;
        QString spoken;
    };
    for (const Case& c : {Case{"登  录", "登录"}, Case{"     网络设置", "网络设置"},
                          Case{"  设置", "设置"}, Case{"查 找", "查找"},
                          Case{"企业 信息 管理 ", "企业信息管理"}, Case{"关闭(X)", "关闭(X)"},
                          Case{"Open file", "Open file"}, Case{"第 2 页", "第 2 页"}, Case{"", ""}})
        EXPECT_EQ(KVUikitAccessible::SpokenName(c.caption), c.spoken) << c.caption.toStdString();

    // Every name the suite's controls give goes through it.
    KVUikitAccessible::Install();
    QWidget form;
    auto* button = new QPushButton("登  录", &form);
    auto* label = new QLabel("     网络设置", &form);
    auto* picture = new TPNGImageButtonEx(&form);
    picture->SetCaption("确  定");
    EXPECT_EQ(accessibleOf(button)->text(QAccessible::Name), "登录");
    EXPECT_EQ(accessibleOf(label)->text(QAccessible::Name), "网络设置");
    EXPECT_EQ(accessibleOf(picture)->text(QAccessible::Name), "确定");
    EXPECT_EQ(button->text(), "登  录"); // the caption on the screen keeps its looks
}

// A picture button somebody listens to is reached with Tab and clicked with Space or Enter; a
// picture nobody listens to stays out of the focus chain.
TEST(AccessibleImageButton, TheKeyboardReachesAndClicksAButton)
{
    QWidget form;
    auto* logo = new TPNGImageButton(&form);
    auto* button = new TPNGImageButton(&form);
    button->setToolTip("最小化");
    QSignalSpy clicks(button, &TPNGControlBase::Clicked);
    QObject::connect(button, &TPNGControlBase::Clicked, &form, [] {});
    EXPECT_EQ(logo->focusPolicy(), Qt::NoFocus);
    EXPECT_EQ(button->focusPolicy(), Qt::TabFocus);
    EXPECT_TRUE(accessibleOf(button)->state().focusable);

    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    button->setFocus();
    for (Qt::Key key : {Qt::Key_Space, Qt::Key_Return, Qt::Key_Enter})
        QTest::keyClick(button, key);
    EXPECT_EQ(clicks.count(), 3);
    QTest::keyClick(button, Qt::Key_A);
    button->setEnabled(false);
    QTest::keyClick(button, Qt::Key_Space);
    EXPECT_EQ(clicks.count(), 3);
}

// A label showing a link is a link: pressed, it follows the link as a click does.
TEST(AccessibleLabelsAndButtons, ALabelShowingALinkIsALinkThatFollowsIt)
{
    KVUikitAccessible::Install();
    QWidget form;
    auto* link = new QLabel(&form);
    ASSERT_NE(accessibleOf(link), nullptr);
    link->setText(R"(<a href="#">浏览</a>)");
    QSignalSpy followed(link, &QLabel::linkActivated);
    EXPECT_EQ(accessibleOf(link)->role(), QAccessible::Link);
    EXPECT_EQ(accessibleOf(link)->text(QAccessible::Name), "浏览");
    press(accessibleOf(link));
    ASSERT_TRUE(QTest::qWaitFor([&] { return followed.count() == 1; }));
    EXPECT_EQ(followed.first().first().toString(), "#");
    link->setText("浏览");
    EXPECT_EQ(accessibleOf(link)->role(), QAccessible::StaticText);
}

TEST(AccessibleListMenu, ListItemsLeaveOutDividersAndPressLikeAClick)
{
    QWidget form;
    form.resize(300, 240);
    f_ListMenu::TQuenzorListMenu list(&form);
    list.setGeometry(0, 0, 150, 200);
    int clicked = 0;
    for (const char* caption : {"企业信息", "-", "操作员管理"}) {
        f_ListMenu::TQuenzorMenuItem* item = list.Menus()->Add();
        if (QByteArray(caption) == "-")
            item->SetMenuType(f_ListMenu::mtDivider);
        else
            item->SetCaption(caption);
        item->OnClick = [&](f_ListMenu::TQuenzorMenuItem*) { ++clicked; };
    }
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    ASSERT_TRUE(QTest::qWaitFor([&] { return list.Menus()->Showing(); }));

    QAccessibleInterface* menu = accessibleOf(&list);
    EXPECT_EQ(menu->role(), QAccessible::List);
    ASSERT_EQ(childNames(menu), (QStringList{"企业信息", "操作员管理"}));
    EXPECT_EQ(menu->child(1)->role(), QAccessible::ListItem);
    press(menu->child(1));
    EXPECT_TRUE(QTest::qWaitFor([&] { return clicked == 1; }));
}

TEST(AccessibleImageButton, NamedByCaptionOrHintAndPressedLikeAClick)
{
    QWidget form;
    auto* captioned = new TPNGImageButtonEx(&form);
    captioned->SetCaption("登录");
    auto* pictureOnly = new TPNGImageButton(&form);
    pictureOnly->setToolTip("关闭");
    QObject::connect(pictureOnly, &TPNGControlBase::Clicked, &form, [] {});
    // The window's logo: a picture button nobody listens to.
    auto* logo = new TPNGImageButtonEx(&form);
    auto* named = new TPNGImageButton(&form);
    named->setToolTip("hint");
    named->setAccessibleName("最小化");

    EXPECT_EQ(accessibleOf(captioned)->text(QAccessible::Name), "登录");
    EXPECT_EQ(accessibleOf(pictureOnly)->text(QAccessible::Name), "关闭");
    EXPECT_EQ(accessibleOf(named)->text(QAccessible::Name), "最小化");
    EXPECT_EQ(accessibleOf(pictureOnly)->role(), QAccessible::Button);
    EXPECT_EQ(accessibleOf(new TPNGImageState(&form))->role(), QAccessible::Graphic);
    EXPECT_EQ(accessibleOf(logo)->role(), QAccessible::Graphic);

    QSignalSpy clicks(pictureOnly, &TPNGControlBase::Clicked);
    press(accessibleOf(pictureOnly));
    EXPECT_TRUE(QTest::qWaitFor([&] { return clicks.count() == 1; }));
    pictureOnly->setEnabled(false);
    EXPECT_FALSE(accessibleOf(pictureOnly)
                     ->actionInterface()
                     ->actionNames()
                     .contains(QAccessibleActionInterface::pressAction()));
}

// Grouped picture buttons (the tabs of a form) tell which one is down: the one pressed last;
// a picture button outside any group is no choice at all.
TEST(AccessibleImageButton, OfAGroupOnlyTheButtonDownIsChecked)
{
    QWidget form;
    TPNGImageButtonEx* tabs[2];
    for (TPNGImageButtonEx*& tab : tabs) {
        tab = new TPNGImageButtonEx(&form);
        tab->SetGroupIndex(1);
    }
    auto* loose = new TPNGImageButtonEx(&form);
    loose->SetDown(true);
    const auto checkedOnes = [&] {
        QList<bool> checked;
        for (TPNGImageButtonEx* tab : tabs) {
            EXPECT_TRUE(accessibleOf(tab)->state().checkable);
            checked << accessibleOf(tab)->state().checked;
        }
        return checked;
    };
    EXPECT_EQ(checkedOnes(), QList<bool>({false, false}));
    tabs[0]->SetDown(true);
    EXPECT_EQ(checkedOnes(), QList<bool>({true, false}));
    tabs[1]->SetDown(true);
    EXPECT_EQ(checkedOnes(), QList<bool>({false, true}));
    EXPECT_FALSE(accessibleOf(loose)->state().checkable);
    EXPECT_FALSE(accessibleOf(loose)->state().checked);
}

// Qt makes a widget's interface when the widget first announces itself, often while it is being
// made: each control below is asked for before the suite has finished making it.
TEST(AccessibleLabelsAndButtons, RolesAndNamesFollowWhatTheSuiteMadeOfThem)
{
    KVUikitAccessible::Install();
    QWidget form;
    auto* link = new QLabel("网络设置", &form);
    // Inside a group box, whose title Qt would give its controls that have no name.
    auto* group = new QGroupBox("参数", &form);
    auto* plain = new QLabel("用户名", group);
    auto* find = new QToolButton(&form);
    find->setText("查找...");
    auto* close = new QPushButton("×", group);
    for (QWidget* control : std::initializer_list<QWidget*>{link, plain, find, close})
        ASSERT_NE(accessibleOf(control), nullptr);
    link->setCursor(Qt::PointingHandCursor);
    find->setCheckable(true);
    close->setToolTip("关闭");

    struct Case
    {
        QWidget* control;
        QAccessible::Role role;
        QString name;
    };
    for (const Case& c :
         {Case{link, QAccessible::Link, "网络设置"}, Case{plain, QAccessible::StaticText, "用户名"},
          Case{find, QAccessible::Button, "查找..."}, Case{close, QAccessible::Button, "关闭"}}) {
        EXPECT_EQ(accessibleOf(c.control)->role(), c.role) << c.name.toStdString();
        EXPECT_EQ(accessibleOf(c.control)->text(QAccessible::Name), c.name);
    }
    EXPECT_TRUE(accessibleOf(find)->state().checkable);

    // The link's press clicks it as the mouse does, the left button held from the press to the
    // release: the window watching it sees the click.
    struct ClickWatch : QObject
    {
        int clicks = 0;
        bool held = false;
        bool eventFilter(QObject*, QEvent* event) override
        {
            if (event->type() != QEvent::MouseButtonPress &&
                event->type() != QEvent::MouseButtonRelease)
                return false;
            const auto* mouse = static_cast<const QMouseEvent*>(event);
            const bool left = mouse->button() == Qt::LeftButton;
            if (event->type() == QEvent::MouseButtonPress)
                held = left && mouse->buttons() == Qt::LeftButton;
            else
                clicks += held && left && mouse->buttons() == Qt::NoButton;
            return false;
        }
    } watch;
    link->installEventFilter(&watch);
    press(accessibleOf(link));
    EXPECT_TRUE(QTest::qWaitFor([&] { return watch.clicks == 1; }));
    press(accessibleOf(find));
    EXPECT_TRUE(QTest::qWaitFor([&] { return find->isChecked(); }));
}

TEST(AccessibleApplication, OpenMenusAreAmongTheApplicationsWindows)
{
    KVUikitAccessible::Install();
    QMenu menu;
    QMenu* sub = menu.addMenu("系统设置");
    sub->addAction("网络设置");
    menu.addAction("退出");
    QAccessibleInterface* application = accessibleOf(qApp);
    const auto windows = [&] {
        QStringList names;
        for (int i = 0; i < application->childCount(); ++i)
            if (application->child(i)->role() == QAccessible::PopupMenu)
                names << childNames(application->child(i)).join('|');
        return names;
    };
    EXPECT_TRUE(windows().isEmpty());
    menu.popup(QPoint(10, 10));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&menu));
    EXPECT_EQ(windows(), QStringList{"系统设置|退出"});
    const int index = application->childCount() - 1;
    EXPECT_EQ(application->indexOfChild(application->child(index)), index);
    menu.hide();
    EXPECT_TRUE(windows().isEmpty());
}

} // namespace accessible_test
