#!/usr/bin/env python3
"""scripts/check-layers.py on small source trees: the folder order and the window-free folders."""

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
"""

# A tree that keeps every rule: the window-free folders use Qt Core only, the window folder
# includes and links widgets.
CLEAN = {
    "cmake/KVLayers.cmake": LAYERS,
    "src/core/Text.h": "#include <QString>\n",
    "src/core/CMakeLists.txt": "target_link_libraries(core PUBLIC Qt6::Core)\n",
    "src/runtime/Log.cpp": '#include "core/Text.h"\n#include <QtCore/QFile>\n#include <QUrl>\n',
    "src/runtime/CMakeLists.txt": "target_link_libraries(runtime PUBLIC core Qt6::Core)\n",
    "src/desktop/Box.cpp": '#include "runtime/Log.cpp"\n#include <QMessageBox>\n#include <QColor>\n',
    "src/desktop/CMakeLists.txt":
        "target_link_libraries(desktop PUBLIC runtime Qt6::Gui Qt6::Widgets)\n",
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


if __name__ == "__main__":
    unittest.main()
