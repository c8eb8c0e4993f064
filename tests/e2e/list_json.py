#!/usr/bin/env python3
"""zub l --json read back with a JSON parser over stored, packed, solid, encrypted (data and
headers), split and commented archives: every entry's name, size, CRC, time, method and flags,
the archive's flags and its comment must match what went in. Then an archive whose main header
fails its CRC: listed, tested and extracted whole, with the header reported once.

    list_json.py ZUB
"""
import json
import os
import subprocess
import sys
import tempfile
import zlib

ZUB = os.path.realpath(sys.argv[1])
ENV = dict(os.environ, TZ="UTC")  # stored local times are then the files' UTC times
failures = []


def check(condition, text):
    if not condition:
        failures.append(text)


def zub(*args, ok=True):
    run = subprocess.run([ZUB, *args], capture_output=True, env=ENV)
    if ok and run.returncode != 0:
        failures.append(f"zub {' '.join(args)}: exit {run.returncode}: {run.stderr.decode(errors='replace')}")
    return run


def listing(archive, *switches):
    run = zub("l", "--json", *switches, archive)
    try:
        return json.loads(run.stdout.decode("utf-8"))
    except ValueError as error:
        failures.append(f"{archive}: not JSON ({error}): {run.stdout[:200]!r}")
        return {"archive": {}, "entries": []}


def make_tree(root):
    files = {
        "tree/plain.txt": b"".join(b"line %d of some text\n" % i for i in range(3000)),
        "tree/sub/random.bin": os.urandom(50000),
        "tree/sub/empty.dat": b"",
        "tree/ünï ☃/名前.txt": b"unicode name\n" * 50,
    }
    for name, data in files.items():
        path = os.path.join(root, name)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "wb") as f:
            f.write(data)
        os.utime(path, (1234567890, 1300000001))  # an odd second: kept to the tick
    return files


def stored_name(name):
    return name.replace("/", "\\")


def check_entries(label, listed, files, method_nonzero, encrypted, solid):
    whole = [e for e in listed["entries"] if not e["split_before"]]
    names = {e["name"] for e in whole if not e["directory"]}
    check(names == {stored_name(n) for n in files}, f"{label}: names {sorted(names)}")
    check({e["name"] for e in whole if e["directory"]} == {"tree", "tree\\sub", "tree\\ünï ☃"},
          f"{label}: folders {[e['name'] for e in whole if e['directory']]}")
    for name, data in files.items():
        parts = [e for e in listed["entries"] if e["name"] == stored_name(name)]
        if not parts:
            continue
        last = parts[-1]
        check(all(e["size"] == len(data) for e in parts), f"{label}: {name} size {parts[0]['size']}")
        check(last["crc32"] == zlib.crc32(data), f"{label}: {name} crc {last['crc32']:08x}")
        check(parts[0]["mtime"] == "2011-03-13T07:06:41.0000000", f"{label}: {name} mtime {parts[0]['mtime']}")
        check(parts[0]["ctime"] is None and parts[0]["atime"] is None, f"{label}: {name} stores more times")
        check(all(e["encrypted"] == encrypted for e in parts), f"{label}: {name} encrypted flag")
        # Random data is stored where packing does not pay; text always packs.
        if name.endswith(".txt") and method_nonzero:
            check(last["method"] > 0, f"{label}: {name} method {last['method']}")
        if not method_nonzero:
            check(last["method"] == 0, f"{label}: {name} method {last['method']}")
    # In a solid archive every packed entry after the first continues the stream.
    solid_flags = [e["solid"] for e in whole if not e["directory"] and e["size"] > 0]
    if solid:
        check(solid_flags[0] is False and all(solid_flags[1:]), f"{label}: solid flags {solid_flags}")
    else:
        check(not any(solid_flags), f"{label}: solid flags {solid_flags}")
    check(listed["archive"].get("solid") == solid, f"{label}: archive solid flag")


def main():
    with tempfile.TemporaryDirectory() as work:
        os.chdir(work)
        files = make_tree(work)
        comment = 'Title="A \\ B"\r\nText\tmore\x01end ü\r\n'
        with open("comment.txt", "wb") as f:
            f.write(comment.encode("utf-8"))

        cases = [
            # label, switches, list switches, packed, encrypted, solid, headers encrypted
            ("stored", ["-m0"], [], False, False, False, False),
            ("packed", ["-m3"], [], True, False, False, False),
            ("solid", ["-m3", "-s"], [], True, False, True, False),
            ("encrypted", ["-m3", "-psecret"], [], True, True, False, False),
            ("headers", ["-m3", "-hpsecret"], ["-psecret"], True, True, False, True),
            ("commented", ["-m3", "-z", "comment.txt"], [], True, False, False, False),
        ]
        for label, switches, list_switches, packed, encrypted, solid, headers in cases:
            zub("a", "-q", *switches, f"{label}.zub", "tree")
            listed = listing(f"{label}.zub", *list_switches)
            check_entries(label, listed, files, packed, encrypted, solid)
            archive = listed["archive"]
            check(archive.get("encrypted_headers") == headers, f"{label}: encrypted_headers flag")
            check(archive.get("volume") is False, f"{label}: volume flag")
            expected_comment = comment if label == "commented" else None
            check(archive.get("comment") == expected_comment, f"{label}: comment {archive.get('comment')!r}")

        # A volume set: the first volume's listing goes on through the others; a split entry
        # comes once per volume and its parts add up to what the volumes hold.
        zub("a", "-q", "-m0", "-v20k", "set.zub", "tree")
        listed = listing("set.part1.zub")
        check_entries("volumes", listed, files, False, False, False)
        archive = listed["archive"]
        check(archive.get("volume") and archive.get("first_volume") and archive.get("new_volume_names"),
              f"volumes: archive flags {archive}")
        parts = [e for e in listed["entries"] if e["name"] == "tree\\sub\\random.bin"]
        check(len(parts) >= 3 and parts[0]["split_after"] and not parts[0]["split_before"]
              and parts[-1]["split_before"] and not parts[-1]["split_after"],
              f"volumes: split flags {[(e['split_before'], e['split_after'], e['volume']) for e in parts]}")
        check([e["volume"] for e in parts] == list(range(parts[0]["volume"], parts[0]["volume"] + len(parts))),
              "volumes: parts not in consecutive volumes")
        check(sum(e["packed_size"] for e in parts) == 50000, "volumes: the parts do not add up")

        # A main header that fails its CRC: reported once, every entry read, as the installer does.
        with open("packed.zub", "rb") as f:
            data = bytearray(f.read())
        data[16] ^= 0x55  # a reserved byte of the main header
        with open("damaged.zub", "wb") as f:
            f.write(data)
        listed = listing("damaged.zub")
        check(listed["archive"].get("main_header_crc_ok") is False, "damaged: main_header_crc_ok")
        check(len(listed["entries"]) == 7, f"damaged: {len(listed['entries'])} entries listed")
        check(listing("packed.zub")["archive"].get("main_header_crc_ok") is True, "packed: main_header_crc_ok")
        for command in (["t", "damaged.zub"], ["x", "-q", "-o", "out", "damaged.zub"]):
            run = zub(*command)
            reports = run.stderr.decode(errors="replace").count("The archive header is corrupt")
            check(reports == 1, f"zub {command[0]} of the damaged archive reports the header {reports} times")
        for name, data in files.items():
            path = os.path.join("out", name)
            check(os.path.exists(path) and open(path, "rb").read() == data, f"damaged: {name} not extracted")

    for failure in failures:
        print("FAIL:", failure)
    if not failures:
        print("all JSON listing checks passed")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
