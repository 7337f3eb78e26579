// The main window at work, offscreen: a module form becomes a tab of the window, a function
// request reaches the application container, and a close runs the shutdown, after which the
// window ignores every command.
#include "KVRecordingFunc.h"
#include "KVTestSupport.h"
#include "MicroPortalFixture.h"
#include "core/Gbk.h"
#include "mainwindow/f_AppMenuBarPresenter.h"
#include "mainwindow/f_AppMenuModel.h"
#include "mainwindow/f_FuncTabs.h"
#include "mainwindow/f_MainFrame.h"
#include "mainwindow/f_MainFrameAtWork.h"
#include "mainwindow/f_PortalShutdown.h"
#include "platform/IniFile.h"
#include "platform/MessageRouter.h"
#include "runtime/KVConfig.h"
#include "runtime/KVSession.h"
#include "runtime/KVSubApps.h"
#include "uikit/f_CustomForm.h"
#include "views/f_KVViewModels.h"

#include <QAbstractButton>
#include <QAction>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QMenu>
#include <QTabBar>
#include <QTest>
#include <gtest/gtest.h>

#include <functional>

namespace {

LRESULT sendAtWorkText(HWND window, quintptr code, const QString& text)
{
    QByteArray bytes = Gbk::encode(text);
    bytes.append('\0');
    return KVWin::sendCopyData(window, code, bytes);
}

} // namespace

TEST(MainFrameAtWork, HostsFormsRunsFunctionsAndShutsDown)
{
    KVTest::TempInstallation install;
    Tfrm_MainFrame frame([] { return QRect(0, 0, 1600, 900); });
    QStringList calls;
    QList<int> exitCodes;
    TMainFrameServices services;
    services.opener.executeFuncPoint = [&](const QString& app, const QString& func, QString&) {
        calls << app + QLatin1Char(' ') + func;
        return 0;
    };
    services.logout = [&] { calls << QStringLiteral("logout"); };
    services.terminate = [&](int code) { exitCodes << code; };
    // The safe-exit signal of the portal's last end goes when this one runs.
    QFile lastEnd(SafeExitEventFile());
    ASSERT_TRUE(lastEnd.open(QIODevice::WriteOnly));
    lastEnd.close();
    TMainFrameAtWork atWork(frame, services);
    EXPECT_FALSE(SafeExitEventIsSet());
    const HWND window = atWork.Commands().Handle();
    frame.show();

    auto* page = new Tfrm_Custom(frame.pnl_Client());
    sendAtWorkText(window, MainFrameCmd::OpenModuleForm,
                   QStringLiteral("!00!|F|0101|申报|%1").arg(page->Handle()));
    ASSERT_EQ(atWork.Tabs().Count(), 1);
    EXPECT_EQ(frame.pcWindows()->count(), 1);
    EXPECT_TRUE(page->isVisible());

    EXPECT_EQ(sendAtWorkText(window, MainFrameCmd::ExecAppsFunc,
                             QStringLiteral("AppCode=ZZS;FunCode=0102;")),
              0);
    KVWin::sendMessage(window, MainFrameCmd::SysLogout, 0, 0);
    EXPECT_EQ(calls, QStringList({"ZZS 0102", "logout"}));

    // Closing is not allowed yet: the window stays.
    KVWin::sendMessage(window, MainFrameCmd::SysExit, 0, 0);
    EXPECT_TRUE(frame.isVisible());
    EXPECT_TRUE(exitCodes.isEmpty());

    atWork.Shutdown().SetCloseEnabled(true);
    KVWin::sendMessage(window, MainFrameCmd::CloseWindow, 0, 0);
    EXPECT_EQ(exitCodes, QList<int>({0}));
    EXPECT_TRUE(atWork.Commands().Closing());
    EXPECT_TRUE(SafeExitEventIsSet());
    EXPECT_EQ(sendAtWorkText(window, MainFrameCmd::ExecAppsFunc,
                             QStringLiteral("AppCode=ZZS;FunCode=0103;")),
              0);
    EXPECT_EQ(calls.size(), 2);
}

