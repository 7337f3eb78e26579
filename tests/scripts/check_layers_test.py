#!/usr/bin/env python3
"""scripts/check-layers.py on small source trees: the folder order, the window-free folders, the
window-free libraries of the folders above them and the circles between the files of a folder."""

import pathlib
import subprocess
import sys
import tempfile
import unittest

SCRIPT = pathlib.Path(__file__).resolve().parents[2] / "scripts" / "check-layers.py"

LAYERS = """set(KV_SRC_FOLDERS
  core      # bottom
  runtime   # window-free services
  desktop   # windows
)
set(KV_WINDOWLESS_FOLDERS core runtime)
set(KV_WINDOWLESS_LIBRARIES desktop_base)
set(KV_GUI_QT_MODULES Gui Widgets)
"""

# A tree that keeps every rule: the window-free folders use Qt Core only, the window folder
# includes and links widgets, and its window-free library reads through the project's headers
# without reaching a GUI header.
CLEAN = {
    "cmake/KVLayers.cmake": LAYERS,
    "src/core/Text.h": "#include <QString>\n",
    "src/core/CMakeLists.txt": "target_link_libraries(core PUBLIC Qt6::Core)\n",
    "src/runtime/Log.cpp": '#include "core/Text.h"\n#include <QtCore/QFile>\n#include <QUrl>\n',
    "src/runtime/CMakeLists.txt": "target_link_libraries(runtime PUBLIC core Qt6::Core)\n",
    "src/desktop/Box.cpp": '#include "runtime/Log.cpp"\n#include <QMessageBox>\n#include <QColor>\n',
    "src/desktop/CMakeLists.txt":
        "add_library(desktop_base STATIC)\n"
        "target_link_libraries(desktop_base PUBLIC runtime Qt6::Xml)\n"
        "add_library(desktop STATIC)\n"
        "target_link_libraries(desktop PUBLIC desktop_base runtime Qt6::Gui Qt6::Widgets)\n",
    "src/desktop/reader.cmake":
        "target_sources(desktop_base PRIVATE ${CMAKE_CURRENT_LIST_DIR}/Reader.cpp)\n",
    "src/desktop/Reader.cpp": '#include "desktop/Reader.h"\n#include "runtime/Log.cpp"\n',
    "src/desktop/Reader.h": "#include <QString>\n",
}


def run_check(changes):
    """The exit code and messages of the check on the clean tree with `changes` laid over it."""
    with tempfile.TemporaryDirectory() as folder:
        root = pathlib.Path(folder)
        for relative, text in {**CLEAN, **changes}.items():
            (root / relative).parent.mkdir(parents=True, exist_ok=True)
            (root / relative).write_text(text, encoding="utf-8")
        done = subprocess.run([sys.executable, str(SCRIPT), str(root)], capture_output=True,
                              text=True, check=False)
        return done.returncode, done.stderr


class WindowFreeFolders(unittest.TestCase):
    def test_a_tree_that_keeps_the_rules_passes(self):
        self.assertEqual(run_check({}), (0, ""))

    def test_a_gui_header_or_module_in_a_window_free_folder_fails(self):
        headers = ["<QWidget>", "<QMessageBox>", "<QApplication>", "<QPixmap>", "<QColor>",
                   "<QDesktopServices>", "<QtGui/QImage>", "<QtWidgets/QLabel>"]
        code, errors = run_check({
            "src/runtime/Skin.h": "".join(f"#  include {header}\n" for header in headers),
            "src/core/CMakeLists.txt":
                "target_link_libraries(core PUBLIC Qt6::Core\n  PRIVATE Qt6::Gui Qt6::Widgets)\n"})
        self.assertEqual(code, 1)
        for line, header in enumerate(headers, 1):
            self.assertIn(f"src/runtime/Skin.h:{line}: runtime is window-free but includes "
                          f"{header.strip('<>')}, a header of a Qt GUI module", errors)
        for module in ("Qt6::Gui", "Qt6::Widgets"):
            self.assertIn(f"core links {module}, but core is window-free", errors)
        self.assertEqual(errors.count("window-free"), len(headers) + 2)

    def test_a_window_folder_linked_or_included_from_below_fails(self):
        code, errors = run_check({
            "src/runtime/CMakeLists.txt": "target_link_libraries(runtime PUBLIC core desktop)\n",
            "src/runtime/Log.cpp": '#include "desktop/Box.cpp"\n'})
        self.assertEqual(code, 1)
        self.assertIn("runtime links desktop, which is not below it", errors)
        self.assertIn("runtime includes desktop/Box.cpp of desktop, which is not below it", errors)


