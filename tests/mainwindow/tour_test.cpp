// Guided tours driven by a guide file over a real main window offscreen: the step sequence with
// its history, the buttons of each screen, clicks on the highlighted control, the finding of
// controls and menu items in the live widget tree, the debug tool window and pictures of the
// overlay.
#include "GuideFixture.h"
#include "MicroPortalFixture.h"
#include "mainwindow/f_FunNavigationIntf.h"
#include "mainwindow/f_GuideDiagnostics.h"
#include "mainwindow/f_GuideTour.h"
#include "mainwindow/f_MainFrame.h"
#include "mainwindow/f_MainFrameAtWork.h"
#include "platform/IniFile.h"
#include "platform/MessageRouter.h"
#include "runtime/KVConfig.h"
#include "runtime/KVSession.h"
#include "runtime/KVSubApps.h"
#include "uikit/f_MenuBar.h"

#include <QCursor>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

namespace tour_test {

using namespace GuideFixture;

namespace {

// Two screens share one look. Last inherits from Base but lists its own buttons, and these replace
// those of Base: back, next and close are not there on it. The tests that finish a tour therefore
// have to step forward to the screen that has the finishing buttons.
const QString Forms = QStringLiteral(
    "<Form ID=\"Base\"><MaskLayer Image=\"Guide/Image/maskBackground.png\" AlphaBlend=\"150\"/>"
    "<HighLight Image=\"Guide/Image/HighLight.png\" Visible=\"1\" ExtendRect=\"-4,-4,4,4\"/>"
    "<MessageBox Width=\"300\" Height=\"160\"><Title FontSize=\"12\" FontColor=\"9109504\" "
    "HorAlign=\"HALeft\" VerAlign=\"VATop\"/><Message FontSize=\"10\" HorAlign=\"HALeft\"/>"
    "</MessageBox><Buttons FontSize=\"9\" FontColor=\"16777215\">"
    "<Button Action=\"ACPreView\" Caption=\"上一步\" Container=\"RCMsgBox\" VerAlign=\"VABottom\" "
    "HorAlign=\"HALeft\" x=\"14\" y=\"-12\"/>"
    "<Button Action=\"ACNext\" Caption=\"下一步\" Container=\"RCMsgBox\" VerAlign=\"VABottom\" "
    "HorAlign=\"HARight\" x=\"-14\" y=\"-12\"/>"
    "<Button Action=\"ACClose\" Caption=\"X\" Container=\"RCMsgBox\" VerAlign=\"VATop\" "
    "HorAlign=\"HARight\" x=\"-12\" y=\"10\" Width=\"24\" Height=\"16\"/></Buttons></Form>"
    "<Form ID=\"Last\" Inherited=\"Base\"><Buttons FontSize=\"9\">"
    "<Button Action=\"ACFinished\" Caption=\"完成\" Container=\"RCMsgBox\" VerAlign=\"VABottom\" "
    "HorAlign=\"HARight\" x=\"-14\" y=\"-12\"/>"
    "<Button Action=\"ACFinishedAndCloseAPP\" Caption=\"退出\" Container=\"RCMsgBox\" "
    "VerAlign=\"VABottom\" HorAlign=\"HALeft\" x=\"14\" y=\"-12\"/>"
    "<Button Action=\"MyAction\" Caption=\"自定义\" Container=\"RCForm\" x=\"20\" y=\"20\"/>"
    "</Buttons></Form>");

// One step for each way of pointing at something: S1 names a control, S2 a menu item inside a
// control, S3 a bare rectangle. S1 and S2 use the screen Base and S3 uses Last, so going from S1
// to S2 keeps the buttons and going on to S3 changes them. The doubled backslash puts the two
// characters \n into the file, and the tour turns them into a line break.
const QString Steps = QStringLiteral(
    "<Step ID=\"S1\" FormID=\"Base\" FindPath=\"Tfrm_MainFrame,pnlAppStatusBar,lblAbout\">"
    "<Content Title=\"关于\">这里可以查看程序的版本。\\n第二行说明。</Content></Step>"
    "<Step ID=\"S2\" FormID=\"Base\" FindPath=\"Tfrm_MainFrame,mnbrLeftMenu\" "
    "MenuPath=\"申报,增值税\"><Content Title=\"左侧菜单\">从这里进入各项申报。</Content></Step>"
    "<Step ID=\"S3\" FormID=\"Last\" LightArea=\"200,150,300,120\" VerAlign=\"VATop\" "
    "HorAlign=\"HALeft\"><Content Title=\"完成\" URL=\"http://127.0.0.1:1/help\">导览结束。"
    "</Content></Step>");

// Gives each test its own installation with the guide Main.xml and a shown main window. The
// history file lies in that installation, so every test starts with no step seen. Tests either
// take a tour from startedTour or build their own with a guide file written on the spot.
class Tour : public ::testing::Test
{
protected:
    void SetUp() override
    {
        writeGuidePictures(m_install.root());
        writeText(guideFolder() + QStringLiteral("Main.xml"), guideXml(Forms, Steps, "MainTour"));
        // Stored before the window is built, so that it is in place from the window's creation on.
        // A fatal failure here keeps the test body from running.
        ASSERT_TRUE(KVRuntime::SetUserConfigParam(
            QStringLiteral("MainView"), QStringLiteral("MaxWindowState"), QStringLiteral("0")));
        // The fixed work area keeps positions the same on any screen. The second callback answers
        // true for a web address without opening anything.
        frame = std::make_unique<Tfrm_MainFrame>([] { return QRect(0, 0, 1100, 720); },
                                                 [](const QUrl&) { return true; });
        frame->show();
        buildLeftMenu();
    }
    // Debug mode belongs to the whole process, and some tests switch it on. Resetting it here also
    // covers tests that end early on a failed ASSERT.
    void TearDown() override
    {
        KVRuntime::SetDebug(false);
        frame.reset();
    }

