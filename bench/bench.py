#!/usr/bin/env python3
"""Benchmarks of zub against gzip, libdeflate, zlib, xz, zstd, bzip2 and 7zz (PPMd), all measured in one run.

Standard library only. Usually started through bench/run.sh, which builds the host release
`zub` first. Progress goes to stderr; the Markdown tables go to stdout and to the --out file
(a JSON file with every raw figure is written beside it).

Corpora (built once into the data folder, reused while their manifest matches):
  dlls  the Windows DLLs of Debian's 32-bit Wine (libwine:i386), a deterministic selection
  text  documentation, headers, licences and decompressed man pages of this system
Each corpus exists twice with the same bytes: as a folder of files (what zub archives, as an
installer would) and as the plain concatenation of those files in name order (what the
single-stream peers compress; zub also archives it as one entry).
"""

import argparse
import datetime
import gzip
import hashlib
import json
import os
import platform
import re
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

MB = 1_000_000
CORPUS_FORMAT = 1  # bump when the selection rules change, so caches are rebuilt


def log(msg):
    print(msg, file=sys.stderr, flush=True)


# --------------------------------------------------------------------------------------------
# Running one child and measuring it


class Run:
    def __init__(self, wall, cpu, maxrss_kb, rc, err):
        self.wall, self.cpu, self.maxrss_kb, self.rc, self.err = wall, cpu, maxrss_kb, rc, err


SPAWNER = None  # path of the compiled spawn_rusage, when a C compiler was found


def setup_spawner(data_dir):
    """Compiles bench/spawn_rusage.c (see there why) into the data folder when needed."""
    global SPAWNER
    src = os.path.join(os.path.dirname(os.path.abspath(__file__)), "spawn_rusage.c")
    exe = os.path.join(data_dir, "spawn_rusage")
    cc = shutil.which("cc") or shutil.which("gcc") or shutil.which("clang")
    if os.path.exists(exe) and os.path.getmtime(exe) >= os.path.getmtime(src):
        SPAWNER = exe
    elif cc and subprocess.run([cc, "-O2", "-o", exe, src]).returncode == 0:
        SPAWNER = exe
    else:
        log("no C compiler: peak RSS figures include the Python parent's resident size")


def run(cmd, cwd=None, stdout_path=None, sink=None):
    """Runs cmd and measures it: wall time (monotonic clock), CPU time and peak RSS of that
    child alone. stdout goes to /dev/null, to stdout_path, or (sink given) through a pipe into
    sink(bytes)."""
    out = None
    if sink is not None:
        stdout = subprocess.PIPE
    elif stdout_path is not None:
        out = open(stdout_path, "wb")
        stdout = out
    else:
        stdout = subprocess.DEVNULL
    with tempfile.TemporaryFile() as errf, tempfile.NamedTemporaryFile("r") as statf:
        full = [SPAWNER, statf.name] + cmd if SPAWNER else cmd
        if not SPAWNER:
            try:  # lower our own peak RSS to the current one: exec charges it to the child
                with open("/proc/self/clear_refs", "w") as f:
                    f.write("5")
            except OSError:
                pass
        t0 = time.perf_counter()
        p = subprocess.Popen(full, cwd=cwd, stdout=stdout, stderr=errf, stdin=subprocess.DEVNULL)
        if sink is not None:
            while True:
                chunk = p.stdout.read(1 << 20)
                if not chunk:
                    break
                sink(chunk)
            p.stdout.close()
        _, status, ru = os.wait4(p.pid, 0)
        t1 = time.perf_counter()
        p.returncode = os.waitstatus_to_exitcode(status)
        if out is not None:
            out.close()
        errf.seek(0)
        err = errf.read().decode("utf-8", "replace")
        wall, cpu, rss = t1 - t0, ru.ru_utime + ru.ru_stime, ru.ru_maxrss
        if SPAWNER:
            fields = statf.read().split()
            if len(fields) == 3:
                wall, cpu, rss = float(fields[0]), float(fields[1]), int(fields[2])
    return Run(wall, cpu, rss, p.returncode, err)


def tool_version(cmd):
    try:
        r = subprocess.run(cmd, stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                           stdin=subprocess.DEVNULL, timeout=10)
    except (OSError, subprocess.TimeoutExpired):
        return "missing"
    v = re.search(r"\d+\.\d+(\.\d+)?", r.stdout.decode("utf-8", "replace"))
    return v.group(0) if v else "?"


# --------------------------------------------------------------------------------------------
# Corpora


