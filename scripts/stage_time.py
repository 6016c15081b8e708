#!/usr/bin/env python3
"""Runs a command and notes its wall time and processor time.

usage: stage_time.py ROWS_FILE NAME COMMAND...

Appends "NAME<TAB>wall<TAB>user<TAB>system<TAB>status" (seconds) to ROWS_FILE and exits with the command's
status. The processor time is that of every process the command started: this process is their
subreaper, so the ones left behind by a parent that ended (a display server, a bus, a web engine
whose window was closed) come back here when they end and are counted too.
"""
import ctypes
import os
import signal
import sys
import time

PR_SET_CHILD_SUBREAPER = 36


def main():
    rows, name, command = sys.argv[1], sys.argv[2], sys.argv[3:]
    libc = ctypes.CDLL(None, use_errno=True)
    libc.prctl(PR_SET_CHILD_SUBREAPER, 1, 0, 0, 0)
    began = time.monotonic()
    child = os.fork()
    if child == 0:
        signal.signal(signal.SIGINT, signal.SIG_DFL)
        try:
            os.execvp(command[0], command)
        except OSError as error:
            print(f"{command[0]}: {error}", file=sys.stderr)
            os._exit(127)
    # An interrupt reaches the whole foreground group; the command decides how it ends.
    signal.signal(signal.SIGINT, signal.SIG_IGN)
    status = 1
    while True:
        pid, raw = os.waitpid(-1, 0)
        if pid == child:
            status = os.waitstatus_to_exitcode(raw)
            break
    wall = time.monotonic() - began
    # What the command left running and has already ended is reaped and counted; anything still
    # running is not waited for.
    deadline = time.monotonic() + 2
    while time.monotonic() < deadline:
        try:
            pid, _ = os.waitpid(-1, os.WNOHANG)
        except ChildProcessError:
            break
        if pid == 0:
            time.sleep(0.05)
    usage = os.times()
    with open(rows, "a") as out:
        out.write(f"{name}\t{wall:.1f}\t{usage.children_user:.1f}\t{usage.children_system:.1f}\t{status}\n")
    sys.exit(status if status >= 0 else 128 - status)


main()
