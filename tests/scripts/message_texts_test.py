#!/usr/bin/env python3
"""Every message number the code names has a text in the message files of the default tree.

A message without a text shows its bare number ("[101039]") to the person, so a number written
into the code without its text is caught here rather than on a clerk's screen."""

import pathlib
import re
import unittest

ROOT = pathlib.Path(__file__).resolve().parents[2]
MESSAGE_FILES = [
    ROOT / "resources/install/AppComs/Main/KVMessages.ini",
    ROOT / "resources/install/ErrorMsg.erm",
]
# Message numbers of the suite's table are quoted six-digit texts of the 10xxxx and 11xxxx ranges;
# a number of any length is a message number where a function that looks up a message's text
# takes it first (eight-digit error codes elsewhere only travel inside texts and parameters).
MESSAGE_NUMBER = re.compile(r'"(1[01]\d{4})"')
MESSAGE_LOOKUP = re.compile(
    r'\b(?:GetMsg|GetMsgA|ModuleGetMsg|ContainerMsg|InforMsg|InforMsgA|ModuleInforMsg|'
    r'ShowCompanyInfoMessage|editDlgMessage)\(\s*(?:QStringLiteral\()?"(\d+)"')
ENTRY = re.compile(r"^(\d+)=", re.MULTILINE)


def numbers_with_text():
    numbers = set()
    for path in MESSAGE_FILES:
        numbers.update(ENTRY.findall(path.read_bytes().decode("gbk")))
    return numbers


def numbers_in_code():
    used = {}
    for folder in ("src", "apps"):
        for path in sorted((ROOT / folder).rglob("*")):
            if path.suffix not in (".cpp", ".h"):
                continue
            text = path.read_text(encoding="utf-8")
            for number in MESSAGE_NUMBER.findall(text) + MESSAGE_LOOKUP.findall(text):
                used.setdefault(number, path.relative_to(ROOT).as_posix())
    return used


class MessageTexts(unittest.TestCase):
    def test_every_message_number_in_the_code_has_a_text(self):
        have = numbers_with_text()
        missing = {n: where for n, where in numbers_in_code().items() if n not in have}
        self.assertEqual(missing, {}, "message numbers without a text (number: first file)")

    def test_the_check_sees_the_messages_the_code_shows(self):
        # Guards the pattern itself: these numbers are shown through GetMsg and the container.
        used = numbers_in_code()
        for number in ("101002", "101004", "101039", "101042"):
            self.assertIn(number, used)

    def test_a_number_of_any_length_looked_up_as_a_message_counts(self):
        text = 'GetMsg(QStringLiteral("70017016"), file); ContainerMsg("101024", {"70017017"});'
        self.assertEqual(MESSAGE_LOOKUP.findall(text), ["70017016", "101024"])


if __name__ == "__main__":
    unittest.main()
