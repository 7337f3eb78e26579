// The main window of a fresh default installation: the home portal's banner spans the window
// with its backgrounds and shows its channels and its system bar; the home channel shows the
// welcome page; the left menu and the system menu reach the suite's own functions; the status
// bar names the company; the operator's window state comes back after the login.
#include "DefaultContainer.h"
#include "KVForwardingMessageCentre.h"
#include "KVTestSupport.h"
#include "container/f_AppContainer.h"
#include "core/f_DataVO.h"
#include "mainwindow/f_MainFrame.h"
#include "mainwindow/f_MainFrameAtWork.h"
#include "platform/MessageRouter.h"
#include "portal/f_CompanyContext.h"
#include "portal/f_MainFrameBinding.h"
#include "runtime/KVConfig.h"
#include "runtime/KVFunctions.h"
#include "runtime/KVSession.h"
#include "runtime/KVSubApps.h"
#include "uikit/f_MenuBar.h"

#include <QAccessible>
#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QScrollArea>
#include <QScrollBar>
#include <QWheelEvent>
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
    QStringLiteral("数据备份与恢复"), QStringLiteral("日志管理"), QStringLiteral("历史消息"),
    QStringLiteral("应用中心"),       QStringLiteral("帮助"),     QStringLiteral("关于"),
};

// The names the accessibility tools read from a drawn bar, and the item of one name.
QStringList accessibleNames(QWidget* bar)
{
    QStringList names;
    QAccessibleInterface* face = QAccessible::queryAccessibleInterface(bar);
    for (int i = 0; face && i < face->childCount(); ++i)
        names << face->child(i)->text(QAccessible::Name);
    return names;
}

