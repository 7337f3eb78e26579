"""Where the keys are when a page opens in the main window, and the drop-downs of the portal
chosen by a click and by the keys, as a person meets them. Run one:
dbus-run-session -- python3 journey_page_keys.py PageKeysJourney.test_page_keys"""

import os
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import journeys  # noqa: E402
from journey_frame import FrameJourney  # noqa: E402
from journeys import INITIAL_PASSWORD  # noqa: E402
import kvdesk  # noqa: E402
from kvdesk import plain, wait_until  # noqa: E402


class PageKeysJourney(journeys.Journey):

    focused_control = FrameJourney.focused_control
    tab_until = FrameJourney.tab_until
    place = FrameJourney.place
    key_to_entry = FrameJourney.key_to_entry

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

    def test_drop_downs(self):
        portal = self.start()
        # The guide's long lists are chosen by the keys in every first login; here the first
        # one by a click.
        self.click_a_long_list = True
        main = self.first_login(portal)
        self.desktop.point_at(2, kvdesk.SCREEN[1] - 2)

        with self.subTest("a month chosen by a click in 历史消息提醒"):
            self.desktop.click(self.find_entry(portal, main, "历史消息"))
            history = self.window(portal, "历史消息提醒", timeout=30)
            picker = self.month_picker(history)
            shown = plain(picker.name)
            self.desktop.click(picker)
            months = wait_until(lambda: next(iter(self.desktop.find(history, "list", "月份")),
                                             None), "the month list to drop down", 10)
            self.shot("month-list")
            items = self.desktop.find(months, "list item")
            self.assertGreater(len(items), 1, "the month list offers earlier months")
            chosen = plain(items[1].name)
            self.desktop.click(items[1])
            wait_until(lambda: plain(self.month_picker(history).name) == "月份：" + chosen,
                       f"the picker to show {chosen} (it shows {shown})", 10)
            wait_until(lambda: not self.desktop.find(history, "list", "月份"),
                       "the month list to close", 5)
            self.shot("month-chosen-by-click")

        with self.subTest("a month chosen by the keys in 历史消息提醒"):
            keyword = self.field(history, "关键字")
            wait_until(lambda: self.desktop.focused(keyword), "the keys in the keyword field", 10)
            self.desktop.key("shift+Tab")
            wait_until(lambda: self.desktop.focused(self.month_picker(history)),
                       "Shift+Tab to the month picker", 10)
            shown = plain(self.month_picker(history).name)
            self.desktop.key("space")
            wait_until(lambda: self.desktop.find(history, "list", "月份"),
                       "Space to drop the month list", 10)
            self.desktop.key("Down", "Return")
            wait_until(lambda: plain(self.month_picker(history).name) != shown,
                       f"Down and Enter to choose the month after {shown}", 10)
            wait_until(lambda: not self.desktop.find(history, "list", "月份"),
                       "the month list to close", 5)
            self.assertTrue(self.desktop.top_levels(portal.pid, "历史消息提醒"),
                            "Enter in the month list closed the window")
            self.shot("month-chosen-by-keys")
            self.desktop.key("Escape")
            self.gone(portal, "历史消息提醒")

        with self.subTest("the system menu by a click"):
            self.desktop.click(self.control(main, "menu item", "主菜单"))
            menu = wait_until(lambda: next(iter(self.open_popups(portal)), None),
                              "the system menu", 10)
            self.assertEqual(plain(menu.name), "主菜单")
            self.click_place(self.desktop.find(menu, "menu item", "企业")[0])
            entry = wait_until(lambda: next(iter(
                i for popup in self.open_popups(portal)
                for i in self.desktop.find(popup, "menu item", "企业信息")), None),
                "企业 › 企业信息 in the system menu", 10)
            self.shot("system-menu-by-click")
            self.click_place(entry)
            wait_until(lambda: self.desktop.field_labelled(main, "单位名称"),
                       "企业信息 from the system menu")
            self.shot("company-information-by-click")

        with self.subTest("the collapsed menu's popup by a click"):
            self.press(main, "收起菜单")
            self.control(main, "push button", "展开菜单")
            group = self.control(main, "menu item", "操作员与权限")
            self.desktop.click(group)
            entry = wait_until(lambda: self.popup_entry(main, "修改密码"),
                               "修改密码 in the collapsed menu's popup", 10)
            self.shot("collapsed-popup-by-click")
            self.click_place(entry)
            old = wait_until(lambda: self.desktop.field_labelled(main, "请输入原密码",
                                                                 ("password text",)),
                             "修改密码 from the collapsed menu")
            wait_until(lambda: self.desktop.focused(old), "the keys in the old password", 10)
            self.shot("change-password-from-the-collapsed-menu")

        with self.subTest("the collapsed menu's popup by the keys"):
            self.desktop.point_at(2, kvdesk.SCREEN[1] - 2)
            left = FrameJourney.left_menu(self, main)
            self.tab_until(main, left)
            self.key_to_entry(left, "企业", "Down")
            self.desktop.key("Return")
            wait_until(lambda: self.popup_entry(main, "企业管理"),
                       "Enter to open the group's popup", 10)
            self.shot("collapsed-popup-by-keys")
            self.desktop.key("Down", "Down", "Return")
            wait_until(lambda: self.in_list(main, "91350100MA2XK4Q71B"),
                       "企业管理 from the collapsed menu by the keys", 15)
            self.shot("company-management-from-the-collapsed-menu")

    def popup_entry(self, main, name):
        """The entry of that name in the collapsed menu's popup: a menu item right of the
        collapsed column."""
        menu = FrameJourney.left_menu(self, main)
        right = sum(self.desktop.extents(menu)[0::2])
        return next(iter(i for i in self.desktop.find(main, "menu item", name)
                         if self.desktop.extents(i)[0] >= right), None)

    def choose_next_item(self, program, combo):
        """The first long list of the guide is chosen by a click on a later row of the dropped
        list (a window of its own, off the accessibility bus: placed by what the screen
        shows)."""
        if not getattr(self, "click_a_long_list", False):
            return super().choose_next_item(program, combo)
        self.click_a_long_list = False
        before = plain(combo.name)
        dropped = self.drop_down(program, combo, f"the list \"{before}\" to open", 10)
        x, y, w, h = self.desktop.geometry(next(iter(dropped)))
        self.shot("long-list-dropped", walk=False)
        self.desktop.click_at(x + w // 2, y + 50)

        def changed():
            combo.clear_cache()
            return plain(combo.name) != before
        wait_until(changed, f"a click to choose another item than \"{before}\"", 5)
        wait_until(lambda: not self.drop_down_menus(program) & dropped,
                   "the long list to close", 5)
        self.shot("long-list-chosen-by-click")

    def click_place(self, item):
        """Clicks the middle of a popup menu's entry. (The toolkit names a popup menu after its
        entry while its X window has no title, which the desktop's click takes for a window
        covering the entry.)"""
        x, y, w, h = self.desktop.extents(item)
        self.desktop.click_at(x + w // 2, y + h // 2)

    def month_picker(self, history):
        return wait_until(lambda: next(iter(
            c for c in self.desktop.descendants(history)
            if plain(c.name).startswith("月份：") and plain(c.name) != "月份："), None),
            "the month picker")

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
    return unittest.TestSuite([PageKeysJourney(name) for name in
                               loader.getTestCaseNames(PageKeysJourney)])


if __name__ == "__main__":
    unittest.main(verbosity=2)
