"""Every resource of the given PE images, as pefile lists them, must be what
our layer finds for its type and name (resource_probe): the entry in the
language a neutral request picks on a Japanese system (neutral, Japanese,
Japanese of no country, US English, else the first one stored), its size
and its bytes.

Usage: resources_pefile_test.py <resource_probe> <image>...
"""
import subprocess
import sys
import unittest

import pefile

PREFERRED = [0x0000, 0x0411, 0x0011, 0x0409]


def fnv1a(data):
    value = 0xCBF29CE484222325
    for byte in data:
        value = ((value ^ byte) * 0x100000001B3) & 0xFFFFFFFFFFFFFFFF
    return value


def key(entry):
    return str(entry.name) if entry.name is not None else "#%d" % entry.id


def expected_resources(path):
    pe = pefile.PE(path, fast_load=True)
    pe.parse_data_directories(
        directories=[pefile.DIRECTORY_ENTRY["IMAGE_DIRECTORY_ENTRY_RESOURCE"]])
    data = pe.__data__
    found = []
    for type_entry in pe.DIRECTORY_ENTRY_RESOURCE.entries:
        for name_entry in type_entry.directory.entries:
            languages = {e.id: e for e in name_entry.directory.entries}
            chosen = next((languages[l] for l in PREFERRED if l in languages),
                          name_entry.directory.entries[0])
            rva, size = chosen.data.struct.OffsetToData, chosen.data.struct.Size
            offset = pe.get_offset_from_rva(rva)
            found.append((key(type_entry), key(name_entry), size,
                          fnv1a(data[offset:offset + size])))
    return found


class EveryResource(unittest.TestCase):
    def test_images(self):
        probe, images = sys.argv[1], sys.argv[2:]
        self.assertTrue(images)
        for image in images:
            with self.subTest(image=image):
                expected = expected_resources(image)
                self.assertTrue(expected, "pefile lists no resource")
                arguments = [a for e in expected for a in e[:2]]
                out = subprocess.run([probe, image] + arguments, check=True,
                                     capture_output=True, text=True).stdout.splitlines()
                self.assertEqual(len(expected), len(out))
                for (type_, name, size, digest), line in zip(expected, out):
                    self.assertEqual("%d %016x" % (size, digest), line,
                                     "%s %s in %s" % (type_, name, image))


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1])
