// The window passes skin changes on to its tab forms and the bulletin window, pops the
// bulletins up (importing them first unless the component calls back) and runs the
// application help.
#include "KVTestSupport.h"
#include "core/Gbk.h"
#include "mainwindow/f_BulletinSeam.h"
#include "mainwindow/f_MainFrame.h"
#include "mainwindow/f_MainFrameAtWork.h"
#include "platform/IniFile.h"
#include "platform/MessageRouter.h"
#include "runtime/KVConfig.h"
#include "runtime/KVFunctions.h"
#include "uikit/f_CustomForm.h"

#include <QLabel>
#include <QTest>
#include <gtest/gtest.h>

namespace {

// A module form that counts the skins it applied.
class SkinCountingForm final : public Tfrm_Custom
{
public:
    using Tfrm_Custom::Tfrm_Custom;
    // The base class applies the skin first; the counter then goes up once per call, whoever
    // caused it. Tests should therefore compare with an earlier value, not with a fixed number.
    void ApplySkin() override
    {
        Tfrm_Custom::ApplySkin();
        ++applied;
    }
    int applied = 0;
};

// Sends the text GBK-encoded with a closing zero byte that is part of the transferred data. An
// empty text thus still sends one byte.
LRESULT sendBulletinText(HWND window, const QString& text)
{
    QByteArray bytes = Gbk::encode(text);
    bytes.append('\0');
    return KVWin::sendCopyData(window, MainFrameCmd::Bulletins, bytes);
}

// Records what the main window asked of the bulletin window; uninstalls it at the end.
struct RecordingBulletins
{
    QStringList calls;
    // Kept apart from calls because one resize or move may cause several adjustments, which would
    // make the exact list comparisons unreliable.
    int placed = 0;
    // Set to false to see that a failed import keeps the bulletins from being shown.
    bool importSucceeds = true;

    // The installed functions hold the address of this recorder, so the installation must not
    // outlast it; the destructor replaces it with an empty one.
    RecordingBulletins()
    {
        TBulletinWindow window;
        window.import = [this](QString&) {
            calls << QStringLiteral("import");
            return importSucceeds;
        };
        window.show = [this](QWidget*, bool onlyNew, QString&) {
            calls << (onlyNew ? QStringLiteral("show new") : QStringLiteral("show all"));
            return true;
        };
        window.reapplySkin = [this] { calls << QStringLiteral("skin"); };
        window.adjustPosition = [this] { ++placed; };
        InstallBulletinWindow(std::move(window));
    }
    ~RecordingBulletins() { InstallBulletinWindow({}); }
};

// A main window at work in its own installation, with the bulletins recorded.
class WindowWithBulletins : public ::testing::Test
{
protected:
    // The order of these members matters. atWork uses frame, and window is read from atWork, so
    // they are built in this order. They are destroyed in reverse, so the recorder is still there
    // while the main window is being taken down.
    KVTest::TempInstallation install;
    RecordingBulletins bulletins;
    // The function returns a fixed rectangle of 1600 by 900, so the value it supplies does not
    // vary with the screen of the machine.
    Tfrm_MainFrame frame{[] { return QRect(0, 0, 1600, 900); }};
    TMainFrameAtWork atWork{frame, TMainFrameServices{}};
    const HWND window = atWork.Commands().Handle();
};

} // namespace

TEST_F(WindowWithBulletins, BulletinsPopUpAfterASuccessfulImportOrAtTheCallback)
{
    // The text "callback" skips the import and shows the bulletins at once. The setting for new
    // records has not been switched on here, so all of them are shown.
    sendBulletinText(window, QStringLiteral("callback"));
    EXPECT_EQ(bulletins.calls, QStringList({"show all"}));
    bulletins.calls.clear();
    ASSERT_TRUE(KVRuntime::SetUserConfigParam(
        QStringLiteral("RunParameter"), QStringLiteral("AffichePopupNewRec"), QStringLiteral("1")));
    // An empty text takes the way through the import. With the setting now at "1", only new
    // bulletins are asked for.
    sendBulletinText(window, QString());
    EXPECT_EQ(bulletins.calls, QStringList({"import", "show new"}));
    bulletins.calls.clear();
    bulletins.importSucceeds = false;
    // The import is tried but fails, so no "show" entry may follow.
    sendBulletinText(window, QStringLiteral("import"));
    EXPECT_EQ(bulletins.calls, QStringList({"import"}));
}

