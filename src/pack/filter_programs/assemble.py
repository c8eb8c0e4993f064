#!/usr/bin/env python3
"""Assembles filter programs for the decoder's virtual machine into one C++ header.

usage: assemble.py OUTPUT.h PROGRAM.asm...

Each program NAME.asm becomes FILTER_PROGRAM_<NAME> (the bytecode, check byte first) with its
length and CRC-32. Source lines:

    label:                  a jump target
    op[.b] [x[, y]]         an instruction; ".b" works on bytes where the opcode allows it
    ; ...                   a comment

Operands: r0..r7, a number (decimal or 0x hex; a label for jumps and calls), [rN], [rN+n],
[n]. Jump immediates are written in their absolute form (instruction index + 256).
"""
import re
import sys
import zlib

OPCODES = [
    "mov", "cmp", "add", "sub", "jz", "jnz", "inc", "dec", "jmp", "xor", "and", "or", "test",
    "js", "jns", "jb", "jbe", "ja", "jae", "push", "pop", "call", "ret", "not", "shl", "shr",
    "sar", "neg", "pusha", "popa", "pushf", "popf", "movzx", "movsx", "xchg", "mul", "div",
    "adc", "sbb", "nop",
]
OPERAND_COUNT = {
    "mov": 2, "cmp": 2, "add": 2, "sub": 2, "jz": 1, "jnz": 1, "inc": 1, "dec": 1, "jmp": 1,
    "xor": 2, "and": 2, "or": 2, "test": 2, "js": 1, "jns": 1, "jb": 1, "jbe": 1, "ja": 1,
    "jae": 1, "push": 1, "pop": 1, "call": 1, "ret": 0, "not": 1, "shl": 2, "shr": 2, "sar": 2,
    "neg": 1, "pusha": 0, "popa": 0, "pushf": 0, "popf": 0, "movzx": 2, "movsx": 2, "xchg": 2,
    "mul": 2, "div": 2, "adc": 2, "sbb": 2, "nop": 0,
}
BYTE_MODE = {"mov", "cmp", "add", "sub", "inc", "dec", "xor", "and", "or", "test", "not", "shl",
             "shr", "sar", "neg", "xchg", "mul", "div", "adc", "sbb"}
JUMPS = {"jz", "jnz", "jmp", "js", "jns", "jb", "jbe", "ja", "jae", "call"}


class Bits:
    def __init__(self):
        self.bits = []

    def write(self, value, count):
        for i in range(count - 1, -1, -1):
            self.bits.append((value >> i) & 1)

    def number(self, v):
        v &= 0xFFFFFFFF
        if v < 16:
            self.write(0, 2)
            self.write(v, 4)
        elif v < 256:
            self.write(1, 2)
            self.write(v, 8)
        elif v >= 0xFFFFFF00:
            self.write(1, 2)
            self.write(0, 4)
            self.write(v & 0xFF, 8)
        elif v < 0x10000:
            self.write(2, 2)
            self.write(v, 16)
        else:
            self.write(3, 2)
            self.write(v, 32)

    def to_bytes(self):
        padded = self.bits + [0] * (-len(self.bits) % 8)
        return bytes(int("".join(map(str, padded[i:i + 8])), 2) for i in range(0, len(padded), 8))


def fail(where, message):
    sys.exit(f"{where}: {message}")


def parse_number(text, labels, where):
    if text in labels:
        return labels[text]
    try:
        return int(text, 0)
    except ValueError:
        fail(where, f"not a number or label: {text}")


def write_operand(bits, text, byte_mode, jump, labels, where):
    text = text.strip()
    m = re.fullmatch(r"r([0-7])", text)
    if m:
        bits.write(8 | int(m.group(1)), 4)
        return
    m = re.fullmatch(r"\[\s*r([0-7])\s*\]", text)
    if m:
        bits.write(0b010, 3)
        bits.write(int(m.group(1)), 3)
        return
    m = re.fullmatch(r"\[\s*r([0-7])\s*\+\s*(\S+)\s*\]", text)
    if m:
        bits.write(0b0110, 4)
        bits.write(int(m.group(1)), 3)
        bits.number(parse_number(m.group(2), {}, where))
        return
    m = re.fullmatch(r"\[\s*(\S+)\s*\]", text)
    if m:
        bits.write(0b0111, 4)
        bits.number(parse_number(m.group(1), {}, where))
        return
    value = parse_number(text, labels if jump else {}, where)
    bits.write(0, 2)
    if byte_mode:
        bits.write(value & 0xFF, 8)
    else:
        bits.number(value + 256 if jump else value)


def assemble(path):
    lines = []
    labels = {}
    with open(path) as f:
        for number, raw in enumerate(f, 1):
            line = raw.split(";", 1)[0].strip()
            while True:
                m = re.match(r"(\w+):\s*(.*)", line)
                if not m:
                    break
                labels[m.group(1)] = len(lines)
                line = m.group(2)
            if line:
                lines.append((f"{path}:{number}", line))
    bits = Bits()
    bits.write(0, 8)  # the check byte
    bits.write(0, 1)  # no constants
    for where, line in lines:
        parts = line.split(None, 1)
        name, byte_mode = parts[0].lower(), False
        if name.endswith(".b"):
            name, byte_mode = name[:-2], True
        if name not in OPERAND_COUNT:
            fail(where, f"unknown instruction {name}")
        if byte_mode and name not in BYTE_MODE:
            fail(where, f"{name} has no byte form")
        operands = [o for o in parts[1].split(",")] if len(parts) > 1 else []
        if len(operands) != OPERAND_COUNT[name]:
            fail(where, f"{name} takes {OPERAND_COUNT[name]} operands")
        opcode = OPCODES.index(name)
        if opcode < 8:
            bits.write(opcode, 4)
        else:
            bits.write(opcode + 24, 6)
        if name in BYTE_MODE:
            bits.write(1 if byte_mode else 0, 1)
        for operand in operands:
            write_operand(bits, operand, byte_mode, name in JUMPS, labels, where)
    code = bytearray(bits.to_bytes())
    check = 0
    for b in code[1:]:
        check ^= b
    code[0] = check
    return bytes(code)


def main():
    if len(sys.argv) < 3:
        sys.exit(__doc__)
    out = ["// Generated by src/pack/filter_programs/assemble.py from the .asm files beside it.",
           "#pragma once", "", "#include <stdint.h>", ""]
    for path in sorted(sys.argv[2:]):
        name = re.sub(r"\W", "_", path.rsplit("/", 1)[-1].rsplit(".", 1)[0]).upper()
        code = assemble(path)
        rows = [", ".join(f"0x{b:02X}" for b in code[i:i + 12]) for i in range(0, len(code), 12)]
        out.append(f"inline constexpr uint8_t FILTER_PROGRAM_{name}[] = {{")
        out += [f"    {row}," for row in rows]
        out.append("};")
        out.append(f"inline constexpr uint32_t FILTER_PROGRAM_{name}_LENGTH = {len(code)};")
        out.append(f"inline constexpr uint32_t FILTER_PROGRAM_{name}_CRC = 0x{zlib.crc32(code):08X}u;")
        out.append("")
    text = "\n".join(out)
    try:
        with open(sys.argv[1]) as f:
            if f.read() == text:
                return
    except OSError:
        pass
    with open(sys.argv[1], "w") as f:
        f.write(text)


if __name__ == "__main__":
    main()