def key_of(name):
    """Deterministic pseudo-random order: the selection takes files from every part of the list."""
    return hashlib.sha256(name.encode("utf-8", "surrogateescape")).hexdigest()


WIN_RESERVED = {"con", "prn", "aux", "nul"} | {f"com{i}" for i in range(1, 10)} | {
    f"lpt{i}" for i in range(1, 10)}


def safe_name(rel, taken):
    """A name that every platform and the archive format take as it is: plain ASCII characters,
    no Windows device names, unique when case is ignored."""
    parts = []
    for part in rel.split("/"):
        part = re.sub(r"[^A-Za-z0-9._+-]", "_", part).strip(". ") or "_"
        if part.split(".")[0].lower() in WIN_RESERVED:
            part = "_" + part
        parts.append(part)
    name = "/".join(parts)
    base, n = name, 1
    while name.lower() in taken:
        n += 1
        stem, dot, ext = base.rpartition(".")
        name = f"{stem}~{n}.{ext}" if dot and "/" not in ext else f"{base}~{n}"
    taken.add(name.lower())
    return name


def gzip_isize(path):
    with open(path, "rb") as f:
        f.seek(-4, os.SEEK_END)
        return int.from_bytes(f.read(4), "little")


def dll_candidates():
    try:
        out = subprocess.run(["dpkg", "-L", "libwine:i386"], stdout=subprocess.PIPE,
                             stderr=subprocess.DEVNULL, check=True).stdout.decode()
    except (OSError, subprocess.CalledProcessError):
        return None
    seen, cands = set(), []
    for line in out.splitlines():
        if not re.search(r"i386-windows/.*dll$", line) or not os.path.isfile(line):
            continue
        real = os.path.realpath(line)
        if real in seen:
            continue
        seen.add(real)
        cands.append((os.path.basename(line), line, os.path.getsize(real), False))
    return cands


TEXT_SOURCES = [
    ("doc", "/usr/share/doc"),
    ("include", "/usr/include"),
    ("licenses", "/usr/share/common-licenses"),
    ("man", "/usr/share/man"),
]
BINARY_EXT = {"png", "gif", "jpg", "jpeg", "ico", "svgz", "pdf", "bz2", "xz", "zst", "zip",
              "jar", "so", "a", "o", "mo", "gmo", "db", "ttf", "otf", "woff", "woff2", "pyc"}


def text_candidates():
    cands = []
    for tag, top in TEXT_SOURCES:
        for dirpath, dirnames, filenames in os.walk(top):
            dirnames.sort()
            for fn in sorted(filenames):
                path = os.path.join(dirpath, fn)
                if os.path.islink(path) or not os.path.isfile(path):
                    continue
                rel = os.path.relpath(path, top)
                gz = fn.endswith(".gz")
                inner = fn[:-3] if gz else fn
                if "." in inner and inner.rsplit(".", 1)[1].lower() in BINARY_EXT:
                    continue
                try:
                    size = gzip_isize(path) if gz else os.path.getsize(path)
                except OSError:
                    continue
                if size == 0:
                    continue
                name = f"{tag}/{rel[:-3] if gz else rel}"
                cands.append((name, path, size, gz))
    return cands


def looks_text(data):
    return b"\0" not in data


class CorpusMissing(Exception):
    pass


def build_corpus(name, target, cdir):
    """Fills cdir/files and cdir/corpus.cat with about `target` bytes; writes manifest.json."""
    if name == "dlls":
        cands = dll_candidates()
        if not cands:
            raise CorpusMissing("corpus dlls: libwine:i386 is not installed (dpkg --add-architecture "
                             "i386 && apt-get update && apt-get install libwine:i386)")
    else:
        cands = text_candidates()
    cands.sort(key=lambda c: key_of(c[0]))
    if os.path.exists(cdir):
        shutil.rmtree(cdir)
    fdir = os.path.join(cdir, "files")
    os.makedirs(fdir)
    taken, chosen, total = set(), [], 0
    for cname, path, size, gz in cands:
        if total >= target:
            break
        if total + size > target:
            continue
        try:
            if gz:
                with gzip.open(path, "rb") as f:
                    data = f.read()
            else:
                with open(path, "rb") as f:
                    data = f.read()
        except (OSError, EOFError, gzip.BadGzipFile):
            continue
        if name == "text" and not looks_text(data):
            continue
        if not data or total + len(data) > target:
            continue
        out = safe_name(cname, taken)
        dest = os.path.join(fdir, out)
        os.makedirs(os.path.dirname(dest), exist_ok=True)
        with open(dest, "wb") as f:
            f.write(data)
        chosen.append((out, len(data), path))
        total += len(data)
    chosen.sort(key=lambda c: c[0])
    h = hashlib.sha256()
    with open(os.path.join(cdir, "corpus.cat"), "wb") as cat:
        for out, _, _ in chosen:
            with open(os.path.join(fdir, out), "rb") as f:
                data = f.read()
            h.update(data)
            cat.write(data)
    manifest = {
        "corpus": name, "format": CORPUS_FORMAT, "target": target, "bytes": total,
        "files": len(chosen), "sha256": h.hexdigest(),
        "built": datetime.datetime.now().isoformat(timespec="seconds"),
        "entries": [{"name": o, "size": s, "from": p} for o, s, p in chosen],
    }
    if name == "dlls":
        manifest["libwine_version"] = subprocess.run(
            ["dpkg-query", "-W", "-f=${Version}", "libwine:i386"], stdout=subprocess.PIPE,
            stderr=subprocess.DEVNULL).stdout.decode()
    with open(os.path.join(cdir, "manifest.json"), "w") as f:
        json.dump(manifest, f, indent=1)
    return manifest


