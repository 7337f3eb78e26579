"""Enter and typing where a clerk presses them, by keys alone: the login window after an unknown
operator, 单位选择's query field in the tax-agent edition, and the data manager tool's 数据恢复（PC）
after the code. Run one journey:
dbus-run-session -- python3 journey_dialog_keys.py DialogKeysJourney.test_unknown_operator"""

import os
import sys
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import journeys  # noqa: E402
from journey_editions import CLIENTS, GUIDE_TITLE, Editions  # noqa: E402
from journeys import ADMIN, INITIAL_PASSWORD, NEW_PASSWORD, WRONG_LOGIN  # noqa: E402
from kvdesk import plain, wait_until  # noqa: E402

UNKNOWN_OPERATOR = "kp03"
GIVEN_UP = "连续三次修改密码均失败，本软件将自动退出。"
TYPED_AGAIN = "kp03Kvtax2026c"
# The one-click tool as the portal's 网络设置 › 数据恢复 starts it.
TOOL_ARGUMENTS = "CallAppCode=03350100030000;CallAppName=门户;OneDbCpbm=;excludeAppList=;IsOneDb=true"


class DialogKeysJourney(Editions):
    """A clerk who works by the keyboard."""

    def focused_field(self, window):
        return wait_until(lambda: self.desktop.focused_in(window), "a control with the keys", 10)

    def assert_nothing_in_clear(self, window, secret):
        """No field of the window shows the secret as text."""
        for role in ("text", "entry"):
            for field in self.desktop.descendants(window, role):
                self.assertNotIn(secret, self.value_of(field),
                                 f"the password shows in clear in \"{field.name}\"")

    def test_unknown_operator(self):
        """A wrong operator code and a password, Enter, then the password typed again at once:
        it goes into the emptied password box, masked; 用户名 keeps the code."""
        portal = self.start()
        login = self.login_window(portal)
        self.fill(login, "用户名", UNKNOWN_OPERATOR)
        self.fill(login, "密码", TYPED_AGAIN)
        self.desktop.key("Return")
        self.message(portal, WRONG_LOGIN)
        self.shot("unknown-operator")
        password = self.field(login, "密码")
        wait_until(lambda: self.desktop.focused(password) and
                   password.queryText().characterCount == 0,
                   "the keys in the emptied password box", 10)
        self.desktop.type(TYPED_AGAIN)
        wait_until(lambda: password.queryText().characterCount == len(TYPED_AGAIN),
                   "the password typed again in the password box", 10)
        self.shot("password-typed-again")
        self.assertEqual(password.getRoleName(), "password text")
        self.assertEqual(self.text_of(self.field(login, "用户名")), UNKNOWN_OPERATOR)
        self.assert_nothing_in_clear(login, TYPED_AGAIN)
        # The operator put right, the password typed once more logs in.
        self.fill(login, "用户名", ADMIN)
        self.fill(login, "密码", INITIAL_PASSWORD)
        self.desktop.key("Return")
        self.window(portal, "修改密码", timeout=30)
        self.shot("logged-in")

    def test_forced_change_given_up(self):
        """The forced 修改密码 of the first login left with Esc three times: the portal says
        why it ends and ends as a failure. The dialog tells an empty 原密码 as empty first."""
        portal = self.start()
        self.log_in(portal, ADMIN, INITIAL_PASSWORD)
        change = self.window(portal, "修改密码", timeout=30)
        self.fill(change, "请输入新密码", NEW_PASSWORD)
        self.desktop.key("Return")
        empty = self.message(portal, "请输入原密码！")
        self.shot("empty-old-password")
        self.press(empty, "确定")
        for showing in (1, 2, 3):
            change = self.window(portal, "修改密码", timeout=30)
            self.shot(f"forced-change-{showing}")
            self.desktop.key("Escape")
            if showing < 3:
                wait_until(lambda: self.desktop.top_levels(portal.pid, "修改密码"),
                           f"修改密码 shown again after Esc {showing}", 15)
        told = self.message(portal, GIVEN_UP, timeout=30)
        self.shot("given-up")
        self.press(told, "确定")
        self.assertEqual(portal.wait(30), 1, "the portal's exit code after three refused changes")

    def test_query_field_enter(self):
        """In the tax-agent edition with three clients: part of a taxpayer id typed into
        单位选择's 纳税人识别号 and Enter filter the list of the two others; no guide opens, and
        Enter on the row that is left switches to that client."""
        portal, main = self.start_tax_agent_edition()
        page = self.company_management(portal, main)
        self.press(page, "新增", role="push button")
        self.guide_for(portal, CLIENTS[1], CLIENTS[2])
        wait_until(lambda: all(self.desktop.find(page, "table cell", nsrsbh)
                               for nsrsbh, _ in CLIENTS), "企业管理 to list every client", 15)

        # The current client is not offered: the two others are.
        self.open_system_menu_entry(portal, main, "Up", "Up", "Up", "Return")
        dialog = self.window(portal, "单位选择", timeout=20)
        wait_until(lambda: all(self.desktop.find(dialog, "table cell", nsrsbh)
                               for nsrsbh, _ in CLIENTS[1:]), "单位选择 to list the others", 15)
        self.shot("switch-offers-two")
        wanted, name = CLIENTS[2]
        self.fill(dialog, "纳税人识别号", wanted[-4:])
        self.desktop.key("Return")
        wait_until(lambda: not self.desktop.find(dialog, "table cell", CLIENTS[1][0]),
                   "the list to leave out the client whose id does not match", 10)
        # Nothing else comes of it: no guide, no other window, the dialog stays.
        time.sleep(2)
        self.shot("query-by-enter")
        self.assertFalse(self.desktop.top_levels(portal.pid, GUIDE_TITLE),
                         "Enter in the query field opened the guide for a new company")
        self.assertTrue(self.desktop.top_levels(portal.pid, "单位选择"))
        self.assertTrue(self.desktop.find(dialog, "table cell", wanted))
        row = next(c for c in self.desktop.descendants(dialog) if plain(c.name) == name)
        self.desktop.click(row)
        self.desktop.key("Return")
        self.answer_messages(portal, until=lambda: not self.desktop.top_levels(portal.pid,
                                                                                "单位选择"),
                             timeout=30)
        self.status_names(main, name)
        self.shot("switched-by-enter")

    def test_data_tool_restore_enter(self):
        """The one-click tool's backup, then its 数据恢复（PC）: the code typed and Enter go on
        as 确定 does, to the question before the restore, which the clerk declines."""
        tool = self.start(name="KVDataMgrTools", args=(TOOL_ARGUMENTS,))
        main = self.window(tool, "一键数据备份", timeout=40)
        self.shot("tool")
        self.press(main, "一键备份")
        done = self.message(tool, "数据备份完成", timeout=60)
        self.shot("backup-done")
        self.press(done, "确定")
        self.press(main, "数据恢复")
        recover = self.window(tool, "数据恢复（PC）", timeout=20)
        code = self.field(recover, "确认码")
        wait_until(lambda: self.desktop.focused(code), "the keys in 确认码", 10)
        self.desktop.type("123")
        wait_until(lambda: self.text_of(code) == "123", "the code in 确认码", 10)
        self.shot("code-typed")
        self.desktop.key("Return")
        question = self.message(tool, "您确定要进行数据恢复操作吗", timeout=30)
        self.shot("restore-question")
        self.press(question, "否")
        wait_until(lambda: not any(
            "您确定要进行数据恢复操作吗" in plain(label.name)
            for window in self.desktop.top_levels(tool.pid)
            for label in self.desktop.descendants(window, "label")), "the question to close", 10)
        self.assertTrue(self.desktop.top_levels(tool.pid, "数据恢复（PC）"))
        self.shot("restore-declined")


def load_tests(loader, tests, pattern):
    """Only this file's journeys."""
    return unittest.TestSuite([DialogKeysJourney(name) for name in (
        "test_unknown_operator", "test_forced_change_given_up", "test_query_field_enter",
        "test_data_tool_restore_enter")])


if __name__ == "__main__":
    unittest.main(verbosity=2)
