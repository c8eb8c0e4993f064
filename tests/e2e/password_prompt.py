#!/usr/bin/env python3
"""zub asks for a password on the terminal without echo, confirms a new one, and blanks a
password given as a switch in the command line that other processes can read. It also asks for
a missing volume of a set and goes on with the file the user names."""
import os
import pty
import sys
import tempfile
import time

zub = os.path.abspath(sys.argv[1])
PASSWORD = "Pässwörd 42"  # outside ASCII: the terminal's UTF-8 becomes the ANSI code page


def run_on_terminal(args, answers):
    """Runs zub on a new pseudo-terminal; answers each prompt in turn. Returns (exit code, output)."""
    pid, fd = pty.fork()
    if pid == 0:
        os.execv(zub, [zub] + args)
    output = b""
    answered_at = 0  # output up to here has been answered
    pending = list(answers)
    while True:
        try:
            chunk = os.read(fd, 4096)
        except OSError:
            break
        if not chunk:
            break
        output += chunk
        if os.environ.get("DEBUG"): print(repr(chunk), file=sys.stderr)
        fresh = output[answered_at:]
        if pending and fresh.endswith(b": ") and (b"password" in fresh.lower() or b"missing" in fresh):
            os.write(fd, pending.pop(0).encode("utf-8") + b"\n")
            answered_at = len(output)
    _, status = os.waitpid(pid, 0)
    return os.waitstatus_to_exitcode(status), output.decode("utf-8", "replace")


def check(condition, text):
    if not condition:
        print("FAIL:", text)
        sys.exit(1)


with tempfile.TemporaryDirectory() as work:
    os.chdir(work)
    with open("data.txt", "wb") as f:
        f.write(b"secret data\n" * 1000)

    code, out = run_on_terminal(["a", "-q", "-hp", "enc.zub", "data.txt"], [PASSWORD, PASSWORD])
    check(code == 0, "zub a -hp with a typed password: exit %d\n%s" % (code, out))
    check("Enter password:" in out and "Reenter password:" in out, "both prompts shown: " + out)
    check(PASSWORD not in out, "typed password echoed: " + out)

    code, out = run_on_terminal(["a", "-q", "-p", "bad.zub", "data.txt"], [PASSWORD, "other"])
    check(code == 7 and "do not match" in out, "mismatch refused: %d %s" % (code, out))
    check(not os.path.exists("bad.zub"), "no archive after a refused password")

    code, out = run_on_terminal(["x", "-q", "-p", "-o", "out", "enc.zub"], [PASSWORD])
    check(code == 0, "zub x -p with the typed password: exit %d\n%s" % (code, out))
    with open("out/data.txt", "rb") as f:
        check(f.read() == b"secret data\n" * 1000, "extracted data")

    # No -p at all: the archive's headers are encrypted, so zub asks for it itself.
    code, out = run_on_terminal(["x", "-q", "-y", "-o", "out2", "enc.zub"], [PASSWORD])
    check(code == 0 and "Password for the archive" in out, "asked by the reader: %d %s" % (code, out))

    # Wrong typed password: CRC error, nothing left behind.
    code, out = run_on_terminal(["x", "-q", "-p", "-o", "out3", "enc.zub"], ["wrong"])
    check(code != 0, "wrong password fails: %d %s" % (code, out))
    check(not os.path.exists("out3/data.txt"), "no file from a wrong password")

    # A password given as a switch is blanked in /proc/PID/cmdline once zub has read it. A large
    # input keeps the process alive long enough to look.
    with open("big.bin", "wb") as f:
        f.write(os.urandom(1 << 20) * 48)
    pid = os.fork()
    if pid == 0:
        devnull = os.open(os.devnull, os.O_WRONLY)
        os.dup2(devnull, 1)
        os.execv(zub, [zub, "a", "-q", "-m5", "-pVisibleSecret", "big.zub", "big.bin"])
    seen = None
    deadline = time.time() + 20
    while time.time() < deadline:
        try:
            with open("/proc/%d/cmdline" % pid, "rb") as f:
                cmdline = f.read()
        except OSError:
            break
        if b"-p" in cmdline and b"big.zub" in cmdline:
            seen = cmdline
            if b"VisibleSecret" not in cmdline:
                break
        time.sleep(0.05)
    os.waitpid(pid, 0)
    check(seen is not None, "command line observed")
    check(b"VisibleSecret" not in seen, "password still readable in /proc: %r" % seen)

    # A volume that is not where the set expects it: the answer names its new place.
    with open("vol.bin", "wb") as f:
        f.write(os.urandom(5000))
    code, out = run_on_terminal(["a", "-q", "-m0", "-v2k", "vol.zub", "vol.bin"], [])
    check(code == 0 and os.path.exists("vol.part3.zub"), "a set of three volumes: %d %s" % (code, out))
    os.rename("vol.part3.zub", "moved.zub")
    code, out = run_on_terminal(["x", "-q", "-o", "volout", "vol.part1.zub"], ["moved.zub"])
    check(code == 0 and "vol.part3.zub is missing" in out, "the volume asked for and found: %d %s" % (code, out))
    with open("vol.bin", "rb") as a, open("volout/vol.bin", "rb") as b:
        check(a.read() == b.read(), "the data from the named volume")

print("password prompt tests passed")