// A second start waits for the answer to its command line: it gets it before the refusal of the
// function it named is shown, which comes once the hand-over has returned.
TEST(MainFrameAtWork, ASecondStartIsAnsweredBeforeTheRefusalShows)
{
    KVTest::TempInstallation install;
    Tfrm_MainFrame frame([] { return QRect(0, 0, 1600, 900); });
    QStringList shown;
    TMainFrameServices services;
    services.opener.canUseFunction = [](const QString&, const QString&) { return false; };
    services.locate.showInfo = [&](const QString& text) { shown << text; };
    TMainFrameAtWork atWork(frame, services);
    frame.show();

    EXPECT_EQ(sendAtWorkText(atWork.Commands().Handle(), MainFrameCmd::RelocateOperateAction,
                             QStringLiteral("FrameCode=A01;SyncSvr=1;funcode=01003-01-07-00-00")),
              0);
    EXPECT_TRUE(shown.isEmpty()) << "the refusal showed inside the hand-over";
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(shown.size(), 1);
}

TEST(MainFrameAtWork, StatusCaptionAndPageModeCommandsOfModules)
{
    KVTest::TempInstallation install;
    Tfrm_MainFrame frame([] { return QRect(0, 0, 1600, 900); });
    QStringList companyNames;
    TMainFrameServices services;
    services.showCompanyName = [&](const QString& text) { companyNames << text; };
    TMainFrameAtWork atWork(frame, services);
    const HWND window = atWork.Commands().Handle();
    frame.show();

    struct Case
    {
        QString columns;
        int panel; // 0: nothing changes
        QString text;
    };
    const Case cases[] = {
        {"1|某某有限公司", 1, "某某有限公司"},
        {"2|正在申报", 2, "正在申报"},
        {"5|a|b", 5, "a|b"},
        {"x|不是数字", 0, {}},
        {"6|超出", 0, {}},
        {"0|超出", 0, {}},
    };
    for (const Case& c : cases) {
        QStringList before;
        for (int panel = 1; panel <= Tfrm_MainFrame::StatusPanelCount; ++panel)
            before << frame.StatusPanel(panel);
        sendAtWorkText(window, MainFrameCmd::StatusText, c.columns);
        for (int panel = 1; panel <= Tfrm_MainFrame::StatusPanelCount; ++panel)
            EXPECT_EQ(frame.StatusPanel(panel), panel == c.panel ? c.text : before[panel - 1])
                << c.columns.toStdString() << " panel " << panel;
    }
    EXPECT_EQ(companyNames, QStringList({"某某有限公司"}));
    EXPECT_EQ(frame.pnl_status()->text(), u"正在申报");
    EXPECT_GT(frame.pnl_status()->width(), 10);
    sendAtWorkText(window, MainFrameCmd::StatusText, QStringLiteral("2|"));
    EXPECT_EQ(frame.pnl_status()->width(), 0);

    sendAtWorkText(window, MainFrameCmd::UserCaption, QStringLiteral("张三"));
    sendAtWorkText(window, MainFrameCmd::UserCaption, QString());
    EXPECT_EQ(frame.lblAppUserInfo()->text(), u"张三");

    // A maximised page hides the banner and the list panel; a list panel asked for meanwhile
    // comes back with the normal page.
    sendAtWorkText(window, MainFrameCmd::ListPanel, QStringLiteral("0"));
    sendAtWorkText(window, MainFrameCmd::PageMode, QStringLiteral("MAX"));
    EXPECT_EQ(frame.PageMode(), 2);
    EXPECT_FALSE(frame.pnlBannerArea()->isVisible());
    // The navigation bar holding the page buttons shows only with function tabs.
    EXPECT_FALSE(frame.pngbtnPageReset()->isHidden());
    EXPECT_TRUE(frame.pngbtnPageMax()->isHidden());
    EXPECT_FALSE(frame.pngbtnTabPageReset()->isHidden()) << "the twins beside the tabs follow";
    EXPECT_TRUE(frame.pngbtnTabPageMax()->isHidden());
    EXPECT_TRUE(frame.AppSplitterArrow()->isHidden()) << "no list panel to offer";
    sendAtWorkText(window, MainFrameCmd::ListPanel, QStringLiteral("True"));
    EXPECT_FALSE(frame.pnl_ListBox()->isVisible());
    sendAtWorkText(window, MainFrameCmd::PageMode, QStringLiteral("reset"));
    EXPECT_EQ(frame.PageMode(), 1);
    EXPECT_TRUE(frame.pnlBannerArea()->isVisible());
    EXPECT_TRUE(frame.pnl_ListBox()->isVisible());
    EXPECT_FALSE(frame.pngbtnPageMax()->isHidden());
    EXPECT_TRUE(frame.pngbtnPageReset()->isHidden());
    EXPECT_FALSE(frame.pngbtnTabPageMax()->isHidden());
    EXPECT_TRUE(frame.pngbtnTabPageReset()->isHidden());
    EXPECT_FALSE(frame.AppSplitterArrow()->isHidden());
    // The page buttons take their style's icons once shown (the style may read them through
    // Qt's image plugins, not loaded before they are needed).
    const auto icon = [](QWidget* button) {
        return qobject_cast<QAbstractButton*>(button)->icon();
    };
    EXPECT_TRUE(icon(frame.pngbtnPageMax()).isNull());             // the bar is hidden without tabs
    frame.findChild<QWidget*>(QStringLiteral("pnlTools"))->show(); // as a function tab does
    EXPECT_TRUE(frame.pngbtnPageMax()->isVisible());
    EXPECT_FALSE(icon(frame.pngbtnPageMax()).isNull());
    EXPECT_FALSE(icon(frame.pngbtnPageClose()).isNull());
    EXPECT_TRUE(icon(frame.pngbtnPageReset()).isNull()); // not shown since the last reset
}

