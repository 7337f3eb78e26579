// Channel requests and menu-path walks over real menu bars wired to function execution.
#include "ExecutionFixture.h"

#include "mainwindow/f_KVViewModelIntf.h"
#include "platform/MessageCodes.h"
#include "platform/MessageRouter.h"
#include "uikit/f_MenuBar.h"

using f_MenuBar::TQzMenuItem;

namespace {

// Wires two real menu bars into the host and registers a window under the main frame's class name,
// so a walk reaches its menus through the host and its notice arrives at this window. Tests then
// compare three traces of a walk: the exports run, the parameters left in the item models and the
// messages in received.
class menupath_Walk : public ExecutionFixture
{
protected:
    menupath_Walk()
    {
        host->channels = channels.Menus();
        host->leftMenu = leftMenu.Menus();
        mainWindow = KVWin::registerWindow(
            &windowOwner, QLatin1String(KVRuntime::MainFrameClassName), QString(),
            [this](UINT message, WPARAM, LPARAM lParam) -> LRESULT {
                // Any other message is answered 0 and not recorded, so received counts copy-data
                // notices alone.
                if (message != KVMsg::WM_COPYDATA)
                    return 0;
                const auto* data = reinterpret_cast<const COPYDATASTRUCT*>(lParam);
                // The bytes are copied because the sender's buffer is valid only while the message
                // is being handled. The length comes from cbData, so the payload needs no
                // terminating zero.
                received.push_back({data->dwData, QByteArray(static_cast<const char*>(data->lpData),
                                                             qsizetype(data->cbData))});
                return 1;
            });
    }

    // A channel of the sub-application, the "more" item, and one left-menu function.
    void standardMenus()
    {
        // The order of adding matters: tests reach the models by index, 0 for CH88, 1 for MORE and
        // 2 for the left-menu item.
        addItem(channels.Menus(), QStringLiteral("CH88"), 0, QStringLiteral("switchmode=1;"));
        addItem(channels.Menus(), QStringLiteral("MORE"), 0, QStringLiteral("switchmode=1;"));
        leftItem = addItem(leftMenu.Menus(), QStringLiteral("申报|M1"), 1,
                           QStringLiteral("funccode=88-01;Keep=1;"));
    }

