#!/usr/bin/python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""Start-up figures: runs quelvar-startup again and again and keeps the medians.

Each run is timed from the moment before this script starts the process to the marks
the process prints (CLOCK_MONOTONIC on both sides), so loading the program and its
libraries counts. The peak resident memory comes from /usr/bin/time -v.
"""

import argparse
import json
import os
import re
import statistics
import subprocess
import sys
import time


def timed_run(command, env):
    start = time.monotonic_ns()
    done = subprocess.run(command, env=env, capture_output=True, text=True)
    if done.returncode != 0:
        sys.exit(f"startup: {' '.join(command)} saiu com {done.returncode}:\n{done.stderr}")
    marks = json.loads(done.stdout.strip().splitlines()[-1])
    return {step: (ns - start) / 1e6 for step, ns in marks.items()}


def peak_rss_mb(command, env):
    done = subprocess.run(["/usr/bin/time", "-v", *command], env=env, capture_output=True, text=True)
    if done.returncode != 0:
        sys.exit(f"startup: /usr/bin/time -v {' '.join(command)} saiu com {done.returncode}:\n{done.stderr}")
    kb = re.search(r"Maximum resident set size \(kbytes\): (\d+)", done.stderr)
    return int(kb.group(1)) / 1024


def medians(runs):
    return {step: statistics.median(run[step] for run in runs) for step in runs[0]}


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--driver", required=True)
    parser.add_argument("--folder", required=True)
    parser.add_argument("--set", required=True)
    parser.add_argument("--runs", type=int, default=21)
    parser.add_argument("--out", required=True)
    args = parser.parse_args()

    env = dict(os.environ, QT_QPA_PLATFORM="offscreen")
    program = [args.driver, args.folder, args.set]
    chart = [*program, "--then-chart"]
    bare = [args.driver, "--bare"]
    for command in (program, chart, bare):  # the first start fills the file-system caches
        timed_run(command, env)

    program_runs, chart_runs, bare_runs = [], [], []
    for _ in range(args.runs):  # interleaved, so all see the same machine
        program_runs.append(timed_run(program, env))
        chart_runs.append(timed_run(chart, env))
        bare_runs.append(timed_run(bare, env))
    for run in chart_runs:
        run["first_chart"] = run["chart_painted"] - run["clicked"]
    result = {
        "program": medians(program_runs),
        "then_chart": medians(chart_runs),
        "bare": medians(bare_runs),
        "program_rss_mb": statistics.median(peak_rss_mb(program, env) for _ in range(3)),
        "then_chart_rss_mb": statistics.median(peak_rss_mb(chart, env) for _ in range(3)),
        "bare_rss_mb": statistics.median(peak_rss_mb(bare, env) for _ in range(3)),
        "runs": args.runs,
    }
    with open(args.out, "w") as f:
        json.dump(result, f, indent=1)


if __name__ == "__main__":
    main()