TEST(MainFrameAtWork, ChannelItemsReachTheSystemMenuAndItsCommands)
{
    KVTest::TempInstallation install;
    Tfrm_MainFrame frame([] { return QRect(0, 0, 1600, 900); });
    TAppMenuNode root;
    TAppMenuNode* backup = root.AddChild();
    backup->SetID(QStringLiteral("0107"));
    backup->SetDisplayName(QStringLiteral("数据备份"));
    backup->SetVisible(true);
    QStringList calls;
    int rootAsked = 0;
    TMainFrameServices services;
    services.sysMenuRoot = [&] {
        ++rootAsked;
        return &root;
    };
    services.opener.executeFuncPoint = [&](const QString& app, const QString& func, QString&) {
        calls << app + QLatin1Char(' ') + func;
        return 0;
    };
    services.logout = [&] { calls << QStringLiteral("logout"); };
    services.changeCompany = [&] { calls << QStringLiteral("company"); };
    TMainFrameAtWork atWork(frame, services);
    const QString edition = KVRuntime::gsAppVerTypeCode();
    KVRuntime::SetAppVerTypeCode(QStringLiteral("100"));

    frame.ChannelCommand(TChannelCommand::Relogin, nullptr);
    frame.ChannelCommand(TChannelCommand::ChangeCompany, nullptr);
    TAppMenuNode* logs = root.AddChild();
    logs->SetID(QStringLiteral("0108"));
    logs->SetDisplayName(QStringLiteral("日志管理"));
    logs->SetVisible(true);
    frame.ChannelCommand(TChannelCommand::SysMenu, nullptr);
    ASSERT_NE(atWork.SystemMenu(), nullptr);
    const auto named = [&](const QString& text) -> QAction* {
        for (QAction* action : atWork.SystemMenu()->actions())
            if (action->text() == text)
                return action;
        return nullptr;
    };
    EXPECT_NE(named(QStringLiteral("日志管理")), nullptr);
    // The next operator may not use it (a user switch builds the tree anew): the menu follows.
    logs->SetVisible(false);
    frame.ChannelCommand(TChannelCommand::SysMenu, nullptr);
    KVRuntime::SetAppVerTypeCode(edition);
    EXPECT_EQ(rootAsked, 2); // asked each time it is shown
    EXPECT_EQ(named(QStringLiteral("日志管理")), nullptr);
    ASSERT_NE(named(QStringLiteral("数据备份")), nullptr);
    ASSERT_NE(named(QStringLiteral("切换用户")), nullptr);
    named(QStringLiteral("数据备份"))->trigger();
    named(QStringLiteral("切换用户"))->trigger();
    EXPECT_EQ(calls, QStringList({"logout", "company",
                                  SubApps::BaseAppCode() + QStringLiteral(" 0107"), "logout"}));
}

