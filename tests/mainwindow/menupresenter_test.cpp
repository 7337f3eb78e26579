// The left menu: menu-tree nodes laid out as menu-bar items (last child, placeholder built on
// the first click, modal functions), and the collapse to icons and back.
#include "KVTestSupport.h"
#include "core/f_GlobalDefine.h"
#include "mainwindow/f_AppMenuBarPresenter.h"
#include "mainwindow/f_MainFrame.h"
#include "runtime/KVConfig.h"
#include "runtime/KVSubApps.h"
#include "uikit/f_MenuBar.h"
#include "views/f_KVViewModels.h"

#include <QApplication>
#include <QIcon>
#include <QImage>
#include <QTest>
#include <QToolButton>
#include <QWindow>
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <link.h>

using f_MenuBar::TQzMenuItem;

namespace {

// Appends a child to the parent and fills in what the tests read back: the comment is "F_" plus
// the id, and the display name equals the id. The returned pointer is there for adding
// grandchildren or changing fonts; no test deletes it.
TAppMenuNode* addCommandNode(TAppMenuNode* parent, const QString& id,
                             const QString& params = QString())
{
    TAppMenuNode* node = parent->AddChild();
    node->SetID(id);
    node->SetComment(QStringLiteral("F_") + id);
    node->SetDisplayName(id);
    node->SetVisible(true);
    // A negative parent level marks the root, whose children start at 1 rather than 0. With m_root
    // at -1, "top" gets 1 and "a" below it gets 2.
    node->SetLevel(parent->Level() < 0 ? 1 : parent->Level() + 1);
    node->GetExecProp()->SetEventType(1);
    node->GetExecProp()->SetParams(params);
    return node;
}

// googletest builds a new fixture for each test, so every test starts with an empty node tree and
// its own frame. The presenters are locals of the test bodies and are gone before TearDown runs
// and the members they point to are destroyed.
class MenuPresenter : public ::testing::Test
{
protected:
    void SetUp() override
    {
        SubApps::Clear();
        // Stored before the frame is built, so that whatever the frame reads while it is
        // constructed already finds this value. A failed assertion in SetUp makes googletest skip
        // the test body, so no test runs on a missing frame.
        ASSERT_TRUE(KVRuntime::SetUserConfigParam(
            QStringLiteral("MainView"), QStringLiteral("MaxWindowState"), QStringLiteral("0")));
        // The callback hands the frame the same 1280 by 800 rectangle whatever the size of the
        // real screen.
        m_frame = std::make_unique<Tfrm_MainFrame>([] { return QRect(0, 0, 1280, 800); });
        m_frame->SetListPanelShown(true);
        // Must come before the first addCommandNode call, which tells the root from other nodes by
        // its negative level.
        m_root.SetLevel(-1);
    }
    void TearDown() override { SubApps::Clear(); }

    // Hidden items are listed too, since Visible() is not consulted; that is how the tests see a
    // group's hidden header at index 0.
    static QStringList titles(f_MenuBar::TQzMenus* level)
    {
        QStringList result;
        for (int i = 0; i < level->Count(); ++i)
            result << level->Items(i)->Title();
        return result;
    }

