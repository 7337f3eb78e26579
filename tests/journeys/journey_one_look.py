"""One look on the screen: the portal's message boxes, the network settings of the login window
and the app centre are the suite's own skinned windows (no window-manager frame, their own title
bar and close button), and the two windows open over the window they were opened from.
Run: dbus-run-session -- python3 journey_one_look.py OneLook.test_one_look"""

import os
import re
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import journeys  # noqa: E402
from journeys import ADMIN, INITIAL_PASSWORD, NEW_PASSWORD, PORTAL_TITLE  # noqa: E402
from kvdesk import plain, wait_until  # noqa: E402

# How far a window's middle may lie from its owner's middle: the few pixels of a frame and of
# rounding.
CENTRE_TOLERANCE = 12


class OneLook(journeys.Journey):

    def x_window(self, program, accessible):
        """The X window of that top-level window of the program, by its title."""
        ids = wait_until(lambda: self.desktop.windows(accessible.name, program.pid),
                         f"the X window \"{accessible.name}\"")
        return ids[-1]

    def frame_extents(self, window):
        """The window manager's frame around the window: left, right, top, bottom."""
        out = self.desktop.x(["xprop", "-id", str(window), "_NET_FRAME_EXTENTS"])
        return tuple(int(v) for v in re.findall(r"\d+", out.split("=", 1)[-1])) or (0, 0, 0, 0)

    def assert_skinned(self, program, accessible, what):
        """Drawn by the suite: no frame of the window manager, the suite's close button in its
        own title bar."""
        window = self.x_window(program, accessible)
        # The window manager frames a window once it has mapped it; read again meanwhile.
        wait_until(lambda: self.desktop.x(["xprop", "-id", str(window), "_NET_FRAME_EXTENTS"]),
                   f"the window manager to manage {what}", 5)
        self.assertEqual(self.frame_extents(window), (0, 0, 0, 0),
                         f"{what} opens in a frame of the window manager")
        close = self.desktop.find(accessible, "push button", "关闭")
        self.assertTrue(close, f"{what} has no close button of its own")
        x, y, _, _ = self.desktop.extents(accessible)
        top = min(self.desktop.extents(button)[1] for button in close)
        self.assertLess(top - y, journeys.TITLE_BAR_HEIGHT,
                        f"{what}: its close button is not in its title bar")
        return window

    def assert_centred_over(self, window, owner, what):
        x, y, w, h = self.desktop.geometry(window)
        ox, oy, ow, oh = self.desktop.geometry(owner)
        offset = (x + w // 2 - (ox + ow // 2), y + h // 2 - (oy + oh // 2))
        self.assertLessEqual(max(abs(offset[0]), abs(offset[1])), CENTRE_TOLERANCE,
                             f"{what} at {(x, y, w, h)} is not over its owner {(ox, oy, ow, oh)}")

    def test_one_look(self):
        portal = self.start()
        login = self.login_window(portal)
        login_window = self.x_window(portal, login)
        # The person has moved the login window away from the middle of the screen.
        self.desktop.x(["xdotool", "windowmove", "--sync", str(login_window), "260", "230"],
                       check=True)
        wait_until(lambda: self.desktop.geometry(login_window)[:2] == (260, 230),
                   "the login window in its new place", 5)

        # The network settings, opened by the login window's link.
        self.press(login, "网络设置", role="link")
        settings = self.window(portal, "网络参数设置")
        settings_window = wait_until(
            lambda: [w for w in self.desktop.windows("网络参数设置", portal.pid)],
            "the network settings on the screen")[-1]
        self.settled(self.control(settings, "push button", "关闭"))
        self.shot("network-settings")
        self.assert_skinned(portal, settings, "the network settings")
        self.assert_centred_over(settings_window, login_window, "the network settings")
        self.close_window(portal, settings)
        self.gone(portal, "网络参数设置")

        # The forced password change ends with the portal's box: the suite's dialog.
        self.log_in(portal, ADMIN, INITIAL_PASSWORD)
        change = self.window(portal, "修改密码", timeout=30)
        self.fill(change, "请输入原密码", INITIAL_PASSWORD)
        self.fill(change, "请输入新密码", NEW_PASSWORD)
        self.fill(change, "请再次输入密码", NEW_PASSWORD)
        self.press(change, "确定")
        box = self.message(portal, "密码修改成功", timeout=30)
        self.settled(self.control(box, "push button", "确定"))
        self.shot("password-changed-box")
        self.assertEqual(box.getRoleName(), "alert", "the box is an alert for screen readers")
        self.assert_skinned(portal, box, "the box \"密码修改成功！\"")
        top = self.desktop.extents(box)[1]
        answers = [plain(b.name) for b in self.desktop.find(box, "push button")
                   if self.desktop.extents(b)[1] - top >= journeys.TITLE_BAR_HEIGHT]
        self.assertEqual(answers, ["确定"], "the box's answers")
        self.press(box, "确定")
        self.answer_messages(portal, until=lambda: not self.desktop.top_levels(portal.pid,
                                                                                "修改密码"))
        guide = self.window(portal, PORTAL_TITLE + " － 向导", timeout=30)
        self.fill_company_guide(portal, guide)
        main = self.main_window(portal)
        main_window = self.x_window(portal, main)

        # The app centre, opened from the menu over the main window.
        self.desktop.click(self.find_entry(portal, main, "应用中心"))
        centre = self.window(portal, "应用中心", timeout=40)
        centre_window = wait_until(lambda: self.desktop.windows("应用中心", portal.pid),
                                   "the app centre on the screen")[-1]
        self.settled(self.control(centre, "push button", "关闭"))
        self.shot("app-centre")
        self.assert_skinned(portal, centre, "the app centre")
        self.assert_centred_over(centre_window, main_window, "the app centre")
        self.close_window(portal, centre)
        self.gone(portal, "应用中心")
        self.shot("app-centre-closed")


if __name__ == "__main__":
    unittest.main()