// A shortcut key the window gets while the focus is outside the page reaches the active tab's
// form: its enabled action of that key runs, once; other keys and disabled actions do nothing.
TEST(MainFrameAtWork, ShortcutKeysReachTheActiveTabsForm)
{
    KVTest::TempInstallation install;
    Tfrm_MainFrame frame([] { return QRect(0, 0, 1600, 900); });
    TMainFrameAtWork atWork(frame, TMainFrameServices{});
    frame.show();
    auto* page = new Tfrm_Custom(frame.pnl_Client());
    auto* save = new QAction(page);
    save->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_S));
    save->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    page->addAction(save);
    int saved = 0;
    QObject::connect(save, &QAction::triggered, [&saved] { ++saved; });
    sendAtWorkText(atWork.Commands().Handle(), MainFrameCmd::OpenModuleForm,
                   QStringLiteral("!00!|F|0101|申报|%1").arg(page->Handle()));
    ASSERT_EQ(atWork.Tabs().Count(), 1);

    frame.setFocus();
    QTest::keyClick(&frame, Qt::Key_S, Qt::ControlModifier);
    EXPECT_EQ(saved, 1);
    QTest::keyClick(&frame, Qt::Key_D, Qt::ControlModifier);
    save->setEnabled(false);
    QTest::keyClick(&frame, Qt::Key_S, Qt::ControlModifier);
    EXPECT_EQ(saved, 1);
}