TEST_F(WindowWithBulletins, SkinChangesReachTheBulletinWindowAndEveryTabForm)
{
    frame.show();
    auto* first = new SkinCountingForm(frame.pnl_Client());
    auto* second = new SkinCountingForm(frame.pnl_Client());
    for (const auto& [form, code] : {std::pair{first, "0101"}, std::pair{second, "0102"}}) {
        // The columns are separated by bars. For the first form this gives "!00!|F|0101|申报|"
        // followed by its handle, which ties the new tab to the existing form.
        QByteArray columns = Gbk::encode(
            QStringLiteral("!00!|F|%1|申报|%2").arg(QLatin1String(code)).arg(form->Handle()));
        columns.append('\0');
        KVWin::sendCopyData(window, MainFrameCmd::OpenModuleForm, columns);
    }
    // Both tabs must exist before the skin message is sent, otherwise the counts below would not
    // test the way through the tabs.
    ASSERT_EQ(atWork.Tabs().Count(), 2);
    // Opening a form may already have applied a skin. The count of the first form serves for both,
    // which holds as long as the two are created and opened in the same way.
    const int before = first->applied;
    // One message must lead to exactly one more application per form and one call to the bulletin
    // window.
    KVWin::sendMessage(window, MainFrameCmd::ReapplySkin, 0, 0);
    EXPECT_EQ(bulletins.calls, QStringList({"skin"}));
    EXPECT_EQ(first->applied, before + 1);
    EXPECT_EQ(second->applied, before + 1);
}

// The bulletin window is lined up again after every resize and every move of the main window.
TEST_F(WindowWithBulletins, TheBulletinWindowFollowsTheMainWindow)
{
    frame.show();
    // Waits until the window is really on the screen, so that the changes below act on a visible
    // window.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&frame));
    const std::function<void()> changes[] = {
        [this] { frame.resize(frame.size() - QSize(40, 30)); },
        [this] { frame.move(frame.pos() + QPoint(25, 15)); },
    };
    for (const auto& change : changes) {
        // Read anew before each change, so the adjustment caused by the resize cannot pass for the
        // one caused by the move.
        const int before = bulletins.placed;
        change();
        // The window system may deliver the change later and in several parts, so the test waits
        // for at least one further adjustment and sets no exact number.
        EXPECT_TRUE(QTest::qWaitFor([&] { return bulletins.placed > before; }));
    }
}

TEST(MainFrameAtWork, ApplicationHelpRunsItsFunctionAndShowsItsFailure)
{
    KVTest::TempInstallation install;
    KVTest::MessageBoxRecorder boxes;
    Tfrm_MainFrame frame([] { return QRect(0, 0, 1600, 900); });
    TMainFrameAtWork atWork(frame, TMainFrameServices{});
    const HWND window = atWork.Commands().Handle();

    // The default installation names its help function; without one nothing runs.
    ASSERT_TRUE(IniFile::write(KVRuntime::GetSysConfigFile(), QStringLiteral("NameConfig"),
                               QStringLiteral("FuncAppHelpCode"), QString()));
    // With an empty code the message must pass quietly, without a box.
    KVWin::sendMessage(window, MainFrameCmd::AppHelp, 0, 0);
    EXPECT_TRUE(boxes.requests().empty()) << "no help function configured";

    ASSERT_TRUE(IniFile::write(KVRuntime::GetSysConfigFile(), QStringLiteral("NameConfig"),
                               QStringLiteral("FuncAppHelpCode"), QStringLiteral("HELP01")));
    int runs = 0;
    // The function fails and leaves its reason under ExecuteMsg. The box must show only the value,
    // without the key or the closing semicolon.
    KVRuntime::RegisterFunc(QStringLiteral("HELP01"), [&](void*, QString& params) {
        ++runs;
        params = QStringLiteral("ExecuteMsg=帮助文件不存在;");
        return false;
    });
    KVWin::sendMessage(window, MainFrameCmd::AppHelp, 0, 0);
    EXPECT_EQ(runs, 1);
    ASSERT_EQ(boxes.requests().size(), 1u);
    EXPECT_EQ(boxes.requests()[0].text, u"帮助文件不存在");

    // F1 on the window and the help link run the same function; the About link its own.
    frame.show();
    // The second run of the help function, this time through the keyboard.
    QTest::keyClick(&frame, Qt::Key_F1);
    EXPECT_EQ(runs, 2);
    ASSERT_TRUE(IniFile::write(KVRuntime::GetSysConfigFile(), QStringLiteral("NameConfig"),
                               QStringLiteral("FuncAppAboutCode"), QStringLiteral("ABOUT01")));
    int aboutRuns = 0;
    KVRuntime::RegisterFunc(QStringLiteral("ABOUT01"), [&](void*, QString&) {
        ++aboutRuns;
        return true;
    });
    // The help link brings runs from 2 to 3, and the About link calls only its own function.
    for (const char* name : {"lblHelp", "lblAbout"})
        QTest::mouseClick(frame.findChild<QLabel*>(QLatin1String(name)), Qt::LeftButton);
    EXPECT_EQ(runs, 3);
    EXPECT_EQ(aboutRuns, 1);
    // Three failing help runs give three boxes; the About function returns true and adds none.
    EXPECT_EQ(boxes.requests().size(), 3u) << "only the failing help runs show a message";
    // Both functions refer to local counters of this test, so they must be unregistered before
    // those go out of scope.
    KVRuntime::UnregisterFunc(QStringLiteral("ABOUT01"));
    KVRuntime::UnregisterFunc(QStringLiteral("HELP01"));
}
