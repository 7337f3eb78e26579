// The main window offscreen: its size per frame code, its place on an injected work area, the
// persisted window state, the caption links, the proxy hand-over, the banner registry and the
// banner chain, and a picture of the whole window with a banner and a left menu.
#include "KVRecordingEnvUpdate.h"
#include "KVTestSupport.h"
#include "MicroPortalFixture.h"
#include "core/f_DataVO.h"
#include "core/f_GlobalDefine.h"
#include "foundation/TCrypt.h"
#include "mainwindow/f_AppMenuBarPresenter.h"
#include "mainwindow/f_AppStandardBanner.h"
#include "mainwindow/f_BaseAppBanner.h"
#include "mainwindow/f_MainFrame.h"
#include "mainwindow/f_PortalApplication.h"
#include "runtime/KVConfig.h"
#include "runtime/KVLog.h"
#include "runtime/KVServices.h"
#include "runtime/KVSession.h"
#include "runtime/KVSubApps.h"
#include "uikit/f_MenuBar.h"
#include "uikit/f_zoomForm.h"
#include "views/f_KVViewModels.h"

#include <QAccessible>
#include <QDir>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QTest>
#include <QTimer>
#include <QWindow>
#include <gtest/gtest.h>
#include <stdexcept>

namespace mainframe_test {

using namespace MainFrameLayout;
using f_MenuBar::TQzMenuItem;

namespace {

// Does not start at 0,0, so a placement that forgets the work area's origin shows. A window of
// 1010 x 688 centred on it lies at x = 100 + (1920 - 1010) / 2 = 555 and y = 40 + (1040 - 688) / 2
// = 216.
const QRect OffsetWorkArea(100, 40, 1920, 1040);

using KVTest::RecordingEnvUpdate;

// A deal whose bar binding fails, to see the banner's failure texts.
class FailingDeal final : public IBaseBannerDeal
{
public:
    int ApplyPanelToControl(QWidget*, IPanel*) override
    {
        ++applied;
        return 0;
    }
    void ApplyImageToImage(QWidget*, IImageModel*) override { ++applied; }
    void ResolveImagePath(const QString&, const QString&, QString&) override {}
    void ApplyImageToPanel(QWidget*, IImageModel*) override { ++applied; }
    // Counts before it throws, so a failed attempt is in bound as well. That lets a test tell a
    // chain that stopped at the first bar from one that went on to the others.
    void BindMenuBar(f_MenuBar::TMenuBar*, IActionList*, int) override
    {
        ++bound;
        if (failBars)
            throw std::runtime_error("bad bar");
    }
    void SetMenuBarTransparent(f_MenuBar::TMenuBar*) override {}
    void BindChannelItem(TQzMenuItem*, IAction*, int) override {}
    QString GetDealErrorText() override { return error; }
    void SetDealErrorText(const QString& text) override { error = text; }
    bool LoadIndustryList(THyList&) override { return false; }
    bool ChangeIndustry(const THyInfo*) override { return false; }
    bool IsChannelVisible(IAction*) override { return true; }
    TListItemSelect GetSelectHandler() override { return {}; }
    TExecPropModel* CreateExecProp(IExecPropModel*, void*) override { return nullptr; }

    // On by default; a test switches it off to run the same chain again with bars that bind.
    bool failBars = true;
    int bound = 0;
    int applied = 0;
    QString error;
};

QString debugLog()
{
    return KVTest::readLines(KVRuntime::DebugLogFile()).join(u'\n');
}

// The tests share settings that live as long as the process: the frame code, the registered
// sub-applications, the environment updater and the dispatcher's host. The fixture puts them into
// a known state before each test and lets go of them afterwards.
class MainFrame : public ::testing::Test
{
protected:
    void SetUp() override
    {
        SubApps::Clear();
        KVRuntime::SetFrameAppCode(QStringLiteral("A01"));
        KVRuntime::GetMainFrameDataVO()->delParameter(QStringLiteral("VOVI_HIDELOGOUT"));
        // Without a stored value the window starts maximised. Storing 0 here gives the tests a
        // window in the normal state, whose size and place they can check.
        setUserValue("MainView", "MaxWindowState", "0");
    }
    void TearDown() override
    {
        KVRuntime::SetFrameAppCode(QString());
        KVRuntime::Services::SetEnvUpdate(nullptr);
        // The dispatcher is shared by the tests, and a frame handed to it as host is a local of
        // the test body, already destroyed when this runs. Clearing the host keeps that pointer
        // from reaching the next test.
        GetNavigateDispatch()->SetHost(nullptr);
        SubApps::Clear();
    }
    static void setUserValue(const char* section, const char* key, const QString& value)
    {
        // ASSERT leaves this helper only. The calling test goes on after a failed write, though it
        // is reported as failed.
        ASSERT_TRUE(
            KVRuntime::SetUserConfigParam(QLatin1String(section), QLatin1String(key), value));
    }
    static void setSysValue(const char* section, const char* key, const QString& value)
    {
        ASSERT_TRUE(KVRuntime::WriteIniValueString(
            KVRuntime::GetSysConfigFile(), QLatin1String(section), QLatin1String(key), value));
    }
    // Both outside dependencies of the window are replaced: the work area is a fixed rectangle,
    // copied into the lambda, and addresses to open are noted in opened with success reported. The
    // second lambda captures the fixture, which outlives the frames made in the test bodies.
    std::unique_ptr<Tfrm_MainFrame> makeFrame(QRect workArea = OffsetWorkArea)
    {
        return std::make_unique<Tfrm_MainFrame>([workArea] { return workArea; },
                                                [this](const QUrl& url) {
                                                    opened << url.toString();
                                                    return true;
                                                });
    }