// The active function page closes by keys too: Ctrl+W and Ctrl+F4 anywhere in the window, Enter
// and Space on the focused close button, which shows where the keyboard is, as does 最大化
// (which Enter presses as well); the buttons beside the function tabs and those of the
// navigation bar alike.
TEST(MainFrameAtWork, ThePageClosesByKeysAndItsButtonsShowTheFocus)
{
    KVTest::TempInstallation install;
    for (const bool multiTab : {false, true}) {
        SCOPED_TRACE(multiTab ? "function tabs" : "navigation bar");
        ASSERT_TRUE(IniFile::write(KVRuntime::GetSysConfigFile(), QStringLiteral("SysCofig"),
                                   QStringLiteral("MultiTab"),
                                   multiTab ? QStringLiteral("1") : QStringLiteral("0")));
        Tfrm_MainFrame frame([] { return QRect(0, 0, 1600, 900); });
        ASSERT_EQ(frame.MultiTabMode(), multiTab);
        TMainFrameAtWork atWork(frame, TMainFrameServices{});
        frame.show();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&frame));
        int opened = 0;
        const auto openPage = [&] {
            auto* page = new Tfrm_Custom(frame.pnl_Client());
            sendAtWorkText(atWork.Commands().Handle(), MainFrameCmd::OpenModuleForm,
                           QStringLiteral("!00!|F|01%1|申报|%2").arg(++opened).arg(page->Handle()));
        };
        auto* close = qobject_cast<QAbstractButton*>(multiTab ? frame.pngbtnTabPageClose()
                                                              : frame.pngbtnPageClose());
        auto* maximise = qobject_cast<QAbstractButton*>(multiTab ? frame.pngbtnTabPageMax()
                                                                 : frame.pngbtnPageMax());
        const struct
        {
            const char* what;
            std::function<void()> press;
        } ways[] = {
            {"Ctrl+W",
             [&] { QTest::keyClick(frame.pnl_Client(), Qt::Key_W, Qt::ControlModifier); }},
            {"Ctrl+F4",
             [&] { QTest::keyClick(frame.pnl_Client(), Qt::Key_F4, Qt::ControlModifier); }},
            {"a click on the button", [&] { close->click(); }},
            {"Enter on the button",
             [&] {
                 close->setFocus();
                 QTest::keyClick(close, Qt::Key_Return);
             }},
            {"Space on the button",
             [&] {
                 close->setFocus();
                 QTest::keyClick(close, Qt::Key_Space);
             }},
        };
        openPage(); // the first tab is the home page, which stays
        for (const auto& way : ways) {
            SCOPED_TRACE(way.what);
            openPage();
            ASSERT_EQ(atWork.Tabs().Count(), 2);
            way.press();
            EXPECT_TRUE(QTest::qWaitFor([&] { return atWork.Tabs().Count() == 1; }, 1000));
        }
        QTest::keyClick(frame.pnl_Client(), Qt::Key_W, Qt::ControlModifier);
        EXPECT_EQ(atWork.Tabs().Count(), 1) << "the home page is no page to close";

        openPage();
        const auto frameColour = [](QAbstractButton* button) {
            return button->grab().toImage().pixelColor(0, button->height() / 2);
        };
        const QColor unfocused = frameColour(maximise);
        maximise->setFocus();
        EXPECT_EQ(frameColour(maximise), maximise->palette().color(QPalette::Highlight));
        EXPECT_NE(unfocused, maximise->palette().color(QPalette::Highlight));
        QTest::keyClick(maximise, Qt::Key_Return);
        EXPECT_TRUE(QTest::qWaitFor([&] { return frame.PageMode() == 2; }, 1000));
        close->setFocus();
        EXPECT_EQ(frameColour(close), close->palette().color(QPalette::Highlight));
        // A maximised page comes back as it closes.
        QTest::keyClick(close, Qt::Key_Return);
        EXPECT_TRUE(QTest::qWaitFor([&] { return atWork.Tabs().Count() == 1; }, 1000));
        EXPECT_EQ(frame.PageMode(), 1);
    }
}