    // Members are destroyed in reverse order: the node tree goes first, then the frame, and the
    // installation last, so it outlives both.
    KVTest::TempInstallation m_install;
    std::unique_ptr<Tfrm_MainFrame> m_frame;
    TAppMenuNode m_root;
};

TEST_F(MenuPresenter, LastChildAndHeaderItems)
{
    TAppMenuNode* top = addCommandNode(&m_root, QStringLiteral("top"));
    for (const char* id : {"a", "b", "c"})
        addCommandNode(top, QLatin1String(id));
    TMenuViewPresenter presenter(m_frame.get());
    presenter.SetRootNode(&m_root);
    presenter.ShowMenuView();

    f_MenuBar::TQzMenus* menus = m_frame->mnbrLeftMenu()->Menus();
    ASSERT_EQ(menus->Count(), 1);
    TQzMenuItem* item = menus->Items(0);
    // The name joins the node's comment, a bar and "top". The helper gives id and display name the
    // same text, so this check does not tell which of the two is used.
    EXPECT_EQ(item->Name(), QStringLiteral("F_top|top"));
    // Three children make four entries. The header takes index 0 and repeats the group's title, so
    // "a" is at 1 and the last child "c" at 3.
    EXPECT_EQ(titles(item->SubMenus()), (QStringList{"top", "a", "b", "c"}))
        << "a hidden header names the group in the collapsed form";
    EXPECT_FALSE(item->SubMenus()->Items(0)->Visible());
    TQzMenuItem* last = item->SubMenus()->Items(3);
    // Tag 999 marks the last child of a group. The same item loses its bottom border, while its
    // neighbour at index 2 keeps a width of 1.
    EXPECT_EQ(last->Tag(), 999);
    EXPECT_EQ(last->Styles()->NormalStyle()->Border()->Width(), 0) << "no bottom line";
    EXPECT_EQ(item->SubMenus()->Items(2)->Styles()->NormalStyle()->Border()->Width(), 1);
    EXPECT_EQ(item->Styles()->NormalStyle()->Size(), 40);
    EXPECT_EQ(last->Styles()->NormalStyle()->Size(), 30);
    // The node was created with empty params, so both keys read here are present only because
    // building the menu wrote them into the node.
    const QString params = TMenuViewLayout::NodeOf(item)->GetExecProp()->GetParams();
    EXPECT_EQ(GetFuncParamsValue(params, QStringLiteral("Loaded")), QStringLiteral("0"));
    EXPECT_FALSE(GetFuncParamsValue(params, QStringLiteral("TAppMenuNode")).isEmpty());
}

// A top item's title takes its node's font; deeper items a fixed grey one. Both keep the node's
// bold, italic and underline, and turn blue when selected or focused.
TEST_F(MenuPresenter, EachStateOfAnItemTakesTheTitleFontOfItsLevel)
{
    using namespace f_MenuBarGraphics;
    using namespace f_MenuBarOptions;
    TAppMenuNode* top = addCommandNode(&m_root, QStringLiteral("top"));
    IFont* topFont = top->GetFont();
    topFont->SetName(QStringLiteral("宋体"));
    topFont->SetSize(12);
    topFont->SetColor(RGBColor(0xC0, 0x20, 0x20));
    topFont->SetItalic(true);
    topFont->SetUnderline(true);
    TAppMenuNode* sub = addCommandNode(top, QStringLiteral("a"));
    sub->GetFont()->SetBold(true);
    // Size 20 is set so that it can be seen to be dropped: the sub item is expected at size 10,
    // while the bold set just above must come through.
    sub->GetFont()->SetSize(20);
    TMenuViewPresenter presenter(m_frame.get());
    presenter.SetRootNode(&m_root);
    presenter.ShowMenuView();

    TQzMenuItem* topItem = m_frame->mnbrLeftMenu()->Menus()->Items(0);
    TQzMenuItem* subItem = topItem->SubMenus()->Items(1);
    ASSERT_EQ(subItem->Title(), u"a");
    struct Expected
    {
        TQzMenuItem* item;
        QString name;
        int size;
        TColor colour;
        bool bold, italic, underline;
    };
    const TColor selected = RGBColor(0x3D, 0x8B, 0xBC);
    for (const Expected& e : {Expected{topItem, QStringLiteral("宋体"), 12,
                                       RGBColor(0xC0, 0x20, 0x20), false, true, true},
                              Expected{subItem, QStringLiteral("微软雅黑"), 10,
                                       RGBColor(0x55, 0x55, 0x55), true, false, false}}) {
        TMenuStyles* styles = e.item->Styles();
        // The order matters: the colour check below counts on selected being index 1 and focused
        // index 2.
        const TMenuStyle* states[] = {styles->NormalStyle(), styles->SelectedStyle(),
                                      styles->FocusedStyle(), styles->DisableStyle(),
                                      styles->ExpandedStyle()};
        for (int state = 0; state < 5; ++state) {
            const TFont* font = states[state]->Title()->Font();
            const std::string at =
                e.item->Title().toStdString() + " state " + std::to_string(state);
            EXPECT_EQ(font->Name(), e.name) << at;
            EXPECT_EQ(font->Size(), e.size) << at;
            // Only the colour depends on the state. For the top item, states 1 and 2 expect the
            // blue and states 0, 3 and 4 the node's own red; name, size and the style flags stay
            // the same in all five.
            EXPECT_EQ(font->Color(), state == 1 || state == 2 ? selected : e.colour) << at;
            EXPECT_EQ(font->Bold(), e.bold) << at;
            EXPECT_EQ(font->Italic(), e.italic) << at;
            EXPECT_EQ(font->Underline(), e.underline) << at;
        }
    }
}

TEST_F(MenuPresenter, IncludedAppMenuIsBuiltOnTheFirstClickOnly)
{
    TAppMenuNode* top =
        addCommandNode(&m_root, QStringLiteral("apps"), QStringLiteral("include_appmenu=1;"));
    addCommandNode(top, QStringLiteral("x"));
    addCommandNode(top, QStringLiteral("y"));
    TMenuViewPresenter presenter(m_frame.get());
    int executed = 0;
    presenter.OnExecute = [&](TQzMenuItem*, bool&) { ++executed; };
    presenter.SetRootNode(&m_root);
    presenter.ShowMenuView();

    TQzMenuItem* item = m_frame->mnbrLeftMenu()->Menus()->Items(0);
    // Two child nodes, but one sub item with tag -1. Unlike a group's header, it is visible.
    ASSERT_EQ(item->SubMenus()->Count(), 1);
    EXPECT_EQ(item->SubMenus()->Items(0)->Tag(), -1) << "one placeholder";
    EXPECT_TRUE(item->SubMenus()->Items(0)->Visible());

    // Calls the handler directly, without a mouse event. When it returns, the command has run once
    // and the placeholder has given way to the header and the two children.
    item->OnClick(item);
    EXPECT_EQ(executed, 1);
    EXPECT_EQ(titles(item->SubMenus()), (QStringList{"apps", "x", "y"}));
    EXPECT_EQ(item->SubMenus()->Items(2)->Tag(), 999);
    EXPECT_EQ(presenter.Layout().CurrentItem(), item);
    // Index 1 is the first real child, behind the header. Its address is kept to compare object
    // identity, because a rebuilt list would show the same titles and a title check would not
    // notice.
    TQzMenuItem* firstChild = item->SubMenus()->Items(1);
    item->OnClick(item);
    EXPECT_EQ(item->SubMenus()->Items(1), firstChild) << "a second click does not rebuild";
}

TEST_F(MenuPresenter, AnEmptyCaptionKeepsTheOneShown)
{
    TAppMenuBarPresenter bar(m_frame.get());
    bar.SetCaption(QStringLiteral("申报纳税"));
    EXPECT_EQ(m_frame->lblMenuCaption()->text(), QStringLiteral("申报纳税"));
    bar.SetCaption(QString());
    EXPECT_EQ(m_frame->lblMenuCaption()->text(), QStringLiteral("申报纳税"));
}

// The modal item has to be clicked first: the selection is still empty then, so a null current
// item shows that the click selected nothing.
TEST_F(MenuPresenter, ModalFunctionIsNotSelected)
{
    addCommandNode(&m_root, QStringLiteral("modal"), QStringLiteral("funccode=F1^IsShowModal=1;"));
    addCommandNode(&m_root, QStringLiteral("plain"), QStringLiteral("funccode=F2;"));
    TMenuViewPresenter presenter(m_frame.get());
    presenter.OnExecute = [](TQzMenuItem*, bool&) {};
    presenter.SetRootNode(&m_root);
    presenter.ShowMenuView();
    f_MenuBar::TQzMenus* menus = m_frame->mnbrLeftMenu()->Menus();
    TQzMenuItem* modal = menus->Items(0);
    TQzMenuItem* plain = menus->Items(1);

    modal->OnClick(modal);
    EXPECT_EQ(presenter.Layout().CurrentItem(), nullptr) << "a modal function keeps the selection";
    // Starts at the opposite of the expected answer, so a handler that leaves the argument alone
    // fails the check. The plain item below starts from false for the same reason.
    bool allow = true;
    modal->OnSelected(modal, allow);
    EXPECT_FALSE(allow) << "the select check refuses the modal item";

    plain->OnClick(plain);
    EXPECT_EQ(presenter.Layout().CurrentItem(), plain);
    allow = false;
    plain->OnSelected(plain, allow);
    EXPECT_TRUE(allow);
}

TEST_F(MenuPresenter, AFunctionThatRebuildsTheMenuLeavesNoSelectionOnTheItemItFreed)
{
    addCommandNode(&m_root, QStringLiteral("switch"), QStringLiteral("funccode=F1;"));
    TMenuViewPresenter presenter(m_frame.get());
    presenter.SetRootNode(&m_root);
    // The handler rebuilds the menu while the click on one of its items is still being processed,
    // so the code that follows the handler must not go on using that item.
    presenter.OnExecute = [&](TQzMenuItem*, bool&) { presenter.ShowMenuView(); };
    presenter.ShowMenuView();
    TQzMenuItem* item = m_frame->mnbrLeftMenu()->Menus()->Items(0);

    // The item is freed during this call, so the pointer must not be used below; the checks ask
    // the presenter only.
    item->OnClick(item);
    EXPECT_EQ(presenter.Layout().CurrentItem(), nullptr);
    EXPECT_FALSE(presenter.ClickedItemKey().has_value());
}

TEST_F(MenuPresenter, CollapseAndExpandRestoreTheBackgrounds)
{
    // The trailing slash is needed, since the paths below are formed by plain concatenation.
    const QString folder = m_install.file(QStringLiteral("Apps/etax/"));
    QImage background(40, 40, QImage::Format_ARGB32);
    background.fill(Qt::gray);
    ASSERT_TRUE(QDir().mkpath(folder + QStringLiteral("images")));
    // The picture has to be on disk before the bar collapses, because collapsing is what puts
    // backgrounds on the items.
    ASSERT_TRUE(background.save(folder + QStringLiteral("images/Itembkg_3.png")));

    TAppMenuNode* top = addCommandNode(&m_root, QStringLiteral("top"));
    addCommandNode(top, QStringLiteral("a"));
    addCommandNode(top, QStringLiteral("b"));
    TMenuViewPresenter menus(m_frame.get());
    menus.SetRootNode(&m_root);
    menus.ShowMenuView();
    TAppMenuBarPresenter bar(m_frame.get());
    bar.SetImageFolder(folder);
    TMenuBarViewModel model;
    // The model's 210 shows up after Refresh. Collapsing then gives 40 and expanding again 195,
    // the same width as in the test that has no model.
    model.SetWidth(210);
    bar.SetModel(&model);
    bar.Refresh();
    EXPECT_EQ(m_frame->pnl_ListBox()->minimumWidth(), 210);
    EXPECT_FALSE(m_frame->vundpnlBottom()->isHidden());
    EXPECT_TRUE(m_frame->vundpnlERWM()->isHidden()) << "no QR picture, no QR strip";

    TQzMenuItem* item = m_frame->mnbrLeftMenu()->Menus()->Items(0);
    // True only when the focused, selected and expanded styles all carry a picture; one style
    // without a picture makes it false.
    const auto hasBackground = [item] {
        return item->Styles()->FocusedStyle()->BackgroundImage()->Picture()->HasGraphic() &&
               item->Styles()->SelectedStyle()->BackgroundImage()->Picture()->HasGraphic() &&
               item->Styles()->ExpandedStyle()->BackgroundImage()->Picture()->HasGraphic();
    };
    EXPECT_FALSE(hasBackground());
    bar.Toggle();
    EXPECT_FALSE(bar.Expanded());
    EXPECT_EQ(m_frame->pnl_ListBox()->minimumWidth(), 40);
    EXPECT_TRUE(hasBackground());
    EXPECT_TRUE(item->SubMenus()->Items(0)->Visible()) << "the header shows when collapsed";
    EXPECT_EQ(item->SubMenus()->MenuContainer()->DisplayStyle(), f_MenuBar::dsPopup);
    EXPECT_FALSE(item->Styles()->NormalStyle()->SubMenuSign()->Visible());

    bar.Toggle();
    EXPECT_TRUE(bar.Expanded());
    EXPECT_EQ(m_frame->pnl_ListBox()->minimumWidth(), 195);
    EXPECT_FALSE(hasBackground()) << "expanding clears what collapsing set";
    EXPECT_FALSE(item->SubMenus()->Items(0)->Visible());
    EXPECT_EQ(item->SubMenus()->MenuContainer()->DisplayStyle(), f_MenuBar::dsExpand);
    EXPECT_FALSE(m_frame->vundpnlLeftTmp()->isHidden());
}

// The default installation binds no menu-bar model: the bottom bar keeps its button with the
// portal's own arrows and names what a click does, so the collapsed menu comes back; the button
// stays in its place.
TEST_F(MenuPresenter, WithoutAModelTheCollapsedMenuExpandsAgain)
{
    addCommandNode(addCommandNode(&m_root, QStringLiteral("top")), QStringLiteral("a"));
    TMenuViewPresenter menus(m_frame.get());
    menus.SetRootNode(&m_root);
    menus.ShowMenuView();
    TAppMenuBarPresenter bar(m_frame.get());
    bar.Refresh();
    auto* button = qobject_cast<QToolButton*>(m_frame->btnResize());
    // QIcon has no equality operator, so the arrows are compared as pixels, rendered at one fixed
    // size.
    const auto iconOf = [button] { return button->icon().pixmap(16, 16).toImage(); };
    EXPECT_FALSE(button->icon().isNull());
    // Taken while the menu is expanded, this is the reference for both directions: the collapsed
    // state must differ from it and the expanded state must match it again.
    const QImage collapseArrow = iconOf();
    // The second round shows that collapsing still works from a state reached by expanding, not
    // just from the initial one. The even number of toggles leaves the menu expanded for the
    // clicks below.
    for (int round = 0; round < 2; ++round) {
        bar.Toggle();
        EXPECT_FALSE(bar.Expanded());
        EXPECT_EQ(m_frame->pnl_ListBox()->minimumWidth(), 40);
        EXPECT_FALSE(m_frame->vundpnlBottom()->isHidden()) << "the way back stays";
        EXPECT_EQ(button->toolTip(), u"展开菜单");
        EXPECT_NE(iconOf(), collapseArrow);
        bar.Toggle();
        EXPECT_TRUE(bar.Expanded());
        EXPECT_EQ(m_frame->pnl_ListBox()->minimumWidth(), 195);
        EXPECT_FALSE(m_frame->vundpnlBottom()->isHidden());
        EXPECT_EQ(button->toolTip(), u"收起菜单");
        EXPECT_EQ(iconOf(), collapseArrow);
    }

    // Clicked in the window, the button keeps the place its bar gives it, 8 pixels in, whether
    // the menu is collapsed or expanded again.
    m_frame->show();
    m_frame->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(m_frame.get()));
    // Each entry is the state expected after one click. The menu starts expanded, so the first
    // click must collapse it.
    for (const bool expanded : {false, true, false, true}) {
        // Pending layout work has to finish before the button's position is mapped, or the click
        // would aim at where the button used to be.
        QApplication::processEvents();
        // The click goes to the window at the button's mapped centre, not to the button itself, so
        // Qt finds the target by position. A button that is covered or displaced would not toggle
        // the bar.
        QTest::mouseClick(m_frame->windowHandle(), Qt::LeftButton, {},
                          button->mapTo(m_frame.get(), button->rect().center()));
        QApplication::processEvents();
        ASSERT_EQ(bar.Expanded(), expanded);
        EXPECT_EQ(button->x(), 8) << (expanded ? "expanded" : "collapsed");
    }
}