def get_corpus(name, target, data_dir, rebuild):
    cdir = os.path.join(data_dir, f"{name}-{target // MB}MB" if target % MB == 0
                        else f"{name}-{target}B")
    mpath = os.path.join(cdir, "manifest.json")
    if not rebuild and os.path.exists(mpath):
        with open(mpath) as f:
            m = json.load(f)
        cat = os.path.join(cdir, "corpus.cat")
        if (m.get("format") == CORPUS_FORMAT and m.get("target") == target
                and os.path.exists(cat) and os.path.getsize(cat) == m["bytes"]):
            log(f"corpus {name}: cached in {cdir} ({m['files']} files, {m['bytes']} bytes)")
            return cdir, m
    log(f"corpus {name}: building about {target / MB:g} MB in {cdir} ...")
    m = build_corpus(name, target, cdir)
    log(f"corpus {name}: {m['files']} files, {m['bytes']} bytes, sha256 {m['sha256']}")
    return cdir, m


# --------------------------------------------------------------------------------------------
# What zub can do (found out by exit code, so new levels appear by themselves)


def probe_zub(zub, work):
    pdir = os.path.join(work, "probe")
    shutil.rmtree(pdir, ignore_errors=True)
    os.makedirs(pdir)
    words = ("alpha beta gamma delta epsilon zeta eta theta iota kappa lambda mu nu xi omicron "
             "pi rho sigma tau upsilon phi chi psi omega").split()
    lines = [" ".join(words[(i * 7 + j * 3) % len(words)] for j in range(9)) + f" {i % 97}\n"
             for i in range(3000)]
    with open(os.path.join(pdir, "probe.txt"), "w") as f:
        f.writelines(lines)

    def pack(switches, arc):
        path = os.path.join(pdir, arc)
        r = run([zub, "a", "-q"] + switches + [path, "probe.txt"], cwd=pdir)
        ok = r.rc == 0 and os.path.exists(path)
        if ok and run([zub, "t", path]).rc != 0:
            ok = False
        return os.path.getsize(path) if ok else None

    stored = pack(["-m0"], "m0.zub")
    m0_switch = True
    if stored is None:
        stored = pack([], "plain.zub")
        m0_switch = False
    levels = {}
    if stored is not None:
        levels[0] = "ok"
        for n in range(1, 6):
            size = pack([f"-m{n}"], f"m{n}.zub")
            levels[n] = ("ok" if size is not None and size < stored else
                         "refused" if size is None else "stores only")
    best = max([n for n, s in levels.items() if s == "ok" and n > 0], default=None)
    solid = None
    if best is not None:
        solid = pack(["-s", f"-m{best}"], "solid.zub") is not None
    shutil.rmtree(pdir, ignore_errors=True)
    return {"levels": levels, "m0_switch": m0_switch, "solid": bool(solid)}


# --------------------------------------------------------------------------------------------
# The measurements


PY_ZLIB = ("import sys,zlib\n"
           "d=zlib.decompressobj(31)\n"
           "f=open(sys.argv[1],'rb',0)\n"
           "w=sys.stdout.buffer.write\n"
           "while True:\n"
           "    b=f.read(1<<20)\n"
           "    if not b: break\n"
           "    w(d.decompress(b))\n"
           "w(d.flush())\n")


