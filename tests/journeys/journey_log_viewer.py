"""The log viewer as an administrator meets it on the default installation: 数据维护 › 日志管理
in the left menu opens the window on the day's entries, and its conditions find the entries of
another range. Run: dbus-run-session -- python3 journey_log_viewer.py"""

import datetime
import os
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import journeys  # noqa: E402
from journeys import ADMIN  # noqa: E402
from kvdesk import centre_y, plain, wait_until  # noqa: E402

COLUMNS = ("发生日期/时间", "操作员", "日志类别", "日志级别", "系统类别", "日志内容")
# The portal keeps its dates in China's time.
CHINA = datetime.timezone(datetime.timedelta(hours=8))


def date_text(day):
    return day.strftime("%Y年%m月%d日")


class LogViewerJourney(journeys.Journey):

    def test_log_viewer(self):
        portal = self.start()
        main = self.first_login(portal)

        self.desktop.click(self.find_entry(portal, main, "日志管理"))
        viewer = self.viewer(portal)
        self.shot("log-viewer")
        today = datetime.datetime.now(CHINA).date()
        with self.subTest("it opens on the day's entries of the logged-in operator"):
            self.assertEqual(self.info(viewer), [date_text(today), date_text(today), ADMIN])
            headers = {plain(h.name) for h in self.desktop.descendants(viewer)
                       if h.getRoleName() in ("column header", "table column header")}
            self.assertLessEqual(set(COLUMNS), headers, f"the list's columns: {sorted(headers)}")

        with self.subTest("its conditions find the entries of this month"):
            self.press(viewer, "查找...")
            self.choose(portal, viewer, "日期选项", "本月")
            self.press(viewer, "查 找")
            first = today.replace(day=1)
            last = (first + datetime.timedelta(days=32)).replace(day=1) - datetime.timedelta(days=1)
            wanted = [date_text(first), date_text(last), ""]
            wait_until(lambda: self.info(viewer) == wanted,
                       f"the range {wanted} (shows {self.info(viewer)})", 10)
            self.assertIsNone(self.message_text(portal, "取日志信息出错"))
            self.shot("log-viewer-this-month")

    def viewer(self, portal):
        """The log window, by the caption of its list's information bar."""
        def shown():
            for window in self.desktop.top_levels(portal.pid):
                if self.desktop.find(window, "label", "系统日志信息"):
                    return window
            return None
        return wait_until(shown, "the log window", 20)

    def info(self, viewer):
        """The texts after "日期从：", "到：" and "操作员：" on the list's information bar, read
        from left to right."""
        labels = list(self.desktop.descendants(viewer, "label"))
        title = next(label for label in labels if plain(label.name) == "系统日志信息")
        row = centre_y(self.desktop.extents(title))
        bar = sorted((label for label in labels
                      if abs(centre_y(self.desktop.extents(label)) - row) < 4),
                     key=lambda label: self.desktop.extents(label)[0])
        texts = [plain(label.name) for label in bar]
        return [texts[texts.index(caption) + 1] if texts.index(caption) + 1 < len(texts) else ""
                for caption in ("日期从：", "到：", "操作员：")]


def load_tests(loader, tests, pattern):
    return unittest.TestSuite([LogViewerJourney("test_log_viewer")])


if __name__ == "__main__":
    unittest.main(verbosity=2)
