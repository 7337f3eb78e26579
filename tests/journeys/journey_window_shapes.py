"""Window shapes as a person sees them on the screen: the login window of a skin that asks for
rounded corners keeps its window buttons and network link whole.
Run: dbus-run-session -- python3 journey_window_shapes.py Shapes.test_login_round_corners"""

import os
import subprocess
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import journeys  # noqa: E402
from kvdesk import plain, wait_until  # noqa: E402


class Shapes(journeys.Journey):
    def pixel(self, picture, x, y):
        return subprocess.run(["convert", picture, "-format", f"%[pixel:p{{{x},{y}}}]", "info:"],
                              capture_output=True, text=True, timeout=30).stdout.strip()

    def test_login_round_corners(self):
        self.install.set_skin_setting("loginview", "FormCirleSize", "5000")
        portal = self.start()
        login = self.login_window(portal)
        window = wait_until(lambda: self.desktop.windows(journeys.PORTAL_TITLE, portal.pid),
                            "the login window on the screen")[0]
        wx, wy, _, _ = self.desktop.geometry(window)
        ax, ay, _, _ = self.desktop.extents(login)
        picture = self.shot("login-round-corners")
        # The window's own top-left corner is rounded away: the screen's ground shows there.
        ground = self.pixel(picture, wx, wy)
        controls = [c for c in self.desktop.descendants(login)
                    if plain(c.name) in ("网络设置", "关闭", "最小化")]
        self.assertEqual(len(controls), 3, [c.name for c in controls])
        for control in controls:
            x, y, w, h = self.desktop.extents(control)
            # Each corner of the control, one pixel inside, shows the window, not the ground.
            for cx, cy in ((x, y), (x + w - 1, y), (x, y + h - 1), (x + w - 1, y + h - 1)):
                sx, sy = wx + cx - ax, wy + cy - ay
                self.assertNotEqual(self.pixel(picture, sx, sy), ground,
                                    f"\"{control.name}\" is cut at ({sx}, {sy})")


if __name__ == "__main__":
    unittest.main()
