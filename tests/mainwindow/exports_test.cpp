// The portal's exports for modules, found with dlsym in this program (it exports them as the
// portal does) and called as a module calls them; a module's web page reaches the main window
// through the export and 3031.
#include "KVTestSupport.h"
#include "mainwindow/f_AgentBridge.h"
#include "mainwindow/f_AppStandardBanner.h"
#include "mainwindow/f_FunNavigationIntf.h"
#include "mainwindow/f_MainFrame.h"
#include "mainwindow/f_MainFrameAtWork.h"
#include "mainwindow/f_MainFrameCommands.h"
#include "mainwindow/f_PortalModuleExports.h"
#include "mainwindow/f_WebPageRequests.h"
#include "platform/MessageRouter.h"
#include "runtime/KVConfig.h"
#include "runtime/KVLog.h"
#include "runtime/KVSubApps.h"
#include "uikit/f_MenuBar.h"
#include "views/f_KVViewModels.h"

#include <QImage>
#include <cstdint>
#include <dlfcn.h>
#include <gtest/gtest.h>

using f_MenuBar::TQzMenuItem;

namespace {

using GetFunNavigationFn = void (*)(IFunctionNavInterface**, void*, void*, bool);
using ShowOnlineHelpsFn = bool (*)(const char*, const char*, int32_t);
using CloseOnlineHelpsFn = bool (*)(int32_t);
using SetChannelMenuMsgNumFn = bool (*)(const char*, int32_t);
using SetCustomNavMenuStyleFn = bool (*)(const char*, const char*);

// A null name makes dlopen return the running program itself, and dlsym finds a name there only if
// the program exports it. A missing export gives null, so each test asserts the pointer first. The
// cast is unchecked: Fn must match the exported signature exactly.
template <typename Fn> Fn programExport(const char* name)
{
    void* program = dlopen(nullptr, RTLD_LAZY);
    return program ? reinterpret_cast<Fn>(dlsym(program, name)) : nullptr;
}

// Does nothing but keep its target, which lets a test see the window a tour was attached to.
class NullTour final : public IFunctionNavInterface
{
public:
    bool IsRunning() override { return false; }
    void SetTarget(QWidget* value) override { target = value; }
    bool parseConfig(const QString&, const QString&) override { return true; }
    void StartOn(QWidget*) override {}
    void SetOnCheckParams(std::function<bool(const QString&)>) override {}
    QWidget* target = nullptr;
};

// Says yes to the help float so that the help exports get past that condition, and counts how
// often the help options are cleared.
class HelpAgent final : public IAgentHelper
{
public:
    bool UseAgentHelpFloat() override { return true; }
    void ShowAgentOnlineHelps(const QString&, const QString&, THelpCallback) override {}
    void ClearHelpOptions() override { ++cleared; }
    QString AgentShowExtTools(const QString&) override { return QString(); }
    QJsonArray GuideInfo() override { return {}; }
    void SetGuideInfo(const QJsonArray&) override {}
    QString GuideParams() override { return QString(); }
    QString AgentStyleCode() override { return QString(); }
    int cleared = 0;
};

// A single solid colour, so reading one pixel is enough to tell which file was loaded. The folder
// is made first because saving an image does not create it. A failed ASSERT leaves only this
// helper, not the calling test.
void picture(const QString& file, QColor color)
{
    QImage image(16, 16, QImage::Format_ARGB32);
    image.fill(color);
    ASSERT_TRUE(QDir().mkpath(QFileInfo(file).absolutePath()));
    ASSERT_TRUE(image.save(file));
}

// Gives each test a real main window with one channel button and one tool-bar button, so the
// exports have something to find by name. Only the channel button carries parameters, and a test
// changes them through messageExec.
class PortalExports : public ::testing::Test
{
protected:
    void SetUp() override
    {
        SetFunNavigationFactory([] { return std::make_unique<NullTour>(); });
        IAppBannerIntf* banner = nullptr;
        // The banner comes back through the reference argument. If it stays null, the ASSERT ends
        // SetUp and the test body is not run.
        frame.GetAppBanner(QStringLiteral("TAppStandardBanner"), banner);
        ASSERT_TRUE(banner);
        const auto add = [](f_MenuBar::TMenuBar* bar, const char* name, TExecPropModel* exec) {
            TQzMenuItem* item = bar->Menus()->Add();
            item->SetName(QLatin1String(name));
            item->Data = exec;
            return item;
        };
        message = add(banner->GetNavigatorChannelBar(), "KV-MESSAGE", &messageExec);
        add(banner->GetNavigatorToolBar(), "KV-TOOLONLY", nullptr);
    }
    // The tour factory, the assistant and the registered applications are process-wide and would
    // reach the next test. This runs before the members below are destroyed.
    void TearDown() override
    {
        SetFunNavigationFactory({});
        SetAgentHelper(nullptr);
        SubApps::Clear();
    }

