#!/usr/bin/env python3
"""Starts the game with -debug on a pseudo-terminal, as a developer does from a
terminal, on a copy of the program beside links to the generated content, and
plays the console companion's part of the session: the ready line, a typed
command's echo and the game's answer to it, and the stop report after the
game is killed. Prints one "PASS ..." line per check; exits non-zero when one
fails.

usage: console_pty.py PROGRAM DATA_FOLDER
"""
import os
import pty
import re
import select
import shutil
import signal
import sys
import tempfile
import time

program, data = sys.argv[1], sys.argv[2]
scratch = tempfile.mkdtemp()
failed = False
output = b""


def read_until(fd, pattern, seconds):
    """Reads the terminal until the output holds pattern (bytes regex)."""
    global output
    deadline = time.time() + seconds
    while time.time() < deadline:
        if re.search(pattern, output):
            return True
        ready, _, _ = select.select([fd], [], [], 0.1)
        if ready:
            try:
                chunk = os.read(fd, 65536)
            except OSError:
                break
            if not chunk:
                break
            output += chunk
    return re.search(pattern, output) is not None


def wait_closed(fd, seconds):
    """Whether every holder of the terminal let go of it in time."""
    global output
    deadline = time.time() + seconds
    while time.time() < deadline:
        ready, _, _ = select.select([fd], [], [], 0.1)
        if ready:
            try:
                chunk = os.read(fd, 65536)
            except OSError:
                return True
            if not chunk:
                return True
            output += chunk
    return False


def check(ok, what):
    global failed
    if ok:
        print("PASS console pty: " + what)
    else:
        failed = True
        print("console pty: FAILED: " + what, file=sys.stderr)


try:
    shutil.copy(program, os.path.join(scratch, "kestrune"))
    for name in os.listdir(data):
        if name not in ("logs", "saves", "build", "cache"):
            os.symlink(os.path.join(os.path.abspath(data), name), os.path.join(scratch, name))
    os.makedirs(os.path.join(scratch, "saves"))
    pid, fd = pty.fork()
    if pid == 0:
        os.chdir(scratch)
        os.environ["KESTRUNE_TEST_DEBUG_THEME"] = "dark"
        os.environ.pop("NO_COLOR", None)
        os.execv("./kestrune", ["./kestrune", "-debug", "-window", "640", "480"])
    check(read_until(fd, rb"Debug console ready\. Commands: /help, ", 60), "the console is ready")
    check(read_until(fd, rb"Kestrune 0\.9\.4  \|  [A-Z][a-z]{2} [ 0-9][0-9] [0-9]{4} [0-9:]{8}", 1), "the header names the build")
    os.write(fd, b"/bogus")
    time.sleep(0.3)
    os.write(fd, b"\r")
    # The echo in the command colour of the dark theme.
    check(read_until(fd, rb"\x1b\[38;2;65;215;220m[^\n]*> /bogus", 10), "the command is echoed")
    # The game ran the line in its next frame; its reply comes back through the log.
    check(read_until(fd, rb"\[WARNING\] Unknown command or arguments\. Use /help\.", 10), "the game answers the command")
    os.write(fd, b"/pickup fire")  # typed while the log runs on
    check(read_until(fd, rb"> /pickup fire", 5), "the prompt shows the typed text")
    os.kill(pid, signal.SIGKILL)
    os.waitpid(pid, 0)
    check(read_until(fd, rb"\x1b\]0;Kestrune Debug \[GAME STOPPED\]\x07", 10), "the title says the game stopped")
    check(read_until(fd, rb"\[ERROR\] Game process stopped \(exit code 0xFFFFFFFF\)\. Log: logs/debug-[0-9]+\.log\. "
                         rb"The console remains open for inspection\.", 5), "the stop line")
    check(read_until(fd, rb"Game crashed!", 5), "the crash box")
    os.write(fd, b"\r")   # dismisses the box
    time.sleep(0.3)
    os.write(fd, b"\x04")  # closes the console
    check(wait_closed(fd, 5), "Ctrl-D closes the console")
finally:
    sys.stdout.flush()
    if failed:
        sys.stderr.write(output.decode("utf-8", "replace")[-4000:] + "\n")
    shutil.rmtree(scratch, ignore_errors=True)
sys.exit(1 if failed else 0)