    // As a member it exists before SetUp runs and until after TearDown, so the settings written
    // there go to the temporary installation.
    KVTest::TempInstallation m_install;
    QStringList opened;
};

TEST_F(MainFrame, SizePerFrameCodeCentredOnTheWorkAreaOnce)
{
    struct Row
    {
        const char* frameCode;
        QRect workArea;
        QRect expected;
    };
    // Half of what the window leaves free goes on each side: (1920 - 1010) / 2 = 455 and (1040 -
    // 688) / 2 = 176, or 160 for the height of 720, plus the work area's origin. The last area is
    // smaller than the window, which then keeps its full size and starts at the area's top left
    // corner, here with a negative x.
    const Row rows[] = {
        {"A01", QRect(0, 0, 1920, 1040), QRect(455, 176, 1010, 688)},
        {"A02", QRect(0, 0, 1920, 1040), QRect(455, 160, 1010, 720)},
        {"A03", OffsetWorkArea, QRect(555, 200, 1010, 720)},
        {"A01", QRect(-1280, 30, 800, 600), QRect(-1280, 30, 1010, 688)},
    };
    for (const Row& row : rows) {
        KVRuntime::SetFrameAppCode(QLatin1String(row.frameCode));
        auto frame = makeFrame(row.workArea);
        frame->show();
        EXPECT_EQ(frame->geometry(), row.expected) << row.frameCode;
        EXPECT_EQ(frame->WorkArea(), row.workArea);
    }
    // A window the user moved stays where it was put when shown again.
    auto frame = makeFrame();
    frame->show();
    frame->move(300, 300);
    frame->hide();
    frame->show();
    EXPECT_EQ(frame->pos(), QPoint(300, 300));
    // Asking for the normal state discards the place the user chose. The height of 688 belongs to
    // A01, the frame code that the last row of the table left set.
    frame->SetWindowState(0);
    EXPECT_EQ(frame->geometry(), QRect(555, 216, 1010, 688)) << "normal state centres again";
}

TEST_F(MainFrame, WindowStateIsPersistedAndReappliedAtTheNextStart)
{
    // No stored value: the first start is maximised over the work area.
    ASSERT_TRUE(QFile::remove(KVRuntime::GetUserConfigFile()));
    // SetUp has stored a state for this test, so the removal just above is what makes this a true
    // first start.
    auto first = makeFrame();
    first->show();
    // Maximised by the window system, which therefore knows the state.
    EXPECT_EQ(first->WindowState(), 2);
    EXPECT_TRUE(first->isMaximized());
    // Maximised, the window is neither moved by its caption nor sized by its edges: the zoom
    // form that does both rests until the window is normal again.
    EXPECT_FALSE(first->ZoomForm()->Active());
    first->ToggleMaximize();
    EXPECT_EQ(first->WindowState(), 0);
    EXPECT_FALSE(first->isMaximized());
    EXPECT_TRUE(first->ZoomForm()->Active());
    EXPECT_EQ(
        KVRuntime::GetUserConfigParam(QStringLiteral("MainView"), QStringLiteral("MaxWindowState")),
        QStringLiteral("0"));
    // The first window goes before the second is made, so what the second one shows can come from
    // the stored settings alone.
    first.reset();

    auto second = makeFrame();
    second->show();
    EXPECT_EQ(second->WindowState(), 0);
    EXPECT_EQ(second->size(), QSize(1010, 688));
    second->ToggleMaximize();
    EXPECT_EQ(
        KVRuntime::GetUserConfigParam(QStringLiteral("MainView"), QStringLiteral("MaxWindowState")),
        QStringLiteral("1"));
    EXPECT_TRUE(second->isMaximized());

    // The window system's own maximise and restore are taken as the window's state.
    second->showNormal();
    EXPECT_EQ(second->WindowState(), 0);
    EXPECT_EQ(
        KVRuntime::GetUserConfigParam(QStringLiteral("MainView"), QStringLiteral("MaxWindowState")),
        QStringLiteral("0"));
    second->showMaximized();
    EXPECT_EQ(second->WindowState(), 2);
    // Minimised and restored by the desktop, it comes back maximised.
    second->SetWindowState(1);
    EXPECT_TRUE(second->isMinimized());
    // Plays the desktop's restore: just the minimised flag is taken away and the other flags stay,
    // among them the one for maximised. SetWindowState is left out on purpose, since the desktop
    // does not call it.
    second->setWindowState(second->windowState() & ~Qt::WindowMinimized);
    EXPECT_EQ(second->WindowState(), 2);
    EXPECT_TRUE(second->isMaximized());
}

// Each operator's window comes back where and as large as that operator left it in the normal
// state, or maximised; a place that no longer lies on the work area is moved onto it.
TEST_F(MainFrame, NormalPlaceAndSizeComeBackPerOperator)
{
    TDataVO* user = KVRuntime::GetUserInfoVO();
    // Changes the operator in the shared user data. Frames made afterwards find the place kept
    // under this code.
    const auto logIn = [user](const char* code) {
        user->setStringParameter(QStringLiteral("CZY_DM"), QLatin1String(code));
    };
    // One session of an operator: open, bring to the normal state if it started maximised, place,
    // maximise if asked, close. The geometry is set in the normal state because that is the place
    // to be remembered; maximising comes after it and must not overwrite it.
    const auto leave = [this](QRect bounds, bool maximised) {
        auto frame = makeFrame();
        frame->show();
        if (frame->WindowState() == 2)
            frame->ToggleMaximize();
        frame->setGeometry(bounds);
        if (maximised)
            frame->ToggleMaximize();
        frame->close();
    };
    logIn("op1");
    leave(QRect(300, 200, 1000, 640), false);
    logIn("op2");
    leave(QRect(400, 100, 900, 500), true);

    struct Row
    {
        const char* code;
        QRect expected;
        int state;
    };
    const Row rows[] = {
        {"op1", QRect(300, 200, 1000, 640), 0},
        {"op2", QRect(), 2},                    // maximised by the window system
        {"op3", QRect(555, 216, 1010, 688), 0}, // nothing kept yet: the normal size, centred
    };
    logIn("op3");
    // The third operator has no stored state and would start maximised, which hides the geometry
    // to be checked. The table still expects the second operator's window maximised after this
    // write, so the state is kept for each operator apart.
    setUserValue("MainView", "MaxWindowState", QStringLiteral("0"));
    for (const Row& row : rows) {
        logIn(row.code);
        auto frame = makeFrame();
        frame->show();
        EXPECT_EQ(frame->WindowState(), row.state) << row.code;
        EXPECT_EQ(frame->isMaximized(), row.state == 2) << row.code;
        // A maximised window's rectangle is the window system's affair, so the geometry is
        // compared for the normal state alone and the empty rectangle of "op2" is never looked at.
        if (row.state == 0) {
            EXPECT_EQ(frame->geometry(), row.expected) << row.code;
        }
    }

    // Left partly beyond the work area's right and lower edges, larger than a smaller screen.
    logIn("op1");
    leave(QRect(1700, 900, 1000, 640), false);
    auto back = makeFrame(QRect(0, 0, 1366, 600));
    back->show();
    // The width of 1000 fits into 1366 and stays, while the height of 640 is cut to the 600 there
    // are. Then the window is pushed back inside: x = 1366 - 1000 = 366 and y = 0.
    EXPECT_EQ(back->geometry(), QRect(366, 0, 1000, 600));
    // The user data outlives the test; a code left in it would make later tests run as this
    // operator.
    user->delParameter(QStringLiteral("CZY_DM"));
}

// The hidden legacy title strip shows the application's title (unless the individuation hides
// it) and maximises or restores the window on a double-click; the caption strip takes the
// picture the system configuration names under the program folder.
TEST_F(MainFrame, TheTitleStripNamesTheApplicationAndTheCaptionShowsItsPicture)
{
    setSysValue("individuation", "AppTitle", QStringLiteral("瀚舟测试台"));
    QImage picture(24, 12, QImage::Format_RGB32);
    picture.fill(Qt::darkBlue);
    ASSERT_TRUE(QDir().mkpath(KVRuntime::GetAppPath() + QStringLiteral("Images")));
    ASSERT_TRUE(picture.save(KVRuntime::GetAppPath() + QStringLiteral("Images/caption.png")));
    setSysValue("MainView", "CapImg", QStringLiteral("Images/caption.png"));
    auto frame = makeFrame();
    frame->show();
    EXPECT_TRUE(frame->pnl_head()->isHidden());
    for (QLabel* title : {frame->lbl_xtmc(), frame->lbl_xtmc2()}) {
        EXPECT_EQ(title->text(), QStringLiteral("瀚舟测试台"));
        // isHidden() tells whether the label itself was hidden. isVisible() would be false in any
        // case here, because the strip around it is hidden.
        EXPECT_FALSE(title->isHidden());
    }
    EXPECT_EQ(frame->imgAppCaption()->pixmap().size(), QSize(24, 12));
    const int state = frame->WindowState();
    QTest::mouseDClick(frame->lbl_xtmc(), Qt::LeftButton);
    EXPECT_NE(frame->WindowState(), state);

    setSysValue("individuation", "HideTitle", QStringLiteral("1"));
    // Names a file that does not exist: the caption picture then stays empty, and the window opens
    // all the same. A second frame is made to take up the changed settings.
    setSysValue("MainView", "CapImg", QStringLiteral("Images/missing.png"));
    auto hidden = makeFrame();
    hidden->show();
    EXPECT_TRUE(hidden->lbl_xtmc()->isHidden());
    EXPECT_TRUE(hidden->lbl_xtmc2()->isHidden());
    EXPECT_TRUE(hidden->imgAppCaption()->pixmap().isNull());
}

// When the window shows, the banner's own area takes the colour of the right picture's pixel
// (1, 5), and the "more" pop-up's holder takes the banner's middle picture.
TEST_F(MainFrame, TheBannerAreaTakesTheColourItsRightPictureEndsIn)
{
    auto frame = makeFrame();
    IAppBannerIntf* banner = nullptr;
    frame->GetAppBanner(QString(), banner);
    ASSERT_TRUE(banner);
    auto* right = dynamic_cast<TPicturePanel*>(banner->GetPnlNavbar_right());
    auto* middle = dynamic_cast<TPicturePanel*>(banner->GetPnlNavbar_Main());
    ASSERT_TRUE(right && middle);
    QImage edge(8, 8, QImage::Format_RGB32);
    edge.fill(Qt::red);
    // The one pixel that counts differs from the red around it, so reading any other place in the
    // picture gives the wrong colour.
    edge.setPixelColor(1, 5, QColor(0x12, 0x34, 0x56));
    // The pictures have to be in place before show(), since the colour and the pop-up's background
    // are taken from them at that moment.
    right->SetBackground(QPixmap::fromImage(edge));
    QPixmap centre(8, 8);
    centre.fill(Qt::blue);
    middle->SetBackground(centre);

    frame->show();
    EXPECT_EQ(banner->GetPnlAppBanner()->palette().color(QPalette::Window),
              QColor(0x12, 0x34, 0x56));
    EXPECT_TRUE(banner->GetPnlAppBanner()->autoFillBackground());
    EXPECT_EQ(frame->vundpnlMore()->Background().toImage().pixelColor(0, 0), QColor(Qt::blue));
}

// Once the main window exists, an exception escaping an event handler is written to the log as
// "系统异常:" and the program goes on; before, it goes on unguarded.
TEST_F(MainFrame, AnEventHandlersExceptionIsLoggedOnceTheWindowExists)
{
    // A frame made by an earlier test may have left its handler installed. It is removed first,
    // because the check below needs the exception to come through DeliverGuarded.
    SetAppExceptionEvent({});
    EXPECT_THROW(DeliverGuarded([]() -> bool { throw std::runtime_error("early"); }),
                 std::runtime_error);
    // Making the window is enough to install the handler; it is not shown here.
    auto frame = makeFrame();
    // False stands for a call that ended in an exception. A call that returns normally passes its
    // own result on, as the true further down shows.
    EXPECT_FALSE(DeliverGuarded([]() -> bool { throw std::runtime_error("页面出错"); }));
    EXPECT_TRUE(QString::fromUtf8(KVTest::readFile(KVRuntime::FrameworkLogFile()))
                    .contains(QStringLiteral("系统异常:页面出错")));
    EXPECT_TRUE(DeliverGuarded([] { return true; }));
    // The handler belongs to the process and not to the frame, so it is taken away again for the
    // tests that follow.
    SetAppExceptionEvent({});
}

TEST_F(MainFrame, CaptionLinksHideByTheirRules)
{
    struct Row
    {
        const char* key;
        bool frameHidesLogout;
        // The one link that this row's setting must hide. The others have to stay, which catches a
        // setting wired to the wrong link.
        CaptionLink hidden;
    };
    const Row rows[] = {
        {"hideexit", false, ExitLink},       {"hidelogout", false, LogoutLink},
        {"hidehelp", false, HelpLink},       {"hideurl", false, DeveloperLink},
        {"hideaffiche", false, NoticesLink}, {nullptr, true, LogoutLink},
    };
    for (const Row& row : rows) {
        // The settings file carries over from row to row, so every key goes back to 0 before the
        // row's own is set. Otherwise the links hidden by earlier rows would stay hidden.
        for (const char* key : {"hideexit", "hidelogout", "hidehelp", "hideurl", "hideaffiche"})
            setSysValue("SysCofig", key, QStringLiteral("0"));
        if (row.key)
            setSysValue("SysCofig", row.key, QStringLiteral("1"));
        // Written in every row, also as 0, for the same reason: this value lives in the shared
        // frame data. In the last row it is the sole cause, as no key is set there.
        KVRuntime::GetMainFrameDataVO()->setStringParameter(
            QStringLiteral("VOVI_HIDELOGOUT"),
            row.frameHidesLogout ? QStringLiteral("1") : QStringLiteral("0"));
        auto frame = makeFrame();
        frame->show();
        for (int link = 0; link < CaptionLinkCount; ++link) {
            const bool shown = link != row.hidden;
            EXPECT_EQ(!frame->CaptionLink(CaptionLink(link))->isHidden(), shown)
                << (row.key ? row.key : "VOVI_HIDELOGOUT") << " link " << link;
            // A link may come without a separator, so a null pointer is passed over. Where there
            // is one, it has to come and go with its link, or a stray line would be left in the
            // caption.
            if (QLabel* separator = frame->CaptionSeparator(CaptionLink(link))) {
                EXPECT_EQ(!separator->isHidden(), shown) << "separator " << link;
            }
        }
    }
    EXPECT_FALSE(makeFrame()->lblAbout()->isHidden());
    setSysValue("SysCofig", "hideabout", QStringLiteral("1"));
    auto frame = makeFrame();
    frame->show();
    EXPECT_TRUE(frame->lblAbout()->isHidden());
}

TEST_F(MainFrame, TheStatusBarShowsTheConfiguredContactInThePlainFontOfAbout)
{
    // With no contact configured the label is hidden instead of taking up room with an empty text.
    EXPECT_TRUE(makeFrame()->lblTelMe()->isHidden());
    setSysValue("individuation", "TelMe", QStringLiteral("客服电话：400-000-0000"));
    auto frame = makeFrame();
    frame->show();
    QLabel* telMe = frame->lblTelMe();
    EXPECT_FALSE(telMe->isHidden());
    EXPECT_EQ(telMe->text(), QStringLiteral("客服电话：400-000-0000"));
    EXPECT_EQ(telMe->font().family(), frame->lblAbout()->font().family());
    EXPECT_FALSE(telMe->font().underline());
}

TEST_F(MainFrame, CaptionLinksArePlacedFromTheRightEdge)
{
    const std::array<int, CaptionLinkCount> widths{30, 30, 30, 80, 50};
    // The run is laid from the right: the exit link ends 20 before the edge, at 1000 - 20 - 30 =
    // 950. Its separator, 4 wide, stands 10 further left at 950 - 10 - 4 = 936, and the logout
    // link again 10 further at 936 - 10 - 30 = 896.
    auto places = ArrangeCaptionLinks(1000, {true, true, true, true, true}, widths, 4);
    EXPECT_EQ(places[ExitLink].linkLeft, 1000 - 30 - 20);
    EXPECT_EQ(places[ExitLink].separatorLeft, 950 - 10 - 4);
    EXPECT_EQ(places[LogoutLink].linkLeft, 936 - 10 - 30);
    EXPECT_EQ(places[NoticesLink].linkLeft, places[DeveloperLink].separatorLeft - 10 - 50);
    // Hidden links take no room. Without exit the logout link lies at 1000 - 10 - 30 = 960, and
    // the developer link follows directly after its separator although the link between them is
    // off.
    places = ArrangeCaptionLinks(1000, {false, true, false, true, false}, widths, 4);
    EXPECT_EQ(places[LogoutLink].linkLeft, 1000 - 10 - 30) << "without exit the run starts at 990";
    EXPECT_EQ(places[DeveloperLink].linkLeft, places[LogoutLink].separatorLeft - 10 - 80);
}

TEST_F(MainFrame, ListPanelWidth)
{
    // The values sit on both sides of each limit: 181 and 249 are kept as remembered, while 180
    // and 250 fall outside and give the standard width of 195.
    for (const auto& [remembered, width] :
         {std::pair{180, 195}, std::pair{181, 181}, std::pair{249, 249}, std::pair{250, 195}})
        EXPECT_EQ(ListPanelWidth(remembered), width) << remembered;
}

TEST_F(MainFrame, TheCollapseArrowFollowsTheSplitterWhenTheListPanelGoes)
{
    auto frame = makeFrame();
    EXPECT_TRUE(frame->ListPanelShown()) << "the list panel counts as shown from the start";
    frame->SetListPanelShown(true);
    frame->show();
    // Lets the event loop run so that the layout is done before positions are compared; the same
    // holds after the list panel has been hidden.
    QTest::qWait(20);
    QWidget* splitter = frame->findChild<QWidget*>(QStringLiteral("AppSplitter"));
    ASSERT_TRUE(splitter);
    // Reads both geometries anew at each call, since splitter and arrow move between the checks.
    // The left edges must agree and the arrow's centre must lie on the splitter, so an arrow at
    // the right x but above or below it fails too.
    const auto onSplitter = [&] {
        return frame->AppSplitterArrow()->geometry().left() == splitter->geometry().left() &&
               splitter->geometry().contains(frame->AppSplitterArrow()->geometry().center());
    };
    EXPECT_TRUE(onSplitter());
    frame->SetListPanelShown(false);
    QTest::qWait(20);
    EXPECT_LT(splitter->geometry().left(), 20) << "the splitter moved to the left edge";
    EXPECT_TRUE(onSplitter()) << "the arrow stayed at " << frame->AppSplitterArrow()->x();
}

// While a function runs the window takes no click, key or shortcut from the person, yet the
// keys stay where they were and go where a page opened meanwhile puts them.
TEST_F(MainFrame, WhileHeldTheWindowTakesNoInputButKeepsTheKeys)
{
    auto frame = makeFrame();
    frame->SetToolAreaShown(true);
    int closes = 0;
    // The first handler is the one for closing a page. Counting its calls shows whether Ctrl+W got
    // through.
    frame->SetPageHandlers([&closes] { ++closes; }, {});
    frame->EnablePageClose(true);
    frame->show();
    frame->activateWindow();
    // Keys and focusWidget() depend on the window being active, so the test stops here if that
    // does not happen.
    ASSERT_TRUE(QTest::qWaitForWindowActive(frame.get()));
    QWindow* window = frame->windowHandle();
    auto* before = new QLineEdit(frame->pnl_Client());
    before->show();
    before->setFocus();
    // One letter, one shortcut and one click on the page's maximise button. They are sent to the
    // native window and not to a widget, so they take the way of real input and pass the place
    // where it can be held back.
    const auto act = [&] {
        QTest::keyClick(window, 'a');
        QTest::keyClick(window, Qt::Key_W, Qt::ControlModifier);
        QWidget* max = frame->pngbtnPageMax();
        // The click is given in the window's coordinates, so the button's centre is mapped to the
        // frame.
        QTest::mouseClick(window, Qt::LeftButton, {},
                          max->mapTo(frame.get(), max->rect().center()));
    };

    frame->HoldInput(true);
    EXPECT_EQ(QApplication::focusWidget(), before);
    auto* opened = new QLineEdit(frame->pnl_Client());
    opened->show();
    opened->setFocus();
    EXPECT_EQ(QApplication::focusWidget(), opened) << "a page shown meanwhile takes the keys";
    act();
    EXPECT_EQ(opened->text(), QString());
    EXPECT_EQ(closes, 0);
    EXPECT_EQ(frame->PageMode(), 1);

    frame->HoldInput(false);
    // The same three inputs once more, now with effect: the letter arrives, the page closes once
    // and the page mode goes from 1 to 2. This proves that the hold stopped them before and not a
    // wrong target.
    act();
    EXPECT_EQ(opened->text(), QStringLiteral("a"));
    EXPECT_EQ(closes, 1);
    EXPECT_EQ(frame->PageMode(), 2);
}

TEST_F(MainFrame, DeveloperLinkOpensOnlyWebAddresses)
{
    auto frame = makeFrame();
    EXPECT_TRUE(frame->OpenDeveloperUrl(QStringLiteral("https://dev.example.test/help")));
    EXPECT_FALSE(frame->OpenDeveloperUrl(QStringLiteral("file:///usr/bin/xterm")));
    EXPECT_FALSE(frame->OpenDeveloperUrl(QStringLiteral("/usr/bin/xterm")));
    EXPECT_FALSE(frame->OpenDeveloperUrl(QStringLiteral("mailto:dev@example.test")));
    EXPECT_FALSE(frame->OpenDeveloperUrl(QStringLiteral("——")));
    // The refused addresses must not even reach the opener, so the list holds the one https
    // address and nothing else.
    EXPECT_EQ(opened, QStringList{"https://dev.example.test/help"});
}

TEST_F(MainFrame, ProxyHandOverDeciphersThePasswordAndNeverLogsIt)
{
    auto updater = std::make_shared<RecordingEnvUpdate>();
    KVRuntime::Services::SetEnvUpdate(updater);
    const std::optional<QString> sealed = EncryptStr(QStringLiteral("Pr0xy-Secret"));
    ASSERT_TRUE(sealed);
    setUserValue("NetWork", "ProxyEnable", QStringLiteral("1"));
    setUserValue("NetWork", "ProxyServer", QStringLiteral("127.0.0.1"));
    setUserValue("NetWork", "ProxyPort", QStringLiteral("8080"));
    setUserValue("NetWork", "ProxyAuthor", QStringLiteral("1"));
    setUserValue("NetWork", "ProxyUser", QStringLiteral("alice"));
    // The password is stored as "(*)" followed by the enciphered text. The updater must receive
    // the plain text, without the prefix.
    setUserValue("NetWork", "ProxyPassword", QStringLiteral("(*)") + *sealed);
    Tfrm_MainFrame::PushProxyToEnvUpdate();
    EXPECT_EQ(updater->proxy.password, QStringLiteral("Pr0xy-Secret"));
    EXPECT_EQ(updater->proxy.server, QStringLiteral("127.0.0.1"));
    EXPECT_EQ(updater->proxy.port, 8080);
    EXPECT_EQ(updater->proxy.mode, 0);
    EXPECT_TRUE(updater->proxy.enabled && updater->proxy.authenticate);
    // The line in the log names the user and the server but shows six asterisks for the password.
    // Neither the plain nor the enciphered form may appear anywhere in the log.
    const QString log = debugLog();
    EXPECT_TRUE(log.contains(QStringLiteral("SetProxy:user:alice,pwd:******,proxyUrl:127.0.0.1")));
    EXPECT_FALSE(log.contains(QStringLiteral("Pr0xy-Secret")));
    EXPECT_FALSE(log.contains(*sealed));
}

TEST_F(MainFrame, AccessorsHomeCaptionAndToolPanel)
{
    auto frame = makeFrame();
    EXPECT_EQ(frame->HomeCaption(), QStringLiteral("首页"));
    frame->SetHomeCaption(QStringLiteral("开始"));
    EXPECT_EQ(frame->HomeCaption(), QStringLiteral("开始"));
    // An empty caption does not blank the tab; it brings back the built-in one.
    frame->SetHomeCaption(QString());
    EXPECT_EQ(frame->HomeCaption(), QStringLiteral("首页"));
    EXPECT_FALSE(frame->IsToolPanelShown());
    frame->SetListPanelShown(true);
    frame->SetToolAreaShown(true);
    EXPECT_TRUE(frame->IsToolPanelShown());
}

TEST_F(MainFrame, UserPanelWelcomesTheOperatorAndItsClockTicksInChinaTime)
{
    auto frame = makeFrame();
    EXPECT_TRUE(frame->pnlRightUser()->isHidden());
    EXPECT_FALSE(frame->tmrTime()->isActive());

    // China time is eight hours ahead of UTC, so 23:59:58 on 1 March reads 07:59:58 on 2 March.
    // The instant is chosen so that the date changes as well, which a shift of the hours alone
    // would miss.
    KVTest::FixedClockScope clock(QDateTime(QDate(2026, 3, 1), QTime(23, 59, 58), Qt::UTC));
    frame->ShowUserInfo(QStringLiteral("张三"));
    EXPECT_FALSE(frame->pnlRightUser()->isHidden());
    EXPECT_EQ(frame->lblUsr()->text(), QStringLiteral("欢迎您，张三"));
    EXPECT_EQ(frame->lblCurTime()->text(), QStringLiteral("2026年03月02日 07:59:58"));
    EXPECT_TRUE(frame->tmrTime()->isActive());
    EXPECT_EQ(frame->tmrTime()->interval(), 1000);

    // The clock is fixed but the timer is real: the new second appears at the next tick, at most
    // about a second away, and the wait of 3000 ms leaves room for a slow machine.
    clock.set(QDateTime(QDate(2026, 3, 1), QTime(23, 59, 59), Qt::UTC));
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return frame->lblCurTime()->text() == QStringLiteral("2026年03月02日 07:59:59"); },
        3000));
}

