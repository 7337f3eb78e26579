"""Privileges as a person meets them: the administrator makes a post (role) with two functions
and an operator holding it, through the portal's own windows; the operator then logs in and
finds only those two in the menus, and the portal refuses him any other function, whichever
way he asks for it. Run: dbus-run-session -- python3 journey_privileges.py"""

import os
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import journeys  # noqa: E402
from journeys import FRAME_CODE, PORTAL_TITLE  # noqa: E402
from kvdesk import centre_y, plain, wait_until  # noqa: E402

POST = "开票员"
OPERATOR = "kp01"
OPERATOR_NAME = "林开票"
OPERATOR_PASSWORD = "Kaipiao2026"
GRANTED = {"企业信息", "修改密码"}
OPERATOR_MANAGEMENT = "01003-01-07-00-00"
# The banner's channels that open a function: the app centre, the messages, the settings.
BANNER_FUNCTIONS = {"应用中心", "消息", "设置"}
REFUSED = "您没有该功能点[{}]的使用权限"
# A function of the listed sub-application that the installation lacks.
UNDEPLOYED = "03001-01-01"


class PrivilegesJourney(journeys.Journey):

    def test_privileges(self):
        # The installation lists a sub-application for deployment that the post does not name.
        os.makedirs(self.install.path("AppComs", "YYZX"), exist_ok=True)
        with open(self.install.path("AppComs", "YYZX", "AppUrls.json"), "wb") as out:
            out.write(b'{"appUrls":[{"appcode":"03","id":"07620300010000",'
                      b'"AppCenterID":"07620300010000","ver":"1.0.0"}]}')
        portal = self.start()
        main = self.first_login(portal)
        self.shot("administrator")
        operators = self.open_operator_management(portal, main)
        self.make_post(portal, operators)
        self.grant_post(portal, operators)
        self.add_operator(portal, operators)

        login = self.log_out(portal, main)
        self.fill(login, "用户名", OPERATOR)
        self.fill(login, "密码", OPERATOR_PASSWORD)
        self.press(login, "登录")
        main = self.main_window(portal)
        wait_until(lambda: self.desktop.find(main, "menu bar"), "the operator's menus")
        self.shot("operator")

        paths = self.menu_paths(portal, main)
        with self.subTest("the menus show only the granted functions"):
            # The entries under the groups of the menus are those that open a function.
            entries = {path[-1] for path in paths if len(path) > 2}
            self.assertEqual(entries, GRANTED, f"the menus offer the operator {sorted(entries)}")

        with self.subTest("no group of the menus leads to nothing"):
            shown = {(index, plain(item.name))
                     for index, bar in enumerate(self.desktop.find(main, "menu bar"))
                     for item in self.child_items(bar)}
            offering = {path[:2] for path in paths}
            self.assertFalse(shown - offering,
                             f"groups without an entry: {sorted(shown - offering)}")

        with self.subTest("the accessibility bus hears of no menu entry by a place that is gone"):
            # Qt warns of every event about a child a control no longer has at that index.
            self.assertNotIn("Cannot create accessible child interface", portal.stderr())

        with self.subTest("the banner offers no function that is not granted"):
            channels = {path[-1] for path in paths if len(path) == 2}
            self.assertFalse(channels & BANNER_FUNCTIONS,
                             f"the banner offers the operator {sorted(channels)}")

        with self.subTest("the system menu offers only the granted functions"):
            # Two groups, 企业 › 企业信息 and 操作员与权限 › 修改密码, then 切换用户 and 退出:
            # the third entry down is 切换用户, which asks first.
            self.system_menu(portal, main, "Down", "Down", "Down", "Return")
            question = self.message(portal, "重新登录系统", timeout=10)
            self.shot("system-menu-switch-user")
            self.press(question, "否")
            wait_until(lambda: not self.message_text(portal, "重新登录系统"),
                       "the question to close", 10)
            # The second group opens on 修改密码.
            self.system_menu(portal, main, "Down", "Down", "Right", "Return")
            wait_until(lambda: any(self.desktop.field_labelled(root, "请输入原密码",
                                                               ("password text",))
                                   for root in self.desktop.top_levels(portal.pid)),
                       "修改密码 from the system menu", 15)
            self.shot("system-menu-granted")

        with self.subTest("a granted function opens"):
            self.open_page(portal, main, "修改密码", "请输入原密码")
            self.shot("granted-opens")

        with self.subTest("a request from another program is refused"):
            # A second start hands its command line to the running portal, which opens the
            # function named there; it ends once the portal has the request, whatever comes of
            # it. The refusal names the function by its caption.
            refused = REFUSED.format("操作员管理")
            wait_until(lambda: not self.message_text(portal, refused), "no refusal showing")
            behind = self.desktop.picture(os.path.join(self.folder, "behind.png"))
            second = self.start(args=(f"{FRAME_CODE};SyncSvr=1;funcode={OPERATOR_MANAGEMENT}",))
            box = self.message(portal, refused, timeout=40)
            second.wait(10)
            wait_until(lambda: self.drawn(behind, box, refused), "the refusal drawn with its text",
                       10)
            self.shot("request-refused")

        with self.subTest("a function of a sub-application to deploy is refused before any deployment"):
            self.acknowledge(self.message(portal, REFUSED.format("操作员管理")))
            self.start(args=(f"{FRAME_CODE};SyncSvr=1;Appcode=03;funcode={UNDEPLOYED}",))
            self.message(portal, REFUSED.format(UNDEPLOYED), timeout=40)
            self.shot("deployment-refused")
            self.assertFalse(self.message_text(portal, "下载并安装"))

    def test_post_without_functions(self):
        """A post saved without any function warns first; its operator, after 切换用户, meets
        a refusal in words over nothing of the administrator's, and the portal ends."""
        portal = self.start()
        main = self.first_login(portal)
        operators = self.open_operator_management(portal, main)
        self.make_post(portal, operators)
        self.add_operator(portal, operators)

        self.press(operators, "权限分配")
        assign = wait_until(lambda: next((root for root in self.desktop.top_levels(portal.pid)
                                          if self.desktop.find(root, name="为岗位分配单位使用权限")),
                                         None), "the privilege assignment")
        with self.subTest("Tab goes through what the page shows, not the page under it"):
            self.tab_through(assign, 15)
        self.choose(portal, assign, "岗位", POST)
        self.press(assign, "保存")
        warning = self.message(portal, "将无法登录使用本系统")
        self.shot("empty-post-warning")
        self.press(warning, "是")
        self.acknowledge(self.message(portal, f"保存岗位[{POST}]权限信息成功"))

        login = self.log_out(portal, main)
        with self.subTest("the login shows without the administrator's window"):
            self.assertFalse(self.administrator_visible(portal),
                             "the administrator's window shows behind the login window")
            self.shot("login-alone")
        self.fill(login, "用户名", OPERATOR)
        self.fill(login, "密码", OPERATOR_PASSWORD)
        self.press(login, "登录")
        refusal = self.message(portal, "您的岗位没有本单位的任何功能", timeout=40)
        self.shot("operator-refused")
        with self.subTest("the refusal is in words, over nothing of the administrator's"):
            said = " ".join(plain(label.name)
                            for label in self.desktop.descendants(refusal, "label"))
            self.assertIn("权限分配", said)
            self.assertNotIn("7001", said, "the refusal shows an error code")
            self.assertFalse(self.administrator_visible(portal),
                             "the administrator's window shows behind the refusal")
        self.acknowledge(refusal)
        portal.wait(30)

    def administrator_visible(self, portal):
        """Whether a window of the portal other than the login window and its boxes shows."""
        return any(window.getRoleName() not in ("dialog", "alert")
                   and not self.desktop.find(window, name="登录")
                   for window in self.desktop.top_levels(portal.pid, PORTAL_TITLE))

    # ---- The administrator's side -----------------------------------------------------------
    def open_operator_management(self, portal, main):
        """The operator management page, found by its role button."""
        self.desktop.click(self.find_entry(portal, main, "操作员管理"))

        def shown():
            for root in self.desktop.top_levels(portal.pid):
                if self.desktop.find(root, name="岗位设置"):
                    return root
            return None
        operators = wait_until(shown, "the operator management with \"岗位设置\"")
        self.shot("operator-management")
        return operators

    def make_post(self, portal, operators):
        self.press(operators, "岗位设置")
        dialog = self.window(portal, "岗位设置")
        self.fill(dialog, "岗位名称", POST)
        self.press(dialog, "增加")
        self.acknowledge(self.message(portal, "新增岗位成功"))
        self.shot("post-added")
        self.close_window(portal, self.window(portal, "岗位设置"))
        self.gone(portal, "岗位设置")

    def grant_post(self, portal, operators):
        """The post gets the company and, in it, only the two functions."""
        # The page's own button (the menus have an entry of that name as well).
        self.press(operators, "权限分配")

        def shown():
            for root in self.desktop.top_levels(portal.pid):
                if self.desktop.find(root, name="为岗位分配单位使用权限"):
                    return root
            return None
        assign = wait_until(shown, "the privilege assignment")
        self.shot("privilege-assignment")
        self.choose(portal, assign, "岗位", POST)
        companies = self.list_headed(assign, "单位名称")
        functions = self.list_headed(assign, "系统名称")
        portal_row = wait_until(lambda: self.tree_row(functions, "门户"), "the portal")

        with self.subTest("no function can be ticked without a ticked company chosen"):
            self.assertFalse(self.enabled(functions), "the function tree takes ticks")
            x, y, _, h = self.desktop.extents(portal_row)
            self.desktop.click_at(x + 10, y + h // 2)
            self.assertFalse(self.checked(portal_row), "a function ticked for no company")
            self.assertIn("请勾选一家单位进行分配",
                          [plain(n.name) for n in self.desktop.descendants(assign)])

        # Ticking the company chooses it and shows every function it would be saved with.
        self.tick(companies, journeys.COMPANY_NAME)
        wait_until(lambda: any(plain(n.name).startswith("为所选单位")
                               for n in self.desktop.descendants(assign)),
                   "the company's functions")
        wait_until(lambda: self.enabled(functions), "the function tree to take ticks")
        wait_until(lambda: self.checked(self.tree_row(functions, "门户")), "every function ticked")
        self.shot("company-ticked")
        # By keyboard: the portal's row chosen, its tick taken off with the space bar and the
        # row opened with the right arrow; then the two functions ticked with the mouse.
        x, y, w, h = self.desktop.extents(self.tree_row(functions, "门户"))
        self.desktop.click_at(x + w // 2, y + h // 2)
        self.desktop.key("space")
        wait_until(lambda: not self.checked(self.tree_row(functions, "门户")),
                   "the portal unticked by keyboard", 5)
        self.desktop.key("Right")
        for name in sorted(GRANTED):
            self.tick(functions, name)
        with self.subTest("the portal with two of its functions shows no full tick"):
            # (The accessibility bus does not carry the partial state of a tree row; the
            # picture shows it.)
            self.assertFalse(self.checked(self.tree_row(functions, "门户")),
                             "the portal shows a full tick for two of its functions")
        self.shot("privileges-ticked")
        self.press(assign, "保存")
        self.acknowledge(self.message(portal, f"保存岗位[{POST}]权限信息成功"))
        self.press(assign, "后退")

    def add_operator(self, portal, operators):
        self.press(operators, "新增")
        dialog = self.window(portal, "新增用户")
        self.fill(dialog, "用户代码", OPERATOR)
        self.fill(dialog, "姓名", OPERATOR_NAME)
        self.choose(portal, dialog, "岗位", POST)
        self.fill(dialog, "密码", OPERATOR_PASSWORD)
        self.fill(dialog, "密码确认", OPERATOR_PASSWORD)
        self.shot("operator-filled")
        self.press(dialog, "确定")
        self.answer_messages(portal, until=lambda: not self.desktop.top_levels(portal.pid,
                                                                                "新增用户"))
        wait_until(lambda: self.tree_row(operators, OPERATOR), "the new operator in the list")
        self.shot("operator-added")

    def log_out(self, portal, main):
        """切换用户 from the system menu (its last entry but one), answered yes: the login
        window comes back."""
        self.system_menu(portal, main, "Up", "Up", "Return")
        self.answer_questions(portal, until=lambda: any(
            self.desktop.find(window, "push button", "登录")
            for window in self.desktop.top_levels(portal.pid, PORTAL_TITLE)))
        return self.login_window(portal)

    def drawn(self, behind, box, text):
        """Whether the screen shows the box's text in dark strokes, where the picture taken
        before the box showed something else (a box drawn without its text lets the window
        behind it show through)."""
        label = next(label for label in self.desktop.descendants(box, "label")
                     if plain(text) in plain(label.name))
        extents = self.desktop.extents(label)
        now = self.crop(self.desktop.picture(os.path.join(self.folder, "box.png")), extents)
        before = self.crop(behind, extents)
        changed = sum(a != b for a, b in zip(now, before))
        dark = sum(max(now[at:at + 3]) < 110 for at in range(0, len(now) - 2, 3))
        return changed > len(now) // 10 and dark > 40

    # ---- Lists and trees --------------------------------------------------------------------
    def list_headed(self, root, header):
        """The list or tree whose column header reads `header`."""
        def found():
            for node in self.desktop.descendants(root):
                if node.getRoleName() in ("tree table", "table", "tree") and any(
                        plain(h.name) == header for h in self.desktop.descendants(node)
                        if h.getRoleName() in ("column header", "table column header")):
                    return node
            return None
        return wait_until(found, f"the list headed \"{header}\"")

    def system_menu(self, portal, main, *keys):
        """Opens the system menu with the banner's \"主菜单\" button and goes through it with the
        keys, as the toolkit's popup menus stay off the accessibility bus."""
        self.drop_down(portal, self.control(main, "menu item", "主菜单"), "the system menu")
        self.shot("system-menu")
        self.desktop.key(*keys)

    def tree_row(self, root, name):
        """The row of a list or tree showing the name (the newest page's when several)."""
        rows = [node for node in self.desktop.descendants(root)
                if node.getRoleName() in ("tree item", "table cell", "list item")
                and plain(node.name) == plain(name)]
        return rows[-1] if rows else None

    def tick(self, root, name, on=True):
        """Clicks the check box at the left of the row showing the name, until it shows the
        tick (or no tick)."""
        def box():
            cell = self.tree_row(root, name)
            if cell is None:
                return None
            y = centre_y(self.desktop.extents(cell))
            row = [c for c in self.desktop.descendants(cell.parent, showing=True)
                   if c.getRoleName() in ("tree item", "table cell")
                   and abs(centre_y(self.desktop.extents(c)) - y) < 3]
            return min(row, key=lambda c: self.desktop.extents(c)[0])
        first = wait_until(box, f"the row \"{name}\"")
        x, y, _, h = self.desktop.extents(first)
        self.desktop.click_at(x + 10, y + h // 2)
        wait_until(lambda: self.checked(box()) == on,
                   f"\"{name}\" {'ticked' if on else 'unticked'}", 5)

    def checked(self, node):
        return node is not None and node.getState().contains(self.desktop.atspi.STATE_CHECKED)

    def enabled(self, node):
        return node.getState().contains(self.desktop.atspi.STATE_ENABLED)


def load_tests(loader, tests, pattern):
    """Only this file's journey: the ones it builds on run from their own file."""
    return unittest.TestSuite([PrivilegesJourney(name) for name in
                               ("test_privileges", "test_post_without_functions")])


if __name__ == "__main__":
    unittest.main(verbosity=2)
