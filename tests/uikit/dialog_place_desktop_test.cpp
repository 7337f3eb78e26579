// Where a modal dialog stands on a real X server with a window manager (openbox): the place the
// toolkit believes (and reports to the accessibility bus) must be the place the X server shows
// it at, every time it is shown; and a box asked of the runtime shows there at all.
#include "KVTestSupport.h"
#include "KVWindowManager.h"
#include "platform/KVMessageBox.h"
#include "uikit/f_CustomDlgNew.h"

#include <QAbstractButton>
#include <QApplication>
#include <QProcess>
#include <QTest>
#include <QTimer>
#include <QtGui/qguiapplication_platform.h>

#include <xcb/xcb.h>

#include <cstdlib>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

namespace dialog_place_desktop_test {

namespace {

xcb_connection_t* connection()
{
    return qGuiApp->nativeInterface<QNativeInterface::QX11Application>()->connection();
}

xcb_window_t rootWindow()
{
    return xcb_setup_roots_iterator(xcb_get_setup(connection())).data->root;
}

// Where the X server shows the window's top left corner, on the root window.
QPoint xServerPlace(const QWidget* window)
{
    const std::unique_ptr<xcb_translate_coordinates_reply_t, decltype(&std::free)> reply(
        xcb_translate_coordinates_reply(connection(),
                                        xcb_translate_coordinates(connection(),
                                                                  xcb_window_t(window->winId()),
                                                                  rootWindow(), 0, 0),
                                        nullptr),
        &std::free);
    return reply ? QPoint(reply->dst_x, reply->dst_y) : QPoint(-1, -1);
}

// Whether the window manager has taken the window into a frame of its own.
bool managed(const QWidget* window)
{
    const std::unique_ptr<xcb_query_tree_reply_t, decltype(&std::free)> reply(
        xcb_query_tree_reply(connection(),
                             xcb_query_tree(connection(), xcb_window_t(window->winId())), nullptr),
        &std::free);
    return reply && reply->parent != rootWindow();
}

void stop(QProcess& process)
{
    process.terminate();
    if (!process.waitForFinished(10'000))
        process.kill();
    process.waitForFinished(10'000);
}

// A dialog as the modules build it: sized for its controls after the base has been made, and
// filled in as it shows, which makes it grow before the window manager has placed it (as the
// about box does). Once placed, it notes where the toolkit and the X server see it and closes.
class SizedDialog : public Tfrm_CustomDlgNew
{
public:
    SizedDialog()
    {
        SetTitle(QStringLiteral("网络参数设置"));
        SetClientSize(460, 300);
        AddBottomButton(QStringLiteral("确定"));
    }
    QPoint believed;
    QPoint shown;

protected:
    void showEvent(QShowEvent* event) override
    {
        Tfrm_CustomDlgNew::showEvent(event);
        SetClientSize(460, 320);
        QTimer::singleShot(0, this, [this] {
            EXPECT_TRUE(QTest::qWaitFor([this] { return managed(this); }, 5'000));
            // What the toolkit has not learned by now it never learns.
            QTest::qWait(300);
            believed = mapToGlobal(QPoint(0, 0));
            shown = xServerPlace(this);
            done(1);
        });
    }
};

// Busy programs beside the test: the place went wrong mostly while the machine was loaded.
class Load
{
public:
    explicit Load(int programs)
    {
        for (int i = 0; i < programs; ++i) {
            auto* busy = new QProcess;
            busy->start(QStringLiteral("sh"),
                        {QStringLiteral("-c"), QStringLiteral("while :; do :; done")});
            m_busy.emplace_back(busy);
        }
    }
    ~Load()
    {
        for (auto& busy : m_busy)
            stop(*busy);
    }

private:
    std::vector<std::unique_ptr<QProcess>> m_busy;
};

} // namespace

class DialogPlace : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        windowManager = std::make_unique<KVTest::WindowManager>();
        ASSERT_TRUE(windowManager->Start());
    }
    static void TearDownTestSuite() { windowManager.reset(); }
    static inline std::unique_ptr<KVTest::WindowManager> windowManager;
};

TEST_F(DialogPlace, TheToolkitSeesAModalDialogWhereTheXServerShowsIt)
{
    for (const int busyPrograms : {0, 2}) {
        Load load(busyPrograms);
        for (int run = 0; run < 15; ++run) {
            SizedDialog dialog;
            ASSERT_EQ(dialog.ShowModal(), 1);
            EXPECT_EQ(dialog.believed, dialog.shown)
                << "run " << run << " beside " << busyPrograms << " busy programs";
            // The program's own place: the middle of the screen.
            EXPECT_NE(dialog.shown, QPoint(0, 0));
        }
    }
}

// On a screen a person sees, a box asked of the runtime stands there, in front of the desktop,
// and answers with the button clicked in it.
TEST_F(DialogPlace, ABoxAskedForShowsOnTheScreenAndAnswersWithTheButtonClicked)
{
    QObject watch;
    QTimer::singleShot(0, &watch, [] {
        QWidget* box = nullptr;
        ASSERT_TRUE(QTest::qWaitFor(
            [&box] {
                box = QApplication::activeModalWidget();
                return box && managed(box);
            },
            5'000));
        EXPECT_TRUE(box->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
        auto* yes = box->findChild<QAbstractButton*>();
        for (QAbstractButton* button : box->findChildren<QAbstractButton*>())
            if (button->text() == QStringLiteral("是(&Y)"))
                yes = button;
        KVTest::clickThroughWindow(yes);
    });
    EXPECT_EQ(KVMessageBox::show({QStringLiteral("是否继续？"), QString(),
                                  KVMessageBox::Icon::Question, KVMessageBox::Buttons::YesNo}),
              KVMessageBox::Yes);
}

} // namespace dialog_place_desktop_test