SEVEN_ZIP_TO_STDOUT = ('d=$(mktemp -d) && 7zz a -bso0 -bse0 -bsp0 -m0=PPMd:o=10:mem=128m "$d/a.7z" "$1" '
                       '&& cat "$d/a.7z"; r=$?; rm -rf "$d"; exit $r')


def peer_configs(corpus):
    """(tool, level label, compress argv without the input, decompress argv without the input,
    file suffix). Peers compress with one thread."""
    cfgs = [
        ("gzip", "-6 (default)", ["gzip", "-6", "-c"], ["gzip", "-dc"], ".gz"),
        ("gzip", "-9", ["gzip", "-9", "-c"], ["gzip", "-dc"], ".gz"),
        ("libdeflate", "-6 (default)", ["libdeflate-gzip", "-6", "-c"],
         ["libdeflate-gunzip", "-dc"], ".gz"),
        ("libdeflate", "-12", ["libdeflate-gzip", "-12", "-c"],
         ["libdeflate-gunzip", "-dc"], ".gz"),
        ("xz", "-6 (default)", ["xz", "-6", "-T1", "-c"], ["xz", "-dc", "-T1"], ".xz"),
        ("xz", "-9", ["xz", "-9", "-T1", "-c"], ["xz", "-dc", "-T1"], ".xz"),
        ("zstd", "-3 (default)", ["zstd", "-3", "-T1", "-q", "-c"], ["zstd", "-dcq"], ".zst"),
        ("zstd", "-19", ["zstd", "-19", "-T1", "-q", "-c"], ["zstd", "-dcq"], ".zst"),
        # The same 4 MiB window as zub's.
        ("xz", "-9e dict=4MiB", ["xz", "--lzma2=preset=9e,dict=4MiB", "-T1", "-c"], ["xz", "-dc", "-T1"], ".xz"),
        ("xz", "-9e --x86 dict=4MiB", ["xz", "--x86", "--lzma2=preset=9e,dict=4MiB", "-T1", "-c"],
         ["xz", "-dc", "-T1"], ".xz"),
        ("zstd", "-19 wlog=22", ["zstd", "-19", "--zstd=wlog=22", "-T1", "-q", "-c"], ["zstd", "-dcq"], ".zst"),
        ("zstd", "--ultra -22 wlog=22", ["zstd", "--ultra", "-22", "--zstd=wlog=22", "-T1", "-q", "-c"],
         ["zstd", "-dcq"], ".zst"),
        # PPMd order 10 with 128 MB, as a plain file compressor: its archive goes to stdout.
        ("7zz", "PPMd o=10 mem=128m", ["sh", "-c", SEVEN_ZIP_TO_STDOUT, "sh"], ["7zz", "e", "-so"], ".7z"),
    ]
    if corpus == "text":
        cfgs.append(("bzip2", "-9 (default)", ["bzip2", "-9", "-c"], ["bzip2", "-dc"], ".bz2"))
    return cfgs


class Item:
    """One compressed form of a corpus and how to decode it."""

    def __init__(self, tool, level, inp, **kw):
        self.tool, self.level, self.input = tool, level, inp
        self.available = True
        self.note = ""
        self.comp_size = None
        self.comp_runs = []
        self.dec_cmd = None
        self.dec_runs = []
        self.dec_rss = 0
        self.comp_rss = 0
        self.verified = None
        self.ref = None  # "gzip", "zlib" or "libdeflate": a reference decoder
        self.__dict__.update(kw)

    def label(self):
        return f"{self.tool} {self.level}".strip()


def median_speed(nbytes, runs, attr="wall"):
    if not runs:
        return None
    return nbytes / statistics.median(getattr(r, attr) for r in runs) / MB


def sha256_of(path):
    h = hashlib.sha256()
    with open(path, "rb") as f:
        while True:
            b = f.read(1 << 22)
            if not b:
                return h.hexdigest()
            h.update(b)


def relative_files(top):
    return sorted(os.path.relpath(os.path.join(root, fn), top)
                  for root, _, files in os.walk(top) for fn in files)


