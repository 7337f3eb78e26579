// The main window of a fresh default installation: the home portal's banner spans the window
// with its backgrounds and shows its channels and its system bar; the home channel shows the
// welcome page; the left menu and the system menu reach the suite's own functions; the status
// bar names the company; the operator's window state comes back after the login.
#include "DefaultContainer.h"
#include "KVTestSupport.h"
#include "container/f_AppContainer.h"
#include "core/f_DataVO.h"
#include "mainwindow/f_MainFrame.h"
#include "mainwindow/f_MainFrameAtWork.h"
#include "portal/f_MainFrameBinding.h"
#include "runtime/KVConfig.h"
#include "runtime/KVFunctions.h"
#include "runtime/KVSession.h"
#include "runtime/KVSubApps.h"
#include "uikit/f_MenuBar.h"

#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QLabel>
#include <QMenu>
#include <gtest/gtest.h>

#include <dlfcn.h>

namespace default_mainwindow_test {
namespace {

using DefaultMainWindow = DefaultMainWindowFixture;
using f_MenuBar::TMenuBar;
using f_MenuBar::TQzMenuItem;
using f_MenuBar::TQzMenus;

// The entries the default installation offers in its menus, each a function of the suite.
const QStringList kFunctionEntries = {
    QStringLiteral("企业信息"),       QStringLiteral("企业管理"), QStringLiteral("操作员管理"),
    QStringLiteral("权限分配"),       QStringLiteral("修改密码"), QStringLiteral("设置中心"),
    QStringLiteral("网络设置"),       QStringLiteral("安全设置"), QStringLiteral("数据库设置"),
    QStringLiteral("数据备份与恢复"), QStringLiteral("历史消息"), QStringLiteral("应用中心"),
    QStringLiteral("帮助"),           QStringLiteral("关于"),
};

TQzMenuItem* itemNamed(TMenuBar* bar, const QString& title)
{
    for (int i = 0; bar && i < bar->Menus()->Count(); ++i)
        if (bar->Menus()->Items(i)->Title() == title)
            return bar->Menus()->Items(i);
    return nullptr;
}

// Whether the dispatcher can run the function: it is configured and enabled, and its module
// library offers the export it names.
::testing::AssertionResult dispatcherKnows(const QString& funcCode)
{
    const TFuncConfig* func = SubApps::GetFuncConfigHash(funcCode);
    if (!func)
        return ::testing::AssertionFailure() << "no function " << funcCode.toStdString();
    if (!func->enabled || func->funcName.isEmpty())
        return ::testing::AssertionFailure() << funcCode.toStdString() << " is not runnable";
    QString error;
    void* module = KVRuntime::LoadAppMoudle(func->appCode, func->moduleCode, error);
    if (!module)
        return ::testing::AssertionFailure() << error.toStdString();
    if (!dlsym(module, func->funcName.toUtf8().constData()))
        return ::testing::AssertionFailure()
               << funcCode.toStdString() << ": no export " << func->funcName.toStdString();
    return ::testing::AssertionSuccess();
}

// The left menu's leaves: caption and function code (the item's name is "code|id").
QMap<QString, QString> leftMenuLeaves(TQzMenus* menus)
{
    QMap<QString, QString> leaves;
    for (int i = 0; menus && i < menus->Count(); ++i) {
        TQzMenuItem* item = menus->Items(i);
        if (item->SubMenus() && item->SubMenus()->Count() > 1)
            leaves.insert(leftMenuLeaves(item->SubMenus()));
        else if (item->Tag() != -1 && item->Visible())
            leaves.insert(item->Title(), item->Name().section(u'|', 0, 0));
    }
    return leaves;
}

// The system menu's entries: caption and the command or function code its action carries.
QMap<QString, QString> systemMenuEntries(QMenu* menu)
{
    QMap<QString, QString> entries;
    for (QAction* action : menu->actions()) {
        if (action->menu())
            entries.insert(systemMenuEntries(action->menu()));
        else if (!action->isSeparator())
            entries.insert(action->text(), action->data().toString());
    }
    return entries;
}

TEST_F(DefaultMainWindow, HomeBannerSpansTheWindowAndShowsItsChannel)
{
    frame->Form().show();
    QApplication::processEvents();

    IAppBannerIntf* banner = frame->Form().CurrentBanner();
    ASSERT_TRUE(banner);
    f_MenuBar::TMenuBar* channels = banner->GetNavigatorChannelBar();
    ASSERT_TRUE(channels);
    QStringList titles;
    for (int i = 0; i < channels->Menus()->Count(); ++i)
        titles << channels->Menus()->Items(i)->Title();
    EXPECT_TRUE(titles.contains(QStringLiteral("首页")));
    EXPECT_TRUE(channels->isVisible());
    EXPECT_GT(channels->width(), 0);

    const QImage picture = frame->Form().grab().toImage();
    ASSERT_TRUE(picture.save(KVTest::outputFolder() + QStringLiteral("default_main_window.png")));
    // The banner's blue runs across the whole width, not only its left edge.
    for (int x : {picture.width() / 2, picture.width() - 20})
        EXPECT_GT(qBlue(picture.pixel(x, 40)), qRed(picture.pixel(x, 40)) + 60) << x;
}

// The company's place follows the skin: the micro portal's skin file first, then the system
// configuration.
TEST_F(DefaultMainWindow, TheCompanyNameGoesWhereTheSkinSays)
{
    IAppBannerIntf* banner = frame->Form().CurrentBanner();
    ASSERT_TRUE(banner);
    const TSubAppInfo* portal = SubApps::GetMicroPortalInfo();
    ASSERT_TRUE(portal);
    const QString skinFile = QDir(SubApps::GetSubAppPath(portal->code))
                                 .filePath(QStringLiteral("AppComs/Skins/SysSkin.ini"));
    ASSERT_TRUE(QDir().mkpath(QFileInfo(skinFile).absolutePath()));

    struct Row
    {
        const char* skinValue; // nullptr: the skin file lacks the key
        const char* systemValue;
        bool inBanner;
    };
    const Row rows[] = {
        {"top", "bottom", true},
        {"bottom", "top", false},
        {nullptr, "top", true},
        {nullptr, "bottom", false},
    };
    for (const Row& row : rows) {
        const std::string label =
            (row.skinValue ? row.skinValue : "-") + std::string("/") + row.systemValue;
        ASSERT_TRUE(QFile::remove(skinFile) || !QFile::exists(skinFile));
        if (row.skinValue)
            ASSERT_TRUE(KVRuntime::WriteIniValueString(skinFile, QStringLiteral("StatusBar"),
                                                       QStringLiteral("CompanyNamePos"),
                                                       QLatin1String(row.skinValue)));
        ASSERT_TRUE(KVRuntime::WriteIniValueString(
            KVRuntime::GetSysConfigFile(), QStringLiteral("StatusBar"),
            QStringLiteral("CompanyNamePos"), QLatin1String(row.systemValue)));

        frame->ShowCompanyName(QStringLiteral("甲公司[A100]"));
        EXPECT_EQ(banner->GetCompanyTitle(),
                  row.inBanner ? QStringLiteral("甲公司[A100]") : QString())
            << label;
        EXPECT_EQ(frame->Form().lbl_qymc_bottom()->text().contains(QStringLiteral("甲公司[A100]")),
                  !row.inBanner)
            << label;
        EXPECT_EQ(frame->Form().imgCaptionBottom()->isHidden(), row.inBanner) << label;
    }
}

// A click on the home channel enters the home portal, whose view is the welcome page: it fills
// the client area and shows the product's picture. The picture of the window is kept.
TEST_F(DefaultMainWindow, TheHomeChannelShowsTheWelcomePage)
{
    frame->Form().show();
    TQzMenuItem* home =
        itemNamed(frame->Form().CurrentBanner()->GetNavigatorChannelBar(), QStringLiteral("首页"));
    ASSERT_TRUE(home && home->OnClick);
    home->OnClick(home);
    QApplication::processEvents();

    QWidget* client = frame->Form().pnl_Client();
    auto* page = client->findChild<QWidget*>(QStringLiteral("frm_FrameView"));
    ASSERT_TRUE(page);
    EXPECT_TRUE(page->isVisible());
    EXPECT_EQ(page->mapTo(client, QPoint(0, 0)), QPoint(0, 0));
    EXPECT_EQ(page->size(), client->size());
    bool picture = false;
    for (QLabel* label : page->findChildren<QLabel*>())
        picture =
            picture || (label->isVisible() && !label->pixmap().isNull() && label->width() > 200);
    EXPECT_TRUE(picture) << "the product's picture is missing";

    const QImage shot = frame->Form().grab().toImage();
    ASSERT_TRUE(shot.save(KVTest::outputFolder() + QStringLiteral("default_main_window_home.png")));
}

// The left menu of the home portal and the system menu list the suite's own functions, each
// one the dispatcher can run; the system menu ends with 退出 and the system bar has a close
// control.
TEST_F(DefaultMainWindow, MenusReachTheSuitesOwnFunctions)
{
    frame->Form().show();
    frame->LoadDefaultSubApp(GetAppContainer()->GetDefaultSubAppCode());
    QApplication::processEvents();
    EXPECT_TRUE(frame->Form().pnl_ListBox()->isVisible());

    const QMap<QString, QString> left = leftMenuLeaves(frame->Form().mnbrLeftMenu()->Menus());
    frame->AtWork().ShowSysMenu(nullptr);
    ASSERT_TRUE(frame->AtWork().SystemMenu());
    const QMap<QString, QString> system = systemMenuEntries(frame->AtWork().SystemMenu());
    for (const QString& entry : kFunctionEntries) {
        ASSERT_TRUE(left.contains(entry)) << "left menu: " << entry.toStdString();
        ASSERT_TRUE(system.contains(entry)) << "system menu: " << entry.toStdString();
        EXPECT_TRUE(dispatcherKnows(left.value(entry))) << entry.toStdString();
        EXPECT_EQ(system.value(entry), left.value(entry)) << entry.toStdString();
    }
    EXPECT_EQ(system.value(QStringLiteral("退出")), QStringLiteral("AppExit"));
    // F1 and the About link run functions of the menus too.
    for (const char* key : {"FuncAppHelpCode", "FuncAppAboutCode"})
        EXPECT_TRUE(dispatcherKnows(
            KVRuntime::GetSysConfigParam(QStringLiteral("NameConfig"), QLatin1String(key))))
            << key;

    TMenuBar* sysbar = frame->Form().CurrentBanner()->GetSysbar();
    ASSERT_TRUE(sysbar);
    TQzMenuItem* close = nullptr;
    for (int i = 0; i < sysbar->Menus()->Count(); ++i)
        if (sysbar->Menus()->Items(i)->Hint() == QStringLiteral("退出"))
            close = sysbar->Menus()->Items(i);
    ASSERT_TRUE(close);
    EXPECT_TRUE(close->Visible());
    EXPECT_TRUE(close->OnClick);
    EXPECT_LE(close->ItemRect().Right, sysbar->width());
}

// With a company chosen, the status bar names it by its name.
TEST_F(DefaultMainWindow, TheStatusBarNamesTheCompany)
{
    TDataVO* company = KVRuntime::GetCompanyInfoVO();
    company->setStringParameter(QStringLiteral("QYMC"), QStringLiteral("测试企业有限公司"));
    company->setStringParameter(QStringLiteral("QYSBH"), QStringLiteral("91350100M000100Y43"));
    frame->RefreshStatusBar();
    EXPECT_TRUE(
        frame->Form().lbl_qymc_bottom()->text().contains(QStringLiteral("测试企业有限公司")));
    EXPECT_TRUE(frame->StatusLabel()->text().contains(QStringLiteral("测试企业有限公司")));
    company->delParameter(QStringLiteral("QYMC"));
    company->delParameter(QStringLiteral("QYSBH"));
}

// The window is made before the login, when only the shared user configuration is known; the
// state the operator left it in comes back once the operator is logged in.
TEST_F(DefaultMainWindow, TheOperatorsWindowStateComesBackAfterTheLogin)
{
    TDataVO* user = KVRuntime::GetUserInfoVO();
    struct Row
    {
        bool leftMaximised;
    };
    for (const Row row : {Row{false}, Row{true}}) {
        // The operator's last session ended in this state.
        user->setStringParameter(QStringLiteral("CZY_DM"), QStringLiteral("op1"));
        if (frame->Form().WindowState() == 2 && !row.leftMaximised)
            frame->Form().ToggleMaximize();
        if (frame->Form().WindowState() != 2 && row.leftMaximised)
            frame->Form().ToggleMaximize();
        frame->Form().SaveWindowState();
        frame.reset();

        // A new start: the shared file (untouched by the operator) says maximised.
        user->delParameter(QStringLiteral("CZY_DM"));
        ASSERT_TRUE(KVRuntime::SetUserConfigParam(QStringLiteral("MainView"),
                                                  QStringLiteral("MaxWindowState"),
                                                  row.leftMaximised ? "0" : "1"));
        frame = std::make_unique<TPortalMainFrame>(TMainFrameServices{});
        EXPECT_EQ(frame->Form().WindowState() == 2, !row.leftMaximised);
        user->setStringParameter(QStringLiteral("CZY_DM"), QStringLiteral("op1"));
        QString error;
        ASSERT_TRUE(frame->InitMainFrame(true, error));
        EXPECT_EQ(frame->Form().WindowState() == 2, row.leftMaximised) << row.leftMaximised;
    }
    user->delParameter(QStringLiteral("CZY_DM"));
}

} // namespace
} // namespace default_mainwindow_test
