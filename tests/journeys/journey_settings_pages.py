"""The settings pages of the default installation as the administrator meets them: the network
settings are one page whichever way they are opened (the login window's 网络设置, the menu entry,
the settings centre); 安全设置 offers the encryption types the installation ships and keeps the
one chosen; the automatic backup of the portal's database is switched on on the backup page and
leaves its archive when the portal closes; an operator with a post added after it is gone with
his post once that backup is restored. Run alone:
dbus-run-session -- python3 journey_settings_pages.py SettingsPagesJourney.test_settings_pages"""

import glob
import os
import sys
import unittest
import zipfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import journey_privileges  # noqa: E402
from journey_privileges import OPERATOR, OPERATOR_PASSWORD  # noqa: E402
from journeys import ADMIN, NEW_PASSWORD, WRONG_LOGIN  # noqa: E402
from kvdesk import centre_y, plain, wait_until  # noqa: E402

NETWORK_TITLE = "网络参数设置"
NETWORK_NODES = ("升级服务器", "代理服务器", "业务服务器")
NETWORK_BUTTONS = ("保存", "关闭", "测试连接")
NETWORK_FIELDS = ("服务器地址", "端口")
CRYPT_TYPE = "密码加密"
CRYPT_PASSWORD = "Secret2026"


class SettingsPagesJourney(journey_privileges.PrivilegesJourney):
    """Takes the operator management's steps of the privileges journey."""

    def network_page(self, root, where):
        """What a person sees of the network settings in root: the nodes of its tree, its
        buttons and the fields of the node shown first."""
        def nodes():
            names = [plain(n.name) for n in self.desktop.descendants(root)
                     if n.getRoleName() != "label" and plain(n.name) in NETWORK_NODES]
            return names if set(names) == set(NETWORK_NODES) else None
        shown = wait_until(nodes, f"the network settings opened from {where}")
        buttons = sorted({plain(b.name) for b in self.desktop.find(root, "push button")
                          if plain(b.name) in NETWORK_BUTTONS})
        fields = [label for label in NETWORK_FIELDS if self.desktop.field_labelled(root, label)]
        return tuple(shown), tuple(buttons), tuple(fields)

    def close_network_page(self, root):
        """Closes the page with its own 关闭 (below a title bar's, where the window has one)."""
        buttons = self.desktop.find(root, "push button", "关闭")
        self.desktop.click(self.settled(max(buttons, key=lambda b: self.desktop.extents(b)[1])))

    def test_settings_pages(self):
        portal = self.start()

        # The network settings from the login window.
        login = self.login_window(portal)
        self.press(login, "网络设置", role="link")
        from_login = self.window(portal, NETWORK_TITLE, timeout=30)
        seen_at_login = self.network_page(from_login, "the login window")
        self.shot("network-from-login")
        self.close_network_page(from_login)
        self.gone(portal, NETWORK_TITLE)

        main = self.first_login(portal)

        # The same page from the menu entry 网络设置 ...
        self.desktop.click(self.find_entry(portal, main, "网络设置"))
        seen_in_menu = self.network_page(main, "the menu entry")
        self.shot("network-from-menu")
        self.assertEqual(seen_in_menu, seen_at_login, "the menu entry opens the same page")
        self.close_network_page(main)
        wait_until(lambda: not self.desktop.find(main, name="业务服务器"),
                   "the network page to close")

        # ... and from the settings centre.
        self.desktop.click(self.find_entry(portal, main, "设置中心"))
        centre = self.window(portal, "参数设置中心", timeout=30)
        seen_in_centre = self.network_page(centre, "the settings centre")
        self.shot("network-in-settings-centre")
        self.assertEqual(seen_in_centre, seen_at_login, "the settings centre shows the same page")

        # A save the installation cannot take says so, and the page stays; saved, it says so too.
        self.press(centre, "升级服务器", role=None)
        self.fill(centre, "服务器地址", "127.0.0.1")
        communication = self.install.path("MainCommunication.ncc")
        kept = communication + ".kept"
        os.rename(communication, kept)
        os.mkdir(communication)  # a file that cannot be written in its place
        try:
            self.press(centre, "保存")
            refused = self.message(portal, "升级服务器设置未能保存")
            self.shot("network-save-refused")
            self.assertIsNone(self.message_text(portal, "网络参数保存成功"))
            self.acknowledge(refused)
        finally:
            os.rmdir(communication)
            os.rename(kept, communication)
        self.press(centre, "保存")
        self.acknowledge(self.message(portal, "网络参数保存成功"))
        self.close_window(portal, centre)
        self.gone(portal, "参数设置中心")

        # 安全设置: the installation's encryption types, one chosen and saved.
        self.desktop.click(self.find_entry(portal, main, "安全设置"))
        self.choose(portal, main, "加解密方式", CRYPT_TYPE)
        self.fill(main, "加密密码", CRYPT_PASSWORD)
        self.fill(main, "密码确认", CRYPT_PASSWORD)
        self.shot("security-chosen")
        self.press(main, "保存")
        self.acknowledge(self.message(portal, "安全设置保存成功"))
        self.assertEqual(self.user_setting("Crypt", "cryptType"), "PASSWORD",
                         "the chosen type is the one the main user configuration holds")

        # The automatic backup of the portal's database, switched on on the backup page.
        page = self.open_page(portal, main, "数据备份与恢复", "系统名称", ("combo box",))
        self.choose(portal, page, "系统名称", "门户")
        switch = self.control(page, "check box", "自动备份")
        self.assertFalse(switch.getState().contains(self.desktop.atspi.STATE_CHECKED),
                         "the automatic backup is off on a fresh installation")
        self.desktop.click(switch)
        wait_until(lambda: switch.getState().contains(self.desktop.atspi.STATE_CHECKED),
                   "the automatic backup to be switched on", 5)
        folder = self.text_of(self.field_beside(page, switch))
        self.shot("automatic-backup-on")
        self.assertTrue(os.path.realpath(folder).startswith(os.path.realpath(self.install.root)),
                        f"the automatic backup goes into the installation's folder: {folder}")

        # It runs when the portal closes: one archive of the portal's database.
        close = wait_until(lambda: next(iter(self.desktop.find(main, "menu item", "退出")), None),
                           "the main window's close control")
        self.desktop.click(close)
        self.answer_questions(portal, until=lambda: not portal.running(), timeout=60)
        portal.wait(30)
        archives = glob.glob(os.path.join(folder, "Backup_01_*_99999999999999.bak"))
        self.assertEqual(len(archives), 1, f"one automatic backup in {folder}")
        with zipfile.ZipFile(archives[0]) as archive:
            # The operators' store goes with the portal's database, where their posts are.
            self.assertEqual(sorted(archive.namelist()), ["KVPortal.db", "KvAccount.db"])

        # The next start shows the chosen type again.
        portal = self.start()
        self.log_in(portal, ADMIN, NEW_PASSWORD)
        main = self.main_window(portal)
        self.desktop.click(self.find_entry(portal, main, "安全设置"))
        wait_until(lambda: any(CRYPT_TYPE in plain(combo.name)
                               for combo in self.desktop.find(main, "combo box")),
                   f"安全设置 to show \"{CRYPT_TYPE}\" again", 20)
        self.shot("security-kept")

        # An operator with a post after the automatic backup, then that backup restored: the
        # operator is gone together with his post, and his login is refused as anyone's unknown.
        operators = self.open_operator_management(portal, main)
        self.make_post(portal, operators)
        self.add_operator(portal, operators)
        self.restore_at_close(portal, main, archives[0])
        portal = self.start()
        self.log_in(portal, OPERATOR, OPERATOR_PASSWORD)
        refused = self.message(portal, WRONG_LOGIN)
        self.shot("operator-gone-after-restore")
        self.assertIsNone(self.message_text(portal, "获取操作员信息出错"),
                          "the restore left the operator without his post")
        self.acknowledge(refused)
        self.log_in(portal, ADMIN, NEW_PASSWORD)
        main = self.main_window(portal)
        operators = self.open_operator_management(portal, main)
        wait_until(lambda: self.tree_row(operators, ADMIN), "the administrator in the list")
        self.assertIsNone(self.tree_row(operators, OPERATOR),
                          "the operator added after the backup is still listed")

    def field_beside(self, root, control):
        """The text field on the right of the control, in its row."""
        x, y, width, height = self.desktop.extents(control)
        return min((f for f in self.desktop.descendants(root, "text")
                    if abs(centre_y(self.desktop.extents(f)) - (y + height / 2)) < height
                    and self.desktop.extents(f)[0] >= x + width - 2),
                   key=lambda f: self.desktop.extents(f)[0])

    def user_setting(self, section, key):
        """A setting of the installation's main user configuration file."""
        path = self.install.path("AppComs", "Main", "UserConfig.ini")
        return self.install._read_ini(path).get(section, {}).get(key)


def load_tests(loader, tests, pattern):
    """Only this file's journey: the ones it builds on run from their own file."""
    return unittest.TestSuite([SettingsPagesJourney("test_settings_pages")])


if __name__ == "__main__":
    unittest.main(verbosity=2)