class WindowFreeLibraries(unittest.TestCase):
    def test_a_gui_header_reached_through_the_projects_headers_fails(self):
        code, errors = run_check({"src/desktop/Reader.h": '#include "Skin.h"\n',
                                  "src/desktop/Skin.h": "#include <QString>\n#include <QPalette>\n"})
        self.assertEqual(code, 1)
        self.assertIn("src/desktop/Skin.h:2: desktop_base is window-free but includes QPalette, "
                      "a header of a Qt GUI module", errors)

    def test_a_link_to_a_gui_module_or_a_window_library_fails(self):
        code, errors = run_check({
            "src/desktop/reader.cmake":
                "target_sources(desktop_base PRIVATE ${CMAKE_CURRENT_LIST_DIR}/Reader.cpp)\n"
                "target_link_libraries(desktop_base PRIVATE desktop Qt6::Widgets)\n"})
        self.assertEqual(code, 1)
        self.assertIn("desktop_base links Qt6::Widgets, but desktop_base is window-free", errors)
        self.assertIn("desktop_base links desktop, which is not window-free, but desktop_base is",
                      errors)

    def test_a_declared_library_that_no_fragment_creates_fails(self):
        code, errors = run_check({"cmake/KVLayers.cmake": LAYERS.replace(
            "KV_WINDOWLESS_LIBRARIES desktop_base", "KV_WINDOWLESS_LIBRARIES desktop_base cloud_base")})
        self.assertEqual(code, 1)
        self.assertIn("cloud_base is declared window-free, but no fragment creates it", errors)


# Three units of one folder: Dialog and Flow include each other through the source of one and
# the header of the other; Look stands below both.
CIRCLE = {
    "src/desktop/Look.h": "#pragma once\n",
    "src/desktop/Dialog.h": '#include "Look.h"\n',
    "src/desktop/Dialog.cpp": '#include "Dialog.h"\n#include "desktop/Flow.h"\n',
    "src/desktop/Flow.h": "#pragma once\n",
    "src/desktop/Flow.cpp": '#include "Flow.h"\n#include "Dialog.h"\n',
}


class CirclesInAFolder(unittest.TestCase):
    def test_units_that_include_each_other_fail(self):
        code, errors = run_check(CIRCLE)
        self.assertEqual(code, 1)
        self.assertIn("src/ files include each other in a circle: desktop/Dialog includes "
                      "desktop/Flow; desktop/Flow includes desktop/Dialog", errors)
        self.assertNotIn("Look", errors)

    def test_a_circle_broken_by_one_include_passes(self):
        self.assertEqual(run_check({**CIRCLE, "src/desktop/Dialog.cpp": '#include "Dialog.h"\n'}),
                         (0, ""))

    def test_a_known_circle_passes_until_it_grows_or_is_gone(self):
        known = {"scripts/known-circles.txt": "# not yet broken\ndesktop/Dialog desktop/Flow\n"}
        self.assertEqual(run_check({**CIRCLE, **known}), (0, ""))
        grown = {**CIRCLE, **known, "src/desktop/Look.h": '#include "Flow.h"\n',
                 "src/desktop/Flow.cpp": '#include "Flow.h"\n#include "Dialog.h"\n'
                                         '#include "Look.h"\n'}
        code, errors = run_check(grown)
        self.assertEqual(code, 1)
        self.assertIn("desktop/Look includes desktop/Flow", errors)
        code, errors = run_check({**known, "src/desktop/Look.h": "#pragma once\n"})
        self.assertEqual(code, 1)
        self.assertIn("scripts/known-circles.txt: no circle of desktop/Dialog, desktop/Flow is "
                      "left; strike the line", errors)

    def test_sources_of_one_class_that_call_each_other_fail(self):
        # Window's members lie in its source and in a part without a header of its own: the
        # includes show only the part reaching the header.
        window = {
            "src/desktop/Window.h": "class Window\n{\n    void build();\n    void login();\n};\n",
            "src/desktop/Window.cpp":
                '#include "Window.h"\n\nvoid Window::login()\n{\n    build();\n}\n',
            "src/desktop/WindowLayout.cpp": '#include "Window.h"\n\nvoid Window::build()\n{\n'
                                            "    connect(this, &Window::login);\n}\n",
        }
        code, errors = run_check(window)
        self.assertEqual(code, 1)
        self.assertIn("src/ files call each other in a circle: desktop/Window.cpp calls "
                      "desktop/WindowLayout.cpp; desktop/WindowLayout.cpp calls "
                      "desktop/Window.cpp", errors)
        # The part that no longer calls back up leaves no circle.
        self.assertEqual(run_check({**window, "src/desktop/WindowLayout.cpp":
                                    '#include "Window.h"\n\nvoid Window::build()\n{\n}\n'}),
                         (0, ""))


if __name__ == "__main__":
    unittest.main()
