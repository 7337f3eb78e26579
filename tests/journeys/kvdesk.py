"""A person's desktop for the journeys: an X server of its own (Xvfb) with a window manager,
fresh copies of the built installation, the portal started as a person starts it, real input
through XTest (xdotool), and what a person sees: window titles, the controls the accessibility
bus (AT-SPI) names, the screen picture, the log and the files.

Run inside a D-Bus session of its own (dbus-run-session), so that the accessibility bus and
everything on it belong to this test alone."""

import contextlib
import glob
import os
import re
import shutil
import signal
import subprocess
import tempfile
import time

# Every wait ends after this many seconds; a journey's whole time is bounded by CTest.
DEFAULT_WAIT = 20.0
POLL = 0.1
SCREEN = (1366, 768)
CLOSED_PORT = "http://127.0.0.1:9/"
LOOPBACK_SERVICES = (
    ("SysCofig", "TimeSvcURL", CLOSED_PORT),
    ("SysCofig", "TimeSvcURL2", CLOSED_PORT),
    ("SysCofig", "AppCenterURL", CLOSED_PORT),
    ("SysCofig", "LoginUrl", CLOSED_PORT),
    ("SysCofig", "EtaxPortalUrl", "https://127.0.0.1:9/"),
    ("learnURL", "LearnPage", "https://127.0.0.1:9/client.php"),
)


class JourneyFailure(AssertionError):
    pass


# The roles of the controls a person focuses or clicks: each needs a name a screen reader can
# speak (one with a letter or a digit; "×" or "－" say nothing).
OPERABLE_ROLES = {"push button", "toggle button", "check box", "radio button", "text",
                  "password text", "entry", "combo box", "spin button", "slider", "link",
                  "menu item", "check menu item", "radio menu item", "page tab"}
# Items a person selects in a list or tree: named when they can be selected.
SELECTABLE_ROLES = {"list item", "tree item"}
# Roles a person cannot operate: a journey that has to click one to get something done met a
# control a screen reader cannot activate.
INERT_ROLES = {"label", "static", "panel", "filler", "image", "icon", "heading", "paragraph"}
# The actions every widget offers; a label offering another one is clicked like a button.
FOCUS_ACTIONS = {"setfocus", ""}
# Controls that hold items a person goes through: a screen reader says which list the focus
# entered by the control's name.
LIST_ROLES = {"list", "list box", "tree", "tree table", "table", "combo box"}
# Controls a person activates on their own (menu items are reached through their menu): each
# must take the focus, or the keyboard never reaches it.
CLICKABLE_ROLES = {"push button", "toggle button", "check box", "radio button", "link"}
# Controls that give a command rather than hold what a person fills in or chooses: a dialog
# that holds a field opens with the focus on one, not on one of these.
COMMAND_ROLES = {"push button", "toggle button", "link", "page tab", "page tab list",
                 "menu item", "menu bar", "menu", "tool bar"}
# Spaces a caption carries for its looks: at either end, two or more between two Chinese
# characters, or one between each of a short caption's characters ("查 找", "姓 名：").
PADDING = re.compile(r"^\s|\s$|[\u3400-\u9fff]\s{2,}[\u3400-\u9fff]"
                     r"|^[\u3400-\u9fff](\s+[\u3400-\u9fff])+[：:]?$")


def wait_until(condition, what, timeout=DEFAULT_WAIT):
    """Polls condition until it returns something true and returns that; fails naming what."""
    deadline = time.monotonic() + timeout
    last_error = None
    while True:
        try:
            value = condition()
            if value:
                return value
        except Exception as error:  # the accessibility tree changes under our feet
            last_error = error
        if time.monotonic() > deadline:
            detail = f" (last error: {last_error})" if last_error else ""
            raise JourneyFailure(f"waited {timeout:.0f}s for {what}{detail}")
        time.sleep(POLL)


def plain(text):
    """A caption as a person reads it: without spacing and accelerator marks."""
    text = re.sub(r"\(&?[A-Za-z]\)$", "", (text or "").strip())
    return re.sub(r"[\s&]", "", text)


