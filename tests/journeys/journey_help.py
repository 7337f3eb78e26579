"""Help and About as a person meets them on the default installation: F1 and the menu entry
帮助 open the suite's help in the suite's window over the main window, at the section of the
page that is open, shown by the suite's browser program, whose page holds the keys (End scrolls
it, Enter leaves the window open, Esc closes it; again after the window was left and taken back
by its title bar); 关于 names the portal's version and its
软件使用协议 link opens the usage agreement with the product's names filled in.
Run alone: dbus-run-session -- python3 journey_help.py HelpJourney.test_help_and_about"""

import os
import sys
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from journeys import PORTAL_TITLE, TITLE_BAR_HEIGHT, Journey  # noqa: E402
from kvdesk import COMMAND_ROLES, plain, wait_until  # noqa: E402

HELP_TITLE = "系统帮助"
AGREEMENT_TITLE = PORTAL_TITLE + " 软件使用协议"
NO_HELP = "系统帮助文件不存在"
WAITING = "正在打开页面，请稍候..."
# The README's command sets none of the web engine's variables the other journeys give: the
# portal, run as root as the tests may be, has to show its pages without them.
WEB_ENGINE_VARIABLES = ("QTWEBENGINE_DISABLE_SANDBOX", "QTWEBENGINE_CHROMIUM_FLAGS")


class HelpJourney(Journey):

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

    def page_shown(self, portal, title):
        """The pixels of the page in the window of that title, once the browser program shows
        it there: the waiting text gone and the page drawn and still."""
        wait_until(lambda: not any(
            plain(label.name) == plain(WAITING)
            for root in self.desktop.top_levels(portal.pid, title)
            for label in self.desktop.descendants(root, "label")), "the page to replace the "
            "waiting text", 60)
        box = self.page_box(title)
        last = [None]

        def still():
            now = self.page_pixels(box)
            drawn = len(set(now[i:i + 3] for i in range(0, len(now), 3 * 97))) > 2
            steady, last[0] = now == last[0], now
            return drawn and steady
        wait_until(still, f"the page of \"{title}\" drawn", 30)
        return last[0]

    def page_box(self, title):
        """The screen box of the page of the window of that title."""
        x, y, w, h = self.desktop.geometry(next(iter(self.browser_windows((title,)))))
        return (x + 2, y + TITLE_BAR_HEIGHT + 2, w - 4, h - TITLE_BAR_HEIGHT - 4)

    def page_pixels(self, box):
        return self.crop(self.desktop.picture(os.path.join(self.folder, "page.png")), box)

    def page_area_focused(self, portal, title):
        """The control of the window of that title that the bus reports holding the keys is
        its page area (named after the window), not a title bar button."""
        control = self.desktop.focused_in(self.window(portal, title))
        return control is not None and control.getRoleName() not in COMMAND_ROLES \
            and plain(control.name) == plain(title)

    def keys_scroll_page(self, portal, main_id, title, top):
        """With the pointer away from the window of that title, whose page shows its top: the
        bus reports the page area focused and End moves the page, Enter leaves the window open;
        after the main window took the keys and the window was activated again, Home brings
        the page's top back. (The browser program's window, placed in
        the portal's, is no window of its own on the bus: its page is seen by its pixels.)"""
        box = self.page_box(title)
        window = next(iter(self.browser_windows((title,))))
        self.desktop.point_at(2, 2)
        wait_until(lambda: self.page_area_focused(portal, title),
                   f"the bus to report the page area of \"{title}\" focused", 15)
        self.desktop.key("End")
        wait_until(lambda: self.page_pixels(box) != top, "End to move the page", 10)
        self.shot("help-page-end")
        self.desktop.key("Return")
        time.sleep(1.5)
        self.assertIn(window, self.browser_windows((title,)), "Enter closed the help")

        self.desktop.x(["xdotool", "windowactivate", "--sync", str(main_id)], check=True)
        self.desktop.x(["xdotool", "windowactivate", "--sync", str(window)], check=True)
        wait_until(lambda: self.page_area_focused(portal, title),
                   f"the page area of \"{title}\" to hold the keys again", 15)
        # The browser program takes the keys a moment after the window.
        def home_shows_top():
            self.desktop.key("Home")
            time.sleep(1)
            return self.page_pixels(box) == top
        wait_until(home_shows_top, "Home to bring the page's top back", 15)

    def escape_closes(self, portal, main_id, title, click):
        """Esc with the pointer resting on the page of the window of that title, as when reading
        it (the window's keys then go to the browser program's window under the pointer), after
        a click into the page's empty margin when `click`, closes the window and no other."""
        x, y, w, h = self.desktop.geometry(next(iter(self.browser_windows((title,)))))
        if click:
            self.desktop.click_at(x + 12, y + TITLE_BAR_HEIGHT + h // 2)
        else:
            self.desktop.point_at(x + w // 2, y + h // 2)
        self.desktop.key("Escape")
        wait_until(lambda: not self.browser_windows((title,)), f"Esc to close \"{title}\"", 10)
        self.assert_running(portal)
        self.assertEqual(self.desktop.windows(PORTAL_TITLE, portal.pid), [main_id],
                         "the main window stays")

    def test_help_and_about(self):
        portal = self.start(without=WEB_ENGINE_VARIABLES)
        main = self.first_login(portal)
        # The accessibility bus can name the main window before the screen shows it.
        main_id = wait_until(lambda: self.desktop.windows(PORTAL_TITLE, portal.pid),
                             "the main window on the screen")[0]

        # F1 in the main window.
        def press_f1():
            self.desktop.x(["xdotool", "windowactivate", "--sync", str(main_id)], check=True)
            self.desktop.key("F1")
        self.opens_browser_window(portal, HELP_TITLE, press_f1, "F1")
        self.shot("help-by-f1")
        with self.subTest("the help shows centred over the main window"):
            hx, hy, hw, hh = self.desktop.geometry(next(iter(self.browser_windows((HELP_TITLE,)))))
            mx, my, mw, mh = self.desktop.geometry(main_id)
            self.assertLessEqual(abs((hx + hw // 2) - (mx + mw // 2)), 2)
            self.assertLessEqual(abs((hy + hh // 2) - (my + mh // 2)), 2)
        top = self.page_shown(portal, HELP_TITLE)
        self.shot("help-page")
        with self.subTest("the help page holds the keys"):
            self.keys_scroll_page(portal, main_id, HELP_TITLE, top)
        with self.subTest("Esc closes the help also once its page holds the keys"):
            self.escape_closes(portal, main_id, HELP_TITLE, click=False)
        self.close_browser_windows((HELP_TITLE,))

        with self.subTest("F1 on a page opens the help at that page's section"):
            self.desktop.click(self.find_entry(portal, main, "操作员管理"))
            wait_until(lambda: any(self.desktop.find(root, name="岗位设置")
                                   for root in self.desktop.top_levels(portal.pid)), "操作员管理")
            self.opens_browser_window(portal, HELP_TITLE, press_f1, "F1 on 操作员管理")
            self.assertNotEqual(self.page_shown(portal, HELP_TITLE), top,
                                "the help opens at its top")
            self.shot("help-at-section")
            with self.subTest("Esc closes the help after a click into its page"):
                self.escape_closes(portal, main_id, HELP_TITLE, click=True)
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

        with self.subTest("the web engine starts without a warning"):
            self.assertNotIn("AA_ShareOpenGLContexts", portal.stderr())


if __name__ == "__main__":
    unittest.main(verbosity=2)