QAccessibleInterface* accessibleItem(QWidget* bar, const QString& name)
{
    QAccessibleInterface* face = QAccessible::queryAccessibleInterface(bar);
    for (int i = 0; face && i < face->childCount(); ++i)
        if (face->child(i)->text(QAccessible::Name) == name)
            return face->child(i);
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
        if (row.skinValue) {
            ASSERT_TRUE(KVRuntime::WriteIniValueString(skinFile, QStringLiteral("StatusBar"),
                                                       QStringLiteral("CompanyNamePos"),
                                                       QLatin1String(row.skinValue)));
        }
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

// A company's name comes from the person, the tax bureau or another program: markup in it is
// drawn as the characters it is in the status bar.
TEST_F(DefaultMainWindow, ACompanyNameWithMarkupIsDrawnAsWritten)
{
    const QString name =
        QStringLiteral("<b><font color=red>EVILCO</font></b><img src=\"file:///tmp/x.png\">"
                       "<a href=\"https://example.invalid/\">link</a>");
    frame->Form().show();
    ASSERT_TRUE(
        KVRuntime::WriteIniValueString(KVRuntime::GetSysConfigFile(), QStringLiteral("StatusBar"),
                                       QStringLiteral("CompanyNamePos"), QStringLiteral("bottom")));
    frame->ShowCompanyName(name);
    QApplication::processEvents();
    const QLabel* bottom = frame->Form().lbl_qymc_bottom();
    ASSERT_TRUE(bottom->text().contains(name));
    EXPECT_EQ(bottom->textFormat(), Qt::PlainText);
    EXPECT_FALSE(bottom->openExternalLinks());
    ASSERT_TRUE(frame->Form().grab().save(KVTest::outputFolder() +
                                          QStringLiteral("markup_company_bottom.png")));
}

// A click on the home channel enters the home portal, whose view is the welcome page: it fills
// the client area and shows the product's picture. The picture of the window is kept.
TEST_F(DefaultMainWindow, TheHomeChannelShowsTheWelcomePage)
{
    frame->Form().show();
    QApplication::processEvents();
    // Pressed as an accessibility tool presses it.
    QAccessibleInterface* home = accessibleItem(
        frame->Form().CurrentBanner()->GetNavigatorChannelBar(), QStringLiteral("首页"));
    ASSERT_TRUE(home);
    EXPECT_EQ(home->role(), QAccessible::MenuItem);
    home->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    QApplication::processEvents();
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
    // Without a caption or a logo the menu starts at the panel's top: no empty strip above it.
    EXPECT_EQ(frame->Form().mnbrLeftMenu()->mapTo(frame->Form().pnl_ListBox(), QPoint()).y(), 0);
    frame->Form().SetMenuCaption(QStringLiteral("首页"));
    QApplication::processEvents();
    EXPECT_TRUE(frame->Form().lblMenuCaption()->parentWidget()->isVisible());
    frame->Form().SetMenuCaption(QString());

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
    EXPECT_EQ(QAccessible::queryAccessibleInterface(frame->AtWork().SystemMenu())
                  ->text(QAccessible::Name),
              QStringLiteral("主菜单"));
    // F1 and the About link run functions of the menus too.
    for (const char* key : {"FuncAppHelpCode", "FuncAppAboutCode"})
        EXPECT_TRUE(dispatcherKnows(
            KVRuntime::GetSysConfigParam(QStringLiteral("NameConfig"), QLatin1String(key))))
            << key;

    // The drawn bars as the accessibility tools read them.
    EXPECT_EQ(accessibleNames(frame->Form().CurrentBanner()->GetNavigatorChannelBar()),
              QStringList({QStringLiteral("首页"), QStringLiteral("应用中心"),
                           QStringLiteral("消息"), QStringLiteral("设置")}));
    const QStringList groups = accessibleNames(frame->Form().mnbrLeftMenu());
    for (const char* group :
         {"企业", "操作员与权限", "系统设置", "数据维护", "消息中心", "应用", "帮助"})
        EXPECT_TRUE(groups.contains(QString::fromUtf8(group))) << group;
    // The banner's tool bar holds nothing here: the Tab key passes it by.
    TMenuBar* tools = frame->Form().CurrentBanner()->GetNavigatorToolBar();
    ASSERT_TRUE(tools);
    EXPECT_EQ(accessibleNames(tools), QStringList());
    EXPECT_EQ(tools->focusPolicy(), Qt::NoFocus);
    TMenuBar* sysbar = frame->Form().CurrentBanner()->GetSysbar();
    ASSERT_TRUE(sysbar);
    const QStringList buttons = accessibleNames(sysbar);
    for (const char* button : {"主菜单", "最小化", "退出"})
        EXPECT_TRUE(buttons.contains(QString::fromUtf8(button))) << button;
    TQzMenuItem* close = nullptr;
    for (int i = 0; i < sysbar->Menus()->Count(); ++i)
        if (sysbar->Menus()->Items(i)->Hint() == QStringLiteral("退出"))
            close = sysbar->Menus()->Items(i);
    ASSERT_TRUE(close);
    EXPECT_TRUE(close->Visible());
    EXPECT_TRUE(close->OnClick);
}

// A page the menus opened comes to the front when its entry is clicked again: never a second
// one of it. Another entry's page takes the client area alone (one page at a time).
TEST_F(DefaultMainWindow, AnEntryClickedAgainBringsItsOpenPageToTheFront)
{
    KVTest::MessageBoxRecorder boxes;
    frame->Form().show();
    frame->LoadDefaultSubApp(GetAppContainer()->GetDefaultSubAppCode());
    QApplication::processEvents();
    QWidget* client = frame->Form().pnl_Client();
    const auto click = [this](const char* title) {
        TQzMenuItem* item =
            LeftMenuItem(frame->Form().mnbrLeftMenu()->Menus(), QString::fromUtf8(title));
        ASSERT_TRUE(item && item->OnClick) << title;
        item->OnClick(item);
        QApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    };
    const auto pages = [client](const char* className) {
        QList<QWidget*> found;
        for (QWidget* child : client->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
            if (qstrcmp(child->metaObject()->className(), className) == 0)
                found << child;
        return found;
    };
    const auto front = [client]() -> QWidget* {
        QWidget* shown = nullptr;
        for (QWidget* child : client->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
            if (child->isVisible())
                shown = child;
        return shown;
    };

    click("操作员管理");
    const QList<QWidget*> first = pages("Tfrm_Operator");
    ASSERT_EQ(first.size(), 1);
    click("操作员管理");
    EXPECT_EQ(pages("Tfrm_Operator"), first);
    EXPECT_EQ(front(), first.value(0));

    click("修改密码");
    ASSERT_EQ(pages("Tfrm_OperatorModifyPwdInner").size(), 1);
    EXPECT_EQ(front(), pages("Tfrm_OperatorModifyPwdInner").value(0));
    click("操作员管理");
    ASSERT_EQ(pages("Tfrm_Operator").size(), 1);
    EXPECT_EQ(front(), pages("Tfrm_Operator").value(0));
    ASSERT_TRUE(frame->Form().grab().save(KVTest::outputFolder() +
                                          QStringLiteral("default_main_window_page_again.png")));
    for (const auto& box : boxes.requests())
        ADD_FAILURE() << "message: " << box.text.toStdString();
}

// A short window scrolls: the page keeps its fields' heights in a scroll area of its own, and
// the left menu shows a scroll bar and goes to its last entries under the wheel.
TEST_F(DefaultMainWindow, AShortWindowScrollsThePageAndTheLeftMenu)
{
    KVTest::MessageBoxRecorder boxes;
    Tfrm_MainFrame& form = frame->Form();
    form.show();
    frame->LoadDefaultSubApp(GetAppContainer()->GetDefaultSubAppCode());
    QApplication::processEvents();
    TQzMenuItem* entry = LeftMenuItem(form.mnbrLeftMenu()->Menus(), QStringLiteral("企业信息"));
    ASSERT_TRUE(entry && entry->OnClick);
    entry->OnClick(entry);
    QApplication::processEvents();
    form.resize(1110, 388);
    QApplication::processEvents();
    QApplication::processEvents();

    QWidget* page = nullptr;
    for (QWidget* child : form.pnl_Client()->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
        if (child->isVisible())
            page = child;
    ASSERT_TRUE(page);
    const QList<QLineEdit*> fields = page->findChildren<QLineEdit*>();
    ASSERT_FALSE(fields.isEmpty());
    for (QLineEdit* field : fields) {
        if (field->isVisible()) {
            EXPECT_GE(field->height(), field->minimumSizeHint().height())
                << field->objectName().toStdString();
        }
    }
    auto* pageArea = form.findChild<QScrollArea*>(QStringLiteral("sbxClient"));
    ASSERT_TRUE(pageArea);
    EXPECT_TRUE(pageArea->verticalScrollBar()->isVisible());

    auto* menuArea = form.findChild<QScrollArea*>(QStringLiteral("sbxLeftMenu"));
    ASSERT_TRUE(menuArea);
    QScrollBar* menuBar = menuArea->verticalScrollBar();
    ASSERT_TRUE(menuBar->isVisible());
    // The wheel scrolls the menu to its end, where its last entry shows whole.
    TQzMenus* menus = form.mnbrLeftMenu()->Menus();
    TQzMenuItem* last = menus->Items(menus->Count() - 1);
    const auto shownWhole = [&] {
        const f_MenuBar::TRect item = last->ItemRect();
        const QPoint corner =
            form.mnbrLeftMenu()->mapTo(menuArea->viewport(), QPoint(item.Left, item.Top));
        return menuArea->viewport()->rect().contains(
            QRect(corner, QSize(item.Right - item.Left, item.Bottom - item.Top)));
    };
    EXPECT_FALSE(shownWhole()) << last->Title().toStdString();
    const QPointF at(menuArea->viewport()->width() / 2, 10);
    for (int turn = 0; turn < 20 && menuBar->value() < menuBar->maximum(); ++turn) {
        QWheelEvent wheel(at, menuArea->viewport()->mapToGlobal(at), QPoint(), QPoint(0, -120),
                          Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(menuArea->viewport(), &wheel);
    }
    EXPECT_EQ(menuBar->value(), menuBar->maximum());
    EXPECT_TRUE(shownWhole()) << last->Title().toStdString();
    ASSERT_TRUE(
        form.grab().save(KVTest::outputFolder() + QStringLiteral("default_main_window_short.png")));
    for (const auto& box : boxes.requests())
        ADD_FAILURE() << "message: " << box.text.toStdString();
}

// The home portal's view asks for its menu and its tool area: the list panel and the function
// tabs show; the welcome page holds the first sheet "首页", each function opened after it gets a
// sheet of its own, and "首页" brings the welcome page back.
TEST_F(DefaultMainWindow, TheHomeViewShowsItsBarsAndHoldsTheHomeSheet)
{
    KVTest::MessageBoxRecorder boxes;
    frame->Form().show();
    frame->LoadDefaultSubApp(GetAppContainer()->GetDefaultSubAppCode());
    QApplication::processEvents();
    EXPECT_TRUE(frame->Form().pnl_ListBox()->isVisible());
    EXPECT_TRUE(frame->Form().pnlTools()->isVisible());
    TFuncTabs& tabs = frame->AtWork().Tabs();
    ASSERT_EQ(tabs.Count(), 1);
    QWidget* welcome =
        frame->Form().pnl_Client()->findChild<QWidget*>(QStringLiteral("frm_FrameView"));
    ASSERT_TRUE(welcome);
    EXPECT_TRUE(tabs.Record(0)->view);
    EXPECT_TRUE(tabs.Record(0)->form->isAncestorOf(welcome));

    for (const char* title : {"企业信息", "企业管理"}) {
        TQzMenuItem* item =
            LeftMenuItem(frame->Form().mnbrLeftMenu()->Menus(), QString::fromUtf8(title));
        ASSERT_TRUE(item && item->OnClick) << title;
        item->OnClick(item);
        QApplication::processEvents();
    }
    ASSERT_EQ(tabs.Count(), 3);
    EXPECT_EQ(frame->Form().pcWindows()->count(), 3);
    EXPECT_EQ(frame->Form().pcWindows()->tabText(1), QStringLiteral("企业信息"));
    EXPECT_EQ(frame->Form().pcWindows()->tabText(2), QStringLiteral("企业管理"));

    tabs.GoHome();
    QApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(tabs.Count(), 1);
    EXPECT_EQ(tabs.ActiveIndex(), 0);
    EXPECT_TRUE(welcome->isVisible());
    ASSERT_TRUE(frame->Form().grab().save(KVTest::outputFolder() +
                                          QStringLiteral("default_main_window_home_sheet.png")));
    for (const auto& box : boxes.requests())
        ADD_FAILURE() << "message: " << box.text.toStdString();
}

// A privilege refresh (2312) tells the message centre the session anew.
TEST_F(DefaultMainWindow, APrivilegeRefreshRegistersWithTheMessageCentre)
{
    class Recording : public KVTest::ForwardingMessageCentre
    {
    public:
        void SetLoginParams(const QString& params) override { loginParams << params; }
        QStringList loginParams;
    };
    auto centre = std::make_shared<Recording>();
    KVRuntime::Services::SetMessageCenter(centre);
    TCompanyContext context(*frame);
    context.InstallHandlers(frame->AtWork().Commands());
    QByteArray empty(1, '\0');
    (void)KVWin::sendCopyData(frame->AtWork().Commands().Handle(), 2312, empty);
    KVRuntime::Services::SetMessageCenter(nullptr);
    EXPECT_EQ(centre->loginParams.size(), 1);
}

// With a company chosen, the status bar names it by its name, once: beside the company label
// the status text does not repeat it; with the company in the banner the status text names it.
TEST_F(DefaultMainWindow, TheStatusBarNamesTheCompanyOnce)
{
    TDataVO* company = KVRuntime::GetCompanyInfoVO();
    company->setStringParameter(QStringLiteral("QYMC"), QStringLiteral("测试企业有限公司"));
    company->setStringParameter(QStringLiteral("QYSBH"), QStringLiteral("91350100M000100Y43"));
    const auto namings = [this] {
        int count = 0;
        for (QLabel* label :
             frame->Form().lbl_qymc_bottom()->parentWidget()->findChildren<QLabel*>())
            count += label->text().count(QStringLiteral("测试企业有限公司"));
        return count;
    };
    for (const char* position : {"bottom"}) {
        ASSERT_TRUE(KVRuntime::WriteIniValueString(
            KVRuntime::GetSysConfigFile(), QStringLiteral("StatusBar"),
            QStringLiteral("CompanyNamePos"), QLatin1String(position)));
        frame->RefreshStatusBar();
        EXPECT_EQ(namings(), 1) << position;
        EXPECT_EQ(frame->StatusLabel()->text().contains(QStringLiteral("测试企业有限公司")),
                  qstrcmp(position, "bottom") != 0)
            << position;
    }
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
