#!/usr/bin/python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""CSV import figures: `quelvar-db import` of a generated file of 10⁶ rows, against the
sqlite3 tool's `.import` of the same file into the same table.

Each run imports into a fresh database made by `quelvar-db create` (the table and its
index on nome), timed from the process start to its end, with the peak resident memory
from /usr/bin/time -v. The two programs run in pairs, in a random order within each pair,
so both see the same machine; the ratio is the median of the pairs' ratios. The file is
made once and kept in the data folder.
"""

import argparse
import json
import os
import random
import re
import statistics
import subprocess
import sys
import tempfile


def make_csv(path, rows):
    """Rows in sets of 40, names and numbers as a spreadsheet of stations holds them."""
    if os.path.exists(path):
        return
    generator = random.Random(1)
    with open(path + ".tmp", "w", encoding="utf-8") as f:
        f.write("nome,posto,rio,area,vazao\n")
        for i in range(rows):
            f.write("conjunto%d,Posto %d,Rio %d,%.3f,%.2f\n"
                    % (i // 40, i, i % 997, generator.uniform(10, 90000), generator.uniform(1, 5000)))
    os.replace(path + ".tmp", path)


def timed(command):
    done = subprocess.run(["/usr/bin/time", "-v", *command], capture_output=True, text=True)
    if done.returncode != 0:
        sys.exit(f"importcsv: {' '.join(command)} saiu com {done.returncode}:\n{done.stderr}")
    wall = re.search(r"Elapsed \(wall clock\) time \(h:mm:ss or m:ss\): (?:(\d+):)?(\d+):([\d.]+)", done.stderr)
    seconds = int(wall.group(1) or 0) * 3600 + int(wall.group(2)) * 60 + float(wall.group(3))
    kb = int(re.search(r"Maximum resident set size \(kbytes\): (\d+)", done.stderr).group(1))
    return seconds, kb / 1024


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--tool", required=True, help="the built quelvar-db")
    parser.add_argument("--data", required=True, help="folder where the CSV file is kept")
    parser.add_argument("--rows", type=int, default=1_000_000)
    parser.add_argument("--runs", type=int, default=9)
    parser.add_argument("--out", required=True)
    args = parser.parse_args()

    os.makedirs(args.data, exist_ok=True)
    csv = os.path.join(args.data, f"postos-{args.rows}.csv")
    make_csv(csv, args.rows)
    ours, peer = [], []
    with tempfile.TemporaryDirectory() as folder:
        order = random.Random(2)
        for run in range(args.runs):
            pair = [("ours", ours), ("sqlite3", peer)]
            order.shuffle(pair)
            for who, results in pair:
                database = os.path.join(folder, f"{who}-{run}.mdb")
                subprocess.run([args.tool, "create", database], check=True, capture_output=True)
                if who == "ours":
                    results.append(timed([args.tool, "import", database, csv]))
                else:
                    results.append(timed(["sqlite3", database, f".import --csv --skip 1 {csv} quelvar"]))
                os.remove(database)
    result = {
        "rows": args.rows,
        "csv_mb": os.path.getsize(csv) / 1e6,
        "runs": args.runs,
        "ours_s": statistics.median(s for s, _ in ours),
        "ours_rss_mb": statistics.median(m for _, m in ours),
        "sqlite3_s": statistics.median(s for s, _ in peer),
        "sqlite3_rss_mb": statistics.median(m for _, m in peer),
        # Each run beside its peer's: the machine's load shows in both.
        "ours_runs_s": [s for s, _ in ours],
        "sqlite3_runs_s": [s for s, _ in peer],
    }
    ratios = sorted(o / p for (o, _), (p, _) in zip(ours, peer))
    result["ratio"] = statistics.median(ratios)
    quartiles = statistics.quantiles(ratios, n=4)
    result["ratio_quartiles"] = [quartiles[0], quartiles[2]]
    with open(args.out, "w") as f:
        json.dump(result, f, indent=1)
    print(json.dumps(result))


if __name__ == "__main__":
    main()
