"""A start that fails before any window of the portal is up, as a person meets it while working
in another program: the message box that says why comes to the front. Run one journey:
dbus-run-session -- python3 journey_start_failure.py StartFailure.test_box_in_front"""

import os
import subprocess
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import journeys  # noqa: E402
from kvdesk import wait_until  # noqa: E402

BOX_TITLE = "错误"
NO_PROGRAMS = "没有本系统的程序"


class StartFailure(journeys.Journey):

    def test_box_in_front(self):
        # The person works in another program whose window fills the screen and is kept above
        # the others (as floating tool windows, the suite's own among them, are).
        other = subprocess.Popen(["xmessage", "-geometry", "1366x768+0+0", "another program"],
                                 stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self.desktop._processes.append(other)
        other_windows = wait_until(lambda: self.desktop.windows("xmessage"),
                                   "the other program's window")
        window = str(other_windows[0])
        self.desktop.x(["xdotool", "windowunmap", "--sync", window], check=True)
        self.desktop.x(["xprop", "-id", window, "-f", "_NET_WM_STATE", "32a", "-set",
                        "_NET_WM_STATE", "_NET_WM_STATE_ABOVE"], check=True)
        self.desktop.x(["xdotool", "windowmap", "--sync", window], check=True)
        other_windows = wait_until(lambda: self.desktop.windows("xmessage"),
                                   "the other program's window again")
        wait_until(lambda: "ABOVE" in self.desktop.window_states(other_windows[0]),
                   "the other program's window kept above", 5)
        self.desktop.x(["xdotool", "windowactivate", "--sync", str(other_windows[0])],
                       check=True)
        wait_until(lambda: self.desktop.active_window() in other_windows,
                   "the other program's window in front", 5)

        # The portal started on a folder that holds no installation.
        empty = os.path.join(self.folder, "empty")
        os.makedirs(empty)
        env = self.install.environment(self.desktop.display)
        env["KVPORTAL_HOME"] = empty
        stderr_path = os.path.join(self.folder, "portal.err")
        with open(stderr_path, "w") as err:
            portal = subprocess.Popen([self.install.path(journeys.PORTAL), journeys.FRAME_CODE],
                                      env=env, stdout=subprocess.DEVNULL, stderr=err)
        self.desktop._processes.append(portal)

        boxes = wait_until(lambda: self.desktop.windows(BOX_TITLE, portal.pid),
                           "the portal's message box")
        wait_until(lambda: all(self.desktop.above(boxes[0], w) for w in other_windows),
                   "the message box over the other program's window", 10)
        wait_until(lambda: self.desktop.active_window() in boxes,
                   "the message box to take the focus", 10)
        self.shot("box-in-front")
        with open(stderr_path, encoding="utf-8", errors="replace") as source:
            self.assertIn(NO_PROGRAMS, source.read())

        # The answer ends the start, which leaves nothing in the folder.
        self.desktop.key("Return")
        self.assertNotEqual(portal.wait(20), 0)
        self.assertEqual(os.listdir(empty), [])


if __name__ == "__main__":
    unittest.main()