def verify_zub_extraction(zub, it, cdir, m):
    """Extracts a zub row's archive and checks it as the peers' output is checked: the
    concatenation by its SHA-256, the folder file by file against the corpus files.
    Returns (ok, why not)."""
    xdir = os.path.join(cdir, "verify")
    shutil.rmtree(xdir, ignore_errors=True)
    try:
        r = run([zub, "x", "-y", "-q", "-o", xdir, it.arc])
        if r.rc != 0:
            return False, f"exit {r.rc} {r.err.strip()[:200]}"
        got = relative_files(xdir)
        if it.input != "files":
            if got != ["corpus.cat"]:
                return False, f"extracted {got[:3]} instead of corpus.cat"
            if sha256_of(os.path.join(xdir, "corpus.cat")) != m["sha256"]:
                return False, "the extracted bytes differ"
            return True, ""
        fdir = os.path.join(cdir, "files")
        want = relative_files(fdir)
        if got != [os.path.join("files", f) for f in want]:
            return False, f"extracted {len(got)} files, the corpus has {len(want)}"
        for rel in want:
            if sha256_of(os.path.join(fdir, rel)) != sha256_of(os.path.join(xdir, "files", rel)):
                return False, f"{rel} differs"
        return True, ""
    finally:
        shutil.rmtree(xdir, ignore_errors=True)


def bench_corpus(name, cdir, m, zub, caps, args):
    nbytes = m["bytes"]
    cat = os.path.join(cdir, "corpus.cat")
    odir = os.path.join(cdir, "out")
    shutil.rmtree(odir, ignore_errors=True)
    os.makedirs(odir)
    items = []

    # Warm the page cache with the inputs.
    for root, _, files in os.walk(cdir):
        for fn in files:
            with open(os.path.join(root, fn), "rb") as f:
                while f.read(1 << 22):
                    pass

    # ---- compression: peers
    for tool, level, ccmd, dcmd, suffix in peer_configs(name):
        it = Item(tool, level, "one file")
        items.append(it)
        if shutil.which(ccmd[0]) is None or shutil.which(dcmd[0]) is None:
            it.available, it.note = False, f"{ccmd[0]} missing"
            continue
        out = os.path.join(odir, tool + re.sub(r"[^A-Za-z0-9=-]+", "_", level) + suffix)
        for _ in range(args.compress_runs):
            log(f"[{name}] compress {it.label()}")
            r = run(ccmd + [cat], stdout_path=out)
            if r.rc != 0:
                it.available, it.note = False, f"compressor failed: {r.err.strip()[:200]}"
                break
            it.comp_runs.append(r)
            it.comp_rss = max(it.comp_rss, r.maxrss_kb)
        if it.available:
            it.comp_size = os.path.getsize(out)
            it.dec_cmd = dcmd + [out]
            it.out = out
            if tool == "gzip" and level == "-9":
                it.ref = "gzip"
            if tool == "libdeflate" and level == "-12":
                it.ref = "libdeflate"
    # zlib itself (GNU gzip has its own inflate): python's zlib module on the gzip -9 file.
    g9 = next((i for i in items if i.ref == "gzip"), None)
    it = Item("zlib (python3 zlib module)", "on the gzip -9 file", "one file")
    items.append(it)
    if g9 is None:
        it.available, it.note = False, "no gzip -9 file"
    else:
        it.comp_size = g9.comp_size
        it.dec_cmd = [sys.executable, "-c", PY_ZLIB, g9.out]
        it.ref = "zlib"

    # ---- compression: zub
    levels = [n for n in args.levels]
    zub_cfgs = []
    for inp in args.zub_inputs:
        for n in levels:
            zub_cfgs.append((inp, n, False))
        if inp == "files":
            for n in levels:
                if n > 0:
                    zub_cfgs.append((inp, n, True))
    # Extra switch sets (--zub-switches), on the concatenation: e.g. a PPM model of its own.
    for k, extra in enumerate(args.zub_switches):
        zub_cfgs.append(("file", None, False, extra, k))
    for inp, n, solid, *extra in zub_cfgs:
        if extra:
            switches, k = extra
            it = Item("zub", " ".join(switches), "one file")
            items.append(it)
            arc = os.path.join(odir, f"zub-extra{k}-{inp}.zub")
            sw = switches
        else:
            lvl = f"-m{n}" + (" -s" if solid else "")
            it = Item("zub", lvl, "files" if inp == "files" else "one file")
            items.append(it)
            state = caps["levels"].get(n, "refused")
            if state != "ok":
                it.available, it.note = False, f"-m{n} {state}"
                continue
            if solid and not caps["solid"]:
                it.available, it.note = False, "-s refused"
                continue
            arc = os.path.join(odir, f"zub-m{n}{'-s' if solid else ''}-{inp}.zub")
            sw = ([f"-m{n}"] if (n > 0 or caps["m0_switch"]) else []) + (["-s"] if solid else [])
        lvl = it.level
        src = "files" if inp == "files" else "corpus.cat"
        for _ in range(args.compress_runs):
            if os.path.exists(arc):
                os.remove(arc)
            log(f"[{name}] compress zub {lvl} ({it.input})")
            r = run([zub, "a", "-q"] + sw + [arc, src], cwd=cdir)
            if r.rc != 0:
                it.available, it.note = False, f"zub a exit {r.rc}: {r.err.strip()[:200]}"
                break
            it.comp_runs.append(r)
            it.comp_rss = max(it.comp_rss, r.maxrss_kb)
        if it.available:
            it.comp_size = os.path.getsize(arc)
            it.dec_cmd = [zub, "t", arc]
            it.arc = arc
            it.level_n = n

    # ---- decompression: one checked warm-up run each, then rounds so that load spikes on the
    # shared machine spread over all tools alike.
    dec = [i for i in items if i.available and i.dec_cmd]
    for it in dec:
        log(f"[{name}] check {it.label()} ({it.input})")
        if it.tool == "zub":
            r = run(it.dec_cmd)
            it.verified = r.rc == 0
            if it.verified:
                it.verified, why = verify_zub_extraction(zub, it, cdir, m)
                if not it.verified:
                    it.note = f"zub x: {why}"
        else:
            h = hashlib.sha256()
            r = run(it.dec_cmd, sink=h.update)
            it.verified = r.rc == 0 and h.hexdigest() == m["sha256"]
        if not it.verified and not it.note:
            it.note = f"decoding failed or wrong bytes (exit {r.rc}) {r.err.strip()[:200]}"
    dec = [i for i in dec if i.verified]
    for k in range(args.runs):
        log(f"[{name}] decompression round {k + 1}/{args.runs}")
        for it in dec:
            r = run(it.dec_cmd)
            if r.rc != 0:  # a row with a failed run shows no figures
                it.verified, it.note = False, f"exit {r.rc} in a timed run"
            it.dec_runs.append(r)
            it.dec_rss = max(it.dec_rss, r.maxrss_kb)

    # ---- zub x: extracting the corpus as one entry (peak RSS, and speed with writing)
    xres = []
    for it in items:
        if it.tool != "zub" or not it.verified or it.input != "one file":
            continue
        xdir = os.path.join(cdir, "x")
        runs, ok = [], True
        for k in range(args.runs):
            shutil.rmtree(xdir, ignore_errors=True)
            log(f"[{name}] zub x {it.level} ({k + 1}/{args.runs})")
            r = run([zub, "x", "-y", "-q", "-o", xdir, it.arc])
            if r.rc != 0:
                ok = False
                xres.append({"level": it.level, "error": f"exit {r.rc}: {r.err.strip()[:200]}"})
                break
            runs.append(r)
            if k == 0:
                if sha256_of(os.path.join(xdir, "corpus.cat")) != m["sha256"]:
                    ok = False
                    xres.append({"level": it.level, "error": "extracted bytes differ"})
                    break
        shutil.rmtree(xdir, ignore_errors=True)
        if ok:
            xres.append({"level": it.level, "mbps": median_speed(nbytes, runs),
                         "rss_kb": max(r.maxrss_kb for r in runs),
                         "t_rss_kb": it.dec_rss})
    return items, xres


