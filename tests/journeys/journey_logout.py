"""切换用户 as a person meets it on the default installation: once 是 has been answered, the
previous operator's window does not come back without his password. Three wrong passwords
close the login window and end the portal; so does the login window's close button at the
next start. Run: dbus-run-session -- python3 journey_logout.py LogoutJourney.test_switch_user"""

import os
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import journeys  # noqa: E402
from journey_privileges import PrivilegesJourney  # noqa: E402
from journeys import ADMIN, NEW_PASSWORD, WRONG_LOGIN  # noqa: E402
from kvdesk import JourneyFailure, wait_until  # noqa: E402

THREE_FAILURES = "密码连续三次输入错误，登录窗口将关闭！"


class LogoutJourney(journeys.Journey):

    system_menu = PrivilegesJourney.system_menu
    log_out = PrivilegesJourney.log_out
    administrator_visible = PrivilegesJourney.administrator_visible

    def test_switch_user(self):
        portal = self.start()
        main = self.first_login(portal)

        login = self.log_out(portal, main)
        for attempt in (1, 2):
            self.log_in(portal, ADMIN, f"Wrong{attempt}x2026")
            self.acknowledge(self.message(portal, WRONG_LOGIN))
            self.assertFalse(self.administrator_visible(portal),
                             f"the administrator's window is back after wrong password {attempt}")
        self.log_in(portal, ADMIN, "Wrong3x2026")
        closing = self.message(portal, THREE_FAILURES)
        self.shot("three-wrong-passwords")
        self.acknowledge(closing)
        self.ends_without_the_window(portal, "three wrong passwords")

        with self.subTest("the login window's close button after 切换用户"):
            portal = self.start()
            self.log_in(portal, ADMIN, NEW_PASSWORD)
            main = self.main_window(portal)
            login = self.log_out(portal, main)
            self.shot("login-after-switch-user")
            self.press(login, "关闭")
            self.ends_without_the_window(portal, "the login window's close button")

    def ends_without_the_window(self, portal, what):
        """The portal ends, its main window not showing meanwhile, with a code that says it did
        not end by a person's close."""
        def ended():
            if portal.running() and self.administrator_visible(portal):
                raise JourneyFailure(f"the administrator's window is back after {what}")
            return not portal.running()
        try:
            wait_until(ended, f"the portal to end after {what}", 40)
        except JourneyFailure:
            self.shot("window-back")
            raise
        self.assertEqual(portal.wait(5), 1, f"the portal's exit code after {what}")


def load_tests(loader, tests, pattern):
    """Only this file's journey."""
    return unittest.TestSuite([LogoutJourney("test_switch_user")])


if __name__ == "__main__":
    unittest.main(verbosity=2)