    // The main window stand-in's endpoint stays out of the user's runtime folder.
    KVTest::PrivateRuntimeFolder runtimeFolder;
    QObject windowOwner;
    HWND mainWindow = 0;
    // Each entry pairs the command number from dwData with the payload bytes.
    std::vector<std::pair<quintptr, QByteArray>> received;
    f_MenuBar::TMenuBar channels;
    f_MenuBar::TMenuBar leftMenu;
    TQzMenuItem* leftItem = nullptr;
};

// The segment M1 is also a parameter name, so its value from-path reaches the form as
// ExternalParam. The channel click accounts for InitSubApp and ShowView, the left-menu click for
// RunForm.
TEST_F(menupath_Walk, WalkHandsTheSegmentValueOnRestoresParamsAndSends3035)
{
    standardMenus();
    QString params = QStringLiteral("M1=from-path;EmuId=7;");
    // The assertion ends the test when the busy state is already held, so LeaveAppBusy below
    // releases only what was entered here.
    ASSERT_TRUE(TryEnterAppBusy()) << "the walk runs inside an outer guarded run";
    EXPECT_EQ(execution->RunDiffAppFuncByMenuPath(QStringLiteral("CH88|M1"), params), 0);
    LeaveAppBusy();

    EXPECT_EQ(exportsRun(), (QStringList{"InitSubApp", "ShowView", "RunForm"}));
    const QString formRun = trace().last();
    EXPECT_TRUE(formRun.contains(QStringLiteral("ExternalParam=from-path")))
        << formRun.toStdString();
    EXPECT_TRUE(formRun.contains(QStringLiteral("NoCTRLBusy=1"))) << formRun.toStdString();
    // The values added for this one run were seen in the form's parameters above; left in the
    // model, they would leak into the item's next click.
    EXPECT_EQ(models[2]->Params, QStringLiteral("funccode=88-01;Keep=1;"))
        << "the item's parameters are restored after its click";
    EXPECT_EQ(models[0]->Params, QStringLiteral("switchmode=1;"));
    ASSERT_EQ(received.size(), 1u);
    EXPECT_EQ(received[0].first, MenuPathNotifyCommand);
    EXPECT_TRUE(received[0].second.contains("EmuId=7"));
}

// A result of 0 does not mean that the whole path was found: with treefunccode a broken walk still
// returns 0, without it the same path returns -1 although the channel was already opened.
TEST_F(menupath_Walk, PathsThatFindNothingOrStopEarly)
{
    standardMenus();
    struct Case
    {
        const char* path;
        const char* params;
        int result;
        QStringList exports;
        size_t notified;
    };
    const Case cases[] = {
        // The last channel is the "more" item and is never a target.
        {"MORE", "EmuId=1;", -1, {}, 0},
        {"", "", -1, {}, 0},
        // One segment clicks only the channel.
        {"CH88", "", 0, {"InitSubApp", "ShowView"}, 0},
        // A missing segment stops the walk; the tree function and the notice still follow.
        {"CH88|NOPE", "treefunccode=88-01;EmuId=2;", 0, {"InitSubApp", "ShowView", "RunForm"}, 1},
        {"CH88|NOPE", "", -1, {"InitSubApp", "ShowView"}, 0},
    };
    for (const Case& c : cases) {
        // All rows share the same menus, so each starts with a new execution, no selected channel
        // and empty records; otherwise an earlier CH88 row could colour the next.
        execution = std::make_unique<TFuncExecution>(host);
        for (int i = 0; i < channels.Menus()->Count(); ++i)
            channels.Menus()->Items(i)->SetSelected(false);
        clearTrace();
        received.clear();
        QString params = QString::fromLatin1(c.params);
        EXPECT_EQ(execution->RunDiffAppFuncByMenuPath(QString::fromLatin1(c.path), params),
                  c.result)
            << c.path << " " << c.params;
        EXPECT_EQ(exportsRun(), c.exports) << c.path << " " << c.params;
        EXPECT_EQ(received.size(), c.notified) << c.path << " " << c.params;
    }
}

// Names match ignoring case, so DUP fits both channels. The expected RunForm belongs to the
// second; the first would have shown a view instead.
TEST_F(menupath_Walk, OfTwoChannelsWithOneNameTheLaterIsUsed)
{
    addItem(channels.Menus(), QStringLiteral("DUP"), 0, QStringLiteral("switchmode=1;"));
    addItem(channels.Menus(), QStringLiteral("dup"), 1, QStringLiteral("funccode=88-01;"));
    // Without this closing item the second channel would be the last one, which a walk never
    // targets.
    addItem(channels.Menus(), QStringLiteral("MORE"), 0, QString());
    QString params;
    EXPECT_EQ(execution->RunDiffAppFuncByMenuPath(QStringLiteral("DUP"), params), 0);
    EXPECT_EQ(exportsRun(), (QStringList{"InitSubApp", "RunForm"}));
}

// The unknown child view ZZ makes the switch fail with -1, and the caption given in the same
// parameters must then not appear.
TEST_F(menupath_Walk, ChannelSwitchSetsCaptionsOnlyWhenTheSwitchWent)
{
    QString params = QStringLiteral("childViewID=ZZ;MenuCaption=不应出现;");
    EXPECT_EQ(execution->SwitchChannelView(QStringLiteral("88"), params), -1);
    EXPECT_TRUE(host->menuCaption.isEmpty());
    EXPECT_TRUE(host->tabCaptions.isEmpty());

    // The title comes from the host's channel parameters this time, not from the parameters of the
    // call.
    host->channelParams = QStringLiteral("MenuBarTitle=一户式;MenuBarTitleLeftMargin=x;");
    // ViewFunccode runs a function once the view is shown, hence RunForm as the third export.
    params = QStringLiteral("childViewID=C1;ViewFunccode=88-01;ViewParams=V&eq%1;");
    EXPECT_EQ(execution->SwitchChannelView(QStringLiteral("88"), params), 0);
    EXPECT_EQ(exportsRun(), (QStringList{"InitSubApp", "ShowView", "RunForm"}));
    EXPECT_EQ(host->menuCaption, QStringLiteral("一户式"));
    EXPECT_EQ(host->captionLeft, 66) << "a margin that is no number falls back to 66";
    EXPECT_EQ(host->tabCaptions, QStringList{QStringLiteral("88-C1=一户式")});
    EXPECT_TRUE(host->selected.contains(QStringLiteral("88/C1")));
}

} // namespace
