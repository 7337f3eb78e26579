"""The first run of the suite as a person meets it: the real portal from a fresh copy of the
built installation, on an X server of the journey's own, driven by real key and mouse events
and watched through window titles, the accessibility bus, the screen picture, the log and the
files. Run one journey: dbus-run-session -- python3 journeys.py Journeys.test_first_start"""

import glob
import os
import re
import shutil
import subprocess
import sys
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import kvdesk  # noqa: E402
from kvdesk import JourneyFailure, centre_y, plain, wait_until  # noqa: E402

BUILD_TREE = os.environ.get("KV_BUILD_TREE", "")
OUTPUT = os.environ.get("KV_JOURNEY_OUTPUT", "")
PORTAL = "KVPortalnew"
PORTAL_TITLE = "瀚舟云台"
FRAME_CODE = "FrameCode=A01"
ADMIN = "admin"
INITIAL_PASSWORD = "123456"
NEW_PASSWORD = "Journey2026"
LATER_PASSWORD = "Later2026x"
COMPANY_ID = "91350100MA2XK4Q71B"
COMPANY_NAME = "福州远帆贸易有限公司"
PHONE = "13800138000"
WRONG_LOGIN = "用户名或密码不正确"
# The entries that work the window itself rather than open a window or page of their own.
WINDOW_CONTROLS = {"退出", "最小化", "最大化", "还原", "首页"}
# The height of the title bar the suite's dialogs draw themselves.
TITLE_BAR_HEIGHT = 35
# The system menu's entries that end the session: journeys of their own go through them.
SESSION_ENTRIES = {"切换用户", "切换企业"}
# Windows in which the suite's own browser program, a process of its own, shows pages (the help
# shows in a window of the portal that the program's window sits in).
BROWSER_TITLES = ("系统帮助",)


def label_of(path):
    """A menu path as a person reads it: its names, without the number of the menu bar."""
    return " > ".join(str(part) for part in path if not isinstance(part, int))