// ---- Banners ----

TEST_F(MainFrame, BannerClassesRegisterByNameThroughTheProgramsExport)
{
    EXPECT_TRUE(GetBannerClassByName(QStringLiteral("tappstandardbanner")))
        << "the standard banner registered itself; names ignore case";
    int made = 0;
    const TBannerClass custom{QStringLiteral("TTestBanner31"), [&made](QWidget* parent) {
                                  ++made;
                                  return new TAppStandardBanner(parent);
                              }};
    EXPECT_EQ(RegisterBannerClass(custom), 1);
    // The second entry has the same name in other letters and no create function. As the entry
    // found afterwards can still create, the refused one has not replaced the first.
    EXPECT_EQ(RegisterBannerClass(TBannerClass{QStringLiteral("ttestbanner31"), {}}), 0)
        << "a taken name is refused";
    ASSERT_TRUE(GetBannerClassByName(QStringLiteral("TTESTBANNER31")));
    EXPECT_TRUE(GetBannerClassByName(QStringLiteral("TTESTBANNER31"))->create)
        << "the first registration stays";

    auto frame = makeFrame();
    IAppBannerIntf* banner = nullptr;
    frame->GetAppBanner(QStringLiteral("NoSuchBanner"), banner);
    ASSERT_TRUE(banner);
    // A name that is not registered does not leave the window without a banner: the standard one
    // is taken.
    EXPECT_EQ(frame->Banner()->BannerClassName(), QStringLiteral("TAppStandardBanner"));
    IAppBannerIntf* again = nullptr;
    frame->GetAppBanner(QStringLiteral("TAPPSTANDARDBANNER"), again);
    EXPECT_EQ(again, banner) << "the same class keeps its banner";
    // Registering and looking up a class create nothing; a banner is made when GetAppBanner asks
    // for a class other than the present one.
    EXPECT_EQ(made, 0);
    frame->GetAppBanner(QStringLiteral("TTestBanner31"), again);
    EXPECT_EQ(made, 1) << "another class replaces the banner";
}