# --------------------------------------------------------------------------------------------
# Output


def fmt(v, pattern=".1f", none="—"):
    return none if v is None else format(v, pattern)


def mib(kb):
    return f"{kb / 1024:.1f} MiB" if kb else "—"


def corpus_table(name, m, items, xres, runs):
    nbytes = m["bytes"]
    refs = {}
    for it in items:
        if it.ref and it.dec_runs:
            refs[it.ref] = median_speed(nbytes, it.dec_runs)
    lines = [
        f"### {name}: {m['files']} files, {nbytes:,} bytes ({nbytes / MB:.1f} MB)",
        "",
        f"SHA-256 of the concatenation: `{m['sha256']}`",
        "",
        "| tool | level | input | compressed bytes | ratio | comp MB/s | decomp MB/s "
        f"(median of {runs}) | decomp MB/s (CPU time) | ÷ gzip -d | ÷ zlib | ÷ libdeflate "
        "| peak RSS decomp | peak RSS comp |",
        "|---|---|---|--:|--:|--:|--:|--:|--:|--:|--:|--:|--:|",
    ]
    for it in items:
        if not it.available or not it.verified:
            lines.append(f"| {it.tool} | {it.level} | {it.input} | n/a ({it.note}) "
                         "| | | | | | | | | |")
            continue
        dspeed = median_speed(nbytes, it.dec_runs)
        cspeed = median_speed(nbytes, it.comp_runs)
        cpu = median_speed(nbytes, it.dec_runs, "cpu")
        rel = []
        for ref in ("gzip", "zlib", "libdeflate"):
            if refs.get(ref) and dspeed:
                rel.append(f"{dspeed / refs[ref]:.2f}×")
            else:
                rel.append("")
        ratio = nbytes / it.comp_size if it.comp_size else None
        lines.append(
            f"| {it.tool} | {it.level} | {it.input} | {it.comp_size:,} | {fmt(ratio, '.3f')} "
            f"| {fmt(cspeed)} | {fmt(dspeed)} | {fmt(cpu)} | {' | '.join(rel)} "
            f"| {mib(it.dec_rss)} | {mib(it.comp_rss)} |")
    if xres:
        lines += ["", f"`zub x` of the corpus as one {nbytes / MB:.0f} MB entry (writes the file; "
                  f"median of {runs}):", "",
                  "| archive | extract MB/s | peak RSS zub x | peak RSS zub t |", "|---|--:|--:|--:|"]
        for x in xres:
            if "error" in x:
                lines.append(f"| zub {x['level']} | failed: {x['error']} | | |")
            else:
                lines.append(f"| zub {x['level']} | {fmt(x['mbps'])} | {mib(x['rss_kb'])} "
                             f"| {mib(x['t_rss_kb'])} |")
    return lines