class Desktop:
    """The X server, its window manager and the accessibility registry of one journey."""

    def __init__(self, folder):
        self.folder = folder
        self._processes = []
        # The controls of an inert role the journey had to click to get something done.
        self.inert_clicks = []
        self._wm = self._xvfb = None
        try:
            self._start(folder)
        except BaseException:
            # The journey's tearDown does not run after a failed setUp.
            self.close()
            raise

    def _start(self, folder):
        read_end, write_end = os.pipe()
        self._xvfb = subprocess.Popen(
            ["Xvfb", "-displayfd", str(write_end), "-screen", "0", f"{SCREEN[0]}x{SCREEN[1]}x24",
             "-nolisten", "tcp"],
            pass_fds=(write_end,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.close(write_end)
        with os.fdopen(read_end) as reader:
            number = reader.readline().strip()
        if not number:
            raise JourneyFailure("Xvfb did not start")
        self.display = ":" + number
        os.environ["DISPLAY"] = self.display
        # The accessibility bus is started by this session's D-Bus on first use, with the bus's
        # environment: a runtime folder of this desktop keeps its socket apart from those of
        # journeys running beside it.
        runtime = os.path.join(folder, "xdg-runtime")
        os.makedirs(runtime, mode=0o700)
        os.environ["XDG_RUNTIME_DIR"] = runtime
        subprocess.run(["dbus-update-activation-environment", f"DISPLAY={self.display}",
                        f"XDG_RUNTIME_DIR={runtime}"], check=True, timeout=15)
        wm_output = os.path.join(folder, "openbox.txt")
        with open(wm_output, "wb") as output:
            self._wm = subprocess.Popen(["openbox", "--sm-disable"], stdout=output,
                                        stderr=subprocess.STDOUT)
        # Under a loaded machine (the whole suite beside it) the window manager can take long;
        # one that has ended, or lost its X server, never comes, and says why at once.
        wait_until(lambda: self._ended() or "window id" in self.x(
            ["xprop", "-root", "_NET_SUPPORTING_WM_CHECK"]), "the window manager", timeout=60)
        if self._ended():
            with open(wm_output, errors="replace") as output:
                raise JourneyFailure(f"the window manager did not start ({self._ended()}): "
                                     f"{output.read()[-1500:]}")
        self._wait_until_windows_are_taken_in()
        # Imported once the display is known: the registry connects on import.
        import pyatspi
        self.atspi = pyatspi

    def _ended(self):
        """Which of the X server and the window manager has ended, with its exit status."""
        return ", ".join(f"{name} ended with {process.returncode}"
                         for name, process in (("Xvfb", self._xvfb), ("openbox", self._wm))
                         if process.poll() is not None)

    def _wait_until_windows_are_taken_in(self):
        """Openbox can drop a window mapped in the instant it finishes starting, and that window
        stays unmapped for good: a small window of our own, shown again until one is taken in
        and shows, tells that it has started."""
        title = "kvdesk window manager probe"
        for _ in range(10):
            probe = subprocess.Popen(["xmessage", "-title", title, "-geometry", "+0+0", title],
                                     stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            try:
                wait_until(lambda: self.windows(title), "the probe window", timeout=3)
                return
            except JourneyFailure:
                pass  # dropped: show another
            finally:
                probe.terminate()
                probe.wait()
        raise JourneyFailure("the window manager took no window in")

    def close(self):
        for process in reversed(self._processes + [self._wm, self._xvfb]):
            if process is not None and process.poll() is None:
                process.terminate()
                try:
                    process.wait(5)
                except subprocess.TimeoutExpired:
                    process.kill()
                    process.wait()

    def x(self, command, check=False):
        result = subprocess.run(command, capture_output=True, text=True, timeout=15)
        if check and result.returncode != 0:
            raise JourneyFailure(f"{' '.join(command)} failed: {result.stderr.strip()}")
        return result.stdout

    # ---- Pictures ----------------------------------------------------------------------
    def picture(self, path):
        os.makedirs(os.path.dirname(path), exist_ok=True)
        subprocess.run(["import", "-silent", "-window", "root", "png:" + path], check=True,
                       timeout=30)
        return path

    # ---- Windows by title ----------------------------------------------------------------
    def search(self, *conditions):
        """The windows `xdotool search` finds with these conditions. A window that goes while
        xdotool walks the window tree ends the walk with an X error and no result at all, as
        if nothing matched: the walk is done again on the tree as it stands then."""
        for _ in range(5):
            result = subprocess.run(["xdotool", "search", *conditions], capture_output=True,
                                    text=True, timeout=15)
            if "X Error" not in result.stderr:
                return [int(w) for w in result.stdout.split()]
        raise JourneyFailure(f"xdotool search {' '.join(conditions)} failed: "
                             f"{result.stderr.strip()}")

    def windows(self, title, pid=None):
        """Visible windows whose title is exactly `title` (of the process `pid` when given)."""
        conditions = ["--onlyvisible", "--name", "^" + re.escape(title) + "$"]
        if pid is not None:
            # Both conditions: xdotool matches any one of them unless told otherwise.
            conditions[0:0] = ["--all", "--pid", str(pid)]
        return self.search(*conditions)

    def active_window(self):
        out = self.x(["xdotool", "getactivewindow"]).strip()
        return int(out) if out else None

    def stacking(self):
        """The managed windows from the bottom to the top, as the window manager stacks them."""
        out = self.x(["xprop", "-root", "_NET_CLIENT_LIST_STACKING"])
        return [int(w, 16) for w in re.findall(r"0x[0-9a-f]+", out)]

    def above(self, upper, lower):
        order = self.stacking()
        return upper in order and lower in order and order.index(upper) > order.index(lower)

    def geometry(self, window):
        out = self.x(["xdotool", "getwindowgeometry", "--shell", str(window)], check=True)
        values = dict(line.split("=", 1) for line in out.split() if "=" in line)
        return tuple(int(values[k]) for k in ("X", "Y", "WIDTH", "HEIGHT"))

    def window_states(self, window):
        return self.x(["xprop", "-id", str(window), "_NET_WM_STATE"])

    # ---- Input -------------------------------------------------------------------------
    def point_at(self, x, y):
        """Moves the pointer there and returns where it is and the X window under it. (The
        --sync of xdotool would wait for ever when the pointer is there already.)"""
        self.x(["xdotool", "mousemove", str(x), str(y)], check=True)

        def arrived():
            out = self.x(["xdotool", "getmouselocation", "--shell"], check=True)
            where = dict(line.split("=", 1) for line in out.split() if "=" in line)
            return where if (int(where["X"]), int(where["Y"])) == (x, y) else None
        return wait_until(arrived, f"the pointer at ({x}, {y})", 5)

    def click_at(self, x, y, button=1):
        self.point_at(x, y)
        self.x(["xdotool", "click", str(button)], check=True)

    def click(self, accessible):
        """Clicks the middle of the control, after making sure that a person sees it there:
        a click on a control that another window covers fails naming that window."""
        owner = window_of(accessible)
        # The accessibility bus may still report where a freshly shown window was before the
        # window manager placed it: the place is read again for a few seconds before a covered
        # control counts as covered.
        deadline = time.time() + 5
        while True:
            x, y, w, h = self.extents(accessible)
            if w <= 0 or h <= 0:
                raise JourneyFailure(f"{describe(accessible)} has no place on the screen")
            dx, dy = self.misplacement(owner)
            x, y = x + dx + w // 2, y + dy + h // 2
            under = self.point_at(x, y)["WINDOW"]
            if owner is None or not plain(owner.name) or any(
                    plain(owner.name) in title for title in self.titles_in(under)):
                break
            if time.time() > deadline:
                raise JourneyFailure(
                    f"{describe(accessible)} at ({x}, {y}) is covered by another window "
                    f"({', '.join(sorted(self.titles_in(under))) or 'untitled'})")
            time.sleep(0.3)
        if accessible.getRoleName() in INERT_ROLES:
            self.inert_clicks.append(describe(accessible))
        self.x(["xdotool", "click", "1"], check=True)

    def misplacement(self, owner):
        """How far the X server shows the window from where the accessibility bus reports it.
        The toolkit can keep reporting a dialog at the screen's origin after the window manager
        has placed it; a person clicks where the window is seen."""
        if owner is None or not owner.name:
            return 0, 0
        ox, oy, ow, oh = self.extents(owner)
        for window in self.windows(owner.name):
            x, y, w, h = self.geometry(window)
            # A window frame's few pixels are no misplacement.
            if (w, h) == (ow, oh) and max(abs(x - ox), abs(y - oy)) > 60:
                return x - ox, y - oy
        return 0, 0

    def titles_in(self, window):
        """The titles of the X window and of the windows inside it (a frame holds its client)."""
        tree = self.x(["xwininfo", "-tree", "-id", window])
        return {plain(name) for name in re.findall(r'0x[0-9a-f]+ "([^"]*)"', tree)}

    def type(self, text):
        self.x(["xdotool", "type", "--delay", "25", text], check=True)

    @contextlib.contextmanager
    def clipboard_holding(self, text):
        """The text on the clipboard for as long as the block runs: xclip owns the selection
        and serves every paste until it ends with the block."""
        owner = subprocess.Popen(["xclip", "-selection", "clipboard", "-quiet"],
                                 stdin=subprocess.PIPE, stdout=subprocess.DEVNULL,
                                 stderr=subprocess.DEVNULL, text=True)
        try:
            owner.stdin.write(text)
            owner.stdin.close()
            # xclip takes the selection only once it has read all of its input.
            wait_until(lambda: self.x(["xclip", "-selection", "clipboard", "-o"]) == text,
                       "the text on the clipboard", 10)
            yield
        finally:
            owner.terminate()
            owner.wait()

    def enter(self, text, entered, what):
        """Puts the text in place of the focused field's text as a person does and waits until
        `entered` says the field holds it. Text that is not plain ASCII is pasted, the clipboard
        held until then: xdotool types each such character through a spare key mapped to it and
        mapped back at once, and a program too busy to read the key before then reads another
        character."""
        self.key("ctrl+a")
        if text.isascii():
            self.key("BackSpace")
            self.type(text)
            return wait_until(entered, what)
        with self.clipboard_holding(text):
            self.key("ctrl+v")
            return wait_until(entered, what)

    def key(self, *keys):
        self.x(["xdotool", "key", "--delay", "40", *keys], check=True)

    # ---- The accessibility bus -----------------------------------------------------------
    def application(self, pid):
        desktop = self.atspi.Registry.getDesktop(0)
        for index in range(desktop.childCount):
            app = desktop.getChildAtIndex(index)
            try:
                if app is not None and app.get_process_id() == pid:
                    return app
            except Exception:
                continue
        return None

    def extents(self, accessible):
        box = accessible.queryComponent().getExtents(self.atspi.DESKTOP_COORDS)
        return box.x, box.y, box.width, box.height

    def showing(self, accessible):
        return accessible.getState().contains(self.atspi.STATE_SHOWING)

    def focused(self, accessible):
        """The control holds the keyboard. The toolkit calls a tab bar's current page tab
        focused whatever holds the keys: the tab holds them only while its tab list does. The
        web engine calls the control its page would type into (the page itself when nothing in
        it is) focused whatever holds the keys: the page holds them only while the view showing
        it does."""
        if not accessible.getState().contains(self.atspi.STATE_FOCUSED):
            return False
        tabs = accessible.parent if accessible.getRoleName() == "page tab" else None
        if tabs is not None and tabs.getRoleName() == "page tab list" and not self.focused(tabs):
            return False
        page = self.web_page_of(accessible)
        return page is None or page.parent is None or self.focused(page.parent)

    @staticmethod
    def web_page_of(accessible):
        """The web page the control lies in (the page itself for a page; the outer page for a
        frame's), or None."""
        page = None
        node = accessible
        while node is not None and node.getRoleName() != "application":
            if node.getRoleName() == "document web":
                page = node
            node = node.parent
        return page

    def top_levels(self, pid, name=None):
        """The showing top-level windows of the process, by accessible name when given."""
        app = self.application(pid)
        if app is None:
            return []
        found = []
        for index in range(app.childCount):
            window = app.getChildAtIndex(index)
            if window is None or not self.showing(window):
                continue
            if name is None or plain(window.name) == plain(name):
                found.append(window)
        return found

    def descendants(self, root, role=None, showing=True):
        """Every descendant of root (depth first), of the role name when given."""
        stack = [root]
        while stack:
            node = stack.pop()
            for index in reversed(range(node.childCount)):
                child = node.getChildAtIndex(index)
                if child is None:
                    continue
                if showing and not self.showing(child):
                    continue
                stack.append(child)
                if role is None or child.getRoleName() == role:
                    yield child

    def find(self, root, role=None, name=None, description=None, showing=True):
        """The controls under root with the role and the caption a person reads."""
        found = []
        for node in self.descendants(root, role, showing):
            if name is not None and plain(node.name) != plain(name):
                continue
            if description is not None and plain(node.description) != plain(description):
                continue
            found.append(node)
        return found

    def accessibility_faults(self, root):
        """The controls under root a person focuses or clicks that a screen reader cannot name,
        or whose role says another kind of control than the one a person meets."""
        faults = []
        rx, ry, _, _ = self.extents(root)
        for node in self.descendants(root):
            try:
                role, name = node.getRoleName(), node.name or ""
                fault = self._accessibility_fault(node, role, name)
            except Exception:  # the control went while it was looked at
                continue
            if fault:
                x, y, w, h = self.extents(node)
                faults.append(f"{describe(node)} in {describe(node.parent)} at "
                              f"({x - rx}, {y - ry}) {w}x{h}: {fault}")
        return faults

    def _accessibility_fault(self, node, role, name):
        state = node.getState()
        if state.contains(self.atspi.STATE_FOCUSABLE) and state.contains(self.atspi.STATE_SENSITIVE) \
                and role not in SELECTABLE_ROLES and role not in ("menu item", "page tab"):
            _, _, w, h = self.extents(node)
            if w <= 0 or h <= 0:
                return "the Tab key reaches it, but it has no size a person sees"
        operable = role in OPERABLE_ROLES or (
            role in SELECTABLE_ROLES and node.getState().contains(self.atspi.STATE_SELECTABLE))
        if operable and not re.search(r"\w", name):
            # The entry of an editable list is spoken with the list's name.
            if not (role == "text" and node.parent.getRoleName() == "combo box"
                    and re.search(r"\w", node.parent.name or "")):
                return "no name a screen reader can speak"
        if role in LIST_ROLES and not re.search(r"\w", name):
            return "a list without a name (its caption)"
        if (operable or role in LIST_ROLES) and PADDING.search(name):
            return "spaces for the looks in its name"
        if role in CLICKABLE_ROLES and self.action_names(node) - FOCUS_ACTIONS \
                and not node.getState().contains(self.atspi.STATE_FOCUSABLE) \
                and not self._spoken_by_its_field(node):
            return "clicked, but the keyboard cannot reach it (it takes no focus)"
        if role in ("check box", "radio button") and re.search(r"(\.\.\.|…)$", name.strip()):
            return "a command (its caption ends in an ellipsis) in the role of an option"
        if role in INERT_ROLES:
            actions = self.action_names(node)
            if actions - FOCUS_ACTIONS:
                return f"clicked like a button ({', '.join(sorted(actions))}) in the role " \
                       f"\"{role}\": a link or a button"
        return None

    def focused_in(self, root):
        """The control of the window that holds the keyboard (the deepest one reported as
        focused: a menu bar's entry is spoken, not the bar), or None."""
        found = None
        for node in self.descendants(root):
            try:
                if self.focused(node):
                    found = node
            except Exception:  # the control went while it was looked at
                continue
        return found

    def is_field(self, node):
        state = node.getState()
        return (node.getRoleName() not in COMMAND_ROLES and node.getRoleName() not in INERT_ROLES
                and state.contains(self.atspi.STATE_FOCUSABLE)
                and state.contains(self.atspi.STATE_SENSITIVE))

    def focus_faults(self, root):
        """What is wrong with the control of the window that holds the keyboard: a person
        cannot see it (no size, outside its window, or another control lies over it), or a
        screen reader has no name to speak for it."""
        control = self.focused_in(root)
        if control is None:
            return []
        faults = []
        role, name = control.getRoleName(), control.name or ""
        named = re.search(r"\w", name) or (
            role == "text" and control.parent.getRoleName() == "combo box"
            and re.search(r"\w", control.parent.name or ""))
        if not named:
            faults.append(f"the focus is on {describe(control)} in {describe(control.parent)}, "
                          "which has no name a screen reader can speak")
        hidden = self.hidden(root, control)
        if hidden:
            faults.append(f"the focus is on {describe(control)} in {describe(control.parent)}, "
                          f"which a person cannot see: {hidden}")
        return faults

    def hidden(self, root, control):
        """Why a person cannot see the control, or None when it shows."""
        x, y, w, h = self.extents(control)
        if w <= 0 or h <= 0:
            return "it has no size"
        rx, ry, rw, rh = self.extents(root)
        cx, cy = x + w // 2, y + h // 2
        if not (rx <= cx < rx + rw and ry <= cy < ry + rh):
            return f"its middle ({cx - rx}, {cy - ry}) is outside its window"
        over = self._covering(root, control, cx, cy)
        return f"{describe(over)} lies over its middle" if over is not None else None

    def _covering(self, root, control, cx, cy):
        """The showing control that lies over the point of the control: a later sibling of the
        control or of one of its ancestors (the toolkit keeps siblings from the bottom to the
        top) that holds controls of its own. (The bus's own search by point takes the first
        sibling there, the bottom one.) A bare panel over a control is drawing, not a cover."""
        node = control
        while node is not None and node != root:
            parent = node.parent
            if parent is None:
                return None
            for index in range(node.getIndexInParent() + 1, parent.childCount):
                sibling = parent.getChildAtIndex(index)
                # A disabled sibling takes no keys: it is a covered page, wherever the bus's
                # copy of the order (not told of every raise) puts it.
                if sibling is None or not self.showing(sibling) or not sibling.childCount \
                        or not sibling.getState().contains(self.atspi.STATE_SENSITIVE):
                    continue
                x, y, w, h = self.extents(sibling)
                if x <= cx < x + w and y <= cy < y + h:
                    return sibling
            node = parent
        return None

    def first_focus_fault(self, dialog):
        """A dialog that holds a field opens with the focus on a field: not on a button, which
        the typing would miss and Enter would press (its title bar's close button among them),
        nor on a tab, a link, a web page or a panel, nor with the keys nowhere while it is the
        active window. (A dialog that is not the active one, under a message box, is not
        told.)"""
        control = self.focused_in(dialog)
        # The opening settles first: a dialog that fills itself as it shows may pass the focus
        # on a moment later.
        settled = time.monotonic() + 2
        while (control is None or not self.is_field(control)) and time.monotonic() < settled:
            time.sleep(0.2)
            control = self.focused_in(dialog)
        if control is not None and self.is_field(control):
            return None
        if control is None and not dialog.getState().contains(self.atspi.STATE_ACTIVE):
            return None
        fields = [n for n in self.descendants(dialog) if self.is_field(n)]
        if not fields:
            return None
        held = describe(control) if control is not None else "no control"
        return f"opens with the keys on {held}, not on its first field {describe(fields[0])}"

    @staticmethod
    def _spoken_by_its_field(node):
        """A button inside a field (a line edit's hint button) whose help the field's
        description gives: the field speaks it when the keys come to it, and Tab goes on from
        the field to the next one."""
        field = node.parent
        return field is not None and field.getRoleName() in ("text", "password text", "entry") \
            and re.search(r"\w", field.description or "")

    @staticmethod
    def action_names(node):
        try:
            action = node.queryAction()
        except NotImplementedError:
            return set()
        return {action.getName(i).lower() for i in range(action.nActions)}

    def applications(self):
        desktop = self.atspi.Registry.getDesktop(0)
        return [app for app in (desktop.getChildAtIndex(i) for i in range(desktop.childCount))
                if app is not None]

    def showing_windows(self):
        """Every showing top-level window of every program on this desktop's bus."""
        found = []
        for app in self.applications():
            try:
                found += [w for w in (app.getChildAtIndex(i) for i in range(app.childCount))
                          if w is not None and self.showing(w)]
            except Exception:  # the program ended
                continue
        return found

    def field_labelled(self, root, label, roles=("text", "password text")):
        """The field a person finds by its caption: the field named by it, or the one on the
        right of the label in the same row."""
        fields = [n for n in self.descendants(root) if n.getRoleName() in roles]
        for field in fields:
            if plain(field.name).rstrip("：:") == plain(label).rstrip("：:"):
                return field
            if plain(field.description) == plain(label):
                return field
        for caption in self.find(root, "label"):
            if plain(caption.name).rstrip("：:") != plain(label).rstrip("：:"):
                continue
            lx, ly, lw, lh = self.extents(caption)
            row = [f for f in fields if abs(centre_y(self.extents(f)) - (ly + lh / 2)) < lh
                   and self.extents(f)[0] >= lx + lw - 2]
            if row:
                return min(row, key=lambda f: self.extents(f)[0])
        return None


def window_of(accessible):
    """The top-level window (frame, dialog, message) the control lies in."""
    node = accessible
    while node is not None:
        parent = node.parent
        if parent is None or parent.getRoleName() == "application":
            return node
        node = parent
    return None


def centre_y(box):
    return box[1] + box[3] / 2


def describe(accessible):
    try:
        return f"[{accessible.getRoleName()}] {accessible.name!r}"
    except Exception:
        return "a control that is gone"


class Installation:
    """A fresh copy of the built installation, with folders of its own for everything a
    program writes beside it (drives, runtime folder, home)."""

    def __init__(self, build_tree, folder):
        self.root = os.path.join(folder, "portal")
        shutil.copytree(build_tree, self.root, symlinks=True)
        self.drives = os.path.join(folder, "drives")
        self.runtime = os.path.join(folder, "runtime")
        self.home = os.path.join(folder, "home")
        for path in (self.drives, self.runtime, self.home):
            os.makedirs(path, mode=0o700, exist_ok=True)
        # The services the portal asks at start and in its windows are settings: here they name
        # a closed port of the loopback, so that no journey reaches another machine.
        for section, key, value in LOOPBACK_SERVICES:
            self.set_system_setting(section, key, value)

    def path(self, *parts):
        return os.path.join(self.root, *parts)

    def programs_running(self):
        """The processes running a program file of this installation, other than the portal."""
        found = []
        for entry in os.listdir("/proc"):
            if not entry.isdigit():
                continue
            try:
                exe = os.readlink(f"/proc/{entry}/exe")
            except OSError:
                continue
            if exe.startswith(self.root + os.sep) and os.path.basename(exe) != "KVPortalnew":
                found.append(int(entry))
        return found

    def set_system_setting(self, section, key, value):
        """Writes a setting into the installation's KVCommon.ini (GBK), as an installer or an
        administrator with an editor does."""
        self._edit_ini(self.path("AppComs", "Main", "KVCommon.ini"), section, key, value)

    def set_skin_setting(self, section, key, value):
        """Writes a setting into the main frame's skin file (AppComs/Skins/SysSkin.ini), made
        when the installation has none yet."""
        path = self.path("AppComs", "Skins", "SysSkin.ini")
        os.makedirs(os.path.dirname(path), exist_ok=True)
        if not os.path.exists(path):
            open(path, "w").close()
        self._edit_ini(path, section, key, value)

    def system_setting(self, section, key):
        return self._read_ini(self.path("AppComs", "Main", "KVCommon.ini")).get(section, {}).get(key)

    @staticmethod
    def _read_ini(path):
        sections, current = {}, None
        if not os.path.exists(path):
            return sections
        with open(path, encoding="gbk", errors="replace") as source:
            for line in source:
                line = line.strip()
                if line.startswith("[") and line.endswith("]"):
                    current = sections.setdefault(line[1:-1], {})
                elif "=" in line and current is not None:
                    key, value = line.split("=", 1)
                    current[key.strip()] = value.strip()
        return sections

    @staticmethod
    def _edit_ini(path, section, key, value):
        with open(path, encoding="gbk") as source:
            lines = source.read().splitlines()
        header = f"[{section}]"
        if header not in lines:
            lines += ["", header]
        start = lines.index(header) + 1
        end = next((i for i in range(start, len(lines)) if lines[i].startswith("[")), len(lines))
        for index in range(start, end):
            if lines[index].split("=", 1)[0].strip().lower() == key.lower():
                lines[index] = f"{key}={value}"
                break
        else:
            while end > start and not lines[end - 1].strip():
                end -= 1
            lines.insert(end, f"{key}={value}")
        with open(path, "w", encoding="gbk", newline="\r\n") as target:
            target.write("\n".join(lines) + "\n")

    def log_text(self, kind=None):
        """The text of the installation's logs (Debug, KVLog, DB; all when kind is None)."""
        pattern = f"{kind}_*.log" if kind else "*.log"
        text = []
        for path in sorted(glob.glob(self.path("Log", pattern))):
            with open(path, encoding="utf-8", errors="replace") as source:
                text.append(source.read())
        return "".join(text)

    def environment(self, display):
        env = dict(os.environ)
        for name in ("QT_QPA_PLATFORM", "KV_BUILD_TREE", "WAYLAND_DISPLAY"):
            env.pop(name, None)
        env.update({
            "DISPLAY": display,
            "QT_LINUX_ACCESSIBILITY_ALWAYS_ON": "1",
            "KVPORTAL_HOME": self.root,
            "KVPORTAL_DRIVES": self.drives,
            "KVPORTAL_RUNTIME_DIR": self.runtime,
            "HOME": self.home,
            "XDG_CONFIG_HOME": os.path.join(self.home, ".config"),
            "XDG_DATA_HOME": os.path.join(self.home, ".local", "share"),
            "XDG_CACHE_HOME": os.path.join(self.home, ".cache"),
            "XDG_RUNTIME_DIR": self.runtime,
            "LC_ALL": "C.UTF-8",
            # The web engine's sandbox does not run for root, as the tests may run.
            "QTWEBENGINE_DISABLE_SANDBOX": "1",
            "QTWEBENGINE_CHROMIUM_FLAGS": "--no-sandbox --disable-gpu",
        })
        return env


class Program:
    """One started program of an installation, its output kept in files."""

    def __init__(self, desktop, installation, name, args, output_folder, runtime=None,
                 without=()):
        self.name = name
        self.stdout_path = os.path.join(output_folder, f"{name}-{time.monotonic_ns()}.out")
        self.stderr_path = self.stdout_path[:-4] + ".err"
        env = installation.environment(desktop.display)
        for variable in without:
            env.pop(variable, None)
        if runtime:
            env["KVPORTAL_RUNTIME_DIR"] = runtime
            env["XDG_RUNTIME_DIR"] = runtime
        with open(self.stdout_path, "w") as out, open(self.stderr_path, "w") as err:
            self.process = subprocess.Popen([installation.path(name), *args], env=env, stdout=out,
                                            stderr=err, cwd=installation.root)
        desktop._processes.append(self.process)
        self.pid = self.process.pid

    def running(self):
        return self.process.poll() is None

    def wait(self, timeout=DEFAULT_WAIT):
        try:
            return self.process.wait(timeout)
        except subprocess.TimeoutExpired:
            raise JourneyFailure(f"{self.name} (pid {self.pid}) did not end in {timeout:.0f}s")

    def stderr(self):
        with open(self.stderr_path, encoding="utf-8", errors="replace") as source:
            return source.read()

    def end(self):
        if self.running():
            self.process.send_signal(signal.SIGTERM)
            try:
                self.process.wait(5)
            except subprocess.TimeoutExpired:
                self.process.kill()
                self.process.wait()


def temporary_folder(prefix):
    return tempfile.mkdtemp(prefix=prefix)