// The Tab key lands on the menu bars: a screen reader says which one by its name.
TEST_F(MainFrame, EveryMenuBarOfTheWindowHasANameAScreenReaderSpeaks)
{
    auto frame = makeFrame();
    IAppBannerIntf* banner = nullptr;
    frame->GetAppBanner(QStringLiteral("TAppStandardBanner"), banner);
    ASSERT_TRUE(banner);
    // The menu bars declare no meta-object of their own: found by their type.
    QList<QWidget*> bars;
    for (QWidget* widget : frame->findChildren<QWidget*>())
        if (dynamic_cast<f_MenuBar::TMenuControl*>(widget))
            bars << widget;
    // Also keeps the loop below from passing on an empty list.
    ASSERT_GE(bars.size(), 4) << "the left menu and the banner's channel, tool and system bars";
    for (QWidget* bar : bars) {
        QAccessibleInterface* spoken = QAccessible::queryAccessibleInterface(bar);
        ASSERT_TRUE(spoken);
        // Trimmed, since a name of blanks would be as silent as none.
        EXPECT_FALSE(spoken->text(QAccessible::Name).trimmed().isEmpty())
            << "the menu bar in " << bar->parentWidget()->objectName().toStdString();
    }
}

TEST_F(MainFrame, BannerChainStopsAtAFailingBarWithItsTexts)
{
    TAppStandardBanner banner;
    TNavigatorViewModel model;
    model.SetHeight(89);
    FailingDeal deal;
    banner.SetViewModel(&model);
    banner.SetBannerDeal(&deal);

    // The model's parts are applied one after another: banner, logo and backgrounds first, then
    // the bars. The channel bar is the first to be bound, so its exception ends the chain with
    // bound at 1.
    EXPECT_FALSE(banner.SetViewModelToControls());
    EXPECT_EQ(deal.bound, 1) << "system, tool and other bars stay untouched";
    EXPECT_GT(deal.applied, 0) << "banner, logo and backgrounds were applied first";
    // A fixed text for the step that failed, followed by the text of the exception, "bad bar"
    // here.
    EXPECT_EQ(deal.GetDealErrorText(), QStringLiteral("接口数据给导航栏赋值发生异常. bad bar"));
    QString log = debugLog();
    EXPECT_TRUE(log.contains(QStringLiteral("SetViewModelToNavigatebar异常！bad bar")));
    // Has to be checked before the second run, because the log keeps growing and that run writes
    // this very line.
    EXPECT_FALSE(log.contains(QStringLiteral("SetViewModelToControls成功！")))
        << "a failure is not logged as success";

    deal.failBars = false;
    EXPECT_TRUE(banner.SetViewModelToControls());
    EXPECT_TRUE(debugLog().contains(QStringLiteral("SetViewModelToControls成功！")));

    // The base banner has no controls: each getter logs its name.
    TbaseAppBanner base;
    EXPECT_EQ(base.GetVundpnlMini(), nullptr);
    EXPECT_EQ(base.GetBtnQdkMenu(), nullptr);
    // Returns true although there is nothing to fill, so a banner class that leaves this step out
    // does not break the chain.
    EXPECT_TRUE(base.SetViewModelToOtherToolbar());
    log = debugLog();
    EXPECT_TRUE(log.contains(QStringLiteral("错误：GetVundpnlMini未实现！")));
    EXPECT_TRUE(log.contains(QStringLiteral("错误：GetBtnQdkMenu未实现！")));
}

