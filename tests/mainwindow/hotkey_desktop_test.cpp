// The control finder's key on an X server of the test's own: grabbed for the whole desktop, so
// it works while no window of the portal has the keyboard, and passed over for the next key of
// the list while another program holds it.
#include "mainwindow/f_GuideDiagnostics.h"

#include <QProcess>
#include <QTest>

#include <xcb/xcb.h>

#include <cstdlib>

#include <gtest/gtest.h>

namespace hotkey_desktop_test {

namespace {

// Presses the keys as a person does, through XTest.
void press(const QString& keys)
{
    QProcess xdotool;
    xdotool.start(QStringLiteral("xdotool"), {QStringLiteral("key"), keys});
    ASSERT_TRUE(xdotool.waitForFinished(15'000));
    ASSERT_EQ(xdotool.exitCode(), 0) << xdotool.readAllStandardError().toStdString();
}

// Another program on the same display holding Shift+Ctrl+F12 for itself.
class OtherProgramsKey
{
public:
    OtherProgramsKey() : m_x(xcb_connect(nullptr, nullptr))
    {
        const xcb_setup_t* setup = xcb_get_setup(m_x);
        const xcb_window_t root = xcb_setup_roots_iterator(setup).data->root;
        const int count = setup->max_keycode - setup->min_keycode + 1;
        auto* mapping = xcb_get_keyboard_mapping_reply(
            m_x, xcb_get_keyboard_mapping(m_x, setup->min_keycode, quint8(count)), nullptr);
        const xcb_keysym_t* symbols = xcb_get_keyboard_mapping_keysyms(mapping);
        for (int code = 0; code < count; ++code)
            if (symbols[code * mapping->keysyms_per_keycode] == 0xffc9 /* F12 */)
                m_grabbed = !xcb_request_check(
                    m_x,
                    xcb_grab_key_checked(m_x, 0, root, XCB_MOD_MASK_SHIFT | XCB_MOD_MASK_CONTROL,
                                         xcb_keycode_t(setup->min_keycode + code),
                                         XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC));
        std::free(mapping);
    }
    ~OtherProgramsKey() { xcb_disconnect(m_x); }
    bool grabbed() const { return m_grabbed; }

private:
    xcb_connection_t* m_x;
    bool m_grabbed = false;
};

} // namespace

TEST(GuideFinderKey, TheKeyFindsWhileNoPortalWindowHasTheKeyboard)
{
    QWidget owner;
    int finds = 0;
    TGuideToolWindow* window = TGuideToolWindow::Prepare(&owner, {{}, {}, [&] { ++finds; }});
    EXPECT_EQ(window->HotKey(), QStringLiteral("Shift+Ctrl+F12"));
    press(QStringLiteral("shift+ctrl+F12"));
    EXPECT_TRUE(QTest::qWaitFor([&] { return finds == 1; }, 10'000));
    // Another key of the list does nothing.
    press(QStringLiteral("shift+ctrl+F11"));
    QTest::qWait(300);
    EXPECT_EQ(finds, 1);
}

TEST(GuideFinderKey, AKeyAnotherProgramHoldsIsPassedOverForTheNext)
{
    OtherProgramsKey other;
    ASSERT_TRUE(other.grabbed());
    QWidget owner;
    int finds = 0;
    TGuideToolWindow* window = TGuideToolWindow::Prepare(&owner, {{}, {}, [&] { ++finds; }});
    EXPECT_EQ(window->HotKey(), QStringLiteral("Shift+Ctrl+F11"));
    EXPECT_TRUE(window->LogText().contains(QStringLiteral("注册热键Shift+Ctrl+F11成功！")));
    press(QStringLiteral("shift+ctrl+F11"));
    EXPECT_TRUE(QTest::qWaitFor([&] { return finds == 1; }, 10'000));
}

} // namespace hotkey_desktop_test
