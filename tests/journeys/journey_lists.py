"""The lists an administrator reads on the default installation, as a person meets them: the
divisions the new-company guide offers, the posts in the operator list (also after 切换用户
and after a restart of the portal) and the message history of an installation without
messages. Run: dbus-run-session -- python3 journey_lists.py ListsJourney.test_lists"""

import os
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import journeys  # noqa: E402
from journey_privileges import PrivilegesJourney  # noqa: E402
from journeys import ADMIN, NEW_PASSWORD  # noqa: E402
from kvdesk import centre_y, plain, wait_until  # noqa: E402

# Every province-level division of the national standard, by its code.
PROVINCES = {"110000 北京市", "310000 上海市", "330000 浙江省", "540000 西藏自治区",
             "650000 新疆维吾尔自治区", "710000 台湾省", "810000 香港特别行政区",
             "820000 澳门特别行政区"}
CLERK = ("yw01", "王业务", "Yewu2026x")
# The post column's texts: the administrator's and the clerk's (a built-in post).
POSTS = {ADMIN: "超级管理员", CLERK[0]: "业务员"}


class ListsJourney(journeys.Journey):

    system_menu = PrivilegesJourney.system_menu
    list_headed = PrivilegesJourney.list_headed

    def test_lists(self):
        portal = self.start()
        main = self.first_login(portal)

        operators = self.operator_list(portal, main)
        self.add_clerk(portal, operators)
        with self.subTest("the post column names each operator's post"):
            self.assert_posts(operators)

        with self.subTest("切换用户 asks whether to log in again"):
            self.system_menu(portal, main, "Up", "Up", "Return")
            question = self.message(portal, "重新登录系统")
            self.shot("switch-user-question")
            self.assertIsNone(self.message_text(portal, "重新启动"))
            self.press(question, "是")
            self.log_in(portal, ADMIN, NEW_PASSWORD)
            main = self.main_window(portal)

        # The portal closed and started again: the list is read from the stores alone.
        close = wait_until(lambda: next(iter(self.desktop.find(main, "menu item", "退出")), None),
                           "the main window's close control")
        self.desktop.click(close)
        self.answer_questions(portal, until=lambda: not portal.running())
        portal.wait(20)
        portal = self.start()
        self.log_in(portal, ADMIN, NEW_PASSWORD)
        main = self.main_window(portal)
        with self.subTest("the post column after a restart"):
            self.assert_posts(self.operator_list(portal, main))

        with self.subTest("the message history without messages has one page"):
            self.desktop.click(self.find_entry(portal, main, "历史消息"))
            history = self.window(portal, "历史消息提醒", timeout=30)
            wait_until(lambda: any("共 0 条结果" in (label.name or "")
                                   for label in self.desktop.descendants(history, "label")),
                       "the history to say it has no messages")
            self.shot("message-history-empty")
            pages = {plain(b.name) for b in self.desktop.find(history, "push button")
                     if plain(b.name).isdigit()}
            self.assertLessEqual(pages, {"1"}, f"page buttons {sorted(pages)} for no messages")

    def fill_company_guide(self, program, guide, answers=None):
        """The guide of the first start, its division list read before it is filled in."""
        with self.subTest("the guide offers every division"):
            self.assert_divisions(guide)
        super().fill_company_guide(program, guide, answers)

    def assert_divisions(self, guide):
        """The division list of the company page holds every province-level division with its
        code, and the prefecture-level cities under them."""
        caption = wait_until(lambda: next(iter(
            c for c in self.desktop.find(guide, "label") if plain(c.name).startswith("行政区划")),
            None), "the caption \"行政区划\"")
        combo = min((c for c in self.desktop.find(guide, "combo box")),
                    key=lambda c: abs(centre_y(self.desktop.extents(c)) -
                                      centre_y(self.desktop.extents(caption))))
        items = [plain(i.name) for i in self.desktop.descendants(combo, "list item",
                                                                  showing=False)]
        self.shot("guide-divisions")
        missing = {plain(p) for p in PROVINCES} - set(items)
        self.assertFalse(missing, f"the division list lacks {sorted(missing)}")
        provinces = [i for i in items if i[:6].isdigit() and i[2:6] == "0000"]
        self.assertEqual(len(provinces), 34, provinces)
        self.assertIn(plain("330100 杭州市"), items)

    def operator_list(self, portal, main):
        """操作员管理 with its list of operators."""
        self.desktop.click(self.find_entry(portal, main, "操作员管理"))
        operators = wait_until(lambda: next(iter(
            root for root in self.desktop.top_levels(portal.pid) + [main]
            if self.desktop.find(root, name="岗位设置")), None), "the operator management")
        self.list_headed(operators, "用户代码")
        return operators

    def add_clerk(self, portal, operators):
        code, name, password = CLERK
        self.press(operators, "新增")
        dialog = self.window(portal, "新增用户")
        self.fill(dialog, "用户代码", code)
        self.fill(dialog, "姓名", name)
        self.choose(portal, dialog, "岗位", POSTS[code])
        self.fill(dialog, "密码", password)
        self.fill(dialog, "密码确认", password)
        self.press(dialog, "确定")
        self.answer_messages(portal, until=lambda: not self.desktop.top_levels(portal.pid,
                                                                                "新增用户"))

    def assert_posts(self, operators):
        """Each operator's row shows his post (the list's column \"岗位\")."""
        table = self.list_headed(operators, "用户代码")
        self.shot("operator-posts")
        rows = {}
        for code, post in POSTS.items():
            row = wait_until(lambda code=code: next(iter(
                c for c in self.desktop.find(table, "table cell", code)), None),
                f"the row of \"{code}\"")
            y = centre_y(self.desktop.extents(row))
            shown = [plain(c.name) for c in self.desktop.find(table, "table cell")
                     if abs(centre_y(self.desktop.extents(c)) - y) < 3]
            rows[code] = post if post in shown else shown
        self.assertEqual(rows, POSTS, "the rows of the operator list")


def load_tests(loader, tests, pattern):
    """Only this file's journey."""
    return unittest.TestSuite([ListsJourney("test_lists")])


if __name__ == "__main__":
    unittest.main(verbosity=2)