TEST_F(MainFrame, StandardBannerNarrowsItsRightPartAndAddsTheMoreButton)
{
    TAppStandardBanner banner;
    TNavigatorViewModel model;
    TNavigateDispatch dispatch;
    banner.SetViewModel(&model);
    banner.SetBannerDeal(&dispatch);
    model.GetRightBackground()->GetNormal()->SetWidth(326);
    EXPECT_TRUE(banner.SetViewModelToBackGround());
    // The model's width is not used as it stands: 132 is taken off, so 326 gives a minimum of 194
    // for the right part.
    EXPECT_EQ(banner.GetPnlNavbar_right()->minimumWidth(), 326 - 132);
    EXPECT_EQ(banner.GetVundpnlMini()->minimumWidth(), 10);

    // With N channels the bar holds N items plus the more button.
    IActionList* channels = model.GetChannelPanel();
    for (const char* id : {"a", "b", "c"}) {
        IAction* action = channels->Add();
        action->SetID(QLatin1String(id));
        action->SetVisible(true);
    }
    EXPECT_TRUE(banner.SetViewModelToNavigatebar());
    // Three channels and the more button make four. Code that walks the bar's items must not take
    // the last one for a channel.
    EXPECT_EQ(banner.GetNavigatorChannelBar()->Menus()->Count(), 4);
}

