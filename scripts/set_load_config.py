#!/usr/bin/env python3
"""Points a 32-bit PE image's load-configuration entry at its `_load_config_used` structure.

    set_load_config.py IMAGE MAP

GNU ld of this toolchain leaves the entry empty; the structure's address comes from the link map
(the image itself is stripped). The entry's size is the structure's own size field (64 bytes).
The checksum is left alone: the installer builder computes it when it appends an archive."""
import re
import struct
import sys

LOAD_CONFIG_ENTRY = 10


def fail(text):
    sys.exit("set_load_config.py: " + text)


def main():
    image_path, map_path = sys.argv[1:3]
    with open(map_path, encoding="latin-1") as map_file:
        found = re.findall(r"^\s+0x([0-9a-f]+)\s+_{1,2}load_config_used\s*$", map_file.read(), re.M)
    if len(found) != 1:
        fail("no single _load_config_used in " + map_path)
    address = int(found[0], 16)
    with open(image_path, "rb") as image_file:
        image = bytearray(image_file.read())
    pe = struct.unpack_from("<I", image, 0x3C)[0]
    if image[pe:pe + 4] != b"PE\0\0":
        fail("not a PE image")
    optional = pe + 24
    if struct.unpack_from("<H", image, optional)[0] != 0x10B:
        fail("not a 32-bit image")
    image_base = struct.unpack_from("<I", image, optional + 28)[0]
    rva = address - image_base
    sections = optional + struct.unpack_from("<H", image, pe + 20)[0]
    offset = None
    for i in range(struct.unpack_from("<H", image, pe + 6)[0]):
        header = sections + 40 * i
        virtual_size, virtual_address, raw_size, raw_offset = struct.unpack_from("<IIII", image, header + 8)
        if virtual_address <= rva < virtual_address + min(virtual_size, raw_size):
            offset = raw_offset + rva - virtual_address
    if offset is None:
        fail("the structure lies in no section's file data")
    size = struct.unpack_from("<I", image, offset)[0]
    if size != 64:
        fail("the structure's size field is %d, not 64" % size)
    struct.pack_into("<II", image, optional + 96 + 8 * LOAD_CONFIG_ENTRY, rva, size)
    with open(image_path, "wb") as image_file:
        image_file.write(image)


if __name__ == "__main__":
    main()
