"""The main window's frame as a person meets it: the function tabs and the navigation bar over
the pages, and the normal window sized by dragging its edges. The real portal from a fresh copy
of the built installation, on an X server of the journey's own, driven by XTest input. Run one:
dbus-run-session -- python3 journey_frame.py FrameJourney.test_tabs"""

import os
import subprocess
import sys
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import journeys  # noqa: E402
from journeys import ADMIN, NEW_PASSWORD, PORTAL_TITLE  # noqa: E402
import kvdesk  # noqa: E402
from kvdesk import plain, wait_until, window_of  # noqa: E402


class FrameJourney(journeys.Journey):
    """The journeys of the main window's frame (the first login as in journeys.py)."""

    # ---- Tabs and the navigation bar ------------------------------------------------------
    def test_tabs(self):
        self.install.set_system_setting("SysCofig", "MultiTab", "1")
        portal = self.start()
        main = self.first_login(portal)
        self.wait_for_tabs(main, ["首页"])
        welcome = self.shot("welcome-with-tabs")

        # Two pages open as two tabs beside "首页". A stretch of the page's labels (no caret
        # blinks there) tells which page is in front.
        info = self.open_page(portal, main, "企业信息", "单位名称")
        region = self.region_box(self.settled(self.control(info, "label", "单位名称：")))
        info_look = self.steady_region(region)
        self.desktop.click(self.find_entry(portal, main, "企业管理"))
        self.wait_for_tabs(main, ["首页", "企业信息", "企业管理"])
        self.shot("two-pages-two-tabs")
        wait_until(lambda: self.region(region) != info_look, "企业管理 in front of 企业信息")

        # A click on a tab brings its page to the front.
        self.desktop.click(self.tab(main, "企业信息"))
        wait_until(lambda: self.region(region) == info_look, "企业信息 back in front")
        self.shot("tab-switched")

        # The tab's close button closes its page.
        x, y, w, h = self.desktop.extents(self.tab(main, "企业管理"))
        self.desktop.click_at(x + w - 12, y + h // 2)
        self.wait_for_tabs(main, ["首页", "企业信息"])
        self.shot("tab-closed")

        # "首页" brings the welcome page back.
        self.desktop.click(self.tab(main, "首页"))
        wait_until(lambda: self.region(region) == self.crop(welcome, region),
                   "the welcome page in front again")
        self.shot("home-tab")

        # In single-tab mode the navigation bar shows the breadcrumb and the close button.
        self.quit(portal, main)
        self.install.set_system_setting("SysCofig", "MultiTab", "0")
        portal = self.start()
        self.log_in(portal, ADMIN, NEW_PASSWORD)
        main = self.main_window(portal)
        # The welcome page as it stays: a busy machine paints it a while after the window shows.
        welcome_look = self.steady_region(region)
        self.shot("single-tab-welcome")
        self.assertFalse(self.tab_names(main), "single-tab mode shows no tab strip")
        self.open_page(portal, main, "企业信息", "单位名称")
        crumb = wait_until(lambda: self.crumb(main, "企业信息"), "the breadcrumb of 企业信息")
        self.assertLess(self.desktop.extents(crumb)[1], region[1],
                        "the breadcrumb shows above the page")
        close = self.control(main, "push button", "关闭当前业务窗体")
        self.shot("breadcrumb-and-close")
        self.desktop.click(close)
        wait_until(lambda: not self.crumb(main, "企业信息"), "the breadcrumb to go with the page")
        wait_until(lambda: self.region(region) == welcome_look,
                   "the welcome page once the page is closed")
        self.shot("page-closed")

    # ---- The main window by the keyboard alone -------------------------------------------
    def test_keyboard(self):
        """After the login every step is a key: F10 and Alt open the main menu, Tab goes from
        the channels to the left menu, the arrow keys and Enter open 企业信息, and the keys
        bring the home page back."""
        portal = self.start()
        main = self.first_login(portal)
        window = wait_until(lambda: next(iter(self.desktop.windows(PORTAL_TITLE, portal.pid)),
                                         None), "the main window on the screen")
        self.desktop.x(["xdotool", "windowactivate", "--sync", str(window)])
        self.desktop.point_at(2, kvdesk.SCREEN[1] - 2)  # the pointer out of the way
        self.shot("keyboard-start")

        for key in ("F10", "alt"):
            self.desktop.key(key)
            menu = wait_until(lambda: next(iter(self.open_popups(portal)), None),
                              f"the main menu to open on {key}", 10)
            self.assertTrue(self.desktop.find(menu, "menu item"), "the main menu holds entries")
            self.shot(f"main-menu-on-{key.lower()}")
            self.desktop.key("Escape")
            wait_until(lambda: not self.open_popups(portal), f"the menu from {key} to close", 5)

        # Tab goes from the banner's channels to the left menu, then into the page.
        channels, left = self.channel_bar(main), self.left_menu(main)
        self.tab_until(main, channels)
        self.shot("channels-focused")
        lx, ly, lw, _ = self.place(left)
        between = self.tab_until(main, left)[:-1]
        self.assertFalse([p for p in between if p and p[1] >= ly],
                         "from the channels Tab goes to the left menu before anything below")
        self.shot("left-menu-focused")

        # Down to 企业信息, Enter opens it.
        self.key_to_entry(left, "企业信息", "Down")
        self.desktop.key("Return")
        info = wait_until(lambda: self.desktop.field_labelled(main, "单位名称"),
                          "企业信息 opened by Enter")
        self.shot("company-info-by-keyboard")

        # Back: Tab goes on into the page and round to the channels; "首页" with the arrows,
        # Enter.
        after = self.tab_until(main, channels)
        self.assertTrue([p for p in after if p and p[0] >= lx + lw and p[1] >= ly],
                        f"Tab goes on from the left menu into the page (went through {after})")
        self.key_to_entry(channels, "首页", "Left")
        self.desktop.key("Return")
        wait_until(lambda: not self.desktop.showing(info), "the home page back by Enter")
        self.shot("home-by-keyboard")

    def channel_bar(self, main):
        return wait_until(lambda: next(iter(b for b in self.desktop.find(main, "menu bar")
                                            if self.desktop.find(b, "menu item", "首页")), None),
                          "the channel bar with 首页")

    def left_menu(self, main):
        """The menu bar on the left of the page: the tallest one."""
        def found():
            bars = self.desktop.find(main, "menu bar")
            tall = [b for b in bars if self.desktop.extents(b)[3] > 200]
            return max(tall, key=lambda b: self.desktop.extents(b)[3]) if tall else None
        return wait_until(found, "the left menu")

    def focused_control(self, main):
        return next(iter(n for n in self.desktop.descendants(main) if self.desktop.focused(n)
                         and n.getRoleName() != "menu item"), None)

    def tab_until(self, main, target, presses=40):
        """Presses Tab until the target has the focus; the places of the controls passed."""
        visited = []
        for _ in range(presses):
            self.desktop.key("Tab")
            try:
                control = wait_until(lambda: self.focused_control(main), "a focused control", 3)
            except kvdesk.JourneyFailure:
                continue
            visited.append(self.place(control))
            if self.place(control) == self.place(target):
                return visited
        self.fail(f"Tab never reached {kvdesk.describe(target)}; it went through {visited}")

    def key_to_entry(self, bar, name, key, presses=40):
        """Moves the keys' item with the arrow key until it is the entry; a group met on the
        way that is folded is opened with Enter."""
        main = window_of(bar)
        steps = []
        for _ in range(presses):
            item = next(iter(i for i in self.desktop.descendants(bar, "menu item")
                             if self.desktop.focused(i)), None)
            if item is not None and plain(item.name) == plain(name):
                return item
            states = item.getState() if item is not None else None
            if states is not None and states.contains(self.desktop.atspi.STATE_EXPANDABLE) \
                    and not states.contains(self.desktop.atspi.STATE_EXPANDED) \
                    and not self.desktop.find(bar, "menu item", name):
                pressed = "Return"
            else:
                pressed = key
            active = self.desktop.active_window()
            steps.append(f"{kvdesk.describe(item) if item else None} "
                         f"({kvdesk.describe(self.focused_control(main))} in "
                         f"{self.desktop.x(['xdotool', 'getwindowname', str(active)]).strip() if active else None}): {pressed}")
            self.desktop.key(pressed)
            time.sleep(0.1)
        self.fail(f"the arrow keys never reached \"{name}\": " + "; ".join(steps))

    def wait_for_tabs(self, main, names):
        seen = [None]

        def shown():
            seen[0] = self.tab_names(main)
            return seen[0] == names
        try:
            wait_until(shown, f"the tabs {names}")
        except AssertionError as failure:
            raise AssertionError(f"{failure}; the strip shows {seen[0]}") from None

    def strip_tabs(self, main):
        """The tabs of the function tab strip (not those of a page's own tab pages), left to
        right."""
        strips = [strip for strip in self.desktop.find(main, "page tab list")
                  if self.place(strip) and self.place(strip)[1] < self.place(main)[1] + 140]
        tabs = [tab for strip in strips for tab in self.desktop.find(strip, "page tab")
                if self.place(tab)]
        return sorted(tabs, key=lambda tab: self.place(tab)[0])

    def place(self, accessible):
        """Where the control shows; None for one the bus gives no place (a hidden page's)."""
        try:
            return self.desktop.extents(accessible)
        except NotImplementedError:
            return None

    def tab_names(self, main):
        return [plain(tab.name) for tab in self.strip_tabs(main)]

    def tab(self, main, name):
        return wait_until(lambda: next(iter(t for t in self.strip_tabs(main)
                                            if plain(t.name) == name), None),
                          f"the tab \"{name}\"")

    def crumb(self, main, name):
        """The breadcrumb label of that name: a label beside a \">>\" in the navigation bar."""
        marks = [self.desktop.extents(label)[1] for label in self.desktop.find(main, "label")
                 if plain(label.name) == ">>"]
        return next(iter(label for label in self.desktop.find(main, "label", name)
                         if any(abs(self.desktop.extents(label)[1] - y) < 6 for y in marks)),
                    None)

    def region_box(self, caption):
        x, y, w, h = self.desktop.extents(caption)
        return x, y, max(w, 60), h

    def region(self, box):
        """The pixels the screen shows in the box."""
        return self.crop(self.desktop.picture(os.path.join(self.folder, "region.png")), box)

    @staticmethod
    def crop(picture, box):
        x, y, w, h = box
        return subprocess.run(["convert", picture, "-crop", f"{w}x{h}+{x}+{y}", "rgb:-"],
                              capture_output=True, timeout=30, check=True).stdout

    def steady_region(self, box):
        last = [None]

        def steady():
            now = self.region(box)
            same, last[0] = now == last[0], now
            return same
        wait_until(steady, "the page to settle", 10)
        return last[0]

    def quit(self, portal, main):
        close = wait_until(lambda: self.own_close_control(main), "the main window's \"退出\"")
        self.desktop.click(close)
        self.answer_questions(portal, until=lambda: not portal.running())
        self.assertEqual(portal.wait(20), 0, "the portal ends cleanly when closed")

    # ---- Sizing the normal window by its edges --------------------------------------------
    def test_resize(self):
        portal = self.start()
        main = self.first_login(portal)
        window = wait_until(lambda: self.desktop.windows(PORTAL_TITLE, portal.pid),
                            "the main window's X window")[0]
        wait_until(lambda: self.maximised(window), "the main window to start maximised")
        self.press(main, "还原", role="menu item")
        wait_until(lambda: not self.maximised(window), "the main window to be restored")
        x, y, w, h = self.settled_geometry(window)
        self.shot("normal-window")

        # A double click on the banner's empty part maximises and restores, every time.
        for turn in range(6):
            maximised = self.maximised(window)
            self.double_click_banner(
                window, (x + w // 2, y + 20) if not maximised else (kvdesk.SCREEN[0] // 2, 20),
                f"{'restore' if maximised else 'maximise'} (turn {turn + 1})")
            self.settled_geometry(window)
        self.assertEqual(self.settled_geometry(window), (x, y, w, h))

        # Maximised, a drag on the banner neither moves the window nor sizes it.
        self.double_click_banner(window, (x + w // 2, y + 20), "maximise")
        full = self.settled_geometry(window)
        middle = kvdesk.SCREEN[0] // 2
        self.drag((middle, 20), (middle + 200, 220))
        self.assertEqual(self.settled_geometry(window), full, "the maximised window moved")
        self.assertTrue(self.maximised(window), "a drag on the banner restored the window")
        self.shot("maximised-banner-dragged")
        self.double_click_banner(window, (middle, 20), "restore")
        self.assertEqual(self.settled_geometry(window), (x, y, w, h))

        # The right edge, dragged 100 px to the right.
        self.drag((x + w - 2, y + h // 2), (x + w + 98, y + h // 2))
        wait_until(lambda: self.desktop.geometry(window) == (x, y, w + 100, h),
                   "the right edge's drag to widen the window by 100 px")
        self.shot("right-edge-dragged")

        # The lower-right corner, dragged 80 px left and 60 px up.
        w += 100
        self.drag((x + w - 2, y + h - 2), (x + w - 82, y + h - 62))
        wait_until(lambda: self.desktop.geometry(window) == (x, y, w - 80, h - 60),
                   "the corner's drag to make the window 80 px narrower and 60 px lower")
        left = self.desktop.geometry(window)
        self.shot("corner-dragged")

        self.quit(portal, main)
        portal = self.start()
        self.log_in(portal, ADMIN, NEW_PASSWORD)
        self.main_window(portal)
        window = wait_until(lambda: self.desktop.windows(PORTAL_TITLE, portal.pid),
                            "the main window's X window")[0]
        back = self.settled_geometry(window)
        self.shot("size-after-restart")
        self.assertEqual(back[2:], left[2:], "the window comes back in the size it was left in")
        self.assertFalse(self.maximised(window), "the window left normal comes back maximised")

    def double_click_banner(self, window, at, what):
        maximised = self.maximised(window)
        self.desktop.point_at(*at)
        self.desktop.x(["xdotool", "click", "--repeat", "2", "--delay", "80", "1"], check=True)
        wait_until(lambda: self.maximised(window) != maximised,
                   f"a double click on the banner to {what} the window", 5)

    def drag(self, start, end):
        """Presses the left button at start and lets it go at end, moving as a hand does."""
        self.desktop.point_at(*start)
        self.desktop.x(["xdotool", "mousedown", "1"], check=True)
        steps = 10
        for step in range(1, steps + 1):
            self.desktop.point_at(start[0] + (end[0] - start[0]) * step // steps,
                                  start[1] + (end[1] - start[1]) * step // steps)
        self.desktop.x(["xdotool", "mouseup", "1"], check=True)

    def settled_geometry(self, window):
        last = [None]

        def steady():
            now = self.desktop.geometry(window)
            same, last[0] = now == last[0], now
            return same
        wait_until(steady, "the main window to stay in place", 10)
        return last[0]


if __name__ == "__main__":
    unittest.main(verbosity=2)
