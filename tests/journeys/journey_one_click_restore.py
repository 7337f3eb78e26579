"""One-click restores as a person meets them, the tool started for a restore as the portal starts
it and told 是: an archive whose portal database this installation cannot open is refused by the
database's name and why, the portal's data as it was byte for byte; a backup made by another
installation comes back, and the portal starts and logs in with it. Run one journey:
dbus-run-session -- python3 journey_one_click_restore.py OneClickRestore.test_unopenable_database"""

import glob
import os
import sys
import unittest
import zipfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import journeys  # noqa: E402
from journeys import ADMIN, COMPANY_NAME, NEW_PASSWORD  # noqa: E402
from kvdesk import plain, wait_until  # noqa: E402

TOOL = "KVDataMgrTools"
PORTAL_ARGUMENTS = ("CallAppCode=03350100030000;CallAppName=门户;OneDbCpbm=;excludeAppList=;"
                    "IsOneDb=true")


class OneClickRestore(journeys.Journey):
    """The one-click tool started for a restore, as the portal starts it."""

    def live_files(self):
        """The bytes of the portal's databases and user configuration."""
        files = {}
        for relative in ("Data/KVPortal.db", "KvAccount.db", "AppComs/Main/UserConfig.ini"):
            path = self.install.path(*relative.split("/"))
            if os.path.isfile(path):
                with open(path, "rb") as source:
                    files[relative] = source.read()
        return files

    def one_click_archive(self):
        """The one-click backup the tool writes as its settings say, without asking."""
        settings = self.install.path("KVDataMgrTools.ini")
        if os.path.isfile(settings):
            self.install._edit_ini(settings, "Backup", "BackupSettingType", "2")
        else:
            with open(settings, "w", encoding="gbk", newline="\r\n") as target:
                target.write("[Backup]\nBackupSettingType=2\n")
        backup = self.start(name=TOOL, args=[PORTAL_ARGUMENTS + ";IsAutoBackup=true"])
        self.assertEqual(backup.wait(120), 0, backup.stderr())
        archives = glob.glob(os.path.join(self.install.drives, "**", "QuenZorBackUp", "*.zip"),
                             recursive=True)
        self.assertEqual(len(archives), 1, archives)
        return archives[0]

    def test_unopenable_database(self):
        portal = self.start()
        self.first_login(portal)
        portal.end()
        archive = self.one_click_archive()
        # The archive's portal database is text: what another program or a damaged copy leaves.
        refused = os.path.join(self.folder, "refused.zip")
        with zipfile.ZipFile(archive) as source, zipfile.ZipFile(refused, "w") as target:
            replaced = 0
            for entry in source.infolist():
                data = source.read(entry)
                if entry.filename.endswith("_KVPortal.db"):
                    data = b"not a database, only text"
                    replaced += 1
                target.writestr(entry, data)
        self.assertEqual(replaced, 1)
        before = self.live_files()
        self.assertIn("Data/KVPortal.db", before)

        self.start(name=TOOL, args=[PORTAL_ARGUMENTS + ";RecoverFile=" + refused])
        question = self.tool_message("您确定要进行数据恢复操作吗", timeout=60)
        self.shot("restore-question")
        self.press(question, "是")
        said = self.tool_message("打开失败", timeout=60)
        self.shot("restore-refused")
        text = "".join(plain(label.name) for label in self.desktop.descendants(said, "label"))
        self.assertIn("KVPortal.db", text)
        self.assertIn(plain("file is encrypted or is not a database"), text)
        self.acknowledge(said)
        self.shot("after-refusal")
        self.assertEqual(self.live_files(), before, "the refused restore changed the live files")

    def test_backup_of_another_installation(self):
        portal = self.start()
        self.first_login(portal)
        portal.end()
        archive = self.one_click_archive()
        # A fresh installation, never started: its own secret keys whatever it makes.
        self.install = self.fresh_installation("second")
        tool = self.start(name=TOOL, args=[PORTAL_ARGUMENTS + ";RecoverFile=" + archive])
        self.press(self.tool_message("您确定要进行数据恢复操作吗", timeout=60), "是")
        # This installation has no account store of its own yet: the tool asks whether to go on.
        lost = wait_until(lambda: not tool.running() or self.message_text(tool, "是否继续还原"),
                          "the tool to ask on or end", 60)
        if tool.running():
            self.shot("no-account-store-here")
            self.press(lost, "是")
        self.assertEqual(tool.wait(120), 0, tool.stderr())
        portal = self.start()
        self.log_in(portal, ADMIN, NEW_PASSWORD)
        main = self.main_window(portal)
        # The status bar names the company of the backup.
        wait_until(lambda: any(COMPANY_NAME in (label.name or "")
                               for label in self.desktop.descendants(main, "label")),
                   f"the main window to name the company \"{COMPANY_NAME}\"", 20)
        self.shot("restored-installation")


if __name__ == "__main__":
    unittest.main()
