"""The taxpayer id in the new-company guide as a person types it: characters an id cannot hold
and those beyond its length are left out, and a note under the field says which and why.
Run alone: dbus-run-session -- python3 journey_taxpayer_id.py TaxpayerIdJourney.test_guide_says_what_it_left_out"""

import os
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from journeys import COMPANY_ID, COMPANY_NAME, Journey  # noqa: E402
from kvdesk import plain, wait_until  # noqa: E402

TAXPAYER_ID = "纳税人识别号"


class TaxpayerIdJourney(Journey):

    def note(self, guide, part):
        """The note under the field once it says `part`."""
        return wait_until(lambda: next((label for label in self.desktop.descendants(guide, "label")
                                        if plain(part) in plain(label.name)), None),
                          f"a note saying \"{part}\"", 10)

    def type_into(self, field, text, kept):
        self.desktop.click(field)
        wait_until(lambda: self.desktop.focused(field), f"the focus in \"{TAXPAYER_ID}\"", 10)
        self.desktop.enter(text, lambda: self.text_of(field) == kept,
                           f"\"{kept}\" in \"{TAXPAYER_ID}\"")

    def fill_company_guide(self, program, guide, answers=None):
        field = self.field(guide, TAXPAYER_ID)
        self.type_into(field, "1' OR '1'='1;--", "1OR11--")
        self.note(guide, "纳税人识别号只能由数字、字母和“-”“@”“_”组成，已去掉“'”“空格”“=”“;”。")
        self.shot("refused-characters-told")

        self.type_into(field, "91350100MA2XK4Q71B12345678", "91350100MA2XK4Q71B1234567")
        self.note(guide, "纳税人识别号最多25位，多出的“8”未填入。")
        self.shot("overlong-id-told")

        self.desktop.key("ctrl+a", "BackSpace")
        wait_until(lambda: not any("已去掉" in (label.name or "") or "未填入" in (label.name or "")
                                   for label in self.desktop.descendants(guide, "label")),
                   "the note to go with the emptied field", 10)

        # The id, Tab, the name: Tab goes from the id straight on to the name.
        self.desktop.type(COMPANY_ID)
        wait_until(lambda: self.text_of(field) == COMPANY_ID, "the id typed", 10)
        self.desktop.key("Tab")
        name = wait_until(lambda: self.desktop.field_labelled(guide, "单位名称")
                          or self.desktop.field_labelled(guide, "单位全称"), "the name field")
        wait_until(lambda: self.desktop.focused(name), "Tab to go from the id to the name", 5)
        self.desktop.enter(COMPANY_NAME, lambda: self.text_of(name) == COMPANY_NAME,
                           "the name in its field")
        self.assertEqual(self.text_of(field), COMPANY_ID, "the name went into the id")
        self.shot("id-tab-name")
        super().fill_company_guide(program, guide, answers)

    def test_guide_says_what_it_left_out(self):
        portal = self.start()
        self.first_login(portal)


if __name__ == "__main__":
    unittest.main()
