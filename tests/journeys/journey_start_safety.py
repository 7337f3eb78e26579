"""A start of the portal that meets, in the user's runtime folder, an object another account put
under the name of the block the portals share: the person reads why the portal does not start,
in a box, on the error output and in the log; the object is left as it was. Run it:
dbus-run-session -- python3 journey_start_safety.py StartSafety.test_foreign_shared_block"""

import os
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from journeys import Journey  # noqa: E402

SHARED_BLOCK = "KVMAP-65579834-B9F8-4213-B932-6994069406F7"
REASON = "不归当前用户所有"


class StartSafety(Journey):

    def test_foreign_shared_block(self):
        folder = os.path.join(self.install.runtime, "shm")
        os.makedirs(folder, mode=0o700, exist_ok=True)
        block = os.path.join(folder, SHARED_BLOCK)
        planted = os.path.join(self.folder, "planted")
        with open(planted, "wb") as target:
            target.write(b"planted")
        if os.geteuid() == 0:
            # Another account's region, open to everybody.
            with open(block, "wb") as region:
                region.write(bytes(10240))
            os.chown(block, 65534, 65534)
            os.chmod(block, 0o666)
        else:
            os.symlink(planted, block)

        portal = self.start()
        box = self.message(portal, REASON)
        self.shot("foreign-shared-block")
        # The box's only button closes it (its caption is the toolkit's).
        self.desktop.click(self.control(box, "push button", None))
        self.assertEqual(portal.wait(20), 1)
        self.assertIn(REASON, portal.stderr())
        self.assertIn(REASON, self.install.log_text("Debug"))
        with open(planted, "rb") as target:
            self.assertEqual(target.read(), b"planted")


if __name__ == "__main__":
    unittest.main()
