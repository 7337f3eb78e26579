"""Where the keys are when a page opens in the main window, and the drop-downs of the portal
chosen by a click and by the keys, as a person meets them. Run one:
dbus-run-session -- python3 journey_page_keys.py PageKeysJourney.test_page_keys"""

import os
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import journeys  # noqa: E402
from journey_frame import FrameJourney  # noqa: E402
from journey_privileges import PrivilegesJourney  # noqa: E402
from journeys import INITIAL_PASSWORD  # noqa: E402
import kvdesk  # noqa: E402
from kvdesk import plain, wait_until  # noqa: E402


class PageKeysJourney(journeys.Journey):

    system_menu = PrivilegesJourney.system_menu
    focused_control = FrameJourney.focused_control
    tab_until = FrameJourney.tab_until
    place = FrameJourney.place

    def test_page_keys(self):
        portal = self.start()
        main = self.first_login(portal)
        self.desktop.point_at(2, kvdesk.SCREEN[1] - 2)

        with self.subTest("修改密码 from the left menu takes the typing at once"):
            self.desktop.click(self.find_entry(portal, main, "修改密码"))
            old = wait_until(lambda: self.desktop.field_labelled(main, "请输入原密码",
                                                                 ("password text",)),
                             "修改密码 in the main window")
            wait_until(lambda: self.desktop.focused(old), "the keys in the old password", 10)
            self.desktop.type(INITIAL_PASSWORD)
            wait_until(lambda: self.holds(old, INITIAL_PASSWORD), "the old password typed")
            self.shot("change-password-typed")

        with self.subTest("after Enter on the page close button the next page takes the keys"):
            close = self.control(main, "push button", "关闭当前业务窗体")
            self.tab_until(main, close)
            self.desktop.key("Return")
            wait_until(lambda: not self.desktop.showing(old), "Enter to close 修改密码")
            self.shot("closed-by-enter")
            # The system menu by the keys: its first group 企业 opens on 企业信息, then 企业管理.
            self.desktop.key("F10")
            wait_until(lambda: self.open_popups(portal), "the system menu on F10", 10)
            self.desktop.key("Down", "Right", "Down")
            self.shot("system-menu-by-keys")
            self.desktop.key("Return")
            # The page holds no edit: its first field is the list of companies.
            listed = wait_until(lambda: self.in_list(main, "91350100MA2XK4Q71B"),
                                "企业管理 with the keys in its list of companies", 15)
            self.assertFalse(self.desktop.focused(close), "the keys stayed on the close button")
            self.shot("company-management-by-keys")
            self.assertIsNotNone(listed)

    def in_list(self, main, row):
        """The list showing the row, when it holds the keys."""
        for node in self.desktop.descendants(main):
            if node.getRoleName() in kvdesk.LIST_ROLES | {"tree table"} and \
                    self.desktop.find(node, name=row) and (
                        self.desktop.focused(node) or any(
                            self.desktop.focused(c) for c in self.desktop.descendants(node))):
                return node
        return None


def load_tests(loader, tests, pattern):
    """Only this file's journeys."""
    return unittest.TestSuite([PageKeysJourney("test_page_keys")])


if __name__ == "__main__":
    unittest.main(verbosity=2)
