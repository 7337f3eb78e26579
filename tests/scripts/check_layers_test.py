#!/usr/bin/env python3
"""scripts/check-layers.py on small source trees: the folder order, the window-free folders and
the window-free libraries of the folders above them."""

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


if __name__ == "__main__":
    unittest.main()