    // Builds 申报 with a visible entry 增值税 and a hidden entry 隐藏. Step S2 points at the first, and
    // the menu path test expects the second not to be found.
    void buildLeftMenu()
    {
        f_MenuBar::TMenuBar* bar = frame->mnbrLeftMenu();
        ASSERT_TRUE(bar);
        f_MenuBar::TQzMenuItem* declare = bar->Menus()->Add();
        declare->SetTitle(QStringLiteral("申报"));
        auto subLevel = std::make_unique<f_MenuBar::TQzMenus>();
        // The item takes over the sublevel, and the local pointer is null afterwards; entries are
        // therefore added through declare->SubMenus().
        declare->SetSubMenus(std::move(subLevel));
        declare->SubMenus()->Add()->SetTitle(QStringLiteral("增值税"));
        f_MenuBar::TQzMenuItem* hidden = declare->SubMenus()->Add();
        hidden->SetTitle(QStringLiteral("隐藏"));
        hidden->SetVisible(false);
        bar->Repaint();
    }

    QString guideFolder() const { return m_install.file(QStringLiteral("Guide/")); }
    QString historyFile() const { return guideFolder() + QStringLiteral("Main.His"); }
    // Reads the file anew on each call. The section carries the ID of the tour, and each key is
    // the ID of a step that has been seen.
    QStringList seen() const { return IniFile(historyFile()).keys(QStringLiteral("MainTour")); }

    // The order counts: the target is set before the guide is parsed, and the tour starts only on
    // a parsed guide. EXPECT is used because ASSERT cannot stand in a function that returns a
    // value; a failed parse is reported with the tour's own message and the tour is still
    // returned.
    template <class T = TFunNavigation> std::unique_ptr<T> startedTour()
    {
        auto tour = std::make_unique<T>();
        tour->SetTarget(frame.get());
        EXPECT_TRUE(tour->parseConfig(guideFolder(), QStringLiteral("Main.xml")))
            << tour->GetLastErrorMsg().toStdString();
        tour->StartOn(frame.get());
        return tour;
    }

    // Lists the buttons in the tour's order, including those not shown at present.
    static QStringList actions(const TFunNavigation& tour)
    {
        QStringList list;
        for (const TButtonState& button : tour.Buttons())
            list << button.Action;
        return list;
    }

    // Gives null when the screen has no such button. The pointer leads into the tour's own list,
    // so look the button up again after a step that may change the screen.
    static const TButtonState* button(const TFunNavigation& tour, const QString& action)
    {
        for (const TButtonState& b : tour.Buttons())
            if (b.Action == action)
                return &b;
        return nullptr;
    }

    // Clicks the button as the operator would, where it is drawn now.
    static void press(TFunNavigation& tour, const QString& action)
    {
        (void)tour.RenderOverlay();
        // Looked up after the rendering, so that its position and size belong to the current
        // drawing. The ASSERT leaves only this helper and not the test that called it.
        const TButtonState* b = button(tour, action);
        ASSERT_TRUE(b) << action.toStdString();
        // The click is sent even if the button is not shown, which lets a test prove that a hidden
        // button does not react.
        QTest::mouseClick(&tour, Qt::LeftButton, {},
                          QRect(b->X, b->Y, b->Width, b->Height).center());
    }

    // Where the tour should put the highlight for a control: its place on the window moved by one
    // pixel each way, with the size unchanged. A control at (0, 0) is expected at (1, 1).
    QRect onFrame(const QWidget* control) const
    {
        return QRect(frame->mapFromGlobal(control->mapToGlobal(QPoint(0, 0))) + QPoint(1, 1),
                     control->size());
    }

