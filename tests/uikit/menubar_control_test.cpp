/*
 * Exercises a menu bar and its popup levels with mouse and keys, checking placement, item states,
 * click handlers and where the keyboard focus ends up. The MenuBarWindow fixture builds a form
 * with a bar of three items, whose popups open to the right, and a button outside it. An open
 * modal popup runs a loop of its own, so interactions are written as Script steps: a condition is
 * waited for, then an action runs and leads to the next condition. Values seen while a popup is
 * open are stored in locals and checked after run().
 */
#include "uikit/f_MenuBar.h"

#include "KVTestSupport.h"
#include "ScriptedSteps.h"
#include "runtime/KVLog.h"

#include <QApplication>
#include <QDir>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QWindow>
#include <gtest/gtest.h>
#include <map>

namespace menubar_control_test {

using namespace f_MenuBar;

namespace {

// On a time-out every open popup is closed the modal way, which ends its loop.
struct Script : KVTest::TScriptedSteps
{
    Script()
        : TScriptedSteps([] {
              // allWidgets() returns a list of its own, so hiding panels does not disturb the
              // iteration. The panel is made modal before Hide(), because a test may have switched
              // that off, and it is the modal way of closing that ends a loop.
              for (QWidget* widget : QApplication::allWidgets())
                  if (auto* panel = dynamic_cast<TPopupPanel*>(widget)) {
                      panel->SetModal(true);
                      panel->Hide();
                  }
          })
    {
    }
};

QPoint centre(const TRect& rect)
{
    return {(rect.Left + rect.Right) / 2, (rect.Top + rect.Bottom) / 2};
}

bool panelShown(TQzMenuItem* item)
{
    // A level has no panel until one is needed, so a null pointer counts as not shown. That lets
    // scripts poll this from the start.
    TPopupPanel* panel = item->SubMenus()->PopupPanel();
    return panel && panel->isVisible();
}

QString debugLog()
{
    // The file is read afresh on each call, so a script condition can poll it until a line turns
    // up.
    return KVTest::readLines(KVRuntime::DebugLogFile()).join(u'\n');
}

QStringList g_debugLines;
void recordDebug(QtMsgType, const QMessageLogContext&, const QString& text)
{
    g_debugLines << text;
}

// Counts the focus losses that reach a widget.
class FocusOutCounter : public QObject
{
public:
    int count = 0;

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::FocusOut)
            ++count;
        // Returning false lets the event go on to the watched widget, so counting does not change
        // its behaviour. An event filtered out at application level does not get this far and is
        // not counted.
        return false;
    }
};

// A form with a left menu bar of three items, each opening a popup level of two items to its
// right, and a button elsewhere on the form.
class MenuBarWindow : public ::testing::Test
{
protected:
    void SetUp() override
    {
        form.resize(600, 400);
        bar = new TMenuBar(&form);
        TQzMenus* top = bar->Menus();
        for (const char* title : {"A", "B", "C"}) {
            TQzMenuItem* item = top->Add();
            item->SetTitle(title);
            TMenuContainer* sub = item->SubMenus()->MenuContainer();
            sub->SetDisplayStyle(dsPopup);
            // A fixed width with the height left automatic makes popups of 150 x 96: two items of
            // 48 pixels each.
            sub->SetAutoWidth(false);
            sub->SetWidth(150);
            for (int i = 1; i <= 2; ++i)
                item->SubMenus()->Add()->SetTitle(QString("%1%2").arg(title).arg(i));
        }
        // The items stack from the top at 48 pixels each: A covers 0 to 48, B 48 to 96 and C 96 to
        // 144, with their right edge at 120. The popup positions expected in the tests follow from
        // these numbers.
        bar->SetBounds(0, 0, 120, 400);
        button = new QPushButton("outside", &form);
        button->setGeometry(400, 300, 100, 30);
        form.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
        // The mouse starts off the bar: a move to where an earlier test left it would be no move.
        QTest::mouseMove(&form, QPoint(590, 390));
    }