// Modules name a tab (1298) and bring one to the front (1301) by its key or by its form; on the
// navigation bar they close every page but the home page (1365 with lParam 1, and 1332).
TEST(MainFrameAtWork, ModulesNameActivateAndCloseTabsByCommand)
{
    KVTest::TempInstallation install;
    ASSERT_TRUE(IniFile::write(KVRuntime::GetSysConfigFile(), QStringLiteral("SysCofig"),
                               QStringLiteral("MultiTab"), QStringLiteral("0")));
    Tfrm_MainFrame frame([] { return QRect(0, 0, 1600, 900); });
    TMainFrameAtWork atWork(frame, TMainFrameServices{});
    const HWND window = atWork.Commands().Handle();
    frame.show();
    TFuncTabs& tabs = atWork.Tabs();
    QList<Tfrm_Custom*> pages;
    const auto open = [&](const char* key) {
        pages << new Tfrm_Custom(frame.pnl_Client());
        sendAtWorkText(window, MainFrameCmd::OpenModuleForm,
                       QStringLiteral("!00!|F|%1|申报|%2")
                           .arg(QLatin1String(key))
                           .arg(pages.last()->Handle()));
    };
    for (const char* key : {"0101", "0102", "0103"})
        open(key);
    ASSERT_EQ(tabs.Count(), 3);
    // The caption on the tab strip, which the record keeps as well (the home sheet's tab keeps
    // its own name).
    const auto caption = [&](const char* key) {
        for (int i = 1; i < tabs.Count(); ++i)
            if (tabs.Record(i)->key == QLatin1String(key)) {
                EXPECT_EQ(tabs.Record(i)->caption, frame.pcWindows()->tabText(i)) << key;
                return frame.pcWindows()->tabText(i);
            }
        return QString();
    };

    sendAtWorkText(window, MainFrameCmd::TabCaption, QStringLiteral("0102||增值税"));
    sendAtWorkText(window, MainFrameCmd::TabCaption,
                   QStringLiteral("|%1|所得税").arg(pages[2]->Handle()));
    sendAtWorkText(window, MainFrameCmd::TabCaption, QStringLiteral("0102||"));
    EXPECT_EQ(caption("0102"), u"增值税");
    EXPECT_EQ(caption("0103"), u"所得税");
    EXPECT_EQ(tabs.Record(0)->caption, u"申报");

    sendAtWorkText(window, MainFrameCmd::ActivateTab, QStringLiteral("0102"));
    EXPECT_EQ(tabs.ActiveRecord()->key, u"0102");
    sendAtWorkText(window, MainFrameCmd::ActivateTab,
                   QStringLiteral("|%1").arg(pages[0]->Handle()));
    EXPECT_EQ(tabs.ActiveRecord()->key, u"0101");
    open("0104");
    KVWin::sendMessage(window, MainFrameCmd::CloseTabsSingle, 0, 1);
    EXPECT_TRUE(QTest::qWaitFor([&] { return tabs.Count() == 1; }, 1000));
    open("0105");
    open("0106");
    KVWin::sendMessage(window, MainFrameCmd::CloseAllTabsSingle, 0, 0);
    EXPECT_TRUE(QTest::qWaitFor([&] { return tabs.Count() == 1; }, 1000));
    EXPECT_EQ(tabs.Record(0)->key, u"0101") << "the home page stays";
}

// The QR picture below the left menu runs the micro portal's "FuncEWMFuncCode" when clicked;
// without the setting it is only a picture.
TEST(MainFrameAtWork, TheQrPictureRunsTheMicroPortalsFunction)
{
    KVTest::TempInstallation install;
    RecordingFunc qrFunction(QStringLiteral("F_QR"));
    const TSubAppInfo portal = MicroPortalFixture::registerMicroPortal(install);
    const QString folder = install.file(QStringLiteral("Apps/etax/"));
    QImage picture(120, 120, QImage::Format_ARGB32);
    picture.fill(Qt::black);
    ASSERT_TRUE(QDir().mkpath(folder));
    ASSERT_TRUE(picture.save(folder + QStringLiteral("qr.png")));
    TMenuBarViewModel model;
    model.SetWidth(210);
    IImageProperty* advert = model.GetBottomBar()->GetAdvtImage()->GetNormal();
    advert->SetImageFile(QStringLiteral("qr.png"));
    advert->SetWidth(120);
    advert->SetHeight(120);

    for (const char* function : {"", "F_QR"}) {
        SCOPED_TRACE(function);
        MicroPortalFixture::setIndividuation(portal, QStringLiteral("FuncEWMFuncCode"),
                                             QLatin1String(function));
        Tfrm_MainFrame frame([] { return QRect(0, 0, 1600, 900); });
        TMainFrameAtWork atWork(frame, TMainFrameServices{});
        frame.SetListPanelShown(true);
        frame.show();
        TAppMenuBarPresenter bar(&frame);
        bar.SetImageFolder(folder);
        bar.SetModel(&model);
        bar.Refresh();
        QLabel* qr = frame.imgERWM();
        ASSERT_TRUE(QTest::qWaitFor([qr] { return qr->isVisible(); }));
        QCoreApplication::processEvents();
        KVTest::clickThroughWindow(qr);
        EXPECT_EQ(qrFunction.calls.size(), *function != '\0' ? 1 : 0);
    }
    SubApps::Clear();
}