// ---- The whole window ----

TEST_F(MainFrame, WholeWindowWithBannerAndLeftMenu)
{
    // Pictures of the fixture installation: logo, channel icons and a menu icon.
    const QString folder = m_install.file(QStringLiteral("Apps/etax/"));
    // Draws a filled rectangle with a white frame and saves it in the application's folder. An
    // outline drawn with a pen of one pixel reaches one pixel beyond the rectangle's width, hence
    // -3 on the far sides: in a picture of 28 it runs from 2 to 25 and leaves two pixels free on
    // both sides.
    const auto picture = [&](const QString& name, QSize size, QColor color) {
        QImage image(size, QImage::Format_ARGB32);
        image.fill(color);
        QPainter painter(&image);
        painter.setPen(Qt::white);
        painter.drawRect(image.rect().adjusted(2, 2, -3, -3));
        painter.end();
        ASSERT_TRUE(image.save(folder + name));
    };
    ASSERT_TRUE(QDir().mkpath(folder));
    picture(QStringLiteral("logo.png"), QSize(180, 50), QColor(0x1F, 0x6F, 0xC5));
    picture(QStringLiteral("home.png"), QSize(28, 28), QColor(0xF5, 0xA6, 0x23));
    picture(QStringLiteral("back.png"), QSize(400, 89), QColor(0x2C, 0x7B, 0xE5));
    picture(QStringLiteral("menu.png"), QSize(20, 20), QColor(0x3D, 0x8B, 0xBC));
    ASSERT_TRUE(KVRuntime::SetUserConfigParam(
        QStringLiteral("MainView"), QStringLiteral("MaxWindowState"), QStringLiteral("0")));

    auto frame = makeFrame(QRect(0, 0, 1280, 800));
    TNavigateDispatch* dispatch = GetNavigateDispatch();
    dispatch->SetHost(frame.get());
    // The model below gives bare file names such as "back.png"; this is the folder they are looked
    // up in.
    dispatch->SetImageFolder(folder);

    TNavigatorViewModel model;
    model.SetHeight(89);
    model.SetVisible(true);
    model.SetEnabled(true);
    model.GetBackColor()->SetColor(0x00E57B2C);
    model.GetCenterBackground()->GetNormal()->SetImageFile(QStringLiteral("back.png"));
    model.GetCenterBackground()->GetNormal()->SetStretch(true);
    model.GetCenterBackground()->GetNormal()->SetVisible(true);
    model.GetRightBackground()->GetNormal()->SetImageFile(QStringLiteral("back.png"));
    model.GetRightBackground()->GetNormal()->SetWidth(326);
    model.GetRightBackground()->GetNormal()->SetStretch(true);
    model.GetRightBackground()->GetNormal()->SetVisible(true);
    model.GetLogo()->GetNormal()->SetImageFile(QStringLiteral("logo.png"));
    // Far wider than the picture of 180. It is this value that makes the spacer on the left drop
    // to 0, as checked at the end.
    model.GetLogo()->GetNormal()->SetWidth(999);
    model.GetLogo()->GetNormal()->SetHeight(50);
    model.GetLogo()->GetNormal()->SetVisible(true);
    IActionList* channels = model.GetChannelPanel();
    channels->SetVisible(true);
    channels->SetEnabled(true);
    channels->SetTop(20);
    for (const char* name : {"首页", "申报缴税", "发票业务", "我的信息"}) {
        IAction* action = channels->Add();
        action->SetID(QString::fromUtf8(name));
        action->SetDisplayName(QString::fromUtf8(name));
        action->SetVisible(true);
        action->SetEnabled(true);
        action->SetWidth(90);
        action->SetHeight(60);
        action->SetIconLayout(0);
        action->GetIcon()->GetNormal()->SetImageFile(QStringLiteral("home.png"));
        action->GetIcon()->GetNormal()->SetVisible(true);
        // Sets all four states of the icon, because each is a picture property of its own and does
        // not follow the normal one.
        for (IImageProperty* state :
             {action->GetIcon()->GetNormal(), action->GetIcon()->GetFocus(),
              action->GetIcon()->GetSelected(), action->GetIcon()->GetDisable()})
            state->SetTransparent(true);
        action->GetFont()->SetName(QStringLiteral("Noto Sans CJK SC"));
        action->GetFont()->SetSize(11);
        action->GetFont()->SetColor(0x00FFFFFF);
        action->GetExecProp()->SetEventType(1);
    }

    IAppBannerIntf* banner = nullptr;
    frame->GetAppBanner(QStringLiteral("TAppStandardBanner"), banner);
    ASSERT_TRUE(banner);
    banner->SetViewModel(&model);
    banner->SetBannerDeal(dispatch);
    EXPECT_TRUE(dispatch->ApplySysBarOptions());

    // The left menu from a menu tree.
    TAppMenuNode root;
    // Adds a visible entry under parent. The level follows from the parent: the root has -1 and
    // gives its children 1, and below that it grows by one, so "sb1" under "sb" gets 2.
    const auto node = [](TAppMenuNode* parent, const QString& id, const QString& name) {
        TAppMenuNode* child = parent->AddChild();
        child->SetID(id);
        child->SetComment(id);
        child->SetDisplayName(name);
        child->SetVisible(true);
        child->SetLevel(parent->Level() < 0 ? 1 : parent->Level() + 1);
        child->GetExecProp()->SetEventType(1);
        child->GetFont()->SetName(QStringLiteral("Noto Sans CJK SC"));
        child->GetFont()->SetSize(11);
        child->GetIcon()->GetNormal()->SetImageFile(QStringLiteral("menu.png"));
        child->GetIcon()->GetNormal()->SetVisible(true);
        return child;
    };
    // Must come before the first node() call, which reads the root's level to set that of the
    // child.
    root.SetLevel(-1);
    TAppMenuNode* declare = node(&root, QStringLiteral("sb"), QStringLiteral("我要申报"));
    node(declare, QStringLiteral("sb1"), QStringLiteral("增值税申报"));
    node(declare, QStringLiteral("sb2"), QStringLiteral("所得税申报"));
    node(&root, QStringLiteral("fp"), QStringLiteral("发票管理"));
    node(&root, QStringLiteral("cx"), QStringLiteral("查询统计"));
    frame->SetListPanelShown(true);
    frame->SetMenuCaption(QStringLiteral("电子税务局"));
    TMenuViewPresenter menus(frame.get());
    menus.SetAppPath(folder);
    menus.SetRootNode(&root);
    // Comes last: the presenter needs the picture folder and the root node before it can fill the
    // frame's left menu.
    menus.ShowMenuView();

    frame->show();
    frame->mnbrLeftMenu()->Repaint();
    // Gives layout and painting time to finish before the window is grabbed.
    QTest::qWait(50);
    const QImage shot = frame->grab().toImage();
    // The picture is for a person to look at; the test itself compares just its size, which is the
    // normal one of frame code A01.
    const QString file = KVTest::outputFolder() + QStringLiteral("mainframe_whole_window.png");
    ASSERT_TRUE(shot.save(file));
    EXPECT_EQ(shot.size(), QSize(1010, 688));
    EXPECT_EQ(frame->Banner()->GetshpLeft()->minimumWidth(), 0) << "a 999 logo drops the spacer";
    // The three entries directly under the root. The two below "sb" are not items of the bar
    // itself.
    EXPECT_EQ(frame->mnbrLeftMenu()->Menus()->Count(), 3);
    // Four channels and the more button.
    EXPECT_EQ(banner->GetNavigatorChannelBar()->Menus()->Count(), 5);

    // The micro portal's "showSysMenu" of 0 takes the system menu's button away; 1 leaves it.
    QWidget* sysMenu = banner->GetBtnSysMenu();
    ASSERT_TRUE(sysMenu);
    EXPECT_TRUE(sysMenu->isVisible());
    const TSubAppInfo portal = MicroPortalFixture::registerMicroPortal(m_install);
    // 1 comes before 0, so the button is still there when 1 is tested; the other way round, 1
    // would have to bring it back, which is a different claim.
    for (const char* shown : {"1", "0"}) {
        MicroPortalFixture::setIndividuation(portal, QStringLiteral("showSysMenu"),
                                             QLatin1String(shown));
        EXPECT_TRUE(dispatch->ApplySysBarOptions());
        EXPECT_EQ(sysMenu->isVisible(), *shown == '1') << shown;
    }
}

} // namespace

} // namespace mainframe_test