    // Declared first, so the temporary installation exists before the window is built and is
    // removed only after it is gone.
    KVTest::TempInstallation install;
    Tfrm_MainFrame frame;
    TMainFrameCommands commands{&frame};
    TExecPropModel messageExec;
    TQzMenuItem* message = nullptr;
};

TEST_F(PortalExports, GetFunNavigationKeepsTheWindowsTourAndMakesNewOnes)
{
    const auto getTour = programExport<GetFunNavigationFn>("GetFunNavigation");
    ASSERT_TRUE(getTour);
    // Starts as a non-null value that is no object, so the export has to overwrite the slot and
    // must not use what it finds there.
    IFunctionNavInterface* first = reinterpret_cast<IFunctionNavInterface*>(0x1);
    getTour(&first, nullptr, nullptr, false);
    ASSERT_TRUE(first);
    // The cast holds because the factory set in SetUp makes nothing but NullTour objects.
    EXPECT_EQ(static_cast<NullTour*>(first)->target, &frame) << "attached to the main window";
    IFunctionNavInterface* second = nullptr;
    getTour(&second, nullptr, nullptr, false);
    EXPECT_EQ(second, first) << "the same tour";
    IFunctionNavInterface* fresh = nullptr;
    getTour(&fresh, nullptr, nullptr, true);
    ASSERT_TRUE(fresh);
    EXPECT_NE(fresh, first);
    // Only the tour asked for with true is freed here. The shared one was returned twice and must
    // not be deleted by a caller.
    std::unique_ptr<IFunctionNavInterface> owned(fresh); // the caller owns a new tour

    // Before a main window exists the slot stays empty.
    IFunctionNavInterface* none = reinterpret_cast<IFunctionNavInterface*>(0x1);
    GetFunNavigationInto(nullptr, &none, false);
    EXPECT_EQ(none, nullptr);
}

TEST_F(PortalExports, ChannelBadgeByNameWithTheItemsBadgeRules)
{
    const auto setNum = programExport<SetChannelMenuMsgNumFn>("SetChannelMenuMsgNum");
    ASSERT_TRUE(setNum);
    EXPECT_FALSE(setNum("KV-TOOLONLY", 3)) << "a tool-bar button is no channel";
    EXPECT_FALSE(setNum("KV-NONE", 3));

    // Taken before the call so that the unreadable colour below can be shown to leave it alone.
    const auto colour = message->FlashBackColor();
    // Two values are no integers and are treated differently: the colour keeps its old value while
    // the margin becomes 0. The font colour shows that a leading $ means hexadecimal, so $FF is
    // 255.
    messageExec.Params = QStringLiteral(
        "MsgHintBackColor=abc;FlashNumtopMargin=abc;FlashNumRightMargin=7;MsgHintFontColor=$FF;");
    EXPECT_TRUE(setNum("kv-message", 5)) << "names compare without case";
    EXPECT_EQ(message->FlashNum(), 5);
    EXPECT_EQ(message->FlashBackColor(), colour) << "no integer keeps the colour";
    EXPECT_EQ(message->FlashNumtopMargin(), 0) << "no integer is 0";
    EXPECT_EQ(message->FlashNumRightMargin(), 7);
    EXPECT_EQ(message->FlashNumFont()->Color(), 0xFF);

    // The parameter names this file as image/own_badge.png, so the relative path is resolved
    // against the installation root.
    picture(install.file(QStringLiteral("image/own_badge.png")), Qt::red);
    messageExec.Params = QStringLiteral(
        "MsgHintBackColor=255;MsgHintBackImg=image/own_badge.png;FlashNumAlwaysdisplay=1;");
    // A count of 0 is still a valid call: the style is applied and the result is true.
    EXPECT_TRUE(setNum("KV-MESSAGE", 0));
    EXPECT_EQ(message->FlashBackColor(), 255);
    EXPECT_TRUE(message->FlashNumAlwaysdisplay());
    EXPECT_TRUE(message->FlashPicture()->HasGraphic()) << "the item's own badge picture";

    // The window's own badge takes its rules from the tool-bar action "KV-MESSAGE".
    TNavigatorViewModel model;
    IAction* action = model.GetToolbarPanel()->Add();
    action->SetID(QStringLiteral("KV-MESSAGE"));
    action->GetExecProp()->SetParams(QStringLiteral("FlashNumtopMargin=4;"));
    // The button's own parameters no longer name a top margin, so the 4 can only come from the
    // action with the same id in the model.
    ApplyMessageBadgeStyle(message, &model, nullptr, install.root());
    EXPECT_EQ(message->FlashNumtopMargin(), 4);
    ApplyMessageBadgeStyle(nullptr, &model, nullptr, install.root()); // no item: nothing
}

TEST_F(PortalExports, ButtonIconsFallBackToTheNormalPicture)
{
    const auto setStyle = programExport<SetCustomNavMenuStyleFn>("SetCustomNavMenuStyle");
    ASSERT_TRUE(setStyle);
    // The picture names in the style text are relative to the application's path, so both files
    // are put there.
    const QString folder = install.file(QStringLiteral("Apps/style/"));
    picture(folder + QStringLiteral("normal.png"), Qt::blue);
    picture(folder + QStringLiteral("focus.png"), Qt::green);
    TSubAppInfo app;
    app.code = QStringLiteral("STYLEAPP");
    // AppCode in the calls below is S1, so the application has to be found by its short code; the
    // long code differs to make that visible.
    app.shortCode = QStringLiteral("S1");
    app.path = folder;
    SubApps::RegisterSubApp(app);

    const auto icon = [&](f_MenuBar::TMenuStyle* style) {
        return style->Icon()->IconImage()->Picture()->Graphic().pixelColor(0, 0);
    };
    EXPECT_TRUE(setStyle("KV-TOOLONLY", "AppCode=S1;NormalIcoImg=missing.png;"))
        << "no file: the icons stay, the answer is still true";
    // Only the normal and focused pictures are named. The selected and disabled states are left
    // out and must take over the normal one, blue.
    EXPECT_TRUE(
        setStyle("KV-MESSAGE", "AppCode=S1;NormalIcoImg=normal.png;FocusedIcoImg=focus.png;"));
    const f_MenuBar::TMenuStyles* styles = message->Styles();
    EXPECT_EQ(icon(styles->NormalStyle()), QColor(Qt::blue));
    EXPECT_EQ(icon(styles->FocusedStyle()), QColor(Qt::green));
    EXPECT_EQ(icon(styles->SelectedStyle()), QColor(Qt::blue)) << "the normal one stands in";
    EXPECT_EQ(icon(styles->DisableStyle()), QColor(Qt::blue));

    // An unknown id is refused, unlike a missing picture, and leaves a line in the debug log that
    // names it.
    EXPECT_FALSE(setStyle("KV-NONE", "AppCode=S1;"));
    EXPECT_TRUE(
        KVTest::readLines(KVRuntime::DebugLogFile())
            .join(u'\n')
            .contains(QStringLiteral("未找到Id:[KV-NONE] 对应的频道菜单按钮! 样式设置将取消.")));
}

TEST_F(PortalExports, OnlineHelpsNeedTheHelpFloatAndTheHelpFile)
{
    const auto show = programExport<ShowOnlineHelpsFn>("ShowOnlineHelps");
    const auto close = programExport<CloseOnlineHelpsFn>("CloseOnlineHelps");
    ASSERT_TRUE(show && close);
    // No assistant has been set yet, so both exports must answer false and not fail on the missing
    // object.
    EXPECT_FALSE(show("S1", "G1", 0)) << "no assistant";
    EXPECT_FALSE(close(0));
    auto agent = std::make_shared<HelpAgent>();
    SetAgentHelper(agent);
    // A missing help file is an ordinary case, so the log's size is compared to prove that nothing
    // is written about it.
    const qint64 logSize = QFileInfo(KVRuntime::DebugLogFile()).size();
    EXPECT_FALSE(show("S1", "G1", 0)) << "no help file";
    EXPECT_EQ(QFileInfo(KVRuntime::DebugLogFile()).size(), logSize) << "and no log line";
    // Closing needs only the assistant, not a help file. The count of 1 also shows that the show
    // that failed cleared nothing.
    EXPECT_TRUE(close(0));
    EXPECT_EQ(agent->cleared, 1);

    // A help entry runs only when the help names it and the operator may use it.
    const QString help = QStringLiteral("<Help><Item FuncCode=\"10001-01-01\"/></Help>");
    const auto yes = [](const QString&) { return true; };
    EXPECT_TRUE(HelpEntryAllowed(help, QStringLiteral("10001-01-01"), yes));
    // This code is the beginning of the one in the help text, so a plain text search would wrongly
    // accept it.
    EXPECT_FALSE(HelpEntryAllowed(help, QStringLiteral("10001-01"), yes)) << "whole codes only";
    EXPECT_FALSE(HelpEntryAllowed(help, QStringLiteral("99999-01-01"), yes));
    EXPECT_FALSE(HelpEntryAllowed(help, QStringLiteral("10001-01-01"),
                                  [](const QString&) { return false; }));
}

} // namespace

