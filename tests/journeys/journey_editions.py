"""The two editions of one installation as a person meets them: the tax-agent edition, in which
a clerk serves several client companies and switches between them, and the enterprise
edition, which keeps the one company it was set up with. Run one journey:
dbus-run-session -- python3 journey_editions.py Editions.test_tax_agent_edition"""

import glob
import os
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import journeys  # noqa: E402
from journeys import ADMIN, COMPANY_ID, COMPANY_NAME, INITIAL_PASSWORD, NEW_PASSWORD, PHONE, \
    PORTAL_TITLE  # noqa: E402
from kvdesk import plain, wait_until  # noqa: E402

# The edition setting of the README: [StaticInfo] AppType of AppComs/Main/KVStatic.cfg, "100"
# (tax agent) as the installation's string cipher writes it.
TAX_AGENT_APP_TYPE = "PF0OoSa1O$1q"
GUIDE_TITLE = PORTAL_TITLE + " － 向导"
ADD_ANOTHER = "继续添加企业"
AGENCY = {"代理机构代码": "91350100AG0001", "代理机构名称": "福州明账财税代理有限公司"}
CLIENTS = [(COMPANY_ID, COMPANY_NAME), ("91350100MA2YL8P30C", "福州青禾食品有限公司"),
           ("91350100MA2YL8P52E", "福州青禾餐饮有限公司")]


