"""The external software of the default installation as an administrator meets it: 应用 ›
第三方软件 lists the registered desktop programs, 自动搜索 finds a known program among the
desktop's application entries and registers it, 运行 signs on to it and starts it (and says
once why it cannot when its file is gone), and 管理 opens the manager of external systems with
it; what the manager saves or deletes shows in the list as it closes. Run: dbus-run-session -- python3 journey_external.py ExternalJourney.test_external_software"""

import os
import sys
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import journeys  # noqa: E402
from kvdesk import plain, wait_until  # noqa: E402

# A program the installation's search setup knows, by the name of its file, and the name it
# gets as an external system.
PROGRAM_FILE = "wps"
PROGRAM_NAME = "WPS文字"
# The name the administrator gives it in the manager.
RENAMED = "WPS文字（开票）"
# The clerk's account on that program.
ACCOUNT = "clerk01"


class ExternalJourney(journeys.Journey):

    def test_external_software(self):
        program = self.install_program()
        portal = self.start()
        main = self.first_login(portal)

        self.desktop.click(self.find_entry(portal, main, "第三方软件"))
        catalogue = self.holding(portal, main, "自动搜索", "the external software list")
        with self.subTest("the list of a fresh installation holds no software"):
            self.wait_for_label(catalogue, "全部软件0款")
            self.shot("external-software-empty")
            self.assertFalse(self.desktop.find(catalogue, "push button", "运行"))

        with self.subTest("自动搜索 finds the installed program and registers it"):
            self.press(catalogue, "自动搜索")
            search = self.window(portal, "第三方软件自动搜索", timeout=30)
            self.wait_for_label(search, "搜索完毕,找到1款软件", timeout=60)
            self.shot("external-search-found")
            self.assertTrue(self.desktop.find(search, name=PROGRAM_NAME.lower()),
                            "the search lists the program it found")
            self.assert_button(search, "确定")
            self.press(search, "确定")
            question = self.message(portal, "确定要装当前选中的1款软件加入到系统中吗")
            self.press(question, "是")
            self.gone(portal, "第三方软件自动搜索")
            self.wait_for_label(catalogue, "全部软件1款")
            self.wait_for_label(catalogue, PROGRAM_NAME)
            self.control(catalogue, "push button", "运行")
            self.shot("external-software-registered")

        with self.subTest("a search that finds nothing new says so once"):
            self.press(catalogue, "自动搜索")
            search = self.window(portal, "第三方软件自动搜索", timeout=30)
            self.wait_for_label(search, "搜索完毕,在您的系统中没找到新软件！", timeout=60)
            self.shot("external-search-nothing-new")
            self.press(search, "确定")
            self.gone(portal, "第三方软件自动搜索")
            time.sleep(2)
            self.assertEqual(self.times_said(portal, "当前没有新的软件可以加入到系统中"), 0,
                             "the box repeats what the search said")
            self.wait_for_label(catalogue, "全部软件1款")

        asking = f"请输入[{PROGRAM_NAME}]的用户名和密码"
        with self.subTest("the account question asks without an empty hint and can be cancelled"):
            self.press(catalogue, "运行")
            # No account of the program is known for the clerk yet: the sign-on asks for one.
            ask = self.window(portal, asking, timeout=30)
            self.shot("external-run-asks-account")
            self.assertFalse(self.desktop.find(ask, "label", "填写说明："),
                             "a heading over hints the program's setup does not give")
            self.assert_button(ask, "确定")
            self.assert_button(ask, "取消")
            self.press(ask, "取消")
            self.gone(portal, asking)
            time.sleep(2)
            self.assertEqual(self.starts(program), 0, "a cancelled sign-on started the program")

        with self.subTest("运行 signs on to the program and starts it"):
            self.press(catalogue, "运行")
            ask = self.window(portal, asking, timeout=30)
            self.fill(ask, "子系统用户代码", ACCOUNT)
            self.fill(ask, "子系统用户密码", "Wps-2468")
            self.press(ask, "确定")
            self.gone(portal, asking)
            wait_until(lambda: self.starts(program) == 1, "the program to start", 30)
            self.shot("external-run-started")
            # Run again, the account kept for the clerk signs on without asking.
            self.press(catalogue, "运行")
            wait_until(lambda: self.starts(program) == 2, "the program to start again", 30)
            self.assertFalse(self.desktop.top_levels(portal.pid, asking))

        with self.subTest("运行 on a program whose file is gone says why once"):
            os.rename(program, program + ".gone")
            try:
                said = f"启动系统[{PROGRAM_NAME}]失败"
                self.press(catalogue, "运行")
                box = self.message(portal, said, timeout=30)
                self.shot("external-run-program-gone")
                self.press(box, "确定")
                # A second box would follow the first at once.
                wait_until(lambda: self.message_text(portal, said) is None
                           or self.times_said(portal, said) > 1, "the message to close", 20)
                deadline = time.monotonic() + 2
                while time.monotonic() < deadline and self.times_said(portal, said) == 1:
                    time.sleep(0.2)
                self.assertEqual(self.times_said(portal, said), 1,
                                 "the reason the program did not start was said again")
                self.assertFalse(self.message_text(portal, said))
            finally:
                os.rename(program + ".gone", program)

        with self.subTest("管理 opens the manager of external systems on the program"):
            self.press(catalogue, "管理")
            manager = self.holding(portal, main, "执行文件名：", "the external system manager",
                                   timeout=30)
            wait_until(lambda: self.text_of(self.field(manager, "执行文件名")) == program,
                       f"the manager to show the program file {program}")
            self.assertEqual(self.text_of(self.field(manager, "系统名称")), PROGRAM_NAME)
            self.shot("external-manager")

        with self.subTest("the manager is a window of its own that closes back to the list"):
            self.assertEqual(plain(manager.name), plain("第三方系统管理"))
            # Renamed and saved: the list names the program so once the manager has closed.
            self.fill(manager, "系统名称", RENAMED)
            save = min(self.desktop.find(manager, "push button", "保存"),
                       key=lambda button: self.desktop.extents(button)[1])
            self.desktop.click(self.settled(save))
            self.acknowledge(self.message(portal, "保存成功。"))
            self.close_manager(portal, manager)
            self.assertTrue(self.desktop.find(catalogue, "push button", "管理"),
                            "the list is shown again")
            self.wait_for_label(catalogue, RENAMED, timeout=5)
            self.shot("external-software-renamed")

        with self.subTest("a program deleted in the manager is found again by 自动搜索"):
            self.press(catalogue, "管理")
            manager = self.holding(portal, main, "执行文件名：", "the external system manager",
                                   timeout=30)
            delete = min(self.desktop.find(manager, "push button", "删除"),
                         key=lambda button: self.desktop.extents(button)[1])
            self.desktop.click(self.settled(delete))
            self.press(self.message(portal, f"确定要删除该第三方系统[{RENAMED}]吗"), "是")
            wait_until(lambda: not self.desktop.find(manager, name=RENAMED),
                       "the manager to drop the program")
            self.close_manager(portal, manager)
            # The list drops it as the manager closes, not at the next opening of the page.
            self.wait_for_label(catalogue, "全部软件0款", timeout=5)
            self.assertFalse(self.desktop.find(catalogue, "push button", "运行"))
            self.press(catalogue, "自动搜索")
            search = self.window(portal, "第三方软件自动搜索", timeout=30)
            self.wait_for_label(search, "搜索完毕,找到1款软件", timeout=60)
            self.shot("external-search-again")
            self.close_window(portal, search)
            self.gone(portal, "第三方软件自动搜索")

    def close_manager(self, portal, manager):
        """Closes the manager with the close control of its own title bar."""
        close = self.desktop.find(manager, "push button", "关闭")
        self.assertTrue(close, "the manager has no close control in its title bar")
        self.desktop.click(self.settled(close[0]))
        self.gone(portal, "第三方系统管理")

    def install_program(self):
        """The program installed as the desktop installs programs: an executable file and its
        application entry in the user's menu."""
        folder = os.path.join(self.folder, "opt", "wps-office")
        os.makedirs(folder)
        program = os.path.join(folder, PROGRAM_FILE)
        # It notes each start, with its arguments, beside itself.
        with open(program, "w", encoding="utf-8") as script:
            script.write(f"#!/bin/sh\necho \"started $*\" >> '{program}.starts'\nexit 0\n")
        os.chmod(program, 0o755)
        entries = os.path.join(self.install.home, ".local", "share", "applications")
        os.makedirs(entries)
        with open(os.path.join(entries, "wps-office-wps.desktop"), "w", encoding="utf-8") as entry:
            entry.write(f"[Desktop Entry]\nType=Application\nName=WPS 文字\nExec={program} %F\n")
        return program

    def assert_button(self, window, name):
        """The window's button of that caption is one a person sees as a button, not a caption
        the size of its text."""
        _, _, width, height = self.desktop.extents(self.control(window, "push button", name))
        self.assertTrue(width >= 80 and height >= 30, f"\"{name}\" is {width}x{height}")

    @staticmethod
    def times_said(portal, text):
        """How many message boxes of the portal said the text (each writes a line to stderr)."""
        return sum(plain(text) in plain(line) for line in portal.stderr().splitlines())

    @staticmethod
    def starts(program):
        """How often the installed program was started."""
        try:
            with open(program + ".starts", encoding="utf-8") as record:
                return len(record.read().splitlines())
        except FileNotFoundError:
            return 0

    def holding(self, portal, main, name, what, timeout=20):
        """The window of the portal, or the main window's page, that holds the named control."""
        return wait_until(lambda: next(iter(
            root for root in self.desktop.top_levels(portal.pid) + [main]
            if self.desktop.find(root, name=name)), None), what, timeout)

    def wait_for_label(self, root, text, timeout=20):
        wait_until(lambda: any(plain(text) in plain(label.name)
                               for label in self.desktop.descendants(root, "label")),
                   f"a label saying \"{text}\"", timeout)


def load_tests(loader, tests, pattern):
    """Only this file's journey."""
    return unittest.TestSuite([ExternalJourney("test_external_software")])


if __name__ == "__main__":
    unittest.main(verbosity=2)
