#!/usr/bin/env python3
"""Checks that the engine's folders include each other in one direction only.

fs is the bottom: it includes nothing from another folder. Among the engine folders the
include graph has no cycle, so every arrow points down. The writing side (pack) and the tool
(cli) sit above the engine, which includes neither of them.

Usage: layering_check.py [SRC_DIR]      check a source tree (default: ../src)
       layering_check.py --self-test    check the checker on small trees with known faults
"""
import os
import re
import sys
import tempfile

ENGINE = ["fs", "crypt", "unpack", "archive", "extract", "script", "ui", "startup"]
ABOVE_ENGINE = ["pack", "cli"]
INCLUDE = re.compile(r'^\s*#\s*include\s+"([a-z_0-9]+)/[^"]+"', re.MULTILINE)


def folder_includes(src):
    """{folder: {included folder: [files that include it]}} for the engine folders."""
    graph = {}
    for folder in ENGINE:
        edges = {}
        path = os.path.join(src, folder)
        for name in sorted(os.listdir(path)) if os.path.isdir(path) else []:
            file_path = os.path.join(path, name)
            if not os.path.isfile(file_path):
                continue
            with open(file_path, encoding="utf-8", errors="replace") as f:
                text = f.read()
            for target in INCLUDE.findall(text):
                if target != folder and (target in ENGINE or target in ABOVE_ENGINE):
                    edges.setdefault(target, []).append(f"{folder}/{name}")
        graph[folder] = edges
    return graph


def find_cycle(graph):
    """One cycle of the folder graph as a list of folders, or None."""
    state = {}

    def visit(folder, trail):
        state[folder] = "open"
        for target in sorted(graph.get(folder, {})):
            if target not in graph:
                continue
            if state.get(target) == "open":
                return trail[trail.index(target):] + [target]
            if target not in state:
                cycle = visit(target, trail + [target])
                if cycle:
                    return cycle
        state[folder] = "done"
        return None

    for folder in graph:
        if folder not in state:
            cycle = visit(folder, [folder])
            if cycle:
                return cycle
    return None


def check(src):
    """The list of faults found in the tree at src; empty when the layering holds."""
    graph = folder_includes(src)
    faults = []
    for target, files in sorted(graph["fs"].items()):
        faults.append(f"fs includes {target}/: {', '.join(files)}")
    for folder, edges in graph.items():
        for target in ABOVE_ENGINE:
            if target in edges:
                faults.append(f"{folder} includes {target}/: {', '.join(edges[target])}")
    cycle = find_cycle(graph)
    if cycle:
        steps = [f"{a} -> {b} ({', '.join(graph[a][b])})" for a, b in zip(cycle, cycle[1:])]
        faults.append("include cycle: " + "; ".join(steps))
    return faults


def self_test():
    """Trees with one fault each must fail; the clean tree must pass."""
    cases = [
        ("clean", {"extract/a.cpp": "archive/b.h", "archive/b.h": "fs/c.h"}, False),
        ("fs reaches up", {"fs/a.cpp": "extract/b.h"}, True),
        ("two folders include each other", {"extract/a.cpp": "ui/b.h", "ui/b.cpp": "extract/a.h"}, True),
        ("cycle over three folders",
         {"ui/a.cpp": "script/b.h", "script/b.cpp": "startup/c.h", "startup/c.cpp": "ui/a.h"}, True),
        ("engine includes the writer", {"extract/a.cpp": "pack/b.h"}, True),
    ]
    failed = 0
    for name, includes, should_fail in cases:
        with tempfile.TemporaryDirectory() as src:
            for file_name, target in includes.items():
                path = os.path.join(src, file_name)
                os.makedirs(os.path.dirname(path), exist_ok=True)
                with open(path, "a") as f:
                    f.write(f'#include "{target}"\n')
            faults = check(src)
        if bool(faults) != should_fail:
            failed += 1
            print(f"self-test '{name}': expected {'a fault' if should_fail else 'none'}, got {faults}")
    return 1 if failed else 0


def main():
    if len(sys.argv) > 1 and sys.argv[1] == "--self-test":
        return self_test()
    src = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "..", "src")
    faults = check(src)
    for fault in faults:
        print(fault)
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