def cpu_model():
    try:
        with open("/proc/cpuinfo") as f:
            for line in f:
                if line.startswith("model name"):
                    return line.split(":", 1)[1].strip()
    except OSError:
        pass
    return platform.processor() or "?"


def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    ap.add_argument("--root", default=os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
    ap.add_argument("--zub", help="zub binary (default ROOT/build/host/src/zub)")
    ap.add_argument("--data", default=os.environ.get("ZUB_BENCH_DATA"),
                    help="cache folder for corpora and outputs (default $ZUB_BENCH_DATA or "
                         "ROOT/build/bench-data)")
    ap.add_argument("--size", type=float, default=100, help="corpus size in MB (10^6 bytes)")
    ap.add_argument("--runs", type=int, default=5, help="timed decompression runs (median)")
    ap.add_argument("--compress-runs", type=int, default=1, help="timed compression runs")
    ap.add_argument("--corpora", default="dlls,text", help="comma list of dlls,text")
    ap.add_argument("--levels", default="0,3,5", help="zub -m levels, or 'all' for 0..5")
    ap.add_argument("--zub-inputs", default="files,file",
                    help="what zub archives: files (the folder), file (the concatenation)")
    ap.add_argument("--zub-switches", default="",
                    help="more zub configurations on the concatenation, ';' between them, given "
                         "with '=', e.g. '--zub-switches=--ppm=16:256;-m5 --ppm=6:64'")
    ap.add_argument("--rebuild", action="store_true", help="rebuild the corpora")
    ap.add_argument("--prepare-only", action="store_true", help="build the corpora and stop")
    ap.add_argument("--out", help="Markdown output (default ROOT/build/bench-results.md)")
    args = ap.parse_args()

    root = os.path.abspath(args.root)
    zub_src = os.path.abspath(args.zub or os.path.join(root, "build/host/src/zub"))
    data_dir = os.path.abspath(args.data or os.path.join(root, "build/bench-data"))
    out_md = os.path.abspath(args.out or os.path.join(root, "build/bench-results.md"))
    args.levels = list(range(6)) if args.levels == "all" else sorted(
        {int(x) for x in args.levels.split(",")})
    args.zub_inputs = [x.strip() for x in args.zub_inputs.split(",") if x.strip()]
    args.zub_switches = [x.split() for x in args.zub_switches.split(";") if x.strip()]
    corpora = [c.strip() for c in args.corpora.split(",") if c.strip()]
    for c in corpora:
        if c not in ("dlls", "text"):
            ap.error(f"unknown corpus {c}")
    for x in args.zub_inputs:
        if x not in ("files", "file"):
            ap.error(f"unknown zub input {x}")
    if args.runs < 1 or args.compress_runs < 1:
        ap.error("runs must be at least 1")
    if not os.access(zub_src, os.X_OK):
        ap.error(f"no zub at {zub_src} (cmake --preset host && cmake --build --preset host "
                 "--target zub)")
    os.makedirs(data_dir, exist_ok=True)
    setup_spawner(data_dir)

    if args.prepare_only:
        for c in corpora:
            try:
                get_corpus(c, int(args.size * MB), data_dir, args.rebuild)
            except CorpusMissing as e:
                log(f"skipped: {e}")
        return

    # A copy of zub, so that a rebuild during the run changes nothing.
    zub = os.path.join(data_dir, "zub-under-test")
    shutil.copy2(zub_src, zub)
    with open(zub, "rb") as f:
        zub_sha = hashlib.sha256(f.read()).hexdigest()
    caps = probe_zub(zub, data_dir)
    log(f"zub levels: {caps['levels']}, solid: {caps['solid']}")

    started = datetime.datetime.now().isoformat(timespec="seconds")
    load0 = os.getloadavg()
    results = []
    for c in corpora:
        try:
            cdir, m = get_corpus(c, int(args.size * MB), data_dir, args.rebuild)
        except CorpusMissing as e:
            log(f"skipped: {e}")
            continue
        items, xres = bench_corpus(c, cdir, m, zub, caps, args)
        results.append((c, m, items, xres))
    load1 = os.getloadavg()

    versions = {
        "zub": tool_version([zub, "--version"]) + f" (binary sha256 {zub_sha[:16]}...)",
        "gzip": tool_version(["gzip", "--version"]),
        "libdeflate": tool_version(["libdeflate-gzip", "-V"]),
        "zlib": "python3 zlib " + __import__("zlib").ZLIB_RUNTIME_VERSION,
        "xz": tool_version(["xz", "--version"]),
        "zstd": tool_version(["zstd", "--version"]),
        "7zz": tool_version(["7zz", "i"]),
        "bzip2": tool_version(["bzip2", "--help"]) if "text" in corpora else "",
    }
    levels_txt = ", ".join(f"-m{n}: {s}" for n, s in sorted(caps["levels"].items()))
    lines = [
        "## zub benchmarks",
        "",
        f"- started {started} on {cpu_model()}, {os.cpu_count()} cores; load average "
        f"{load0[0]:.2f} at the start, {load1[0]:.2f} at the end (shared machine)",
        f"- zub capabilities found by exit code: {levels_txt}; solid -s: "
        f"{'yes' if caps['solid'] else 'no'}",
        "- versions: " + "; ".join(f"{k}: {v}" for k, v in versions.items() if v),
        "- MB = 10^6 bytes; speeds are of the uncompressed bytes. Decompression: median wall time "
        f"of {args.runs} runs after one checked run (the peers' output is hashed against the "
        "corpus; each zub archive is tested with `zub t` and extracted with `zub x`, the one "
        "entry hashed and the folder compared file by file; a row that fails shows no figures), output to /dev/null (`zub t` writes nothing). "
        f"Compression: {'median of ' + str(args.compress_runs) if args.compress_runs > 1 else 'one'}"
        " run, one thread for every tool.",
        "- Peers compress the concatenation of the corpus files (one stream, so solid); zub "
        "archives the same bytes as a folder of files (`files`) and as one entry (`one file`).",
        "- ÷ columns: zub's decompression speed divided by gzip -d on the gzip -9 file, by zlib "
        "(python3's zlib module, which adds about 20 ms of start-up) on the same file, and by "
        "libdeflate-gunzip on the libdeflate -12 file, all measured in this run.",
        "- Peak RSS: of the measured process alone (" + ("through bench/spawn_rusage.c"
        if SPAWNER else "no C compiler: includes the Python parent's resident size") + ").",
        "",
    ]
    for c, m, items, xres in results:
        lines += corpus_table(c, m, items, xres, args.runs) + [""]
    text = "\n".join(lines)
    print(text)
    os.makedirs(os.path.dirname(out_md), exist_ok=True)
    with open(out_md, "w") as f:
        f.write(text)

    raw = {"started": started, "load": [load0, load1], "versions": versions, "caps": caps,
           "runs": args.runs, "corpora": []}
    for c, m, items, xres in results:
        raw["corpora"].append({
            "corpus": c, "bytes": m["bytes"], "files": m["files"], "sha256": m["sha256"],
            "items": [{
                "tool": i.tool, "level": i.level, "input": i.input, "available": i.available,
                "verified": i.verified, "note": i.note, "compressed": i.comp_size,
                "comp_wall": [r.wall for r in i.comp_runs], "comp_cpu": [r.cpu for r in i.comp_runs],
                "dec_wall": [r.wall for r in i.dec_runs], "dec_cpu": [r.cpu for r in i.dec_runs],
                "dec_rss_kb": i.dec_rss, "comp_rss_kb": i.comp_rss} for i in items],
            "zub_x": xres})
    with open(os.path.splitext(out_md)[0] + ".json", "w") as f:
        json.dump(raw, f, indent=1)
    log(f"written {out_md}")


if __name__ == "__main__":
    main()