class Editions(journeys.Journey):
    """A clerk's firm with two clients, and a company on its own."""

    # The clients still to be added in the guide's run: the guide asks after each whether
    # another is to be added, and is told yes while one is left.
    more_clients = []

    def answer_messages(self, program, until, timeout=journeys.kvdesk.DEFAULT_WAIT):
        """Also answers when the guide asks whether another company is to be added: yes while
        the run has another client to add (its answers take the place of the last one's),
        else no."""
        def done():
            if until():
                return True
            for window in self.desktop.top_levels(program.pid):
                if window.getRoleName() == "alert" and any(
                        ADD_ANOTHER in plain(label.name)
                        for label in self.desktop.descendants(window, "label")):
                    self.shot("question-add-another")
                    answer = ("是",) if self.more_clients else ("否", "取消")
                    button = [b for name in answer
                              for b in self.desktop.find(window, "push button", name)][0]
                    self.desktop.click(button)
                    if self.more_clients:
                        nsrsbh, name = self.more_clients.pop(0)
                        self.guide_answers.update({"纳税人识别号": nsrsbh, "单位名称": name,
                                                   "单位全称": name})
                        # The guide stays on its company page, empty, for the next client.
                        guide = self.window(program, GUIDE_TITLE, timeout=15)
                        wait_until(lambda: not self.text_of(
                            self.field(guide, "纳税人识别号")), "an empty page for the next client",
                            15)
                        self.shot("guide-next-client")
            return False
        super().answer_messages(program, done, timeout)

    def guide_for(self, program, company, *more):
        """Goes through the guide that shows with the answers for the agency, the clerk and
        the client company, then those of the further clients in the same run."""
        nsrsbh, name = company
        self.guide_answers = {"纳税人识别号": nsrsbh, "单位名称": name, "单位全称": name,
                              "法定代表人名称": "林远帆", "姓名": "陈晓", "手机": PHONE, **AGENCY}
        self.more_clients = list(more)
        self.fill_company_guide(program, self.window(program, GUIDE_TITLE, timeout=30),
                                self.guide_answers)
        self.assertFalse(self.more_clients, "the guide offered no page for every client")

    def open_system_menu_entry(self, portal, main, *keys):
        """An entry of the system menu, the toolkit's drop-down off the accessibility bus,
        reached with the keys from its end (切换企业, 切换用户, 退出)."""
        self.drop_down(portal, self.control(main, "menu item", "主菜单"), "the system menu to open")
        self.shot("system-menu")
        self.desktop.key(*keys)

    def status_names(self, main, name):
        """The main window names the company: its status bar shows it."""
        wait_until(lambda: any(name in (label.name or "")
                               for label in self.desktop.descendants(main, "label")),
                   f"the main window to name the company \"{name}\"", 20)

    def company_page_shows(self, portal, main, nsrsbh):
        """企业信息, a module page, shows the taxpayer id of the current company."""
        page = self.open_page(portal, main, "企业信息", "纳税人识别号")
        field = self.field(page, "纳税人识别号")
        wait_until(lambda: self.text_of(field) == nsrsbh,
                   f"企业信息 to show the taxpayer id {nsrsbh} (shows {self.text_of(field)})", 15)
        self.shot(f"company-info-{nsrsbh}")

    def company_management(self, portal, main):
        """Opens 企业管理 from the menu; its page shows in the main window."""
        self.desktop.click(self.find_entry(portal, main, "企业管理"))
        self.control(main, "push button", "新增", timeout=15)
        return main

    def switch_to(self, portal, main, company):
        """切换企业 in the system menu, the client chosen by its name in 单位选择; the status
        bar names it."""
        nsrsbh, name = company
        self.open_system_menu_entry(portal, main, "Up", "Up", "Up", "Return")
        dialog = self.window(portal, "单位选择", timeout=20)
        row = wait_until(lambda: next(iter(
            c for c in self.desktop.descendants(dialog) if plain(c.name) == name), None),
            f"\"{name}\" among the companies to switch to", 10)
        self.desktop.click(row)
        self.shot(f"switch-to-{nsrsbh}")
        self.press(dialog, "确定")
        self.answer_messages(portal, until=lambda: not self.desktop.top_levels(portal.pid,
                                                                                "单位选择"),
                             timeout=30)
        self.status_names(main, name)
        self.shot(f"switched-to-{nsrsbh}")

    def change_initial_password(self, portal):
        """The forced 修改密码 of the first login, filled in and confirmed."""
        change = self.window(portal, "修改密码", timeout=30)
        for label, text in (("请输入原密码", INITIAL_PASSWORD), ("请输入新密码", NEW_PASSWORD),
                            ("请再次输入密码", NEW_PASSWORD)):
            self.fill(change, label, text)
        self.press(change, "确定")
        self.answer_messages(portal, until=lambda: not self.desktop.top_levels(portal.pid,
                                                                                "修改密码"))

    def tool_window(self, title, timeout=30):
        """The data manager tool's window of that title, once it shows."""
        def found():
            pid = self.tool_pid()
            return next(iter(self.desktop.top_levels(pid, title) if pid else []), None)
        return wait_until(found, f"the data manager tool's window \"{title}\"", timeout)

    def one_click_backup(self, portal, main):
        """The tool's one-click backup, from 数据恢复 of the network settings; its window is
        left open."""
        self.desktop.click(self.find_entry(portal, main, "网络设置"))
        self.press(main, "数据恢复")
        tool = self.tool_window("一键数据备份")
        self.shot("one-click-tool")
        self.press(tool, "一键备份")
        self.press(self.tool_message("数据备份完成", timeout=60), "确定")
        return tool

    def start_tax_agent_edition(self):
        """The installation made the tax-agent edition and its first start: the forced password
        change and the first client through the guide (agency, clerk, company); the portal and
        its main window."""
        self.install._edit_ini(self.install.path("AppComs", "Main", "KVStatic.cfg"),
                               "StaticInfo", "AppType", TAX_AGENT_APP_TYPE)
        portal = self.start()
        self.log_in(portal, ADMIN, INITIAL_PASSWORD)
        self.change_initial_password(portal)
        self.guide_for(portal, CLIENTS[0])
        main = self.main_window(portal)
        self.status_names(main, CLIENTS[0][1])
        return portal, main

    def test_tax_agent_edition(self):
        # The network settings offer the data manager tool's restore.
        self.install.set_system_setting("individuation", "ShowDataRestore", "1")
        portal, main = self.start_tax_agent_edition()
        # The status bar names the agency the clerk works for too.
        self.status_names(main, "当前登录代理机构：" + AGENCY["代理机构名称"])
        self.shot("first-client")

        # With one client there is nothing to switch to, and the clerk is told so.
        self.open_system_menu_entry(portal, main, "Up", "Up", "Up", "Return")
        alone = self.message(portal, "没有其他企业可以切换", timeout=20)
        self.shot("switch-with-one-client")
        self.assertFalse(self.desktop.top_levels(portal.pid, "单位选择"))
        self.acknowledge(alone)

        # A one-click backup of the firm with this one client.
        tool = self.one_click_backup(portal, main)

        # Two more clients through 企业管理 → 新增, the same guide's company page, in one run:
        # 是 to adding another gives an empty page for the next.
        page = self.company_management(portal, main)
        self.press(page, "新增", role="push button")
        self.guide_for(portal, CLIENTS[1], CLIENTS[2])
        self.assertTrue(glob.glob(os.path.join(self.pictures, "*-message-企业增加成功*")),
                        "企业管理 does not say 企业增加成功 after the guide added the clients")
        wait_until(lambda: all(self.desktop.find(page, "table cell", nsrsbh)
                               for nsrsbh, _ in CLIENTS), "企业管理 to list every client", 15)
        self.shot("three-clients")

        for company in (CLIENTS[1], CLIENTS[0]):
            self.switch_to(portal, main, company)
            self.company_page_shows(portal, main, company[0])

        # The restore of that backup asks first, naming the client it puts back and the two
        # added since, which it would drop; the clerk declines. The tool's window is brought
        # back over the portal's.
        tool_id = wait_until(lambda: self.desktop.windows("一键数据备份", self.tool_pid()),
                             "the tool's window on the screen")[0]
        self.desktop.x(["xdotool", "windowactivate", "--sync", str(tool_id)], check=True)
        self.press(tool, "数据恢复")
        recover = self.tool_window("数据恢复（PC）")
        self.shot("one-click-restore")
        self.fill(recover, "确认码", "123")
        self.press(recover, "确定")
        question = self.tool_message("您确定要进行数据恢复操作吗", timeout=30)
        self.shot("one-click-restore-question")
        said = "".join(plain(label.name) for label in self.desktop.descendants(question, "label"))
        self.assertIn(plain(f"备份中全部1户客户（{CLIENTS[0][1]}）的数据都将恢复到备份时的状态"), said)
        self.assertIn(plain(f"本机备份之后新增的2户客户（{CLIENTS[1][1]}、{CLIENTS[2][1]}）"
                            "不在备份中，恢复后将被删除"), said)
        self.press(question, "否")
        self.assertTrue(portal.running(), "the declined restore ended the portal")

    def test_enterprise_edition(self):
        portal = self.start()
        main = self.first_login(portal)
        page = self.company_management(portal, main)
        # 新增 says that this edition keeps its one company, and how to serve several.
        self.press(page, "新增")
        said = self.message(portal, "企业版只管理一户企业")
        self.shot("add-in-enterprise-edition")
        self.assertIsNone(self.message_text(portal, "企业增加成功"))
        self.assertFalse(self.desktop.top_levels(portal.pid, GUIDE_TITLE))
        self.acknowledge(said)

        # 修改 edits the chosen company: its page opens with its data, and what is saved
        # there is what it shows when opened again. A new name reaches the list and the status
        # bar at once.
        address = "福州市鼓楼区五一北路1号"
        renamed = "福州远帆国际贸易有限公司"
        for attempt, name in enumerate((COMPANY_NAME, renamed)):
            row = self.control(page, "table cell", name)
            self.desktop.click(row)
            self.press(page, "修改")
            edit = wait_until(lambda: next(iter(
                root for root in self.desktop.top_levels(portal.pid, "单位信息") + [main]
                if self.desktop.field_labelled(root, "营业地址") is not None), None),
                "the page of the chosen company", 15)
            field = self.field(edit, "营业地址")
            if attempt == 0:
                self.fill(edit, "营业地址", address)
                self.fill(edit, "单位名称", renamed)
                self.shot("company-edited")
                self.press(edit, "保存")
                self.acknowledge(self.message(portal, "单位信息保存成功"))
            else:
                self.assertEqual(self.text_of(field), address)
                self.assertEqual(self.text_of(self.field(edit, "单位名称")), renamed)
                self.shot("company-edited-again")
            if edit is not main:
                self.close_window(portal, edit)
                self.gone(portal, "单位信息")
            if attempt == 0:
                wait_until(lambda: self.desktop.find(page, "table cell", renamed),
                           "企业管理 to list the new name", 15)
                self.status_names(main, renamed)
                self.shot("company-renamed")


if __name__ == "__main__":
    unittest.main(verbosity=2)