    TQzMenuItem* item(int index) const { return bar->Menus()->Items(index); }

    // Declared ahead of the form, so the temporary installation exists before any widget does and
    // outlives them. The bar and the button are children of the form, which deletes them.
    KVTest::TempInstallation install;
    QWidget form;
    TMenuBar* bar = nullptr;
    QPushButton* button = nullptr;
};

} // namespace

TEST_F(MenuBarWindow, HoverOpensPopupsAndAClickOutsideClosesItAndStillArrives)
{
    int clicks = 0;
    QObject::connect(button, &QPushButton::clicked, [&] { ++clicks; });
    EXPECT_EQ(bar->height(), 400); // aligned left: keeps the height its parent gives it
    QRect firstPopup, secondPopup;
    quint8 firstStateAfterSwitch = 99;
    quint8 secondStateWhileOpen = 99;

    Script script;
    script.then([&] { QTest::mouseMove(bar, centre(item(0)->AreaRect())); })
        .then([&] { return panelShown(item(0)); },
              [&] {
                  firstPopup = item(0)->SubMenus()->PopupPanel()->geometry();
                  QTest::mouseMove(bar, centre(item(1)->AreaRect()));
              })
        .then([&] { return panelShown(item(1)) && !panelShown(item(0)); },
              [&] {
                  secondPopup = item(1)->SubMenus()->PopupPanel()->geometry();
                  firstStateAfterSwitch = item(0)->State();
                  secondStateWhileOpen = item(1)->State();
                  // Press and release are separate steps, so that the script can see the button
                  // held down once the popup has closed. That proves the closing press itself
                  // reached the button, and the release then completes one click.
                  QTest::mousePress(button, Qt::LeftButton, {}, QPoint(10, 10));
              })
        .then([&] { return !panelShown(item(1)) && button->isDown(); },
              [&] { QTest::mouseRelease(button, Qt::LeftButton, {}, QPoint(10, 10)); });
    ASSERT_TRUE(script.run());

    // ppRightDown: at the item's right edge, top aligned; two 48-pixel items high.
    EXPECT_EQ(firstPopup, QRect(item(0)->AreaRect().Right, item(0)->AreaRect().Top, 150, 96));
    EXPECT_EQ(secondPopup.topLeft(), QPoint(item(1)->AreaRect().Right, item(1)->AreaRect().Top));
    EXPECT_EQ(firstStateAfterSwitch, misNormal);
    EXPECT_EQ(secondStateWhileOpen, misFocused);
    EXPECT_EQ(item(1)->State(), misNormal);
    EXPECT_EQ(clicks, 1);
}