class Journey(unittest.TestCase):
    """One desktop, one fresh installation and the pictures of one journey."""

    def setUp(self):
        if not BUILD_TREE or not os.path.isfile(os.path.join(BUILD_TREE, PORTAL)):
            self.fail("KV_BUILD_TREE must name the built installation (build/portal)")
        self.journey = self._testMethodName.removeprefix("test_")
        self.pictures = os.path.join(OUTPUT or os.path.join(BUILD_TREE, "..", "tests", "output",
                                                            "journeys"), self.journey)
        shutil.rmtree(self.pictures, ignore_errors=True)
        os.makedirs(self.pictures)
        self.folder = kvdesk.temporary_folder(f"kv-journey-{self.journey}-")
        self.desktop = kvdesk.Desktop(self.folder)
        self.install = self.fresh_installation("first")
        self.programs = []
        self.picture_number = 0
        self.accessibility_told = set()
        self.menu_names = set()
        self.dialogs_seen = []

    def tearDown(self):
        try:
            if self._failed():
                self.shot("at-failure", walk=False)
                self._keep_evidence()
        finally:
            for program in self.programs:
                program.end()
            self.desktop.close()
            shutil.rmtree(self.folder, ignore_errors=True)

    def _failed(self):
        result = self._outcome.result
        return any(getattr(test, "test_case", test) is self
                   for test, _ in result.errors + result.failures) or not self._outcome.success

    def _keep_evidence(self):
        """Keeps the logs and program output beside the pictures for whoever reads a failure."""
        for program in self.programs:
            for path in (program.stdout_path, program.stderr_path):
                if os.path.exists(path):
                    shutil.copy(path, self.pictures)
        for install in getattr(self, "_installs", []):
            log = os.path.join(install.root, "Log")
            if os.path.isdir(log):
                shutil.copytree(log, os.path.join(self.pictures, "Log-" +
                                                  os.path.basename(os.path.dirname(install.root))),
                                dirs_exist_ok=True)

    # ---- The pieces a journey is made of -------------------------------------------------
    def fresh_installation(self, name):
        install = kvdesk.Installation(BUILD_TREE, os.path.join(self.folder, name))
        self.__dict__.setdefault("_installs", []).append(install)
        return install

    def shot(self, name, walk=True):
        """A picture of the screen; every window on it is walked on the accessibility bus."""
        self.picture_number += 1
        picture = self.desktop.picture(
            os.path.join(self.pictures, f"{self.picture_number:02d}-{name}.png"))
        if walk:
            self.assert_accessible(name)
        return picture

    def assert_accessible(self, picture):
        """The controls of every showing window have names a screen reader speaks and the
        roles of their kind; a fault is told once, and the journey goes on."""
        faults = []
        for window in self.desktop.showing_windows():
            try:
                faults += [f"\"{window.name}\": {fault}"
                           for fault in self.desktop.accessibility_faults(window)
                           + self.first_focus_faults(window)]
            except Exception:  # the window closed while it was walked
                continue
        faults += [f"the journey had to click {control}, which a screen reader cannot activate"
                   for control in self.desktop.inert_clicks]
        self.desktop.inert_clicks.clear()
        new = [fault for fault in dict.fromkeys(faults) if fault not in self.accessibility_told]
        self.accessibility_told.update(new)
        if new:
            with self.subTest("accessible names and roles", picture=picture):
                self.fail("controls a screen reader cannot name or operate:\n  " +
                          "\n  ".join(new))

    def first_focus_faults(self, window):
        """A dialog seen for the first time opens with the focus on its first field."""
        if window.getRoleName() != "dialog" or window in self.dialogs_seen:
            return []
        self.dialogs_seen.append(window)
        fault = self.desktop.first_focus_fault(window)
        return [fault] if fault else []

    def tab_through(self, window, presses):
        """Presses Tab as often in the window and returns the controls it went to; each one a
        person sees and a screen reader names, or the journey fails naming it."""
        visited = []
        for _ in range(presses):
            before = self.desktop.focused_in(window)
            self.desktop.key("Tab")
            control = wait_until(lambda: (lambda now: now if now is not None and now != before
                                          else None)(self.desktop.focused_in(window)),
                                 "the focus to move on Tab", 5)
            faults = self.desktop.focus_faults(window)
            if faults:
                self.fail(f"Tab after {[kvdesk.describe(c) for c in visited]}: " + "; ".join(faults))
            visited.append(control)
        return visited

    def start(self, install=None, name=PORTAL, args=(FRAME_CODE,), runtime=None, without=()):
        """The program started; `without` names variables of the journeys' environment that
        its start does not get."""
        program = kvdesk.Program(self.desktop, install or self.install, name, list(args),
                                 self.folder, runtime, without)
        self.programs.append(program)
        return program

    def window(self, program, title, with_control=None, timeout=kvdesk.DEFAULT_WAIT):
        """The program's showing top-level window of that title (holding the named control
        when given), once it is there."""
        def found():
            self.assert_running(program)
            for window in self.desktop.top_levels(program.pid, title):
                if with_control is None or self.desktop.find(window, name=with_control):
                    return window
            return None
        what = f"the window \"{title}\"" + (f" with \"{with_control}\"" if with_control else "")
        return wait_until(found, what, timeout)

    def control(self, root, role, name, timeout=kvdesk.DEFAULT_WAIT):
        def found():
            controls = self.desktop.find(root, role, name)
            return controls[0] if controls else None
        return wait_until(found, f"the {role} \"{name}\"", timeout)

    def field(self, root, label, timeout=kvdesk.DEFAULT_WAIT):
        return wait_until(lambda: self.desktop.field_labelled(root, label),
                          f"the field \"{label}\"", timeout)

    def fill(self, root, label, text):
        shown = self.field(root, label)
        # A page shown again may leave the accessibility bus an earlier copy of its field in
        # the same place: the field there that takes the focus is the one the person types into.
        def focused_in_place():
            return next((f for f in self.desktop.descendants(root, shown.getRoleName())
                         if self.desktop.extents(f) == self.desktop.extents(shown)
                         and self.desktop.focused(f)), None)
        # A click that lands while the window is still being activated, or while a closing
        # message gives the focus back to its window, is lost: the person clicks again.
        field = self.again_until(lambda: self.desktop.click(shown), focused_in_place,
                                 f"the focus in the field \"{label}\"", (5, 10, 15))

        self.desktop.enter(text, lambda: self.holds(field, text), f"the text in \"{label}\"")
        return field

    @staticmethod
    def again_until(act, done, what, timeouts):
        """Acts and waits for the outcome; acts again when it does not come in time."""
        for attempt, timeout in enumerate(timeouts, 1):
            act()
            try:
                return wait_until(done, what, timeout)
            except JourneyFailure:
                if attempt == len(timeouts):
                    raise

    def holds(self, field, text):
        """The field shows the text (a password field only as many characters)."""
        if field.getRoleName() == "password text":
            return field.queryText().characterCount == len(text)
        return self.text_of(field) == text

    def press(self, root, name, role="push button"):
        button = self.control(root, role, name)
        self.desktop.click(button)
        return button

    def gone(self, program, title, timeout=kvdesk.DEFAULT_WAIT):
        wait_until(lambda: not self.desktop.top_levels(program.pid, title),
                   f"the window \"{title}\" to close", timeout)

    def assert_running(self, program):
        if not program.running():
            raise JourneyFailure(f"{program.name} ended with {program.process.returncode}; "
                                 f"stderr: {program.stderr()[-1500:]}")

    def message(self, program, text, timeout=kvdesk.DEFAULT_WAIT):
        """The message box showing `text` (a part of it), once it shows."""
        def found():
            self.assert_running(program)
            for window in self.desktop.top_levels(program.pid):
                if any(plain(text) in plain(label.name)
                       for label in self.desktop.descendants(window, "label")):
                    return window
            return None
        return wait_until(found, f"a message saying \"{text}\"", timeout)

    def login_window(self, program, timeout=kvdesk.DEFAULT_WAIT):
        return self.window(program, PORTAL_TITLE, with_control="登录", timeout=timeout)

    def log_in(self, program, user, password):
        login = self.login_window(program)
        self.fill(login, "用户名", user)
        self.fill(login, "密码", password)
        self.press(login, "登录")
        return login

    def main_window(self, program, timeout=40):
        """The portal's main window: its titled frame, once the login window has gone."""
        def found():
            self.assert_running(program)
            for window in self.desktop.top_levels(program.pid, PORTAL_TITLE):
                if window.getRoleName() not in ("dialog", "alert") and not self.desktop.find(
                        window, name="登录"):
                    return window
            return None
        return wait_until(found, "the main window", timeout)

    # ---- The journeys --------------------------------------------------------------------
    def first_login(self, portal, pictures=False):
        """The first start of a fresh installation: the login with the initial password, the
        forced password change and the new-company guide, up to the main window."""
        self.log_in(portal, ADMIN, INITIAL_PASSWORD)
        change = self.window(portal, "修改密码", timeout=30)
        if pictures:
            self.shot("forced-password-change")
            self.assert_laid_out(change)
        self.fill(change, "请输入原密码", INITIAL_PASSWORD)
        self.fill(change, "请输入新密码", NEW_PASSWORD)
        self.fill(change, "请再次输入密码", NEW_PASSWORD)
        if pictures:
            self.shot("password-change-filled")
        self.press(change, "确定")
        self.answer_messages(portal, until=lambda: not self.desktop.top_levels(portal.pid,
                                                                                "修改密码"))
        guide = self.window(portal, PORTAL_TITLE + " － 向导", timeout=30)
        if pictures:
            self.shot("new-company-guide")
        self.fill_company_guide(portal, guide)
        return self.main_window(portal)

    def first_login_by_keys(self, portal):
        """The first login as a person does it with the keys alone: the user name, Tab, the
        initial password and Enter; in the forced 修改密码 the initial password, Tab, the new
        one twice with Tab between them and Enter, Enter on the message that follows. Each
        window takes the typing where it opens."""
        login = self.login_window(portal)
        user = self.field(login, "用户名")
        wait_until(lambda: self.desktop.focused(user), "the focus in the user name", 10)
        self.desktop.type(ADMIN)
        wait_until(lambda: self.text_of(user) == ADMIN, "the user name typed")
        self.desktop.key("Tab")
        self.desktop.type(INITIAL_PASSWORD)
        self.desktop.key("Return")
        change = self.window(portal, "修改密码", timeout=30)
        old = self.field(change, "请输入原密码")
        wait_until(lambda: self.desktop.focused(old), "修改密码 to open on the old password", 10)
        self.shot("forced-password-change-by-keys")
        for text, key in ((INITIAL_PASSWORD, "Tab"), (NEW_PASSWORD, "Tab"),
                          (NEW_PASSWORD, "Return")):
            field = self.desktop.focused_in(change)
            self.desktop.type(text)
            wait_until(lambda: self.holds(field, text), "the password typed", 5)
            self.desktop.key(key)
        done = self.message(portal, "密码修改成功", timeout=20)
        wait_until(lambda: self.desktop.focused_in(done) is not None, "the message to take "
                   "the keys", 10)
        self.desktop.key("Return")
        guide = self.window(portal, PORTAL_TITLE + " － 向导", timeout=30)
        self.assertFalse(self.desktop.top_levels(portal.pid, "修改密码"),
                         "修改密码 still shows after the change")
        self.fill_company_guide(portal, guide)
        return self.main_window(portal)

    def test_first_start(self):
        portal = self.start()
        self.login_window(portal)
        # The splash gives way to the login window instead of covering its password field.
        with self.subTest("the splash closes when the login window shows"):
            wait_until(lambda: not self.desktop.top_levels(portal.pid, "启动" + PORTAL_TITLE),
                       "the splash to close once the login window shows", 10)
        self.shot("login-window")

        main = self.first_login(portal, pictures=True)
        self.shot("main-window")
        with self.subTest("the guide asks for the company's name"):
            self.assertTrue(self.guide_asked & {"单位名称", "单位全称"},
                            f"the new-company guide asked only for {sorted(self.guide_asked)}")
        wait_until(lambda: any(COMPANY_NAME in (label.name or "")
                               for label in self.desktop.descendants(main, "label")),
                   f"the main window to name the company \"{COMPANY_NAME}\"")
        self.assertFalse(any(COMPANY_ID in (label.name or "")
                             for label in self.desktop.descendants(main, "label")
                             if COMPANY_NAME not in (label.name or "")),
                         "the status bar names the company by its taxpayer id")

    def test_restart(self):
        portal = self.start()
        self.first_login(portal)
        main_window = wait_until(lambda: self.desktop.windows(PORTAL_TITLE, portal.pid),
                                 "the main window's X window")[0]
        # The first start shows the window maximised, as the window manager knows it; it is
        # restored with its own control, then the person makes it smaller and moves it, as
        # with the window's edges.
        main = self.main_window(portal)
        wait_until(lambda: self.maximised(main_window),
                   "the window manager to know the main window as maximised")
        self.press(main, "还原", role="menu item")
        wait_until(lambda: not self.maximised(main_window), "the main window to be restored")
        self.desktop.x(["xdotool", "windowsize", "--sync", str(main_window), "1000", "640"],
                       check=True)
        self.desktop.x(["xdotool", "windowmove", "--sync", str(main_window), "120", "60"],
                       check=True)
        left = wait_until(lambda: self.desktop.geometry(main_window)[2:] == (1000, 640)
                          and self.desktop.geometry(main_window), "the main window's new size")
        self.shot("main-window-resized")

        close = wait_until(lambda: self.own_close_control(main), "the main window's own close "
                           "control (\"退出\")")
        self.desktop.click(close)
        self.answer_questions(portal, until=lambda: not portal.running())
        self.assertEqual(portal.wait(20), 0, "the portal ends cleanly when closed")

        portal = self.start()
        self.log_in(portal, ADMIN, INITIAL_PASSWORD)
        self.acknowledge(self.message(portal, WRONG_LOGIN))
        self.shot("old-password-refused")
        self.log_in(portal, ADMIN, NEW_PASSWORD)
        self.main_window(portal)
        main_window = wait_until(lambda: self.desktop.windows(PORTAL_TITLE, portal.pid),
                                 "the main window's X window")[0]
        self.shot("main-window-again")
        back = self.desktop.geometry(main_window)
        self.assertEqual(back[2:], left[2:], "the main window comes back in the size it was left in")
        self.assertTrue(abs(back[0] - left[0]) <= 2 and abs(back[1] - left[1]) <= 40,
                        f"the main window comes back where it was left: {back} after {left}")
        self.assertFalse(self.maximised(main_window),
                         "the main window left in the normal state comes back maximised")

    def maximised(self, window):
        """Maximised as the window manager has it (its _NET_WM_STATE)."""
        states = self.desktop.window_states(window)
        return "_NET_WM_STATE_MAXIMIZED_VERT" in states and "_NET_WM_STATE_MAXIMIZED_HORZ" in states

    def own_close_control(self, main):
        for role in ("push button", "menu item"):
            for name in ("退出", "关闭"):
                found = self.desktop.find(main, role, name)
                if found:
                    return found[0]
        return None

    def test_menus_and_backup(self):
        portal = self.start()
        main = self.first_login(portal)
        self.shot("main-window")
        wait_until(lambda: self.desktop.find(main, "menu bar"), "the main window's menus")
        self.open_and_close_every_entry(portal, main)
        self.backup_and_restore(portal, main)

    def test_login_window(self):
        portal = self.start()
        login = self.login_window(portal)
        user = self.field(login, "用户名")
        password = self.field(login, "密码")
        # A fault here is recorded and the journey goes on to the steps that do not need it.
        with self.subTest("the initial focus and Tab"):
            wait_until(lambda: self.desktop.focused(user),
                       "the focus to start in the user-name field", 10)
            self.desktop.key("Tab")
            wait_until(lambda: self.desktop.focused(password), "Tab to move on to the password", 5)
        self.shot("login-focus")

        # Caps Lock warns under the password box while it is on.
        with self.subTest("the Caps Lock warning"):
            def warned():
                return any(plain(label.name) == "大写锁定打开"
                           for window in self.desktop.top_levels(portal.pid)
                           for label in self.desktop.descendants(window, "label"))
            self.desktop.key("Caps_Lock")
            try:
                wait_until(warned, "the Caps Lock warning", 10)
                self.shot("login-caps-lock")
            finally:
                self.desktop.key("Caps_Lock")
            # The warning shows for five seconds by itself; Caps Lock off takes it at once.
            wait_until(lambda: not warned(), "the warning to go with Caps Lock", 3)

        # The network settings: opened by the link, saved, and found again at the next start.
        with self.subTest("the network settings are opened, saved and kept"):
            self.press(login, "网络设置", role="link")
            settings = self.window(portal, "网络参数设置")
            self.shot("network-settings")
            self.press(settings, "升级服务器", role=None)
            self.fill(settings, "服务器地址", "127.0.0.1")
            self.fill(settings, "端口", "18080")
            # Nothing answers there: the test says that it failed, and why.
            self.press(settings, "测试连接")
            failed = self.message(portal, "升级服务器通讯测试失败")
            said = " ".join(plain(label.name) for label in self.desktop.descendants(failed, "label"))
            self.shot("network-test-failed")
            self.assertIn("原因：", said, "a failed connection test gives its reason")
            self.acknowledge(failed)
            self.press(settings, "代理服务器", role=None)
            use_proxy = self.control(settings, "check box", "使用代理服务器")
            if not use_proxy.getState().contains(self.desktop.atspi.STATE_CHECKED):
                self.desktop.click(use_proxy)
            self.fill(settings, "代理地址", "127.0.0.1")
            self.fill(settings, "端口", "13128")
            self.shot("network-settings-filled")
            self.press(settings, "保存")
            saved = self.message(portal, "网络参数保存成功")
            self.shot("network-settings-saved")
            self.acknowledge(saved)
            # Saved: closing asks nothing more.
            self.press(settings, "关闭")

            def closed():
                box = self.message_box(portal)
                if box is not None:
                    raise JourneyFailure("closing the saved network settings asks: " + " ".join(
                        label.name for label in self.desktop.descendants(box, "label")))
                return not self.desktop.top_levels(portal.pid, "网络参数设置")
            wait_until(closed, "the saved network settings to close")

            portal.end()
            portal = self.start()
            login = self.login_window(portal)
            self.press(login, "网络设置", role="link")
            settings = self.window(portal, "网络参数设置")
            self.press(settings, "升级服务器", role=None)
            self.assertEqual(self.text_of(self.field(settings, "服务器地址")), "127.0.0.1")
            self.press(settings, "代理服务器", role=None)
            self.assertTrue(self.control(settings, "check box", "使用代理服务器").getState().contains(
                self.desktop.atspi.STATE_CHECKED))
            self.assertEqual(self.text_of(self.field(settings, "代理地址")), "127.0.0.1")
            self.assertEqual(self.text_of(self.field(settings, "端口")), "13128")
            self.shot("network-settings-kept")
            portal.end()

        # The login modes show when the installation asks for them.
        for program in self.programs:
            program.end()
        self.install.set_skin_setting("MulLoginMode", "EnableMulLoginMode", "1")
        portal = self.start()
        login = self.login_window(portal)
        for mode in ("本地登录", "实名登录"):
            self.press(login, mode)
            self.shot("login-mode-" + mode)
            with self.subTest("the login window keeps every control inside it", mode=mode):
                self.assert_inside_and_apart(
                    login, [c for c in self.desktop.descendants(login)
                            if c.getRoleName() in ("push button", "text", "password text")
                            or (c.getRoleName() == "label" and plain(c.name))])

        # The skin's page shows in the web panel: the web engine's library comes with it.
        with self.subTest("the web panel shows the skin's page"):
            for program in self.programs:
                program.end()
            os.makedirs(self.install.path("Web"), exist_ok=True)
            with open(self.install.path("Web", "panel.html"), "w", encoding="utf-8") as page:
                page.write('<html><body style="margin:0;background:#00ff00"></body></html>')
            for key, value in (("linkurl", "Web\\panel.html"), ("linkClientLeft", "20"),
                               ("linkClientTop", "60"), ("linkClientwidth", "200"),
                               ("linkClientHeight", "150")):
                self.install.set_skin_setting("loginview", key, value)
            portal = self.start()
            login = self.login_window(portal)
            wx, wy, _, _ = self.desktop.extents(login)

            def green():
                picture = self.desktop.picture(os.path.join(self.folder, "panel.png"))
                pixel = subprocess.run(
                    ["convert", picture, "-format", f"%[pixel:p{{{wx + 120},{wy + 135}}}]",
                     "info:"], capture_output=True, text=True, timeout=30).stdout
                return pixel.strip() in ("lime", "srgb(0,255,0)")
            wait_until(green, "the page in the web panel", 40)
            self.shot("login-web-panel")

    def assert_inside_and_apart(self, window, controls):
        """Every control shows inside its window, and none covers another. (The pictures
        behind the login window's fields are no controls of their own.)"""
        wx, wy, ww, wh = self.desktop.extents(window)
        boxes = [(c, self.desktop.extents(c)) for c in controls]
        boxes = [(c, box) for c, box in boxes if box[2] > 0 and box[3] > 0]
        self.assertTrue(boxes, "the window shows its controls")
        for control, (x, y, w, h) in boxes:
            self.assertTrue(wx <= x and wy <= y and x + w <= wx + ww and y + h <= wy + wh,
                            f"{kvdesk.describe(control)} at {(x, y, w, h)} lies outside its "
                            f"window {(wx, wy, ww, wh)}")
        for index, (first, a) in enumerate(boxes):
            for second, b in boxes[index + 1:]:
                overlap = (min(a[0] + a[2], b[0] + b[2]) - max(a[0], b[0]),
                           min(a[1] + a[3], b[1] + b[3]) - max(a[1], b[1]))
                self.assertFalse(overlap[0] > 2 and overlap[1] > 2,
                                 f"{kvdesk.describe(first)} {a} overlaps "
                                 f"{kvdesk.describe(second)} {b}")

    def test_single_instance(self):
        first = self.start()
        login = self.login_window(first)
        # Another window in front, as when the person works in another program.
        other = self.start(name=PORTAL, args=(FRAME_CODE,),
                           install=self._side_installation("other", mutex_by_path=True))
        other_login = self.login_window(other)
        # Moved aside, so that the picture shows both; it is the window in front now.
        other_windows = self.desktop.windows(PORTAL_TITLE, other.pid)
        self.desktop.x(["xdotool", "windowmove", str(other_windows[0]), "40", "40"], check=True)
        self.desktop.x(["xdotool", "windowactivate", "--sync", str(other_windows[0])], check=True)
        wait_until(lambda: self.desktop.active_window() in other_windows,
                   "the other installation's window in front", 5)
        self.shot("two-installations")
        self.assertTrue(first.running(), "the first portal ended when another installation's "
                                         "portal started")

        second = self.start()
        self.assertEqual(second.wait(20), 0, "the second start of the same portal ends cleanly")
        first_windows = self.desktop.windows(PORTAL_TITLE, first.pid)
        wait_until(lambda: self.desktop.active_window() in first_windows,
                   "the first portal's window to become the active one", 10)
        wait_until(lambda: all(self.desktop.above(first_windows[0], w) for w in other_windows),
                   "the first portal's window to come to the front, over the other portal's", 10)
        self.shot("first-brought-to-front")
        self.assertTrue(first.running())
        self.assertTrue(other.running(), "the other installation's portal was swallowed")
        self.assertTrue(self.desktop.showing(login) and self.desktop.showing(other_login))

    def _side_installation(self, name, mutex_by_path):
        install = self.fresh_installation(name)
        if mutex_by_path:
            install.set_system_setting("individuation", "MutexByPath", "1")
        return install

    # ---- The menus, the backup and the restore --------------------------------------------
    def menu_paths(self, portal, main):
        """The name paths of every entry the main window's menus lead to: popups are opened
        and inline levels expanded on the way, as a person looks through them."""
        paths = []
        for index, bar in enumerate(self.desktop.find(main, "menu bar")):
            for item in self.child_items(bar):
                paths += self.paths_under(portal, main, (index, plain(item.name)), item)
        return paths

    def child_items(self, node):
        return [node.getChildAtIndex(i) for i in range(node.childCount)
                if node.getChildAtIndex(i) is not None
                and node.getChildAtIndex(i).getRoleName() == "menu item"
                and self.desktop.showing(node.getChildAtIndex(i))]

    def paths_under(self, portal, main, path, item):
        states = item.getState()
        if states.contains(self.desktop.atspi.STATE_HAS_POPUP):
            return [path + (name,) for name in self.popup_entries(portal, main, path)]
        if states.contains(self.desktop.atspi.STATE_EXPANDABLE):
            if not states.contains(self.desktop.atspi.STATE_EXPANDED):
                self.desktop.click(item)
                wait_until(lambda: self.menu_item(portal, main, path).getState().contains(
                    self.desktop.atspi.STATE_EXPANDED), f"\"{label_of(path)}\" to expand", 5)
            item = self.menu_item(portal, main, path)
            return [p for child in self.child_items(item)
                    for p in self.paths_under(portal, main, path + (plain(child.name),), child)]
        return [path]

    def menu_item(self, portal, main, path):
        """The entry of that path (the number of its menu bar, then the names), opening the
        popups and inline levels on the way."""
        item = None
        names = path[1:]
        for depth, name in enumerate(names):
            def find(depth=depth, name=name, parent=item):
                if depth == 0:
                    bars = self.desktop.find(main, "menu bar")
                    return next(iter(c for c in self.child_items(bars[path[0]])
                                     if plain(c.name) == name), None) if len(bars) > path[0] \
                        else None
                inline = [c for c in self.child_items(parent) if plain(c.name) == name]
                if inline:
                    return inline[0]
                return next(iter(found for root in self.open_popups(portal)
                                 for found in self.desktop.find(root, "menu item", name)), None)
            item = wait_until(find, f"the menu entry \"{label_of(names[:depth + 1])}\"", 10)
            shown_inline = depth < len(names) - 1 and any(
                plain(c.name) == names[depth + 1] for c in self.child_items(item))
            if depth < len(names) - 1 and not shown_inline:
                self.desktop.click(item)
        return item

    def popup_entries(self, portal, main, path):
        item = self.menu_item(portal, main, path)
        self.desktop.click(item)
        popup = wait_until(lambda: next(iter(
            w for w in self.desktop.top_levels(portal.pid) if w.getRoleName() == "popup menu"),
            None), f"the popup of \"{path[-1]}\"", 10)
        names = [plain(i.name) for i in self.desktop.descendants(popup, "menu item")]
        self.dismiss_popups(portal)
        return names

    def open_popups(self, portal):
        return [w for w in self.desktop.top_levels(portal.pid) if w.getRoleName() == "popup menu"]

    def dismiss_popups(self, portal):
        """Closes open popups as a person does: Escape, else the pointer taken away from them."""
        self.desktop.key("Escape")
        try:
            wait_until(lambda: not self.open_popups(portal), "the popup to close on Escape", 2)
        except JourneyFailure:
            self.desktop.point_at(2, kvdesk.SCREEN[1] - 2)
            wait_until(lambda: not self.open_popups(portal), "the popup to close", 5)

    def open_and_close_every_entry(self, portal, main):
        """Every entry opens its window or its page, which then closes again and leaves nothing
        behind."""
        base = {plain(w.name) for w in self.desktop.top_levels(portal.pid)}
        entries = self.menu_paths(portal, main)
        self.assertTrue(entries, "the menus hold entries")
        self.menu_names = {name for path in entries for name in path[1:]}
        for path in entries:
            if path[-1] in WINDOW_CONTROLS:
                continue
            with self.subTest(entry=label_of(path)):
                try:
                    self.open_and_close(portal, main, path)
                finally:
                    if portal.running():
                        self.back_home(portal, main, base)
            # A portal that has gone ends the journey here, naming the entry it went with.
            if not portal.running():
                self.fail(f"the portal ended with {portal.process.returncode} after "
                          f"\"{label_of(path)}\"; stderr: {portal.stderr()[-800:]}")

    def browser_windows(self, titles=BROWSER_TITLES):
        """The X windows with those titles showing pages of the suite's browser program now."""
        return {window for title in titles for window in self.desktop.windows(title)}

    def close_browser_windows(self, titles=BROWSER_TITLES):
        """Closes the browser program's windows from the window manager's frame, as with
        Alt+F4, so that they cover nothing the journey clicks next."""
        for window in self.browser_windows(titles):
            self.desktop.x(["xdotool", "windowactivate", "--sync", str(window)], check=True)
            self.desktop.key("alt+F4")
        wait_until(lambda: not self.browser_windows(titles), "the browser's windows to close", 10)

    def back_home(self, portal, main, base):
        """After an entry, whatever it left open is closed and the home channel shown again,
        so that one entry's fault does not hide the next one's behaviour."""
        if self.browser_windows():
            self.close_browser_windows()
        for window in self.desktop.top_levels(portal.pid):
            if plain(window.name) not in base:
                ids = self.desktop.windows(window.name, portal.pid)
                if ids:
                    self.desktop.x(["xdotool", "windowactivate", "--sync", str(ids[0])])
                    self.desktop.key("Escape")
        if self.open_popups(portal):
            self.dismiss_popups(portal)
        home = self.desktop.find(main, "menu item", "首页")
        if home:
            self.desktop.click(home[0])

    def open_and_close(self, portal, main, path):
        before = {plain(w.name) for w in self.desktop.top_levels(portal.pid)}
        page_before = self.page_signature(main)
        drop_downs_before = self.drop_down_menus(portal)
        browsers_before = self.browser_windows()
        self.desktop.click(self.menu_item(portal, main, path))
        opened = wait_until(
            lambda: self.open_popups(portal) and ["popup"]
            or (self.drop_down_menus(portal) - drop_downs_before and ["drop-down"])
            or (self.browser_windows() - browsers_before and ["browser"])
            or [w for w in self.desktop.top_levels(portal.pid) if plain(w.name) not in before]
            or (self.page_signature(main) != page_before and ["page"]),
            f"\"{label_of(path)}\" to open its window or page", 15)
        if opened == ["drop-down"]:
            # Drop-downs that are no menus stay off the accessibility bus: seen on the screen,
            # closed with Escape.
            self.shot("menu-" + "-".join(path[1:]))
            self.desktop.key("Escape")
            wait_until(lambda: not self.drop_down_menus(portal) - drop_downs_before,
                       f"the menu of \"{label_of(path)}\" to close", 5)
            return
        if opened == ["popup"]:
            # An entry that pops up a menu of its own: each of its entries is gone through.
            names = [plain(i.name) for popup in self.open_popups(portal)
                     for i in self.desktop.descendants(popup, "menu item")]
            self.shot("menu-" + "-".join(path[1:]))
            self.dismiss_popups(portal)
            # The system menu repeats the groups of the left menu: those are gone through there.
            for name in names:
                if name in WINDOW_CONTROLS | SESSION_ENTRIES | self.menu_names:
                    continue
                with self.subTest(entry=label_of(path + (name,))):
                    self.open_and_close(portal, main, path + (name,))
            return
        self.shot("entry-" + "-".join(path[1:]))
        if opened == ["page"]:
            return
        if opened == ["browser"]:
            self.close_browser_windows()
            # A closed page window leaves no browser program behind.
            wait_until(lambda: not self.install.programs_running(),
                       f"the browser program of \"{label_of(path)}\" to end", 10)
            return
        for window in opened:
            self.close_window(portal, window)
        wait_until(lambda: {plain(w.name) for w in self.desktop.top_levels(portal.pid)} <= before,
                   f"\"{label_of(path)}\" to close and leave no window behind", 10)

    def drop_down_menus(self, portal):
        """The drop-down menus showing on the screen: mapped windows that place themselves
        (override-redirect) and are no tool tips, on the journey's own X server."""
        found = set()
        # Only the windows the screen shows are looked at, each by a program of its own: on a
        # machine of two cores the programs of a look at every window of the root took the
        # time the portal needed to open the drop-down being waited for.
        shown = self.desktop.search("--onlyvisible", "--maxdepth", "1", "--name", "")
        for window in map(str, shown):
            info = self.desktop.x(["xwininfo", "-id", window])
            if "IsViewable" not in info or "Override Redirect State: yes" not in info:
                continue
            if re.search(r"Width: 1\n", info):
                continue
            kind = self.desktop.x(["xprop", "-id", window, "_NET_WM_WINDOW_TYPE"])
            if "TOOLTIP" not in kind and "SPLASH" not in kind:
                found.add(int(window))
        return found

    def page_signature(self, main):
        return frozenset(plain(n.name) for n in self.desktop.descendants(main)
                         if n.getRoleName() in ("label", "page tab", "push button"))

    def close_window(self, portal, window):
        """Closes a window with its own close control: the one of its title bar, topmost, when
        a page inside it has one too."""
        for name in ("关闭", "取消", "确定", "×", "退出"):
            buttons = self.desktop.find(window, "push button", name)
            if buttons:
                button = min(buttons, key=lambda b: self.desktop.extents(b)[1])
                self.desktop.click(self.settled(button))
                return
        # A window in the window manager's frame closes from the frame, as with Alt+F4.
        ids = self.desktop.windows(window.name, portal.pid)
        self.assertTrue(ids, f"the window \"{window.name}\" has no close control")
        self.desktop.x(["xdotool", "windowactivate", "--sync", str(ids[0])], check=True)
        self.desktop.key("alt+F4")

    def settled(self, control):
        """The control once it stays in one place: a window the window manager places after it
        showed moves its controls on the screen."""
        last = [None]

        def still():
            now = self.desktop.extents(control)
            steady, last[0] = now == last[0], now
            return steady
        wait_until(still, f"{kvdesk.describe(control)} to stay in place", 5)
        return control

    def open_page(self, portal, main, entry, label, roles=("text", "password text")):
        """Opens the menu entry and returns where its page shows: a window of its own named
        like the entry, or the main window; found by the field of that caption."""
        self.desktop.click(self.find_entry(portal, main, entry))

        def shown():
            for root in self.desktop.top_levels(portal.pid, entry) + [main]:
                if self.desktop.field_labelled(root, label, roles) is not None:
                    return root
            return None
        return wait_until(shown, f"the page of \"{entry}\" with \"{label}\"")

    def answer_questions(self, program, until, timeout=kvdesk.DEFAULT_WAIT):
        """Answers yes (\"是\" or \"确定\") to the questions that come up until the condition
        holds."""
        def settled():
            if until():
                return True
            for window in self.desktop.top_levels(program.pid):
                if window.getRoleName() == "alert":
                    for name in ("是", "确定"):
                        buttons = self.desktop.find(window, "push button", name)
                        if buttons:
                            self.shot("question")
                            self.desktop.click(buttons[0])
                            return False
            return False
        wait_until(settled, "the questions to be answered", timeout)

    def backup_and_restore(self, portal, main):
        """A backup from the backup page, a change after it, the restore by the data manager
        tool once the portal is closed: the data is that of the backup again."""
        page = self.open_page(portal, main, "数据备份与恢复", "系统名称", ("combo box",))
        files_at_backup = self.data_files()
        self.assertTrue(files_at_backup, "the portal keeps its data in files")
        self.choose(portal, page, "系统名称", "门户")
        self.press(page, "备份到默认路径", role="radio button")
        started = time.time()
        self.press(page, "备份")
        # The data manager tool makes the backup and says so in a box of its own, the only
        # box of the backup: the page adds none of its own once the tool has ended.
        done = self.tool_message("数据库备份成功", timeout=60)
        self.shot("backup-done")
        self.press(done, "确定")
        wait_until(lambda: not self.tool_running(), "the data manager tool to finish", 60)
        time.sleep(1)
        self.assertIsNone(self.message_text(portal, "数据备份完成"),
                          "the page doubles the tool's box with one of its own")
        # The tool writes one file per database into the page's folder.
        backups = sorted(path for path in glob.glob(os.path.join(self.install.root, "**", "*.dat"),
                                                    recursive=True)
                         if os.path.getmtime(path) >= started - 1)
        self.assertTrue(backups, "the backup file is written")

        # A change after the backup: the password, through the product's own window.
        change = self.open_page(portal, main, "修改密码", "请输入原密码")
        self.fill(change, "请输入原密码", NEW_PASSWORD)
        self.fill(change, "请输入新密码", LATER_PASSWORD)
        self.fill(change, "请再次输入密码", LATER_PASSWORD)
        self.press(change, "确定")
        self.acknowledge(self.message(portal, "密码修改成功"))

        self.restore_at_close(portal, main, backups[-1])
        # The next start finds the data of the backup: the password of that time opens, the
        # later one does not.
        portal = self.start()
        self.log_in(portal, ADMIN, LATER_PASSWORD)
        self.acknowledge(self.message(portal, WRONG_LOGIN))
        self.log_in(portal, ADMIN, NEW_PASSWORD)
        main = self.main_window(portal)
        self.shot("after-restore")
        wait_until(lambda: any(COMPANY_NAME in (label.name or "")
                               for label in self.desktop.descendants(main, "label")),
                   "the restored portal to show the company")
        self.assertEqual(self.data_files(), files_at_backup,
                         "the restore brings back the data files of the backup")

    def restore_at_close(self, portal, main, backup):
        """The portal's data restored from the file `backup` on the backup page: the restore
        is asked for, the portal closed, and the data manager tool restores once the portal has
        gone and says so."""
        page = self.open_page(portal, main, "数据备份与恢复", "系统名称", ("combo box",))
        self.choose(portal, page, "系统名称", "门户")
        self.press(page, "恢复设置", role="page tab")
        # The "选择.." beside the file name: the backup page has one of its own.
        self.desktop.click(wait_until(
            lambda: self.desktop.field_labelled(page, "文件名", ("push button",)),
            "the button beside \"文件名\""))
        chooser = self.window(portal, "选择数据备份文件")
        # Qt's own file chooser speaks the suite's language too, in the suite's own frame.
        wait_until(lambda: self.desktop.find(chooser, "push button", "取消"),
                   "the file chooser's \"取消\" button")
        self.assertTrue(self.desktop.find(chooser, "push button", "关闭"),
                        "the file chooser has no title bar of the suite's")
        wait_until(lambda: any(name.endswith(" KB") for name in
                               (node.name or "" for node in self.desktop.descendants(chooser))),
                   "the backups' sizes in KB")
        said = [node.name for node in self.desktop.descendants(chooser) if node.name]
        self.assertFalse([name for name in said if "KiB" in name or "backup file" in name],
                         "the file chooser speaks the machine's language")
        self.shot("file-chooser")
        self.desktop.type(backup)
        self.desktop.key("Return")
        self.gone(portal, "选择数据备份文件")
        self.press(page, "恢复")
        self.answer_questions(portal, until=lambda: bool(self.message_text(portal, "自动进行数据恢复")))
        told = self.message(portal, "自动进行数据恢复")
        self.shot("restore-waits-for-the-portal")
        self.press(told, "确定")
        # The close control of the main window's title bar, not that of a page left open.
        close = wait_until(lambda: next(iter(self.desktop.find(main, "menu item", "退出")), None),
                           "the main window's close control")
        self.desktop.click(close)
        self.answer_questions(portal, until=lambda: not portal.running(), timeout=60)
        portal.wait(30)
        restored = self.tool_message("数据库还原成功", timeout=60)
        self.shot("restore-done")
        self.press(restored, "确定")
        wait_until(lambda: not self.tool_running(), "the data manager tool to finish", 60)

    def data_files(self):
        """The portal's data files (without the database's own transient companions)."""
        folder = self.install.path("Data")
        return sorted(os.path.relpath(path, folder)
                      for path in glob.glob(os.path.join(folder, "**", "*"), recursive=True)
                      if os.path.isfile(path)
                      and not path.endswith(("-wal", "-shm", "-journal")))

    def find_entry(self, portal, main, name):
        """A menu entry anywhere in the menus, by its name. The menus of a window that has just
        shown may reach the accessibility bus a while later (long on a busy machine): they are
        looked through until the entry is there."""
        def found():
            return next(iter(path for path in self.menu_paths(portal, main)
                             if path[-1] == plain(name)), None)
        return self.menu_item(portal, main, wait_until(found, f"the menu entry \"{name}\""))

    def message_text(self, program, text):
        for window in self.desktop.top_levels(program.pid):
            if any(plain(text) in plain(label.name)
                   for label in self.desktop.descendants(window, "label")):
                return window
        return None

    def tool_pid(self):
        """The running data manager tool of the installation, or None."""
        result = subprocess.run(["pgrep", "-f", os.path.join(self.install.root, "KVDataMgrTools")],
                                capture_output=True, text=True)
        pids = result.stdout.split()
        return int(pids[0]) if pids else None

    def tool_running(self):
        return self.tool_pid() is not None

    def tool_message(self, text, timeout=kvdesk.DEFAULT_WAIT):
        """The data manager tool's message box showing `text`, once it shows."""
        def found():
            pid = self.tool_pid()
            for window in self.desktop.top_levels(pid) if pid else []:
                if any(plain(text) in plain(label.name)
                       for label in self.desktop.descendants(window, "label")):
                    return window
            return None
        return wait_until(found, f"the data manager tool saying \"{text}\"", timeout)

    # ---- Checks and answers ----------------------------------------------------------------
    def text_of(self, field):
        text = field.queryText()
        return text.getText(0, text.characterCount)

    def answer_messages(self, program, until, timeout=kvdesk.DEFAULT_WAIT):
        """Answers the plain message boxes (\"确定\") that come up until the condition holds."""
        def settled():
            if until():
                return True
            for window in self.desktop.top_levels(program.pid):
                if window.getRoleName() == "alert":
                    buttons = self.desktop.find(window, "push button", "确定")
                    # What a box says and its answers: below its title bar.
                    top = self.desktop.extents(window)[1]

                    def below_title(control):
                        return self.desktop.extents(control)[1] - top >= TITLE_BAR_HEIGHT
                    labels = [plain(l.name) for l in self.desktop.descendants(window, "label")
                              if below_title(l)]
                    answers = [b for b in self.desktop.find(window, "push button")
                               if below_title(b)]
                    if buttons and len(answers) == 1:
                        self.shot("message-" + "-".join(l for l in labels if l)[:40])
                        self.desktop.click(buttons[0])
            return False
        wait_until(settled, "the messages to be answered", timeout)

    def assert_laid_out(self, window):
        """Every control shows inside its window, and no two controls overlap."""
        self.assert_inside_and_apart(window, [
            c for c in self.desktop.descendants(window)
            if c.getRoleName() in ("push button", "text", "password text", "label", "check box")])

    def fill_company_guide(self, program, guide, answers=None):
        """Goes through the new-company guide as a person with one company does: what each
        page asks is filled in (the answers by the fields' captions), the code is asked for
        and, when none can be sent, the guide goes on without it."""
        title = PORTAL_TITLE + " － 向导"
        self.guide_asked = set()
        answers = answers or {"纳税人识别号": COMPANY_ID, "单位名称": COMPANY_NAME,
                              "单位全称": COMPANY_NAME, "法定代表人名称": "林远帆", "姓名": "林远帆",
                              "手机": PHONE}
        for page in range(1, 9):
            if not self.desktop.top_levels(program.pid, title):
                return
            guide = self.window(program, title)
            for label, text in answers.items():
                field = self.desktop.field_labelled(guide, label)
                if field is not None and not self.text_of(field):
                    self.fill(guide, label, text)
                    self.guide_asked.add(label)
            for combo in self.desktop.find(guide, "combo box"):
                if "请选择" in (combo.name or "") + self.value_of(combo):
                    self.choose_next_item(program, combo)
            for choice in self.desktop.find(guide, "radio button", "小规模纳税人"):
                self.desktop.click(choice)
            if self.desktop.find(guide, "push button", "获取验证码"):
                self.press(guide, "获取验证码")
                # No code can be sent here: the guide says so and goes on without one.
                self.answer_messages(program, until=lambda: any(
                    "无法获取验证码" in (label.name or "")
                    for label in self.desktop.descendants(self.window(program, title), "label")))
            self.shot(f"guide-page-{page}")
            before = self.page_signature(guide)
            buttons = [b for b in self.desktop.find(guide, "push button")
                       if plain(b.name) in ("下一步>", "完成", "确定")]
            self.assertTrue(buttons, "the guide page offers a way on")
            self.desktop.click(buttons[0])
            wait_until(lambda: not self.desktop.top_levels(program.pid, title)
                       or self.page_signature(self.window(program, title)) != before
                       or self.message_box(program),
                       f"the guide to go on from page {page}", 30)
            # The guide's boxes come while it stands; once it has gone, a box is the main
            # window's (a function named at the start asks before it deploys), its caller's to
            # answer.
            self.answer_messages(program, until=lambda: not self.message_box(program)
                                 or not self.desktop.top_levels(program.pid, title))
        self.gone(program, title)

    def choose_next_item(self, program, combo):
        """Opens the list and takes the item after the shown one, with the keys, once the list
        shows (keys typed before it opens go to the window behind)."""
        before = plain(combo.name)
        self.drop_down(program, combo, f"the list \"{before}\" to open", 10)
        self.desktop.key("Down", "Return")

        def changed():
            # Read afresh: the bus keeps the list's old name in its cache.
            combo.clear_cache()
            return plain(combo.name) != before
        wait_until(changed, f"another item than \"{before}\"", 5)

    def drop_down(self, program, control, what, timeout=5):
        """Clicks the control and waits for the drop-down it opens, seen on the screen: the
        toolkit's drop-downs are windows of their own, off the accessibility bus, or with more
        items on it (the thousands of a division list) than a busy machine reads in time."""
        before = self.drop_down_menus(program)
        self.desktop.click(control)
        return wait_until(lambda: self.drop_down_menus(program) - before, what, timeout)

    def choose(self, program, root, label, item):
        """Chooses the item in the list beside the caption as a person does with the keyboard:
        the list takes the focus with a click, the arrow keys go through it. (The toolkit's
        drop-down stays off the accessibility bus.)"""
        def newest_list():
            # A page opened again lies over its earlier self: the list of the newest one.
            lists = []
            for caption in self.desktop.find(root, "label"):
                if plain(caption.name).rstrip("：:") == plain(label):
                    lists += [c for c in self.desktop.find(caption.parent, "combo box")
                              if abs(centre_y(self.desktop.extents(c)) -
                                     centre_y(self.desktop.extents(caption))) < 12]
            return lists[-1] if lists else None
        combo = wait_until(newest_list, f"the list \"{label}\"")

        def chosen():
            # Read afresh: the bus keeps the list's old name in its cache.
            combo.clear_cache()
            return plain(item) in plain(combo.name)
        opened = self.drop_down(program, combo, f"the list \"{label}\" to drop down")
        self.desktop.key("Escape")
        wait_until(lambda: not self.drop_down_menus(program) & opened,
                   f"the list \"{label}\" to fold up", 5)
        self.desktop.key("Home")
        for _ in range(20):
            try:
                wait_until(chosen, f"\"{item}\" chosen in \"{label}\"", 1)
                return
            except JourneyFailure:
                self.desktop.key("Down")
        self.fail(f"the list \"{label}\" offers no \"{item}\"")

    def acknowledge(self, window):
        """Closes a message box with \"确定\"; a message shown in a window's own label stays."""
        if window.getRoleName() == "alert":
            self.press(window, "确定")

    def value_of(self, control):
        try:
            return self.text_of(control)
        except Exception:
            return ""

    def message_box(self, program):
        return next(iter(w for w in self.desktop.top_levels(program.pid)
                         if w.getRoleName() == "alert"), None)

    @staticmethod
    def crop(picture, box):
        """The pixels of the box (x, y, width, height) of a picture, three bytes each."""
        x, y, w, h = box
        return subprocess.run(["convert", picture, "-crop", f"{w}x{h}+{x}+{y}", "rgb:-"],
                              capture_output=True, timeout=30, check=True).stdout

if __name__ == "__main__":
    unittest.main(verbosity=2)