    // Declared before the window so that it is destroyed after it.
    KVTest::TempInstallation m_install;
    std::unique_ptr<Tfrm_MainFrame> frame;
};

TEST_F(Tour, TheMessageBoxTakesTheSizeItsFormAsksFor)
{
    // Base asks for 300 x 160 over a 260 x 140 picture; its buttons sit at the box's corners.
    auto tour = startedTour();
    (void)tour->RenderOverlay();
    const TButtonState* back = button(*tour, NavActions::PreView);
    const TButtonState* close = button(*tour, NavActions::Close);
    const TButtonState* next = button(*tour, NavActions::Next);
    ASSERT_TRUE(back && close && next);
    // Works back from the buttons to the corners of the box, using the offsets of the form Base.
    // The corners of a QRect are inclusive, hence the - 1: with the box at x = 0, the close
    // button, 24 wide, starts at 264, and 264 + 24 - 1 + 12 = 299 is the last column of a width of
    // 300.
    const QRect box(QPoint(back->X - 14, close->Y - 10),
                    QPoint(close->X + close->Width - 1 + 12, next->Y + next->Height - 1 + 12));
    EXPECT_EQ(box.size(), QSize(300, 160));
}

// A step enters the history when the tour goes forward from it or finishes on it. Closing,
// stopping or going back records nothing.
TEST_F(Tour, StepSequenceWritesTheHistoryOfTheStepsLeft)
{
    struct Case
    {
        const char* name;
        std::function<void(TFunNavigation&)> drive;
        bool running;
        // The index after the drive. It may lie outside the steps once the tour has ended: -1
        // after going back from the first step, 3 after going past the last of three.
        int index;
        QStringList seen;
    };
    const auto next = [](TFunNavigation& t) { t.NextStep(); };
    const Case cases[] = {
        {"next", next, true, 1, {"S1"}},
        {"next past the last step",
         [](TFunNavigation& t) {
             // The index goes 1, 2, 3. The third call finds no further step and ends the tour,
             // having recorded S3 as well.
             for (int i = 0; i < 3; ++i)
                 t.NextStep();
         },
         false,
         3,
         {"S1", "S2", "S3"}},
        {"back on the first step", [](TFunNavigation& t) { t.PriorStep(); }, false, -1, {}},
        {"next and back",
         [](TFunNavigation& t) {
             t.NextStep();
             // Going back does not take S1 out of the history, although it is the current step
             // again.
             t.PriorStep();
         },
         true,
         0,
         {"S1"}},
        {"close", [](TFunNavigation& t) { press(t, NavActions::Close); }, false, 0, {}},
        {"next button", [](TFunNavigation& t) { press(t, NavActions::Next); }, true, 1, {"S1"}},
        {"finish on the last screen",
         [](TFunNavigation& t) {
             t.NextStep();
             t.NextStep();
             // The finishing button exists only on the screen of S3, hence the two steps before
             // it. Finishing leaves the index at 2 and still records S3.
             press(t, NavActions::Finished);
         },
         false,
         2,
         {"S1", "S2", "S3"}},
        {"stop", [](TFunNavigation& t) { t.Stop(); }, false, 0, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The cases share one installation. A step already in the history is left out of the next
        // load, so without this the later cases would start with fewer steps and other indexes.
        QFile::remove(historyFile());
        auto tour = startedTour();
        ASSERT_TRUE(tour->IsRunning());
        ASSERT_EQ(tour->StepIndex(), 0);
        c.drive(*tour);
        EXPECT_EQ(tour->IsRunning(), c.running);
        EXPECT_EQ(tour->isVisible(), c.running);
        EXPECT_EQ(tour->StepIndex(), c.index);
        QStringList written = seen();
        // Sorted because the order of keys in the file is not what is tested.
        written.sort();
        EXPECT_EQ(written, c.seen);
    }
}

TEST_F(Tour, HistoryIsKeptBetweenRuns)
{
    {
        // The inner block destroys the first tour before the second loads, so the second can know
        // of S1 only from the file.
        auto first = startedTour();
        first->NextStep(); // S1 seen
    }
    auto second = startedTour();
    // Three steps less the one already seen.
    ASSERT_EQ(second->Steps().size(), 2u);
    EXPECT_EQ(second->CurrentStep()->ID, QStringLiteral("S2"));
    second->NextStep();
    second->NextStep();
    EXPECT_FALSE(second->IsRunning());

    // Everything seen: loads without steps, and Start says there is nothing to show.
    auto third = std::make_unique<TFunNavigation>();
    third->SetTarget(frame.get());
    // Having nothing left to show is not a failure of the load: the result is true and only the
    // message tells.
    EXPECT_TRUE(third->parseConfig(guideFolder(), QStringLiteral("Main.xml")));
    EXPECT_EQ(third->GetLastErrorMsg(),
              QStringLiteral("当前所有向导步骤已经提示过，不需要再提示!"));
    third->StartOn(frame.get());
    EXPECT_FALSE(third->IsRunning());
    EXPECT_EQ(third->GetLastErrorMsg(), QStringLiteral("未找到可展示的向导步骤"));
}

TEST_F(Tour, ButtonsFollowTheScreenAndTheStep)
{
    auto tour = startedTour();
    // PageUp, PageDown and PagePos are not in the guide file; the tour puts them ahead of the
    // screen's own buttons.
    EXPECT_EQ(actions(*tour),
              QStringList({"PageUp", "PageDown", "PagePos", "ACPreView", "ACNext", "ACClose"}));
    // On the first step "back" is neither drawn nor hit.
    EXPECT_FALSE(tour->ButtonShown(*button(*tour, NavActions::PreView)));
    // Clicking where the hidden button would be does nothing. Calling PriorStep on the first step,
    // in contrast, ends the tour.
    press(*tour, NavActions::PreView);
    EXPECT_TRUE(tour->IsRunning());
    EXPECT_EQ(tour->StepIndex(), 0);

    TNavButtonDesc extra;
    extra.Action = QStringLiteral("Extra");
    extra.Caption = QStringLiteral("额外");
    ASSERT_TRUE(tour->AddButton(extra));
    extra.Image = QStringLiteral("Guide/Image/none.png");
    // The refused call leaves the button added before in place, as the lookup after the next step
    // shows.
    EXPECT_FALSE(tour->AddButton(extra));

    tour->NextStep(); // same screen: the buttons stay, "back" shows
    EXPECT_TRUE(tour->ButtonShown(*button(*tour, NavActions::PreView)));
    EXPECT_TRUE(button(*tour, QStringLiteral("Extra")));
    press(*tour, NavActions::PreView);
    EXPECT_EQ(tour->StepIndex(), 0);

    tour->NextStep();
    tour->NextStep(); // another screen: its own buttons
    // Extra is gone as well: changing the screen replaces the whole list, including buttons added
    // by code.
    EXPECT_EQ(actions(*tour), QStringList({"PageUp", "PageDown", "PagePos", "ACFinished",
                                           "ACFinishedAndCloseAPP", "MyAction"}));

    // An action of the author's goes to the tour's handler; the button check may hide buttons.
    QStringList handled;
    // Receives the action and the caption of a button whose action the tour does not carry out
    // itself, here MyAction.
    tour->SetOnAction([&](TFunNavigation*, const QString& action, const QString& caption,
                          QString&) { handled << action + u':' + caption; });
    press(*tour, QStringLiteral("MyAction"));
    EXPECT_EQ(handled, QStringList({"MyAction:自定义"}));
    tour->SetOnButtonCheck([](const QString& action, QString&) { return action != "MyAction"; });
    // A button hidden by the check stays in the list, so the lookup still finds it and only
    // ButtonShown turns false.
    EXPECT_FALSE(tour->ButtonShown(*button(*tour, QStringLiteral("MyAction"))));
}

TEST_F(Tour, StartNeedsATargetAndClearsTheButtonCheck)
{
    TFunNavigation tour;
    ASSERT_TRUE(tour.parseConfig(guideFolder(), QStringLiteral("Main.xml")));
    // Caught by hand because the text of the exception is checked too, not just its type.
    try {
        tour.Start();
        ADD_FAILURE() << "no exception";
    } catch (const EFunNavigation& error) {
        EXPECT_EQ(error.Message(), QStringLiteral("向导中未设置目标窗口"));
    }
    EXPECT_FALSE(tour.IsRunning());

    tour.SetOnButtonCheck([](const QString&, QString&) { return false; });
    // StartOn takes the window as the target and drops the button check set before it. A check
    // that is to last has to be set after the start, as the button test does.
    tour.StartOn(frame.get());
    ASSERT_TRUE(tour.IsRunning());
    EXPECT_FALSE(tour.GetOnButtonCheck());
    // The dropped check would have hidden every button, so a shown one proves that it is no longer
    // asked.
    EXPECT_TRUE(tour.ButtonShown(*button(tour, NavActions::Next)));
}

TEST_F(Tour, StepsPointAtControlsAndMenuItemsOfTheMainWindow)
{
    auto tour = startedTour();
    QWidget* about = frame->findChild<QWidget*>(QStringLiteral("lblAbout"));
    ASSERT_TRUE(about);
    EXPECT_EQ(tour->FoundControl(), about);
    EXPECT_EQ(tour->Highlight(), onFrame(about));
    EXPECT_EQ(tour->GetTitle(), QStringLiteral("关于"));
    // The two characters \n of the guide file have become a real line break.
    EXPECT_EQ(tour->GetMessage(), QStringLiteral("这里可以查看程序的版本。\n第二行说明。"));

    tour->NextStep(); // a menu item of the left menu
    f_MenuBar::TMenuBar* bar = frame->mnbrLeftMenu();
    // The entry 增值税 below 申报, the path that step S2 names.
    const f_MenuBar::TQzMenuItem* vat = bar->Menus()->Items(0)->SubMenus()->Items(0);
    // The step opens the parent entry by itself; otherwise the item would have no visible place to
    // highlight.
    EXPECT_TRUE(bar->Menus()->Items(0)->Expanded());
    const QRect item = vat->ItemRect().toQRect();
    const QWidget* host = vat->Collection()->HostControl();
    // The item's rectangle is relative to the control that hosts its level of the menu, so it is
    // carried over to the window through screen coordinates and then moved by the same pixel as in
    // onFrame.
    EXPECT_EQ(
        tour->Highlight(),
        QRect(frame->mapFromGlobal(host->mapToGlobal(item.topLeft())) + QPoint(1, 1), item.size()));

    tour->NextStep(); // a light area without a control
    // A light area is taken as written, without the one-pixel shift given to controls.
    EXPECT_EQ(tour->Highlight(), QRect(200, 150, 300, 120));
}

TEST_F(Tour, TheFinderLooksControlsUpInTheLiveWidgetTree)
{
    TFunNavigationEx tour;
    tour.SetTarget(frame.get());
    QWidget* about = frame->findChild<QWidget*>(QStringLiteral("lblAbout"));
    QWidget* statusBar = frame->findChild<QWidget*>(QStringLiteral("pnlAppStatusBar"));

    // Blanks around names and empty names are ignored, and levels may be left out:
    // pnlAppStatusBar, which stands between the two in step S1, is missing here.
    EXPECT_TRUE(tour.HighlightByPath(QStringLiteral(" Tfrm_MainFrame , ,lblAbout")));
    EXPECT_EQ(tour.Highlight(), onFrame(about));
    // A missing last name falls back to the names before it; one name is the whole window.
    EXPECT_TRUE(tour.HighlightByPath(QStringLiteral("Tfrm_MainFrame,pnlAppStatusBar,NoSuch")));
    EXPECT_EQ(tour.FoundControl(), statusBar);
    EXPECT_TRUE(tour.HighlightByPath(QStringLiteral("Tfrm_MainFrame")));
    EXPECT_EQ(tour.Highlight(), QRect(1, 1, frame->width(), frame->height()));
    // Names are compared with regard to case.
    EXPECT_FALSE(tour.HighlightByPath(QStringLiteral("tfrm_mainframe,lblAbout")));
    // The fall-back does not go as far as the window itself: with no control found below it, the
    // search fails.
    EXPECT_FALSE(tour.HighlightByPath(QStringLiteral("Tfrm_MainFrame,NoSuch")));

    // Steps: by path, by the assistant's number of a live control, never by a dead number.
    const auto stepXml = [](const QString& id, const QString& attributes) {
        return QStringLiteral("<Step ID=\"%1\" FormID=\"Base\" %2/>").arg(id, attributes);
    };
    auto* doomed = new QLabel(frame.get());
    // The number has to be taken while the label exists; after the delete it stands for a control
    // that is gone.
    const QString deadNumber = QString::number(quintptr(doomed));
    delete doomed;
    // Path fails by its path and has no number. Agent fails by its path too but names a live
    // control. Dead and Junk have a path that would work alone, so their failure shows that a bad
    // number is not made good by the path. Checked has a good path, but its parameters are turned
    // down by the callback.
    const QString steps =
        stepXml("Path", "FindPath=\"Tfrm_MainFrame,NoSuch\"") +
        stepXml("Agent", QStringLiteral("FindPath=\"Tfrm_MainFrame,NoSuch\" "
                                        "ShowParams=\"IsAgent=1;AgentForm=%1;\"")
                             .arg(quintptr(about))) +
        stepXml("Dead",
                QStringLiteral("FindPath=\"Tfrm_MainFrame\" ShowParams=\"IsAgent=1;AgentForm=%1;\"")
                    .arg(deadNumber)) +
        stepXml("Junk", "FindPath=\"Tfrm_MainFrame\" ShowParams=\"IsAgent=1;AgentForm=12345;\"") +
        stepXml("Checked", "FindPath=\"Tfrm_MainFrame,lblAbout\" ShowParams=\"code=1\"");
    writeText(guideFolder() + QStringLiteral("Find.xml"), guideXml(Forms, steps, "Find"));
    ASSERT_TRUE(tour.parseConfig(guideFolder(), QStringLiteral("Find.xml")));
    QStringList checked;
    // Refuses whatever it is asked about. The list checked at the end holds only code=1, so
    // parameters with IsAgent do not come here.
    tour.SetOnCheckParams([&](const QString& params) {
        checked << params;
        return false;
    });
    tour.StartOn(frame.get());
    // A step without its control does not end the tour. The message is kept for the caller, and
    // the next call goes on to Agent.
    EXPECT_EQ(tour.GetLastErrorMsg(),
              QStringLiteral("步骤:Path 无法按路径：Tfrm_MainFrame,NoSuch 找到对应控件！"));
    tour.NextStep();
    EXPECT_EQ(tour.FoundControl(), about);
    EXPECT_EQ(tour.Highlight(), onFrame(about));
    for (const char* id : {"Dead", "Junk", "Checked"}) {
        tour.NextStep();
        EXPECT_FALSE(tour.FoundControl()) << id;
        EXPECT_TRUE(tour.GetLastErrorMsg().startsWith(QStringLiteral("步骤:") + id)) << id;
    }
    EXPECT_EQ(checked, QStringList({"code=1"}));
}

TEST_F(Tour, MenuPathsNeedAMenuBarAndVisibleItems)
{
    QString error;
    QWidget* about = frame->findChild<QWidget*>(QStringLiteral("lblAbout"));
    EXPECT_TRUE(NavMenuItemRect(about, QStringLiteral("申报"), error).isEmpty());
    EXPECT_EQ(error, QStringLiteral("lblAbout不是一个TMenuBar控件，路径申报无法查找"));
    // A hidden entry counts as not found, although it is in the menu.
    EXPECT_TRUE(
        NavMenuItemRect(frame->mnbrLeftMenu(), QStringLiteral("申报,隐藏"), error).isEmpty());
    EXPECT_EQ(error, QStringLiteral("mnbrLeftMenu中没找到对应菜单申报,隐藏"));
    // Emptied by hand, so that the last check can tell that a successful search writes no message.
    error.clear();
    EXPECT_FALSE(NavMenuItemRect(frame->mnbrLeftMenu(), QStringLiteral("申报"), error).isEmpty());
    EXPECT_TRUE(error.isEmpty());
}

TEST_F(Tour, ControlFinderDescribesTheControlUnderThePoint)
{
    QWidget form;
    form.setObjectName(QStringLiteral("frm_Finder"));
    // Placed to the right of the main window, whose work area ends at 1100, so that the point
    // looked up belongs to this form.
    form.setGeometry(1200, 100, 300, 200);
    auto* panel = new QWidget(&form);
    panel->setObjectName(QStringLiteral("pnlBody"));
    panel->setGeometry(10, 10, 280, 180);
    auto* ok = new QPushButton(QStringLiteral("OK"), panel);
    ok->setObjectName(QStringLiteral("btnOk"));
    ok->setGeometry(20, 20, 80, 30);
    form.show();
    // The control is looked up by a point on the screen, so the form has to be up first.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));

    const TNavControlPaths paths = NavControlPathsAt(ok->mapToGlobal(QPoint(5, 5)));
    EXPECT_EQ(paths.NamePath, QStringLiteral("frm_Finder, pnlBody, btnOk"));
    // The path for a guide keeps only the form and the control itself and leaves pnlBody out,
    // which the search allows. The name path above lists each level.
    EXPECT_EQ(paths.FindPath, QStringLiteral("frm_Finder,btnOk"));
    EXPECT_EQ(paths.ClassPath, QStringLiteral("QWidget, QWidget, QPushButton"));
    EXPECT_EQ(NavFindPathText(paths), QStringLiteral("FindPath=\"frm_Finder,btnOk\" "));
    // The fields are the name path, the find path, the menu path and the class path. The menu path
    // is written only when it is filled; compare the text before, which has none.
    EXPECT_EQ(NavFindPathText({{}, "f,m", "申报,增值税", {}}),
              QStringLiteral("FindPath=\"f,m\" MenuPath=\"申报,增值税\" "));
    // The path found is one a step can use.
    TFunNavigation tour;
    tour.SetTarget(&form);
    EXPECT_TRUE(tour.HighlightByPath(paths.FindPath));
    EXPECT_EQ(tour.FoundControl(), ok);
}

TEST_F(Tour, ClickOnLeavingAStepReachesTheHighlightedControl)
{
    QWidget form;
    form.setObjectName(QStringLiteral("frm_Click"));
    form.resize(400, 300);
    auto* go = new QPushButton(QStringLiteral("Go"), &form);
    go->setObjectName(QStringLiteral("btnGo"));
    go->setGeometry(150, 120, 100, 40);
    form.show();
    int clicks = 0;
    QObject::connect(go, &QPushButton::clicked, [&] { ++clicks; });
    // C1 asks for a click on its control when the tour moves on. C2 names no control and is there
    // so that C1 has a step to be left for.
    writeText(guideFolder() + QStringLiteral("Click.xml"),
              guideXml(Forms,
                       QStringLiteral("<Step ID=\"C1\" FormID=\"Base\" "
                                      "FindPath=\"frm_Click,btnGo\" ExecuteTime=\"EWhenNext\"/>"
                                      "<Step ID=\"C2\" FormID=\"Base\"/>"),
                       "Click"));
    TFunNavigation tour;
    tour.SetTarget(&form);
    ASSERT_TRUE(tour.parseConfig(guideFolder(), QStringLiteral("Click.xml")));
    tour.StartOn(&form);
    EXPECT_EQ(clicks, 0); // the first step clicks nothing
    // Remembered because the click on the highlighted control must leave the operator's mouse
    // pointer where it was.
    const QPoint cursor = QCursor::pos();
    tour.NextStep();
    EXPECT_EQ(clicks, 1);
    EXPECT_EQ(QCursor::pos(), cursor);
}

TEST_F(Tour, GuideCanEndTheProgramOnlyThroughTheMainWindowsClose)
{
    int asked = 0;
    // Counts the questions and refuses to close. If the tour ended the program in any other way,
    // the count would stay at 0.
    frame->SetCloseQuery([&] {
        ++asked;
        return false; // the close sequence decides; here it declines
    });
    auto tour = startedTour();
    tour->NextStep();
    tour->NextStep();
    press(*tour, NavActions::FinishedAndCloseApp);
    EXPECT_EQ(asked, 1);
    // The tour is over even though the window declined to close, and the last step has entered the
    // history like the others.
    EXPECT_FALSE(tour->IsRunning());
    EXPECT_TRUE(frame->isVisible());
    EXPECT_EQ(seen().size(), 3);
}

TEST_F(Tour, AStepBelowAPopupMenuOpensItUntilTheStepIsLeft)
{
    using namespace f_MenuBar;
    // Owned by the main window as its child. The test deletes it early, which also takes it off
    // the parent's list.
    auto* bar = new TMenuBar(frame.get());
    bar->setObjectName(QStringLiteral("mnbrPopupMenu"));
    TQzMenuItem* tools = bar->Menus()->Add();
    tools->SetTitle(QStringLiteral("工具"));
    TMenuContainer* popup = tools->SubMenus()->MenuContainer();
    popup->SetDisplayStyle(dsPopup);
    // With automatic width off, the popup keeps the 150 pixels set next.
    popup->SetAutoWidth(false);
    popup->SetWidth(150);
    tools->SubMenus()->Add()->SetTitle(QStringLiteral("计算器"));
    TQzMenuItem* notes = tools->SubMenus()->Add();
    notes->SetTitle(QStringLiteral("记事本"));
    bar->SetBounds(300, 100, 120, 200);
    bar->show();
    bar->Repaint();
    writeText(
        guideFolder() + QStringLiteral("Popup.xml"),
        guideXml(Forms,
                 "<Step ID=\"P1\" FormID=\"Base\" FindPath=\"Tfrm_MainFrame,mnbrPopupMenu\" "
                 "MenuPath=\"工具,记事本\"><Content Title=\"工具\">记事本在这里。</Content></Step>"
                 "<Step ID=\"P2\" FormID=\"Base\" LightArea=\"10,10,100,50\">"
                 "<Content Title=\"完\">结束。</Content></Step>",
                 "PopupTour"));
    // The tool window, whose log is read at the end, exists only in debug mode, so this comes
    // before the tour is made.
    KVRuntime::SetDebug(true);
    TFunNavigation tour;
    ASSERT_TRUE(tour.parseConfig(guideFolder(), QStringLiteral("Popup.xml")));
    tour.StartOn(frame.get());

    // The popup shows without holding the tour; the highlight spans its width at the item.
    TPopupPanel* panel = tools->SubMenus()->PopupPanel();
    ASSERT_TRUE(panel);
    EXPECT_TRUE(panel->isVisible());
    const QPoint panelOnFrame = frame->mapFromGlobal(panel->mapToGlobal(QPoint(0, 0)));
    const QRect notesOnPanel = notes->ItemRect().toQRect();
    // Left edge and width come from the panel, top and height from the item, all moved by the
    // usual pixel.
    EXPECT_EQ(tour.Highlight(), QRect(panelOnFrame.x() + 1, panelOnFrame.y() + notesOnPanel.y() + 1,
                                      panel->width(), notesOnPanel.height()));
    ASSERT_TRUE(frame->grab().save(KVTest::outputFolder() + QStringLiteral("tour_popup.png")));
    // While the step is current the tour listens to the menu item, which is how it learns that the
    // menu goes. Leaving the step takes the listener off again.
    EXPECT_EQ(tools->Listeners().size(), 1);

    // Leaving the step closes the popup; coming back opens it again.
    tour.NextStep();
    EXPECT_FALSE(panel->isVisible());
    EXPECT_TRUE(tools->Listeners().isEmpty());
    tour.PriorStep();
    EXPECT_TRUE(panel->isVisible());

    // The menu goes while its popup is open: the tour lets go of it and says so.
    delete bar;
    EXPECT_TRUE(
        TGuideToolWindow::Instance()->LogText().contains(QStringLiteral("菜单工具被释放!")));
    // Stopping must still work with the menu gone, as the tour has already let go of it.
    tour.Stop();
    EXPECT_FALSE(tour.IsRunning());
}

TEST_F(Tour, ToolWindowExistsOnlyInDebugMode)
{
    KVRuntime::SetDebug(false);
    auto quiet = startedTour();
    EXPECT_FALSE(TGuideToolWindow::Instance());
    // This tour is ended before debug mode goes on, so the tool window found below can only come
    // from the second tour.
    quiet.reset();

    KVRuntime::SetDebug(true);
    auto tour = startedTour();
    TGuideToolWindow* window = TGuideToolWindow::Instance();
    ASSERT_TRUE(window);
    EXPECT_EQ(window->HotKey(), QStringLiteral("Shift+Ctrl+F12"));
    EXPECT_TRUE(window->LogText().contains(QStringLiteral("注册热键Shift+Ctrl+F12成功！")));
    EXPECT_TRUE(window->LogText().contains(QStringLiteral("找到有效步数：3")));
    // Leaving the first step writes the history file that the delete button is to remove.
    tour->NextStep();
    // Emptied so that the messages looked for below stem from the two clicks.
    window->ClearLog();
    EXPECT_TRUE(QFile::exists(historyFile()));
    // The delete button's action, then again without a file.
    QList<QPushButton*> buttons = window->findChildren<QPushButton*>();
    // Found by its caption among the push buttons, so a new caption has to be changed here as
    // well.
    auto* remove = *std::find_if(buttons.begin(), buttons.end(), [](QPushButton* b) {
        return b->text() == QStringLiteral("删除浏览记录");
    });
    remove->click();
    EXPECT_FALSE(QFile::exists(historyFile()));
    remove->click();
    EXPECT_TRUE(window->LogText().contains(QStringLiteral("已清除历史文件:") + historyFile()));
    EXPECT_TRUE(window->LogText().contains(QStringLiteral("当前历史文件为:[") + historyFile() +
                                           QStringLiteral("] 清除失败！")));
    tour.reset();
    EXPECT_FALSE(TGuideToolWindow::Instance()); // it goes with the tour that made it
}

TEST_F(Tour, OverlayOverTheMainWindowAtTwoSteps)
{
    auto tour = startedTour();
    // The bare window is grabbed once and serves both as the background of the pictures and as the
    // reference for their pixels.
    const QImage window = frame->grab().toImage().convertToFormat(QImage::Format_ARGB32);
    const auto composed = [&](const QString& name) {
        // A QImage shares its pixels until it is written to. The painter makes this copy separate,
        // so the reference stays unchanged.
        QImage picture = window;
        QPainter painter(&picture);
        painter.drawImage(0, 0, tour->RenderOverlay());
        // Painting has to be finished before the picture is saved and returned.
        painter.end();
        EXPECT_TRUE(picture.save(KVTest::outputFolder() + name));
        return picture;
    };
    const QImage first = composed(QStringLiteral("tour_step1.png"));
    const QRect light = tour->Highlight();
    // Inside the light the window shows as it is; far from it the mask darkens it.
    const QPoint inside = light.center();
    EXPECT_EQ(first.pixel(inside), window.pixel(inside));
    const QPoint away(20, 200);
    EXPECT_LT(qGray(first.pixel(away)), qGray(window.pixel(away)));
    // Asks for a clear difference of more than 40 grey levels, so that a barely visible mask would
    // not pass.
    EXPECT_GT(qGray(window.pixel(away)) - qGray(first.pixel(away)), 40);

    tour->NextStep();
    tour->NextStep(); // the light area of the last step
    const QImage last = composed(QStringLiteral("tour_step3.png"));
    // The centre of the light area: 200 + 300 / 2 and 150 + 120 / 2.
    EXPECT_EQ(last.pixel(QPoint(350, 210)), window.pixel(QPoint(350, 210)));
    // The place lit in the first step is covered by the mask now, so the light has moved and not
    // merely grown.
    EXPECT_NE(last.pixel(inside), window.pixel(inside));
}

TEST_F(Tour, LongMessagesScrollWithTheScrollButtons)
{
    // Thirty short lines, parted by the two characters \n as in a guide file: more than the
    // message box can show at once.
    QString lines;
    for (int i = 1; i <= 30; ++i)
        lines += QStringLiteral("第%1行\\n").arg(i);
    writeText(guideFolder() + QStringLiteral("Long.xml"),
              guideXml(Forms,
                       QStringLiteral("<Step ID=\"L1\" FormID=\"Base\"><Content Title=\"长\">%1"
                                      "</Content></Step>")
                           .arg(lines),
                       "Long"));
    TFunNavigation tour;
    tour.SetTarget(frame.get());
    ASSERT_TRUE(tour.parseConfig(guideFolder(), QStringLiteral("Long.xml")));
    tour.StartOn(frame.get());
    (void)tour.RenderOverlay();
    // The line counts are read after a rendering, and a new message is rendered again before its
    // buttons are checked.
    ASSERT_GT(tour.TotalLines(), tour.VisibleLines());
    EXPECT_TRUE(tour.ButtonShown(*button(tour, QStringLiteral("PageDown"))));
    press(tour, QStringLiteral("PageDown"));
    // In spite of its name the button moves the text by a single line.
    EXPECT_EQ(tour.FirstVisibleLine(), 1);
    press(tour, QStringLiteral("PageUp"));
    press(tour, QStringLiteral("PageUp"));
    EXPECT_EQ(tour.FirstVisibleLine(), 0);

    // A short message: no scroll buttons.
    tour.SetMessage(QStringLiteral("短"));
    (void)tour.RenderOverlay();
    EXPECT_FALSE(tour.ButtonShown(*button(tour, QStringLiteral("PageDown"))));
}

TEST_F(Tour, InstalledMakerGivesTheMainWindowItsToursAndOpensPages)
{
    QStringList opened;
    // Only the opener of pages is given here; it notes the address and the options and opens
    // nothing.
    InstallFunNavigation(
        {[&](const QString& url, const QString& options) { opened << url + u'|' + options; },
         {},
         {}});
    IFunctionNavInterface* guide = MainFrameFunNavigation(frame.get());
    IFunctionNavInterface* assistant =
        MainFrameFunNavigationEx(frame.get(), [](const QString&) { return true; });
    EXPECT_TRUE(dynamic_cast<TFunNavigation*>(guide));
    // The assistant's class derives from the guide's, so the cast above would accept both. This
    // check tells them apart.
    EXPECT_FALSE(dynamic_cast<TFunNavigationEx*>(guide));
    ASSERT_TRUE(dynamic_cast<TFunNavigationEx*>(assistant));
    // Asking again gives the same tour and does not make a second one.
    EXPECT_EQ(MainFrameFunNavigation(frame.get()), guide);

    auto& tour = dynamic_cast<TFunNavigation&>(*guide);
    ASSERT_TRUE(tour.parseConfig(guideFolder(), QStringLiteral("Main.xml")));
    tour.StartOn(frame.get());
    tour.NextStep();
    // The third step is the one with a URL in its content, which the button opens.
    tour.NextStep();
    TNavButtonDesc web;
    web.Action = NavActions::OpenWeb;
    web.Y = 100;
    ASSERT_TRUE(tour.AddButton(web));
    press(tour, NavActions::OpenWeb);
    // The handler may put another address in place of the step's. It is set between the two
    // presses, so the first opens the address unchanged and the second the replaced one.
    tour.SetOnOpenUrl([](TFunNavigation*, const QString& url, QString& replaced) {
        replaced = url + QStringLiteral("?from=guide");
    });
    press(tour, NavActions::OpenWeb);
    EXPECT_EQ(opened, QStringList({"http://127.0.0.1:1/help|OpenMode=2;HideToolBar=0",
                                   "http://127.0.0.1:1/help?from=guide|OpenMode=2;HideToolBar=0"}));
    // The maker and the factories belong to the whole process, and the opener refers to a list
    // local to this test. They are emptied before that list goes.
    InstallFunNavigation({});
    SetFunNavigationFactory({});
    SetFunNavigationExFactory({});
}

// 3034 starts the micro portal's guide of the current function ("CustomGuideFile" of its system
// file) on the main window, once a file is named and there, and leaves a running tour alone.
TEST_F(Tour, TheMicroPortalsGuideOfTheCurrentFunctionStartsOn3034)
{
    InstallFunNavigation({});
    // Receives the message 3034. As a local it is destroyed before the fixture's window, to which
    // it refers.
    TMainFrameAtWork atWork(*frame, TMainFrameServices{});
    const TSubAppInfo portal = MicroPortalFixture::registerMicroPortal(m_install);
    // Sends the message and tells whether a tour is running afterwards. The calls below add one
    // missing condition at a time: the current function, the file name, then the file itself.
    const auto showGuide = [&] {
        KVWin::sendMessage(atWork.Commands().Handle(), MainFrameCmd::ShowCustomGuide, 0, 0);
        return MainFrameFunNavigation(frame.get())->IsRunning();
    };
    EXPECT_FALSE(showGuide()) << "no current function";
    KVRuntime::SetCurFunc(portal.shortCode, QStringLiteral("0101"));
    EXPECT_FALSE(showGuide()) << "no guide named for the function";
    // The key is the code of the function and the value a file name relative to the portal's
    // folder.
    ASSERT_TRUE(KVRuntime::WriteIniValueString(portal.path + portal.sysConfigFile,
                                               QStringLiteral("CustomGuideFile"),
                                               QStringLiteral("0101"), QStringLiteral("Tour.xml")));
    EXPECT_FALSE(showGuide()) << "the named file is missing";
    writeText(portal.path + QStringLiteral("Tour.xml"), guideXml(Forms, Steps, "PortalTour"));
    ASSERT_TRUE(showGuide());
    auto* tour = dynamic_cast<TFunNavigation*>(MainFrameFunNavigation(frame.get()));
    ASSERT_TRUE(tour);
    tour->NextStep();
    // True because the tour is still running. The index checked next tells that it was not started
    // anew, which would have put it back to 0.
    EXPECT_TRUE(showGuide());
    EXPECT_EQ(tour->StepIndex(), 1) << "a running tour goes on where it is";

    // The current function, the register of sub-applications and the factories outlive the test,
    // so each is reset for the tests that follow.
    KVRuntime::SetCurFunc(QString(), QString());
    SubApps::Clear();
    SetFunNavigationFactory({});
    SetFunNavigationExFactory({});
}

TEST_F(Tour, OverlayFollowsItsTargetWindow)
{
    QWidget form;
    form.setObjectName(QStringLiteral("frm_Follow"));
    form.setGeometry(100, 100, 400, 300);
    form.show();
    writeText(guideFolder() + QStringLiteral("Follow.xml"),
              guideXml(Forms, QStringLiteral("<Step ID=\"F1\" FormID=\"Base\"/>"), "Follow"));
    TFunNavigation tour;
    tour.SetTarget(&form);
    ASSERT_TRUE(tour.parseConfig(guideFolder(), QStringLiteral("Follow.xml")));
    tour.StartOn(&form);
    // The overlay is placed in screen coordinates and covers the inside of the form without its
    // frame.
    EXPECT_EQ(tour.geometry(), QRect(form.mapToGlobal(QPoint(0, 0)), form.size()));

    form.setGeometry(300, 200, 500, 350);
    // The overlay follows on window events, so the test lets events run until the new place is
    // taken.
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return tour.geometry() == QRect(form.mapToGlobal(QPoint(0, 0)), form.size()); }));
    form.hide();
    EXPECT_TRUE(QTest::qWaitFor([&] { return !tour.isVisible(); }));
    form.show();
    EXPECT_TRUE(QTest::qWaitFor([&] { return tour.isVisible(); }));
    // Hiding the form only hides the overlay; the tour itself has gone on and is still running
    // when both return.
    EXPECT_TRUE(tour.IsRunning());
    tour.close(); // Alt+F4 on the overlay
    // The overlay refuses to be closed by itself, so the tour cannot be left running without a
    // visible overlay.
    EXPECT_TRUE(tour.isVisible());
}

TEST_F(Tour, TourEndsWhenItsTargetWindowGoes)
{
    // Held by a pointer so that the form can be deleted in the middle of the test while the tour
    // lives on.
    auto form = std::make_unique<QWidget>();
    form->setObjectName(QStringLiteral("frm_Gone"));
    form->resize(300, 200);
    form->show();
    writeText(guideFolder() + QStringLiteral("Gone.xml"),
              guideXml(Forms, QStringLiteral("<Step ID=\"G1\" FormID=\"Base\"/>"), "Gone"));
    TFunNavigation tour;
    tour.SetTarget(form.get());
    ASSERT_TRUE(tour.parseConfig(guideFolder(), QStringLiteral("Gone.xml")));
    tour.StartOn(form.get());
    ASSERT_TRUE(tour.IsRunning());
    // No events are processed between this and the checks, so the tour has to end while the form
    // is being destroyed.
    form.reset();
    EXPECT_FALSE(tour.IsRunning());
    // The tour has dropped its target, so nothing it does later can reach the deleted form.
    EXPECT_FALSE(tour.Target());
    EXPECT_FALSE(tour.isVisible());
}

} // namespace

} // namespace tour_test