// Whether an image plug-in library (Qt's imageformats folder) is loaded in this process.
bool anImagePluginIsLoaded()
{
    // dl_iterate_phdr stops at the first callback that returns non-zero and passes that value on,
    // so a non-zero result means a library path containing the folder was found. It is zero once
    // all loaded objects have been visited without a match.
    return dl_iterate_phdr(
               [](dl_phdr_info* info, size_t, void*) {
                   return info->dlpi_name && std::strstr(info->dlpi_name, "/imageformats/") ? 1 : 0;
               },
               nullptr) != 0;
}

// The bar's arrows are the program's own PNG files, read by their own decoder: an icon made from
// the file name would load every image plug-in of Qt to ask each whether it reads the file, which
// costs the start memory. Checked in a process of its own, where nothing loaded them before.
TEST_F(MenuPresenter, TheBottomBarsArrowsLoadNoImagePlugIn)
{
    // The threadsafe style starts the test program afresh for the child instead of only forking,
    // so plug-ins loaded by earlier tests are not inherited. The child exits with 0 only if no
    // plug-in was loaded before, the button has an icon, and none is loaded afterwards.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            const bool before = anImagePluginIsLoaded();
            TAppMenuBarPresenter bar(m_frame.get());
            bar.Refresh();
            bar.Toggle();
            const bool shown = !m_frame->btnResize()->property("icon").value<QIcon>().isNull();
            std::_Exit(!before && shown && !anImagePluginIsLoaded() ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

// The bottom bar's line lies under the resize button: inset at both ends while the menu is
// expanded, across the whole bar once collapsed.
TEST_F(MenuPresenter, TheBottomBarsLineIsInsetOnlyWhileExpanded)
{
    TAppMenuBarPresenter bar(m_frame.get());
    TMenuBarViewModel model;
    bar.SetModel(&model);
    bar.Refresh();
    m_frame->show();
    QWidget* strip = m_frame->vundpnlBottom();
    // Samples one pixel, five rows below half the button's height, and wants the exact line
    // colour. Each call grabs the strip again, so it sees the current state; the coordinates
    // assume one picture pixel per widget pixel.
    const auto lineAt = [this, strip](int x) {
        const QImage picture = strip->grab().toImage();
        return picture.pixelColor(x, m_frame->btnResize()->height() / 2 + 5) ==
               QColor(0xE5, 0xE5, 0xE5);
    };
    // Together with the check at width - 3, this pins the right end of the line: it still covers
    // the sixth pixel from the edge but no longer the third.
    EXPECT_TRUE(lineAt(strip->width() - 6));
    EXPECT_FALSE(lineAt(2));
    EXPECT_FALSE(lineAt(strip->width() - 3));
    bar.Toggle();
    // Lets the collapse reach the layout before the next grab; the strip's width is read again
    // afterwards because it may have changed.
    QApplication::processEvents();
    EXPECT_TRUE(lineAt(2));
    EXPECT_TRUE(lineAt(strip->width() - 1));
    ASSERT_TRUE(strip->grab().save(KVTest::outputFolder() + QStringLiteral("menu_bottom_bar.png")));
}

TEST_F(MenuPresenter, AGroupsSignIsCentredAndUnframed)
{
    TAppMenuNode* group = addCommandNode(&m_root, QStringLiteral("group"));
    addCommandNode(group, QStringLiteral("a"));
    TMenuViewPresenter presenter(m_frame.get());
    presenter.SetRootNode(&m_root);
    presenter.ShowMenuView();
    // The frame is shown and its events processed before the rectangles are read, so that they
    // describe the menu as laid out on screen.
    m_frame->show();
    QApplication::processEvents();
    f_MenuBar::TMenuBar* bar = m_frame->mnbrLeftMenu();
    const TQzMenuItem* item = bar->Menus()->Items(0);
    const QRect sign = item->SignRect().toQRect();
    const QRect area = item->AreaRect().toQRect();
    EXPECT_EQ(sign.width(), 8);
    // QRect::right() is the last column inside the rectangle, so a difference of 10 means exactly
    // ten columns lie between the sign and the item's edge.
    EXPECT_EQ(area.right() - sign.right(), 10) << "the sign keeps its right margin";

    const QImage picture = bar->grab().toImage();
    picture.save(KVTest::outputFolder() + QStringLiteral("left_menu_group_sign.png"));
    // The reference colour comes from a spot three columns left of the sign and two rows below the
    // item's top, where only the item's ground is expected.
    const QColor background = picture.pixelColor(sign.left() - 3, area.top() + 2);
    // The scan looks for the first and last row in which some pixel within the sign's columns
    // differs from the ground; -1 means none was found.
    int inkTop = -1, inkBottom = -1;
    // Above the item's bottom line.
    for (int y = area.top(); y < area.bottom(); ++y)
        for (int x = sign.left(); x <= sign.right(); ++x)
            if (picture.pixelColor(x, y) != background) {
                // Rows are visited from top to bottom, so overwriting this on each hit leaves the
                // last inked row, while the top is kept from the first hit.
                inkBottom = y;
                if (inkTop < 0)
                    inkTop = y;
            }
    ASSERT_GE(inkTop, 0) << "the sign is drawn";
    EXPECT_GT(inkTop, area.top()) << "the sign is not cut at the item's top";
    // For an item covering rows 0 to 39 the centre is row 19. Ink from row 17 to 22 gives (17 +
    // 22) / 2 = 19, a distance of 0; up to two rows either way are accepted.
    EXPECT_LE(std::abs((inkTop + inkBottom) / 2 - area.center().y()), 2)
        << "the sign sits in the middle of the item, rows " << inkTop << "-" << inkBottom;
    // No frame round the sign: the item's ground reaches the sign's edge columns.
    for (int x : {sign.left(), sign.right()})
        EXPECT_EQ(picture.pixelColor(x, area.top() + 1), background) << "column " << x;
}

} // namespace