TEST_F(MenuBarWindow, PopupStaysOpenForClicksInsideAndDropsFocusLoss)
{
    // The keys are on the button: a popup the mouse opens and closes leaves them there.
    form.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
    button->setFocus();
    FocusOutCounter focusLosses;
    button->installEventFilter(&focusLosses);
    g_debugLines.clear();
    const QtMessageHandler previous = qInstallMessageHandler(recordDebug);
    TQzMenuItem* a1 = item(0)->SubMenus()->Items(0);
    bool openAfterClick = false;
    bool openAfterFocusLoss = false;

    Script script;
    script.then([&] { QTest::mouseMove(bar, centre(item(0)->AreaRect())); })
        .then([&] { return panelShown(item(0)); },
              [&] { QTest::mouseMove(item(0)->SubMenus()->PopupPanel(), centre(a1->AreaRect())); })
        .then([&] { return a1->State() == misFocused; },
              [&] {
                  TPopupPanel* panel = item(0)->SubMenus()->PopupPanel();
                  QTest::mouseClick(panel, Qt::LeftButton, {}, centre(a1->AreaRect()));
                  openAfterClick = panel->isVisible();
                  // Sent straight to the button, this event would normally be counted by its
                  // filter. While the popup is open it has to be dropped before that, so the count
                  // stays 0 and the popup stays visible.
                  QFocusEvent focusOut(QEvent::FocusOut, Qt::ActiveWindowFocusReason);
                  QApplication::sendEvent(button, &focusOut);
                  openAfterFocusLoss = panel->isVisible();
                  // Inside the item's own area the loop passes the move on to the busy bar.
                  QTest::mouseMove(bar, centre(item(0)->AreaRect()) + QPoint(3, 3));
              })
        .then([&] { return debugLog().contains("TMenuControl.Can not response ... "); },
              [&] { QTest::mouseMove(&form, QPoint(300, 150)); })
        .then([&] { return !panelShown(item(0)); }, [] {});
    const bool finished = script.run();
    // Put back before the ASSERT, which leaves the test on failure and would otherwise keep the
    // recording handler installed for later tests.
    qInstallMessageHandler(previous);
    ASSERT_TRUE(finished);

    EXPECT_TRUE(openAfterClick);
    EXPECT_TRUE(a1->Selected());
    EXPECT_TRUE(openAfterFocusLoss);
    EXPECT_EQ(focusLosses.count, 0);
    EXPECT_EQ(QApplication::focusWidget(), button);
    // The skipped call is noted in the debug log, never on the console.
    EXPECT_TRUE(debugLog().contains("TMenuControl.Can not response ... "));
    EXPECT_FALSE(g_debugLines.join(u'\n').contains("Can not response"));
}

// By the keys alone, through the window: Enter on an item opens its popup, which takes the
// keys; Down and Enter run its second item, Escape closes it; either way the keys come back to
// the bar.
TEST_F(MenuBarWindow, TheKeysOpenAPopupAndChooseInIt)
{
    form.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
    QWindow* window = form.windowHandle();
    // The bar's place in the Tab order is not assumed. The three attempts bound the search, so a
    // bar that cannot take the keys fails the ASSERT below instead of looping for ever.
    for (int press = 0; press < 3 && !bar->hasFocus(); ++press)
        QTest::keyClick(window, Qt::Key_Tab);
    ASSERT_TRUE(bar->hasFocus());
    int runs = 0;
    item(1)->SubMenus()->Items(1)->OnClick = [&runs](TQzMenuItem*) { ++runs; };
    // Visibility alone is not enough: the next key goes through the window to the focus widget, so
    // the panel must have the focus before the script types on.
    const auto popupOfHasTheKeys = [this](int index) {
        return panelShown(item(index)) &&
               QApplication::focusWidget() == item(index)->SubMenus()->PopupPanel();
    };
    const auto popupHasTheKeys = [&] { return popupOfHasTheKeys(1); };

    // The keys start on the first item: Enter opens its popup too.
    Script first;
    first.then([&] { QTest::keyClick(window, Qt::Key_Return); })
        .then([&] { return popupOfHasTheKeys(0); },
              [&] { QTest::keyClick(window, Qt::Key_Escape); })
        .then([&] { return !panelShown(item(0)); }, [] {});
    ASSERT_TRUE(first.run());
    ASSERT_EQ(QApplication::focusWidget(), bar);

    Script chosen;
    chosen
        .then([&] {
            // Closing the first popup left the keys on item A, so one Down moves to B and Enter
            // opens its popup. Inside, the keys start on the first item again, and one Down
            // reaches the second, whose handler counts the run.
            QTest::keyClick(window, Qt::Key_Down);
            QTest::keyClick(window, Qt::Key_Return);
        })
        .then(popupHasTheKeys,
              [&] {
                  QTest::keyClick(window, Qt::Key_Down);
                  QTest::keyClick(window, Qt::Key_Return);
              })
        .then([&] { return !panelShown(item(1)); }, [] {});
    ASSERT_TRUE(chosen.run());
    EXPECT_EQ(runs, 1);
    EXPECT_EQ(QApplication::focusWidget(), bar);

    // A control after the popup in the window's Tab order: the keys skip it on the way back.
    auto* after = new QPushButton("after", &form);
    after->show();
    Script dismissed;
    dismissed.then([&] { QTest::keyClick(window, Qt::Key_Return); })
        .then(popupHasTheKeys, [&] { QTest::keyClick(window, Qt::Key_Escape); })
        .then([&] { return !panelShown(item(1)); }, [] {});
    ASSERT_TRUE(dismissed.run());
    EXPECT_EQ(runs, 1);
    EXPECT_EQ(QApplication::focusWidget(), bar);
}

