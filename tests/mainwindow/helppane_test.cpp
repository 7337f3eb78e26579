// The help pane below the client area: shown for tabs that ask for help, with the page of the
// current help name from the program's help folder; the module in the active tab learns when
// the user expands it, and modules may show the page again or collapse it.
#include "KVTestSupport.h"
#include "core/Gbk.h"
#include "mainwindow/f_HelpPane.h"
#include "mainwindow/f_MainFrame.h"
#include "mainwindow/f_MainFrameAtWork.h"
#include "platform/MessageCodes.h"
#include "platform/MessageRouter.h"
#include "runtime/KVConfig.h"
#include "runtime/KVSession.h"
#include "runtime/KVSubApps.h"
#include "uikit/f_CustomForm.h"

#include <QDir>
#include <QToolButton>
#include <gtest/gtest.h>

namespace {

// A module form that counts the "help expanded" messages it receives.
class HelpAwareForm final : public Tfrm_Custom
{
public:
    using Tfrm_Custom::Tfrm_Custom;
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override
    {
        if (message == KVMsg::HelpExpanded)
            ++helpExpanded;
        return Tfrm_Custom::WindowProc(message, wParam, lParam);
    }
    int helpExpanded = 0;
};

void openFormTab(HWND window, HelpAwareForm* form, const char* code, bool help)
{
    QString columns =
        QStringLiteral("!00!|F|%1|申报|%2").arg(QLatin1String(code)).arg(form->Handle());
    if (help)
        columns += QStringLiteral("|1");
    QByteArray bytes = Gbk::encode(columns);
    bytes.append('\0');
    KVWin::sendCopyData(window, MainFrameCmd::OpenModuleForm, bytes);
}

} // namespace

TEST(HelpPane, TabsThatAskForHelpShowThePageAndModulesReachThePane)
{
    KVTest::TempInstallation install;
    const QString page = QDir(KVRuntime::GetAppPath()).filePath(QStringLiteral("help/help_sb.htm"));
    ASSERT_TRUE(KVTest::writeFile(page, QByteArray("<html><body>help</body></html>")));
    QString helpName = QStringLiteral("sb.htm");
    TMainFrameServices services;
    services.tabs.currentHelpName = [&helpName] { return helpName; };
    Tfrm_MainFrame frame([] { return QRect(0, 0, 1600, 900); });
    TMainFrameAtWork atWork(frame, std::move(services));
    const HWND window = atWork.Commands().Handle();
    frame.show();
    THelpPane* pane = frame.HelpPane();

    // A new tab starts with the pane hidden; coming back to a tab that asked for help shows it.
    auto* withHelp = new HelpAwareForm(frame.pnl_Client());
    openFormTab(window, withHelp, "0101", true);
    EXPECT_FALSE(pane->isVisible());
    auto* withoutHelp = new HelpAwareForm(frame.pnl_Client());
    openFormTab(window, withoutHelp, "0102", false);
    openFormTab(window, withHelp, "0101", true);
    ASSERT_EQ(atWork.Tabs().Count(), 2);
    ASSERT_TRUE(pane->isVisible());
    EXPECT_EQ(pane->PageFile(), page);
    EXPECT_TRUE(pane->IsExpanded());
    openFormTab(window, withoutHelp, "0102", false);
    EXPECT_FALSE(pane->isVisible()) << "a tab without help hides the pane";
    openFormTab(window, withHelp, "0101", true);
    ASSERT_TRUE(pane->isVisible());
    // 1286 collapses; expanding by the button tells the active tab's module, and only it. The
    // button's arrow and hint name what a click does.
    auto* button = KVTest::namedChild<QToolButton>(*pane, "tbtnHelp");
    ASSERT_TRUE(button);
    EXPECT_EQ(button->arrowType(), Qt::DownArrow);
    EXPECT_EQ(button->toolTip(), u"隐藏帮助信息");
    KVWin::sendMessage(window, MainFrameCmd::CollapseHelp, 0, 0);
    EXPECT_FALSE(pane->IsExpanded());
    EXPECT_EQ(pane->findChild<QWidget*>(QStringLiteral("wbHelp"))->isVisible(), false);
    EXPECT_EQ(button->arrowType(), Qt::UpArrow);
    EXPECT_EQ(button->toolTip(), u"显示帮助信息");
    QCoreApplication::processEvents(); // the pane, collapsed, is laid out anew
    KVTest::clickThroughWindow(button);
    EXPECT_TRUE(pane->IsExpanded());
    EXPECT_EQ(button->arrowType(), Qt::DownArrow);
    EXPECT_EQ(withHelp->helpExpanded, 1);
    EXPECT_EQ(withoutHelp->helpExpanded, 0);

    // 1284 shows the page of the current help name; a name without a page clears it.
    helpName = QStringLiteral("none.htm");
    KVWin::sendMessage(window, MainFrameCmd::HelpPage, 0, 0);
    EXPECT_TRUE(pane->PageFile().isEmpty());
    helpName = QStringLiteral("sb.htm");
    KVWin::sendMessage(window, MainFrameCmd::HelpPage, 0, 0);
    EXPECT_EQ(pane->PageFile(), page);

    // The page of the current application's folder; the program's for one without a folder.
    for (const char* code : {"01031", "01032"}) {
        TSubAppInfo app;
        app.code = app.shortCode = QLatin1String(code);
        if (app.code == u"01031")
            app.path = install.file(QStringLiteral("etax/"));
        SubApps::RegisterSubApp(app);
    }
    const QString ownPage = install.file(QStringLiteral("etax/help/help_sb.htm"));
    ASSERT_TRUE(KVTest::writeFile(ownPage, QByteArray("<html><body>etax</body></html>")));
    for (const auto& [code, expected] : {std::pair{"01031", ownPage}, std::pair{"01032", page}}) {
        KVRuntime::SetCurFunc(QLatin1String(code), QString());
        KVWin::sendMessage(window, MainFrameCmd::HelpPage, 0, 0);
        EXPECT_EQ(pane->PageFile(), expected) << code;
    }
    KVRuntime::SetCurFunc(QString(), QString());
    SubApps::Clear();
}
