"""The main window's frame as a person meets it: the function tabs and the navigation bar over
the pages with the page's own buttons, the left menu collapsed to its icons and expanded again,
the normal window sized by dragging its edges, and a short window whose page and left menu
scroll. The real portal from a fresh copy
of the built installation, on an X server of the journey's own, driven by XTest input. Run one:
dbus-run-session -- python3 journey_frame.py FrameJourney.test_tabs"""

import os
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

        # A double click on a tab closes it: its first click brings it to the front.
        self.desktop.click(self.tab(main, "企业信息"))
        wait_until(lambda: self.region(region) == info_look, "企业信息 in front")
        self.desktop.click(self.find_entry(portal, main, "企业管理"))
        self.wait_for_tabs(main, ["首页", "企业信息", "企业管理"])
        wait_until(lambda: self.region(region) != info_look, "企业管理 in front")
        self.double_click_at(*self.middle(self.tab(main, "企业信息")))
        self.wait_for_tabs(main, ["首页", "企业管理"])
        self.shot("tab-double-clicked")

        # Right of the tabs the page's buttons: maximised, the page takes the banner's and the
        # menu's room and the tabs move up; restored, all comes back where it was.
        strip_y = self.strip_y(main)
        menu_place = self.place(self.left_menu(main))
        self.press(main, "最大化")
        wait_until(lambda: self.strip_y(main) < strip_y - 60,
                   "the tabs to move up over the banner's room")
        wait_until(lambda: all(self.place(bar) != menu_place
                               for bar in self.desktop.find(main, "menu bar")),
                   "the left menu to give way")
        self.shot("page-maximised")
        self.assertFalse(self.desktop.find(main, "push button", "最大化"),
                         "a maximised page offers 最大化 again")
        self.press(main, "还原")
        wait_until(lambda: abs(self.strip_y(main) - strip_y) < 10,
                   "the tabs back under the banner")
        wait_until(lambda: self.place(self.left_menu(main)) == menu_place, "the left menu back")
        self.shot("page-restored")

        # The page's close button closes the active tab; a maximised page comes back first.
        self.press(main, "最大化")
        self.control(main, "push button", "还原")
        self.press(main, "关闭当前业务窗体")
        self.wait_for_tabs(main, ["首页"])
        wait_until(lambda: abs(self.strip_y(main) - strip_y) < 10, "the normal page again")
        wait_until(lambda: self.region(region) == self.crop(welcome, region),
                   "the welcome page once the page is closed")
        self.shot("page-closed-by-button")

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

    def middle(self, accessible):
        x, y, w, h = self.desktop.extents(accessible)
        return x + w // 2, y + h // 2

    def strip_y(self, main):
        """The top of the function tabs' strip (a few pixels higher while a tab with a close
        button makes it taller)."""
        return min(self.place(strip)[1] for strip in self.desktop.find(main, "page tab list")
                   if self.place(strip) and self.place(strip)[1] < self.place(main)[1] + 140)

    def double_click_at(self, x, y):
        self.desktop.point_at(x, y)
        self.desktop.x(["xdotool", "click", "--repeat", "2", "--delay", "80", "1"], check=True)

    def left_menu(self, main):
        """The menu bar of the left list panel: the lowest, below the banner's."""
        bars = [bar for bar in self.desktop.find(main, "menu bar") if self.place(bar)]
        return max(bars, key=lambda bar: self.place(bar)[1], default=None)

    # ---- The main window by the keyboard alone -------------------------------------------
    def test_keyboard(self):
        """The first login and its forced password change by the keys alone; then every step
        is a key: F10 and Alt open the main menu, Tab goes from the channels to the left menu,
        the arrow keys and Enter open 企业信息, and the keys bring the home page back as the
        mouse's click on the channel does."""
        portal = self.start()
        main = self.first_login_by_keys(portal)
        window = wait_until(lambda: next(iter(self.desktop.windows(PORTAL_TITLE, portal.pid)),
                                         None), "the main window on the screen")
        self.desktop.x(["xdotool", "windowactivate", "--sync", str(window)])
        self.desktop.point_at(2, kvdesk.SCREEN[1] - 2)  # the pointer out of the way
        self.shot("keyboard-start")
        after_login = self.steady_left_side(main)

        for key in ("F10", "alt"):
            self.desktop.key(key)
            menu = wait_until(lambda: next(iter(self.open_popups(portal)), None),
                              f"the main menu to open on {key}", 10)
            self.assertTrue(self.desktop.find(menu, "menu item"), "the main menu holds entries")
            self.shot(f"main-menu-on-{key.lower()}")
            self.desktop.key("Escape")
            wait_until(lambda: not self.open_popups(portal), f"the menu from {key} to close", 5)

        # Tab goes from the banner's channels to the left menu, then into the page.
        channels, left = self.channel_bar(main), self.tallest_menu_bar(main)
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
        by_keys = self.steady_left_side(main)
        self.shot("home-by-keyboard")
        self.assertEqual(by_keys[0], after_login[0],
                         "the left menu after 首页 holds the entries it held after the login")

        # Enter on the channel does what the mouse's click on it does: the same left menu,
        # with the channel's name over it, and the same breadcrumb.
        self.desktop.click(self.find_entry(portal, main, "企业信息"))
        info = wait_until(lambda: self.desktop.field_labelled(main, "单位名称"),
                          "企业信息 opened by the mouse")
        self.desktop.click(self.desktop.find(channels, "menu item", "首页")[0])
        wait_until(lambda: not self.desktop.showing(info), "the home page back by the mouse")
        self.assertEqual(by_keys, self.steady_left_side(main))

    def left_side(self, main):
        """What the left of the window and the navigation bar show: the left menu's entries,
        the caption over them, and the breadcrumb, left to right."""
        channels, left = self.channel_bar(main), self.tallest_menu_bar(main)
        top = sum(self.place(channels)[1::2])
        lx, ly, lw, _ = self.place(left)
        labels = [(self.place(label), plain(label.name))
                  for label in self.desktop.find(main, "label")
                  if label.name and self.desktop.showing(label) and self.place(label)]
        caption = [name for (x, y, _, _), name in labels if lx <= x < lx + lw and top <= y < ly]
        crumbs = sorted((x, name) for (x, y, _, _), name in labels
                        if lx + lw <= x < lx + lw + 400 and top <= y < top + 30)
        return ([plain(item.name) for item in self.menu_items(left)], caption,
                [name for _, name in crumbs])

    def steady_left_side(self, main):
        last = [None]

        def steady():
            time.sleep(0.3)
            now = self.left_side(main)
            same, last[0] = now == last[0], now
            return same
        wait_until(steady, "the left menu and the breadcrumb to settle", 10)
        return last[0]

    def channel_bar(self, main):
        return wait_until(lambda: next(iter(b for b in self.desktop.find(main, "menu bar")
                                            if self.desktop.find(b, "menu item", "首页")), None),
                          "the channel bar with 首页")

    def tallest_menu_bar(self, main):
        """The menu bar on the left of the page, found as the tallest one."""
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

    # ---- The left menu collapsed to its icons and expanded again ---------------------------
    def test_menu_collapse(self):
        portal = self.start()
        main = self.first_login(portal)
        # The left menu is looked for again on each try: the bar first found can be one the
        # window replaces while it lays out the operator's menu.
        def left_entries():
            menu = self.left_menu(main)
            items = self.menu_items(menu) if menu else []
            return (menu, items) if items else None
        menu, items = wait_until(left_entries, "the left menu's entries")
        names = [plain(item.name) for item in items]
        wide = self.desktop.extents(menu)[2]
        self.shot("menu-expanded")

        # Collapsed, the menu is a column of icons with the way back below it.
        self.press(main, "收起菜单")
        expand = self.control(main, "push button", "展开菜单")
        wait_until(lambda: self.desktop.extents(self.left_menu(main))[2] <= 40,
                   "the menu to narrow to its icons")
        picture = self.shot("menu-collapsed")
        for item in self.menu_items(self.left_menu(main)):
            self.assert_icon_only(picture, item)
        self.assertTrue(self.desktop.showing(expand), "the collapsed menu hides its way back")

        # Expanded again, the entries are back as they were.
        self.desktop.click(expand)
        self.control(main, "push button", "收起菜单")
        wait_until(lambda: self.desktop.extents(self.left_menu(main))[2] == wide,
                   "the menu back at its width")
        self.assertEqual([plain(item.name) for item in self.menu_items(self.left_menu(main))],
                         names)
        self.shot("menu-expanded-again")

        # From the keyboard: a Space on the focused button collapses, a second one expands.
        collapse = self.focus_by_tab(main, "收起菜单")
        self.desktop.key("space")
        wait_until(lambda: self.desktop.extents(self.left_menu(main))[2] <= 40,
                   "Space to collapse the menu")
        expand = self.control(main, "push button", "展开菜单")
        self.assertTrue(self.desktop.focused(expand), "the button keeps the focus")
        self.shot("menu-collapsed-by-key")
        self.desktop.key("space")
        wait_until(lambda: self.desktop.extents(self.left_menu(main))[2] == wide,
                   "a second Space to expand the menu")
        self.assertTrue(self.desktop.focused(collapse) or self.desktop.focused(
            self.control(main, "push button", "收起菜单")))

    def menu_items(self, menu):
        return [menu.getChildAtIndex(i) for i in range(menu.childCount)
                if menu.getChildAtIndex(i) is not None
                and menu.getChildAtIndex(i).getRoleName() == "menu item"
                and self.desktop.showing(menu.getChildAtIndex(i))]

    def assert_icon_only(self, picture, item):
        """Beside the icon in the middle of the collapsed entry the picture holds only the
        entry's background: no part of its caption."""
        x, y, w, h = self.desktop.extents(item)
        pixels = self.crop(picture, (x, y + 2, w, h - 4))
        row = w * 3
        background = pixels[0:3]
        for line in range(h - 4):
            for column in list(range(0, 8)) + list(range(w - 8, w)):
                at = line * row + column * 3
                self.assertEqual(pixels[at:at + 3], background,
                                 f"\"{plain(item.name)}\" shows more than its icon at "
                                 f"({column}, {line + 2})")

    def focus_by_tab(self, main, name):
        """Tabs through the window until the button of that name has the focus."""
        for _ in range(80):
            found = self.desktop.find(main, "push button", name)
            if found and self.desktop.focused(found[0]):
                return found[0]
            self.desktop.key("Tab")
        self.fail(f"Tab never reaches \"{name}\"")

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
        self.short_window(portal, self.main_window(portal), window)

    def short_window(self, portal, main, window):
        """In a window of 1110×388 a page keeps its fields' height and scrolls, and the left
        menu scrolls with the wheel to its last entry, which takes a click."""
        info = self.open_page(portal, main, "企业信息", "单位名称")
        field = self.settled(self.field(info, "单位名称"))
        height = self.desktop.extents(field)[3]
        self.desktop.x(["xdotool", "windowsize", "--sync", str(window), "1110", "388"],
                       check=True)
        wait_until(lambda: self.desktop.geometry(window)[2:] == (1110, 388),
                   "the window to be 1110×388")
        wx, wy, _, wh = self.desktop.geometry(window)
        bottom = wy + wh
        menu = wait_until(lambda: self.left_menu(main), "the left menu")
        mx, _, mw, _ = self.desktop.extents(menu)
        wait_until(lambda: self.desktop.extents(self.field(info, "单位名称"))[3] == height,
                   f"\"单位名称\" to keep its height of {height} px")
        self.shot("short-window")

        def bars(left, right):
            return [bar for bar in self.desktop.find(main, "scroll bar")
                    if left <= self.desktop.extents(bar)[0] < right]
        self.assertTrue(bars(mx + mw, wx + 1110), "the page shows a scroll bar")
        self.assertTrue(bars(mx, mx + mw + 20), "the left menu shows a scroll bar")

        def last_entry():
            entries = [menu.getChildAtIndex(i) for i in range(menu.childCount)]
            entries = [e for e in entries if e is not None and e.getRoleName() == "menu item"]
            return max(entries, key=lambda e: self.desktop.extents(e)[1])
        last = last_entry()
        name = plain(last.name)
        self.assertGreater(sum(self.desktop.extents(last)[1::2]), bottom,
                           f"\"{name}\" lies below the short window at first")
        mid_x, mid_y = mx + mw // 2, (wy + bottom) // 2
        for _ in range(30):
            x, y, w, h = self.desktop.extents(last)
            if y + h <= bottom - 40:
                break
            self.desktop.point_at(mid_x, mid_y)
            self.desktop.x(["xdotool", "click", "5"], check=True)
            time.sleep(0.1)
        else:
            self.fail(f"the wheel never brings \"{name}\" into the window")
        self.shot("left-menu-scrolled")
        expanded = self.desktop.atspi.STATE_EXPANDED

        def unfolded():
            return last_entry().getState().contains(expanded)
        before = unfolded()
        self.desktop.click(last)
        wait_until(lambda: unfolded() != before,
                   f"a click on \"{name}\" to unfold or fold its entries")
        self.shot("left-menu-last-entry-clicked")

    def double_click_banner(self, window, at, what):
        maximised = self.maximised(window)
        self.double_click_at(*at)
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
