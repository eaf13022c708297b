#!/usr/bin/python3
"""The shared test library on a built program: its resource walk, the
renamed copy the end-to-end tests make, and the regedit files.

    pylib_test.py EXE
"""

import os
import sys
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
from pylib import facts, registry, resources  # noqa: E402
from pylib.scratch import scratch_dir  # noqa: E402

EXE = sys.argv.pop(1)
RT_ICON, RT_GROUP_ICON, RT_VERSION = 3, 14, 16


class Resources(unittest.TestCase):
    def test_walks_the_six_resources_in_one_language(self):
        found = resources.of_file(EXE)
        expected = {(row["type"], row["id"]) for row in facts.PAYLOADS}
        expected |= {(RT_GROUP_ICON, 101), (RT_ICON, 1), (RT_VERSION, 1)}
        self.assertEqual({(kind, name, facts.LANGUAGE) for kind, name in expected}, set(found))
        self.assertEqual(expected, set(resources.by_type_and_name(found)))

    def test_renamed_copy_keeps_the_names_in_order(self):
        first, second = facts.PAYLOADS[1]["type"], facts.PAYLOADS[2]["type"]  # BIN_DLL1, BIN_DLL2
        cases = [  # type, new name, refused
            (first, first[:-1] + "0", False),
            (second, second[:-1] + "9", False),
            (first, first[:-1] + "9", True),  # would sort after BIN_DLL2
            (second, second[:-1] + "0", True),  # would sort before BIN_DLL1
            (second, second + "X", True),  # not as long
        ]
        with scratch_dir("pylib") as work:
            copy = os.path.join(work, "renamed.exe")
            for type_name, new_name, refused in cases:
                with self.subTest(f"{type_name} -> {new_name}"):
                    if refused:
                        with self.assertRaises(ValueError):
                            resources.copy_with_renamed_type(EXE, type_name, new_name, copy)
                        continue
                    resources.copy_with_renamed_type(EXE, type_name, new_name, copy)
                    before = resources.by_type_and_name(resources.of_file(EXE))
                    after = resources.by_type_and_name(resources.of_file(copy))
                    row_id = facts.payload(type_name)["id"]
                    self.assertNotIn((type_name, row_id), after)
                    self.assertEqual(before[(type_name, row_id)], after[(new_name, row_id)])


class RegFile(unittest.TestCase):
    def test_lines_as_regedit_writes_them(self):
        data = registry.reg_file([("HKEY_CURRENT_USER\\A", {"": "C:\\x\\", 'q"': "ソ"})],
                                 removed=["HKEY_CURRENT_USER\\B"])
        self.assertEqual(b"\xff\xfe", data[:2])
        self.assertEqual(["Windows Registry Editor Version 5.00", "", "[-HKEY_CURRENT_USER\\B]",
                          "", "[HKEY_CURRENT_USER\\A]", '@="C:\\\\x\\\\"', '"q\\""="ソ"', "", ""],
                         data[2:].decode("utf-16-le").split("\r\n"))

    def test_bytes_as_a_binary_value(self):
        data = registry.reg_file([("HKEY_CURRENT_USER\\A", {"": b"C:\\\x83"})])
        self.assertIn('@=hex:43,3a,5c,83', data[2:].decode("utf-16-le").split("\r\n"))


if __name__ == "__main__":
    unittest.main()
