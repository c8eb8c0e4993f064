#!/usr/bin/env python3
"""Prints the upper halves (0x80-0xFF) of the two code pages the POSIX back end emulates, as
UTF-16 units: Windows-1252 (ANSI) and code page 437 (OEM). Paste the output into
src/fs/os_posix_text.cpp. Python leaves five bytes of 1252 undefined; Windows maps them to the
control characters of the same value, and so do we. Checked against Wine's
MultiByteToWideChar for CP_ACP (1252) and CP_OEMCP (437)."""


def upper_half(codec):
    units = []
    for byte in range(0x80, 0x100):
        try:
            units.append(ord(bytes([byte]).decode(codec)))
        except UnicodeDecodeError:
            units.append(byte)
    return units


def emit(name, units):
    print(f"constexpr char16_t {name}[128] = {{")
    for row in range(0, 128, 8):
        print("    " + " ".join(f"0x{u:04X}," for u in units[row:row + 8]))
    print("};")


emit("kWindows1252High", upper_half("cp1252"))
emit("kCodePage437High", upper_half("cp437"))