// A module leaves its page with the portal's export and sends the id it got with 3031; the main
// window shows that page once. An id that does not fit the module's buffer keeps nothing.
TEST(PortalWebPageExport, AModulesPageReachesTheMainWindowByItsIdOnce)
{
    using PostWebPageRequestFn =
        bool (*)(const char*, const char*, const char*, const char*, char*, int32_t);
    const auto post = programExport<PostWebPageRequestFn>("PostWebPageRequest");
    ASSERT_TRUE(post);
    KVTest::TempInstallation install;
    Tfrm_MainFrame frame;
    TMainFrameAtWork atWork(frame, TMainFrameServices{});
    QStringList shown;
    // Joins address, parameters and place into one text, so a single comparison covers all three.
    atWork.Periphery().SetWebPageShow([&shown](const TWebPageRequest& page, bool inPanel) {
        shown << page.url + u'|' + page.webParams +
                     (inPanel ? QStringLiteral("|panel") : QStringLiteral("|form"));
        return true;
    });
    // The id goes out as text with its closing zero included in the data, the form in which a
    // module sends it.
    const auto send = [&](const char* id) {
        QByteArray text(id);
        text.append('\0');
        KVWin::sendCopyData(atWork.Commands().Handle(), MainFrameCmd::WebPageRequest, text);
    };

    char id[32] = "x";
    // The last text is the options, where a bare 1 asks for the panel. The a=1 before it is the
    // page's parameters and has no influence on the place.
    ASSERT_TRUE(post("https://127.0.0.1:9/page", "", "a=1", "1", id, sizeof id));
    ASSERT_NE(id[0], '\0');
    send(id);
    EXPECT_EQ(shown, QStringList{QStringLiteral("https://127.0.0.1:9/page|a=1|panel")});
    send(id);
    EXPECT_EQ(shown.size(), 1) << "shown once";

    // One byte has room for the closing zero only, so no id can fit. The export must answer false
    // and still leave an empty text in the buffer.
    char small[1] = {'x'};
    EXPECT_FALSE(post("https://127.0.0.1:9/lost", "", "", "", small, sizeof small));
    EXPECT_EQ(small[0], '\0');
    // The ids count up: the one the small buffer could not take is not waiting either.
    ASSERT_TRUE(post("https://127.0.0.1:9/next", "", "", "", id, sizeof id));
    const QByteArray next(id);
    // The number before the new id belongs either to the lost page or, if a failed post uses up no
    // number, to the first page, which was already taken. In both cases nothing may be shown.
    send(QByteArray::number(next.toULongLong() - 1).constData());
    EXPECT_EQ(shown.size(), 1);
    send(id);
    // value() gives an empty text when there is no second entry, so a page that was not shown
    // fails the comparison without reading past the list. The two bars side by side are the empty
    // parameters, and empty options lead to the form.
    EXPECT_EQ(shown.value(1), QStringLiteral("https://127.0.0.1:9/next||form"));
}