TEST_F(MenuBarWindow, PopupPositionFollowsItsSettingAndStaysOnTheForm)
{
    form.resize(300, 400);
    // Positions are worked out beside the item and then pushed back onto the 300 x 400 form. A
    // 250-pixel popup at x = 120 would end at 370, so it moves to 50; ppUpLeft gives 120 - 100 =
    // 20 and a negative y, raised to 0. For item C, bottom aligned means 144 - 96 = 48, and a
    // height of 350 from y = 96 would end at 446, so it moves up to 50.
    struct Case
    {
        const char* name;
        int item;
        TPopupPosion position;
        int width;
        int height; // 0: sized to its items
        QPoint expected;
    } cases[] = {
        {"past the right edge", 0, ppRightDown, 250, 0, {50, 0}},
        {"left of the form", 0, ppLeftDown, 100, 0, {0, 0}},
        {"below the item", 1, ppDownRight, 100, 0, {0, 96}},
        {"above the form", 0, ppUpLeft, 100, 0, {20, 0}},
        {"past the bottom edge", 2, ppRightUp, 100, 350, {120, 0}},
        {"right, bottom aligned", 2, ppRightUp, 100, 0, {120, 48}},
        {"past the bottom, top aligned", 2, ppRightDown, 100, 350, {120, 50}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TQzMenus* sub = item(c.item)->SubMenus();
        sub->MenuContainer()->SetPopupPosion(c.position);
        sub->MenuContainer()->SetWidth(c.width);
        // Several cases share the popup of item C, so automatic height is set either way in each
        // round; otherwise the 350 of one case would carry over to the next.
        sub->MenuContainer()->SetAutoHeight(c.height == 0);
        if (c.height)
            sub->MenuContainer()->SetHeight(c.height);
        bar->Repaint();
        // Without the modal flag ShowPopup returns at once and the position can be checked in a
        // plain loop with no script. The flag is set again before HidePopup, so that the panel is
        // closed the modal way.
        sub->EnsurePopupPanel()->SetModal(false);
        sub->ShowPopup();
        TPopupPanel* panel = sub->PopupPanel();
        EXPECT_TRUE(panel->isVisible());
        EXPECT_EQ(panel->parentWidget(), &form);
        EXPECT_EQ(panel->pos(), c.expected);
        EXPECT_EQ(panel->width(), c.width);
        panel->SetModal(true);
        sub->HidePopup();
        EXPECT_FALSE(panel->isVisible());
    }
}

TEST_F(MenuBarWindow, ClickOpensAPopupWithoutAutoPopupAndLeafClickSelects)
{
    TQzMenus* sub = item(2)->SubMenus();
    sub->MenuContainer()->SetAutoPopup(false);
    TQzMenuItem* c2 = sub->Items(1);
    int clicked = 0;
    c2->OnClick = [&](TQzMenuItem*) { ++clicked; };
    // Starts as true, so the check below passes only if the step ran and found no popup after the
    // hover.
    bool openedByHover = true;
    quint8 stateWhileOpen = 99;

    Script script;
    script.then([&] { QTest::mouseMove(bar, centre(item(2)->AreaRect())); })
        .then([&] { return item(2)->State() == misFocused; },
              [&] {
                  openedByHover = panelShown(item(2));
                  QTest::mouseClick(bar, Qt::LeftButton, {}, centre(item(2)->AreaRect()));
              })
        .then([&] { return panelShown(item(2)); },
              [&] {
                  stateWhileOpen = item(2)->State();
                  QTest::mouseMove(sub->PopupPanel(), centre(c2->AreaRect()));
              })
        .then([&] { return c2->State() == misFocused; },
              [&] {
                  QTest::mouseClick(sub->PopupPanel(), Qt::LeftButton, {}, centre(c2->AreaRect()));
                  // A click inside leaves the popup open, as
                  // PopupStaysOpenForClicksInsideAndDropsFocusLoss shows, so the pointer has to
                  // leave both popup and bar to close it.
                  QTest::mouseMove(&form, QPoint(300, 300));
              })
        .then([&] { return !panelShown(item(2)); }, [] {});
    ASSERT_TRUE(script.run());
    EXPECT_FALSE(openedByHover);
    EXPECT_EQ(stateWhileOpen, misFocused); // the clicked item stays lit while its popup shows
    EXPECT_EQ(clicked, 1);
    EXPECT_TRUE(c2->Selected());
}

TEST(MenuBarControl, AutoSizingFollowsAlignmentAndConstraints)
{
    // The bounds asked for are 120 x 300 and three 48-pixel items need 144. A free control shrinks
    // to that along the direction of its items: 144 high when they are stacked, 144 wide when they
    // run from the left. An aligned control keeps the size along that direction, which its parent
    // decides. A maximum height of 100 then cuts the 144 down to 100.
    struct Case
    {
        const char* name;
        bool bar; // TMenuBar aligns left
        TAlign align;
        TMenuItemAlign items;
        int maxHeight;
        QSize expected;
    } cases[] = {
        {"menu bar keeps its height", true, alLeft, miaTop, 0, {120, 300}},
        {"free control fits its items", false, alNone, miaTop, 0, {120, 144}},
        {"top-aligned keeps a horizontal width", false, alTop, miaLeft, 0, {120, 300}},
        {"free horizontal control fits its items", false, alNone, miaLeft, 0, {144, 300}},
        {"container constraints apply", false, alNone, miaTop, 100, {120, 100}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QWidget form;
        form.resize(400, 400);
        TMenuControl* control = c.bar ? new TMenuBar(&form) : new TMenuControl(&form);
        if (!c.bar)
            control->SetAlign(c.align);
        EXPECT_EQ(control->Align(), c.align);
        control->Menus()->MenuContainer()->SetItemAlign(c.items);
        control->Menus()->MenuContainer()->Constraints()->SetMaxHeight(c.maxHeight);
        for (int i = 0; i < 3; ++i)
            control->Menus()->Add();
        control->SetBounds(0, 0, 120, 300);
        EXPECT_EQ(control->size(), c.expected);
        // The limit was set on the menu container, and the control has to report the same value
        // through its own constraints.
        EXPECT_EQ(control->Constraints()->MaxHeight(), c.maxHeight);
    }

    QWidget form;
    auto* control = new TMenuControl(&form);
    control->Menus()->Add();
    // The height is read straight after the change, so the control must re-size itself at once,
    // without help from the event loop. A hidden item takes no room: 96 goes back to 48.
    EXPECT_EQ(control->height(), 48);
    control->Menus()->Add(); // a structural change re-sizes the control
    EXPECT_EQ(control->height(), 96);
    control->Menus()->Items(0)->SetVisible(false);
    EXPECT_EQ(control->height(), 48);
}

TEST(MenuBarControl, ThreeLevelsOnScreen)
{
    QWidget form;
    form.resize(480, 360);
    form.setAutoFillBackground(true);
    QPalette palette = form.palette();
    palette.setColor(QPalette::Window, QColor(250, 250, 250));
    form.setPalette(palette);

    auto* bar = new TMenuBar(&form);
    TQzMenus* top = bar->Menus();
    TMenuContainer* topContainer = top->MenuContainer();
    topContainer->SetColor(RGBColor(38, 50, 70));
    TDefaultMenuStyles* styles = top->DefaultStyles();
    const TColor stateColours[5] = {RGBColor(38, 50, 70), RGBColor(60, 60, 60),
                                    RGBColor(56, 90, 140), RGBColor(30, 120, 200),
                                    RGBColor(48, 66, 94)};
    for (int state = 0; state < 5; ++state) {
        TMenuStyle* style = styles->ByState(state);
        style->SetColor(stateColours[state]);
        // Replaces the 48 pixels used elsewhere in this file, so the top items cover 0 to 40, 40
        // to 80 and so on.
        style->SetSize(40);
        style->Border()->SetWidth(0);
        style->Padding()->SetAll(8, 0, 8, 0);
        style->Icon()->SetSize(0);
        style->Title()->Font()->SetColor(clWhite);
        style->Title()->Font()->SetName("WenQuanYi Micro Hei");
        style->Title()->Font()->SetSize(10);
        style->SubMenuSign()->Border()->SetColor(RGBColor(160, 180, 210));
        style->SubMenuSign()->Margins()->SetAll(0, 16, 8, 16);
    }

    const char* titles[] = {"首页", "纳税申报", "发票管理", "涉税查询", "系统设置"};
    for (const char* title : titles) {
        TQzMenuItem* item = top->Add();
        item->SetTitle(QString::fromUtf8(title));
    }
    // A one-digit and a three-digit count are both shown, the second with its own colour and
    // margins, so the picture covers a narrow and a wide badge.
    top->Items(0)->SetFlashNum(7);
    top->Items(2)->SetFlashNum(150);
    top->Items(2)->SetFlashBackColor(RGBColor(230, 120, 20));
    top->Items(2)->SetFlashNumRightMargin(6);
    top->Items(2)->SetFlashNumtopMargin(12);
    top->Items(3)->SetShowDivider(true);
    topContainer->Divider()->SetSize(1);
    topContainer->Divider()->SetColor(RGBColor(80, 96, 120));
    topContainer->Divider()->Border()->SetWidth(0);

    // Second level: inline under "纳税申报".
    TQzMenuItem* declare = top->Items(1);
    TQzMenus* second = declare->SubMenus();
    for (int state = 0; state < 5; ++state) {
        TMenuStyle* style = second->DefaultStyles()->ByState(state);
        style->SetSize(32);
        style->Padding()->SetAll(24, 0, 8, 0);
        style->SetColor(state == 2 ? RGBColor(56, 90, 140) : RGBColor(28, 38, 54));
        style->SubMenuSign()->Margins()->SetAll(0, 12, 8, 12);
    }
    for (const char* title : {"增值税", "企业所得税", "个人所得税"})
        second->Add()->SetTitle(QString::fromUtf8(title));

    // Third level: a popup beside "增值税".
    TQzMenuItem* vat = second->Items(0);
    TQzMenus* third = vat->SubMenus();
    TMenuContainer* thirdContainer = third->MenuContainer();
    // The second level keeps the default display style and opens inside the bar; this level has to
    // ask for dsPopup to get a panel of its own.
    thirdContainer->SetDisplayStyle(dsPopup);
    thirdContainer->SetColor(clWhite);
    thirdContainer->Border()->SetWidth(1);
    thirdContainer->Border()->SetColor(RGBColor(200, 200, 200));
    thirdContainer->Padding()->SetAll(1, 1, 1, 1);
    for (int state = 0; state < 5; ++state) {
        TMenuStyle* style = third->DefaultStyles()->ByState(state);
        style->SetColor(state == 2 ? RGBColor(225, 236, 250) : clWhite);
        style->Title()->Font()->SetColor(RGBColor(40, 40, 40));
        style->Padding()->SetAll(12, 0, 12, 0);
    }
    for (const char* title : {"一般纳税人申报", "小规模纳税人申报", "申报更正"})
        third->Add()->SetTitle(QString::fromUtf8(title));

    bar->SetBounds(0, 0, 170, 360);
    // Opens the inline level before the form is shown, so its items have their areas by the time
    // the script aims at the first of them.
    declare->SetExpanded(true);
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    // Two top items of 40 pixels come first, so the inline level starts at 80. The popup is lined
    // up with that item and begins at the bar's right edge, hence (170, 80) below.
    EXPECT_EQ(vat->AreaRect().Top, 80);

    const QString file = QDir(KVTest::outputFolder()).filePath("menubar_three_levels.png");
    bool saved = false;
    QRect popup;
    Script script;
    script.then([&] { QTest::mouseMove(bar, centre(vat->AreaRect())); })
        .then([&] { return panelShown(vat); },
              [&] {
                  popup = third->PopupPanel()->geometry();
                  // The popup is a child of the form, so one grab of the form shows all three
                  // levels; it has to be taken in this step, while the popup is open.
                  saved = form.grab().save(file);
                  QTest::mouseMove(&form, QPoint(400, 340));
              })
        .then([&] { return !panelShown(vat); }, [] {});
    ASSERT_TRUE(script.run());
    EXPECT_TRUE(saved) << file.toStdString();
    EXPECT_EQ(popup.topLeft(), QPoint(170, 80));
    EXPECT_GT(popup.width(), 100); // sized to its longest title
}

TEST(MenuBarClicks, DisabledItemRunsNoHandlerAndEnabledOneDoes)
{
    QWidget form;
    form.resize(300, 200);
    auto* bar = new TMenuBar(&form);
    std::map<QString, int> clicks;
    for (const char* title : {"off", "on"}) {
        TQzMenuItem* item = bar->Menus()->Add();
        item->SetTitle(title);
        // Both items share this handler and are told apart by the sender's title. A title that was
        // never counted reads as 0, because operator[] of the map creates a zero entry.
        item->OnClick = [&clicks](TQzMenuItem* sender) { ++clicks[sender->Title()]; };
    }
    bar->SetBounds(0, 0, 120, 200);
    TQzMenuItem* off = bar->Menus()->Items(0);
    TQzMenuItem* on = bar->Menus()->Items(1);
    off->SetEnabled(false);
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));

    for (TQzMenuItem* item : {off, on}) {
        QTest::mouseMove(bar, centre(item->AreaRect()));
        QTest::mouseClick(bar, Qt::LeftButton, {}, centre(item->AreaRect()));
    }
    EXPECT_EQ(clicks["off"], 0);
    EXPECT_EQ(clicks["on"], 1);

    // Enabled again, it answers clicks again.
    off->SetEnabled(true);
    QTest::mouseMove(bar, centre(off->AreaRect()));
    QTest::mouseClick(bar, Qt::LeftButton, {}, centre(off->AreaRect()));
    EXPECT_EQ(clicks["off"], 1);
}

// A menu the item opened took the pointer and gave it back without a move (closed with Escape):
// a click where the pointer rests still runs the item.
TEST(MenuBarClicks, AClickWithoutAMoveAfterAMenuClosedRunsTheItem)
{
    QWidget form;
    form.resize(300, 200);
    auto* bar = new TMenuBar(&form);
    int clicks = 0;
    TQzMenuItem* item = bar->Menus()->Add();
    item->SetTitle("主菜单");
    item->OnClick = [&clicks](TQzMenuItem*) { ++clicks; };
    bar->SetBounds(0, 0, 120, 200);
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));

    QTest::mouseMove(bar, centre(item->AreaRect()));
    QTest::mouseClick(bar, Qt::LeftButton, {}, centre(item->AreaRect()));
    // No real menu is opened: a Leave event alone puts the bar in the state of having lost the
    // pointer. The next click comes without a mouse move, so the bar has to work out the item from
    // the click's own position.
    QEvent leave(QEvent::Leave); // as when the menu opened
    QCoreApplication::sendEvent(bar, &leave);
    QTest::mouseClick(bar, Qt::LeftButton, {}, centre(item->AreaRect()));
    EXPECT_EQ(clicks, 2);
}

} // namespace menubar_control_test
