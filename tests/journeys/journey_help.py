"""Help and About as a person meets them on the default installation: F1 and the menu entry
帮助 open the suite's help in a window of the suite's browser program, 关于 names the portal's
version and its 软件使用协议 link opens the usage agreement with the product's names filled in.
Run alone: dbus-run-session -- python3 journey_help.py HelpJourney.test_help_and_about"""

import os
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from journeys import PORTAL_TITLE, Journey  # noqa: E402
from kvdesk import plain, wait_until  # noqa: E402

HELP_TITLE = "系统帮助"
AGREEMENT_TITLE = PORTAL_TITLE + " 软件使用协议"
NO_HELP = "系统帮助文件不存在"


class HelpJourney(Journey):

    def browser_journal(self):
        journal = self.install.path("CefLib", "ZIVuredov.log")
        return open(journal, encoding="utf-8").read() if os.path.exists(journal) else ""

    def opens_browser_window(self, portal, title, act, what):
        """Acts, then waits for one more browser window of that title; a message box that says
        there is no help fails at once."""
        before = len(self.browser_windows((title,)))
        act()

        def answered():
            if self.message_text(portal, NO_HELP) is not None:
                return NO_HELP
            return len(self.browser_windows((title,))) > before
        self.assertIsNot(wait_until(answered, f"{what} to open the window \"{title}\"", 60),
                         NO_HELP, f"{what} says \"{NO_HELP}\"")

    def test_help_and_about(self):
        portal = self.start()
        main = self.first_login(portal)

        # F1 in the main window.
        def press_f1():
            # The accessibility bus can name the main window before the screen shows it.
            ids = wait_until(lambda: self.desktop.windows(PORTAL_TITLE, portal.pid),
                             "the main window on the screen")
            self.desktop.x(["xdotool", "windowactivate", "--sync", str(ids[0])], check=True)
            self.desktop.key("F1")
        self.opens_browser_window(portal, HELP_TITLE, press_f1, "F1")
        self.shot("help-by-f1")
        help_file = self.install.path("Help", "KVPortalHelp.html")
        self.assertIn("file://" + help_file, self.browser_journal(),
                      "the browser shows the installation's help file")
        self.close_browser_windows((HELP_TITLE,))

        # The menu entry 帮助.
        self.opens_browser_window(portal, HELP_TITLE,
                                  lambda: self.desktop.click(self.find_entry(portal, main, "帮助")),
                                  "帮助")
        self.shot("help-by-menu")
        self.close_browser_windows((HELP_TITLE,))

        # 关于: the version and the agreement.
        self.desktop.click(self.find_entry(portal, main, "关于"))
        about = self.window(portal, "关于", with_control="软件使用协议", timeout=30)
        version = wait_until(lambda: next(iter(
            plain(label.name) for label in self.desktop.descendants(about, "label")
            if plain(label.name).startswith(plain("系统内部版本号："))), None),
            "the internal version", 10)
        self.assertRegex(version, r"^系统内部版本号：\d+(\.\d+)+$")
        self.shot("about")
        self.opens_browser_window(
            portal, AGREEMENT_TITLE,
            lambda: self.desktop.click(self.control(about, "link", "软件使用协议")),
            "软件使用协议")
        self.shot("agreement")
        self.close_browser_windows((AGREEMENT_TITLE,))
        self.close_window(portal, about)
        self.gone(portal, "关于")


if __name__ == "__main__":
    unittest.main(verbosity=2)
