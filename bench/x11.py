#!/usr/bin/python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""Figures on a real X server with a window manager: start-up, click → chart by a real
click and by the access key, and one big set looked up.

Starts its own Xvfb (on a display number Xvfb picks, -displayfd) and openbox, runs
quelvar-startup there on Qt's xcb platform, and stops both at the end. Input is sent
through the XTEST extension (python3-xlib), timed from the moment before it is sent to
the paint the driver reports (CLOCK_MONOTONIC on both sides).
"""

import argparse
import json
import os
import random
import shutil
import signal
import statistics
import subprocess
import sys
import tempfile
import time

from Xlib import X, XK, display
from Xlib.ext import xtest


class Desktop:
    """An Xvfb of its own with openbox on it."""

    def __init__(self):
        self.home = tempfile.mkdtemp(prefix="quelvar-x11-")
        read, write = os.pipe()
        self.server = subprocess.Popen(["Xvfb", "-displayfd", str(write), "-screen", "0", "1280x1024x24",
                                        "-nolisten", "tcp"], pass_fds=(write,), stderr=subprocess.DEVNULL)
        os.close(write)
        with os.fdopen(read) as f:
            number = f.readline().strip()
        if not number:
            sys.exit("x11: o Xvfb não informou o número do display")
        self.name = f":{number}"
        self.env = dict(os.environ, DISPLAY=self.name, QT_QPA_PLATFORM="xcb", HOME=self.home,
                        XDG_CONFIG_HOME=os.path.join(self.home, "config"))
        self.env.pop("WAYLAND_DISPLAY", None)
        self.wm = subprocess.Popen(["openbox"], env=self.env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self.display = display.Display(self.name)
        time.sleep(0.5)  # openbox takes the screen

    def close(self):
        self.display.close()
        for process in (self.wm, self.server):
            process.send_signal(signal.SIGTERM)
            try:
                process.wait(timeout=5)
            except subprocess.TimeoutExpired:
                process.kill()
                process.wait()
        shutil.rmtree(self.home, ignore_errors=True)

    def click(self, x, y):
        d = self.display
        xtest.fake_input(d, X.MotionNotify, x=x, y=y)
        d.sync()
        time.sleep(0.05)
        start = time.monotonic_ns()
        xtest.fake_input(d, X.ButtonPress, 1)
        xtest.fake_input(d, X.ButtonRelease, 1)
        d.sync()
        return start

    def access_key(self, letter):
        d = self.display
        alt = d.keysym_to_keycode(XK.string_to_keysym("Alt_L"))
        key = d.keysym_to_keycode(XK.string_to_keysym(letter))
        start = time.monotonic_ns()
        xtest.fake_input(d, X.KeyPress, alt)
        xtest.fake_input(d, X.KeyPress, key)
        xtest.fake_input(d, X.KeyRelease, key)
        xtest.fake_input(d, X.KeyRelease, alt)
        d.sync()
        return start


    def keys(self, *names):
        """Presses the keys in order and releases them in reverse, as one chord."""
        d = self.display
        codes = [d.keysym_to_keycode(XK.string_to_keysym(name)) for name in names]
        start = time.monotonic_ns()
        for code in codes:
            xtest.fake_input(d, X.KeyPress, code)
        for code in reversed(codes):
            xtest.fake_input(d, X.KeyRelease, code)
        d.sync()
        return start


# The keys of each step of one big set (quelvar-startup --xinput).
BIG_KEYS = {"return": ("Return",), "end": ("Control_L", "End"), "all": ("Control_L", "a"),
            "copy": ("Control_L", "c"), "small": ("Return",), "delete": ("Delete",)}


def big_set(desktop, driver, folder, steps=None):
    """One big set by real keys: Return, Ctrl+End, Ctrl+A, Ctrl+C; the copied text pasted
    into another program (xclip -o) and the clipboard then taken by it; a small set. Or the
    steps given (comma-separated)."""
    process = subprocess.Popen([driver, folder, "grande", "--xinput", "pequeno", *([steps] if steps else [])],
                               env=desktop.env,
                               stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True, bufsize=1)
    out = {}

    def fields(words):
        return {k: float(v) for k, v in (w.split("=") for w in words)}

    try:
        while True:
            line = process.stdout.readline().split()
            if not line or line[0].startswith("{"):  # the marks, printed as it ends
                break
            if line[0] != "ready":
                sys.exit(f"x11: o programa não ficou pronto ({line}; código {process.poll()})")
            step = line[1]
            out[f"{step}_before"] = fields(line[2:])
            time.sleep(0.15)  # the window manager gives the window its focus
            if step == "take":
                start = time.monotonic_ns()
                pasted = subprocess.run(["xclip", "-selection", "clipboard", "-o"], env=desktop.env,
                                        capture_output=True, timeout=120).stdout
                out["paste_ms"] = (time.monotonic_ns() - start) / 1e6
                out["paste_lines"] = pasted.count(b"\n")
                del pasted
                subprocess.run(["xclip", "-selection", "clipboard", "-i"], input=b"x", env=desktop.env, timeout=30)
                start = time.monotonic_ns()
            else:
                start = desktop.keys(*BIG_KEYS[step])
            answer = process.stdout.readline().split()
            if not answer or answer[:2] != ["done", step]:
                sys.exit(f"x11: {step} não terminou ({answer})")
            out[step] = dict(fields(answer[3:]), ms=(int(answer[2]) - start) / 1e6)
    finally:
        try:
            process.wait(timeout=10)
        except subprocess.TimeoutExpired:
            process.kill()
            process.wait()
    return out


def peer_copy_ms(database, runs=3):
    """sqlite3 writing the same rows, tab-separated, to a file."""
    times = []
    with tempfile.TemporaryDirectory() as folder:
        target = os.path.join(folder, "grande.txt")
        for _ in range(runs):
            start = time.monotonic_ns()
            with open(target, "wb") as f:
                subprocess.run(["sqlite3", "-separator", "\t", database,
                                "SELECT nome, posto, rio, area, vazao FROM quelvar WHERE nome = 'grande' ORDER BY rowid"],
                               stdout=f, check=True)
            times.append((time.monotonic_ns() - start) / 1e6)
    return statistics.median(times)


def timed_run(command, env):
    start = time.monotonic_ns()
    done = subprocess.run(command, env=env, capture_output=True, text=True, timeout=300)
    if done.returncode != 0:
        sys.exit(f"x11: {' '.join(command)} saiu com {done.returncode}:\n{done.stderr}")
    marks = json.loads(done.stdout.strip().splitlines()[-1])
    return {step: value if step.startswith("rss_") else (value - start) / 1e6 for step, value in marks.items()}


def spread(values):
    if len(values) < 2:
        return {"median": values[0] if values else None, "p25": None, "p75": None, "n": len(values)}
    q = statistics.quantiles(values, n=4, method="inclusive")
    return {"median": statistics.median(values), "p25": q[0], "p75": q[2], "n": len(values)}


def clicks(desktop, driver, folder, set_name, first, repetitions):
    """Click → chart in one session: the first input is `first` ("click" or "key"), then
    clicks and access keys alternate in a random order. Milliseconds from the input sent
    to the chart painted."""
    process = subprocess.Popen([driver, folder, set_name, "--clicks"], env=desktop.env, stdin=subprocess.PIPE,
                               stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True, bufsize=1)
    times = {"click": [], "key": []}
    order = [first] + [kind for _ in range(repetitions) for kind in random.sample(["click", "key"], 2)]
    try:
        for kind in order:
            line = process.stdout.readline().split()
            if not line or line[0] != "ready":
                sys.exit(f"x11: o programa não ficou pronto ({line}; código {process.poll()})")
            time.sleep(0.15)  # the window manager gives the main window its focus back
            start = desktop.click(int(line[1]), int(line[2])) if kind == "click" else desktop.access_key("e")
            answer = process.stdout.readline().split()
            if not answer or answer[0] != "chart":
                sys.exit(f"x11: nenhum gráfico depois de {kind} ({answer})")
            times[kind].append((int(answer[1]) - start) / 1e6)
    finally:
        process.stdin.close()
        try:
            process.wait(timeout=10)
        except subprocess.TimeoutExpired:
            process.kill()
            process.wait()
    return {"first": times[first][0], "click": times["click"][1 if first == "click" else 0:],
            "key": times["key"][1 if first == "key" else 0:]}


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--driver", required=True, help="quelvar-startup")
    parser.add_argument("--data", required=True, help="bench_data, which makes the big-set databases")
    parser.add_argument("--folder", required=True)
    parser.add_argument("--set", required=True)
    parser.add_argument("--runs", type=int, default=11)
    parser.add_argument("--big", type=int, action="append", default=[], help="rows of one big set")
    parser.add_argument("--out", required=True)
    args = parser.parse_args()

    random.seed(2024)
    big_folders = {rows: subprocess.run([args.data, "big", str(rows)], check=True, capture_output=True,
                                        text=True).stdout.strip() for rows in args.big}
    desktop = Desktop()
    try:
        program = [args.driver, args.folder, args.set]
        timed_run(program, desktop.env)  # fills the file-system caches
        startup = [timed_run(program, desktop.env) for _ in range(args.runs)]

        first_click, first_key, later = [], [], {"click": [], "key": []}
        for i in range(max(3, args.runs // 2)):
            for first in ("click", "key"):
                session = clicks(desktop, args.driver, args.folder, args.set, first, 3 if i else 5)
                (first_click if first == "click" else first_key).append(session["first"])
                later["click"] += session["click"]
                later["key"] += session["key"]

        big = {}
        for rows, folder in big_folders.items():
            runs = [big_set(desktop, args.driver, folder) for _ in range(3)]

            def med(step, key="ms"):
                return statistics.median(r[step][key] for r in runs)

            big[str(rows)] = {
                "return_to_painted_ms": med("return"),
                "small_return_to_painted_ms": med("small"),
                "rss_base_mb": statistics.median(r["return_before"]["rss_kb"] for r in runs) / 1024,
                "rss_big_mb": med("return", "rss_kb") / 1024,
                "end_to_painted_ms": med("end"),
                "rss_end_mb": med("end", "rss_kb") / 1024,
                "all_to_painted_ms": med("all"),
                "copy_ms": med("copy"),
                "all_and_copy_ms": statistics.median(r["all"]["ms"] + r["copy"]["ms"] for r in runs),
                "copy_stall_ms": max(r["copy"]["stall_ms"] for r in runs),
                "copy_progress": all(r["copy"]["progress"] for r in runs),
                "hwm_copy_mb": max(max(r["all"]["hwm_kb"], r["copy"]["hwm_kb"]) for r in runs) / 1024,
                "rss_copied_mb": med("copy", "rss_kb") / 1024,
                "rss_before_copy_mb": statistics.median(r["all_before"]["rss_kb"] for r in runs) / 1024,
                "paste_ms": statistics.median(r["paste_ms"] for r in runs),
                "paste_lines": runs[-1]["paste_lines"],
                "hwm_paste_mb": max(r["take"]["hwm_kb"] for r in runs) / 1024,
                "rss_taken_mb": med("take", "rss_kb") / 1024,
                "rss_small_mb": med("small", "rss_kb") / 1024,
                "peer_copy_ms": peer_copy_ms(os.path.join(folder, "quelvar.mdb")),
            }
            # Del of the whole set, on a copy of the file each time.
            deletes = []
            for _ in range(3):
                with tempfile.TemporaryDirectory() as scratch:
                    shutil.copy(os.path.join(folder, "quelvar.mdb"), scratch)
                    deletes.append(big_set(desktop, args.driver, scratch, "return,all,delete"))
            big[str(rows)].update({
                "delete_ms": statistics.median(r["delete"]["ms"] for r in deletes),
                "hwm_delete_mb": max(r["delete"]["hwm_kb"] for r in deletes) / 1024,
                "rss_deleted_mb": statistics.median(r["delete"]["rss_kb"] for r in deletes) / 1024,
            })
    finally:
        desktop.close()

    result = {
        "startup": {step: statistics.median(r[step] for r in startup) for step in startup[0]},
        "runs": args.runs,
        "first_chart_click": spread(first_click),
        "first_chart_key": spread(first_key),
        "later_click": spread(later["click"]),
        "later_key": spread(later["key"]),
        "big_sets": big,
    }
    with open(args.out, "w") as f:
        json.dump(result, f, indent=1)


if __name__ == "__main__":
    main()
