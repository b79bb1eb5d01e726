#!/usr/bin/python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""Prints the benchmark table from the JSON files of one bench/run.

Every figure is a median; every ratio is between two figures of the same run.
"""

import json
import os
import platform
import statistics
import sys


def load(folder, name):
    path = os.path.join(folder, name)
    if not os.path.exists(path):
        return None
    with open(path) as f:
        return json.load(f)


def gbench_medians(data):
    """Median real time in µs of every benchmark of a Google Benchmark JSON file."""
    scale = {"ns": 1e-3, "us": 1.0, "ms": 1e3, "s": 1e6}
    found = {}
    for b in (data or {}).get("benchmarks", []):
        if b.get("aggregate_name") == "median" and not b.get("error_occurred"):
            name = b["run_name"].removesuffix("/manual_time")
            found[name] = b["real_time"] * scale[b["time_unit"]]
    return found


def duration(us):
    if us is None:
        return "–"
    if us >= 1000:
        return f"{us / 1000:.1f} ms" if us >= 10000 else f"{us / 1000:.2f} ms"
    return f"{us:.0f} µs" if us >= 100 else f"{us:.1f} µs"


def ratio(a, b):
    return f"{a / b:.2f}×" if a is not None and b else "–"


def verdict(ok):
    return "" if ok is None else (" ✔" if ok else " ✘")


def per_station(points):
    """Cost of each station from 10 to 100 stations, and what is left at 10 besides."""
    times = dict(points)
    if times.get(10) is None or times.get(100) is None:
        return None, None
    slope = (times[100] - times[10]) / 90
    return slope, times[10] - 10 * slope


def machine(context):
    model = "?"
    try:
        with open("/proc/cpuinfo") as f:
            for line in f:
                if line.startswith("model name"):
                    model = line.split(":", 1)[1].strip()
                    break
    except OSError:
        pass
    memory = ""
    try:
        with open("/proc/meminfo") as f:
            kb = int(f.readline().split()[1])
            memory = f", {kb / 1024 / 1024:.0f} GB"
    except (OSError, ValueError, IndexError):
        pass
    debian = ""
    try:
        with open("/etc/debian_version") as f:
            debian = f"Debian {f.read().strip()}, "
    except OSError:
        pass
    cpus = (context or {}).get("num_cpus", os.cpu_count())
    return f"{model}, {cpus} CPUs{memory}; {debian}Linux {platform.release()}"


def main():
    folder = sys.argv[1]
    lookup_json = load(folder, "lookup.json")
    export_json = load(folder, "export.json")
    click_json = load(folder, "click.json")
    lookup = gbench_medians(lookup_json)
    export = gbench_medians(export_json)
    click = gbench_medians(click_json)
    paste = gbench_medians(load(folder, "paste.json"))
    # The peer ran in the same repetitions as our whole export, each pair in a random order.
    paired = {b["name"]: b for b in (load(folder, "peer.json") or {}).get("benchmarks", [])}
    peer = {name: b["median_us"] for name, b in paired.items()}
    startup = load(folder, "startup.json")

    rows = []

    def row(figure, ours, peer_name="", theirs=None, goal="", ok=None):
        rows.append((figure, duration(ours), peer_name, duration(theirs) if peer_name else "",
                     ratio(ours, theirs) if peer_name else "", goal + verdict(ok)))

    sizes = {1000: "10³", 100000: "10⁵", 1000000: "10⁶"}
    for records, label in sizes.items():
        for stations in (10, 50, 100):
            ours = lookup.get(f"lookup/store/{records}/{stations}")
            floor = lookup.get(f"lookup/sqlite/{records}/{stations}")
            goal, ok = "", None
            if records == 1000000 and stations == 100 and ours is not None:
                goal, ok = "< 1 ms, ≤ 1.3×", ours < 1000 and floor and ours / floor <= 1.3
            row(f"Lookup: {stations} stations of {label} rows, the text of every cell", ours,
                "SQLite C API, same query, text of every cell", floor, goal, ok)
    row("Lookup: 100 of 10⁶, data source alone (no grid)", lookup.get("lookup/refresh/1000000/100"),
        "SQLite C API", lookup.get("lookup/sqlite/1000000/100"))

    def e(name):
        return export.get(name)

    row("Export 100: gathering", e("export/gather/100"))
    row("Export 100: workbook and chart steps, with the fit", e("export/build/100"))
    row("Export 100: .xlsx written in one pass (the working copy)", e("export/write/100"),
        "libxlsxwriter and a libzip pass", e("export/write-libxlsxwriter/100"))
    row("Export 100: .xlsx written in one pass (the working copy)", e("export/write/100"), "bare zip (zlib, memory)",
        e("export/zip-zlib/100"))
    for name, what, goal in (("export/peer-xlsxwriter-file/100", "file with file", True),
                             ("export/peer-xlsxwriter/100", "memory with memory", False)):
        pair = paired.get(name)
        if not pair or "ratio" not in pair:
            continue
        ours, theirs, r = pair["ours_median_us"], pair["median_us"], pair["ratio"]
        ok = None
        if goal:
            ok = ours < 3000 and r["median"] < 0.6
        rows.append((f"Export 100: whole, without the window, {what}, another set each repetition", duration(ours),
                     "python3-xlsxwriter, same repetitions", duration(theirs),
                     f"{r['median']:.2f}× ({r['p25']:.2f}–{r['p75']:.2f})",
                     ("< 3 ms, < 0.6× the peer" + verdict(ok)) if goal else ""))
    whole = e("export/whole/100")
    row("Export 100: whole, without the window (file), another set each repetition", whole, "bare zip (zlib, memory)",
        e("export/zip-zlib/100"))
    row("Export 100: whole (file), the same set every repetition: nothing kept from the last", e("export/whole-sameset/100"),
        "another set each repetition", whole)
    row("Export 100: whole, without the window (memory), another set each repetition", e("export/whole-memory/100"),
        "same parts, libzip in memory", e("export/zip-libzip/100"))
    first_export = load(folder, "first-export.json")
    if first_export:
        ours = first_export["median_us"]
        row(f"Export 100: the first of a fresh process, to its working copy ({first_export['runs']} processes)", ours,
            "another set each repetition", whole, "< 3 ms", ours < 3000)
    saved = e("export/save/100")
    row("Salvar: the workbook of 100 stations to a .xlsx, with its fsync", saved, "the working copy, without it",
        e("export/write/100"), "< 5 ms", None if saved is None else saved < 5000)

    window = click.get("click/chart/100")
    first = startup["then_chart"]["first_chart"] * 1000 if startup and "then_chart" in startup else None
    row("Click to chart: 100 stations, first chart of the session", first, "gathering and steps alone",
        e("export/model/100"), "< 100 ms", None if first is None else first < 100000)
    row("Click to chart: 100 stations, later clicks", window, "gathering and steps alone", e("export/model/100"),
        "< 100 ms", None if window is None else window < 100000)

    focus = click.get("namebox/focus/1000000")
    row("Name box, file of 10⁶ rows, after a write of the shown set: the focus into it", focus,
        "", None, "< 16 ms", None if focus is None else focus < 16000)
    letter = click.get("namebox/letter/1000000")
    row("Name box, file of 10⁶ rows, after a write: the focus, then a letter typed → its names offered", letter)

    pasted = paste.get("paste/grid/10000")
    row("Paste: 10⁴ lines on the new-row line, through the grid", pasted, "reading and checking alone",
        paste.get("paste/read-and-check/10000"), "< 1 s", None if pasted is None else pasted < 1e6)

    if startup:
        p, b = startup["program"], startup["bare"]
        shown = p.get("lookup_painted", 0) * 1000
        row("Start-up (no splash wait): main window painted", p.get("main_painted", 0) * 1000, "empty Qt main window",
            b.get("painted", 0) * 1000)
        row("Start-up (no splash wait): with a 100-station set painted", shown, "empty Qt main window",
            b.get("painted", 0) * 1000, "< 150 ms", shown < 150000)

    big_startup = load(folder, "startup-1e6.json")
    if startup and big_startup:
        def beyond(run):  # from the splash painted to the main window painted
            return (run["main_painted"] - run["splash_painted"]) * 1000
        small, big = beyond(startup["program"]), beyond(big_startup["program"])
        row("Start-up beyond the splash: main window painted, file of 10⁶ rows", big, "file of 10⁵ rows", small,
            "< 120 ms, the same within noise", big < 120000 and big <= small * 1.15)
        rows.append(("Start-up: peak resident memory (VmHWM), file of 10⁶ rows", f"{big_startup['program_rss_mb']:.1f} MB",
                     "file of 10⁵ rows", f"{startup['program_rss_mb']:.1f} MB",
                     ratio(big_startup["program_rss_mb"], startup["program_rss_mb"]), ""))

    x11 = load(folder, "x11.json")
    if x11:
        for key, what in (("click", "a real click"), ("key", "the access key Alt+E")):
            first, later = x11[f"first_chart_{key}"], x11[f"later_{key}"]
            for label, figure in (("first chart of the session", first), ("later", later)):
                if figure["median"] is None:
                    continue
                ours = figure["median"] * 1000
                spread_text = (f" ({figure['p25']:.0f}–{figure['p75']:.0f} ms, {figure['n']})"
                               if figure["p25"] is not None else "")
                rows.append((f"Click to chart on X11 (Xvfb, openbox), by {what}: {label}", duration(ours) + spread_text,
                             "", "", "", "< 100 ms" + verdict(ours < 100000)))
        s = x11["startup"]
        row("Start-up on X11 (no splash wait): main window painted", s["main_painted"] * 1000)
        shown = s["lookup_painted"] * 1000
        row("Start-up on X11 (no splash wait): with a 100-station set painted", shown, goal="< 150 ms",
            ok=shown < 150000)
        powers = {10000: "10⁴", 100000: "10⁵", 1000000: "10⁶"}
        hundred = s["lookup_painted"] - s["return"]  # a 100-station set, Return → painted
        for rows_text, big in sorted(x11.get("big_sets", {}).items(), key=lambda item: int(item[0])):
            label = powers.get(int(rows_text), rows_text)
            painted = big["return_to_painted_ms"]
            if "copy_ms" in big:  # both Returns sent through XTEST, in the same session
                small_set = big["small_return_to_painted_ms"]
                goal, ok = ("≤ 2× the small set", painted <= 2 * small_set) if rows_text == "1000000" else ("", None)
                row(f"One set of {label} rows on X11: Return (XTEST) → grid painted", painted * 1000,
                    "a 10-station set, Return (XTEST) → painted", small_set * 1000, goal, ok)
            else:
                goal, ok = ("≤ 2× the 100-station set", painted <= 2 * hundred) if rows_text == "1000000" else ("", None)
                row(f"One set of {label} rows on X11: Return → grid painted", painted * 1000,
                    "a 100-station set, Return → painted", hundred * 1000, goal, ok)
            rows.append((f"One set of {label} rows: resident memory after it painted", f"{big['rss_big_mb']:.0f} MB",
                         "", "", "", "< 80 MB" + verdict(big["rss_big_mb"] < 80)))
            if "rss_end_mb" in big:
                row(f"One set of {label} rows on X11: Ctrl+End → its last rows painted", big["end_to_painted_ms"] * 1000)
                rows.append((f"One set of {label} rows: resident memory after Ctrl+End painted its last rows",
                             f"{big['rss_end_mb']:.0f} MB", "", "", "", "< 80 MB" + verdict(big["rss_end_mb"] < 80)))
            if "copy_ms" in big:
                copied = big["all_and_copy_ms"]
                goal, ok = "", None
                if rows_text == "1000000":
                    goal, ok = "≤ 1.5× the peer", copied <= 1.5 * big["peer_copy_ms"]
                row(f"One set of {label} rows on X11: Ctrl+A, Ctrl+C → on the clipboard ({big['paste_lines']} lines)",
                    copied * 1000, "sqlite3 -separator TAB, the same rows to a file", big["peer_copy_ms"] * 1000, goal, ok)
                row(f"One set of {label} rows on X11: of which Ctrl+A → selection painted", big["all_to_painted_ms"] * 1000)
                stall = big["copy_stall_ms"]
                rows.append((f"One set of {label} rows: longest time the window did not paint during the copy",
                             duration(stall * 1000) + (", progress bar shown" if big["copy_progress"] else ""),
                             "", "", "", "≤ 100 ms" + verdict(stall <= 100)))
                rows.append((f"One set of {label} rows: peak resident memory (VmHWM) during Ctrl+A, Ctrl+C",
                             f"{big['hwm_copy_mb']:.0f} MB", "", "", "", "< 150 MB" + verdict(big["hwm_copy_mb"] < 150)))
                row(f"One set of {label} rows: pasted into another program (xclip -o)", big["paste_ms"] * 1000)
                rows.append((f"One set of {label} rows: peak resident memory (VmHWM) while it pasted",
                             f"{big['hwm_paste_mb']:.0f} MB", "", "", "", ""))
                taken, before = big["rss_taken_mb"], big["rss_before_copy_mb"]
                rows.append((f"One set of {label} rows: resident memory once another program took the clipboard",
                             f"{taken:.0f} MB", "before Ctrl+A", f"{before:.0f} MB", "",
                             "within 10 MB of it" + verdict(taken - before <= 10)))
            if "delete_ms" in big:
                row(f"One set of {label} rows on X11: Ctrl+A, Del → the empty grid painted", big["delete_ms"] * 1000)
                rows.append((f"One set of {label} rows: peak resident memory (VmHWM) during Del, and after it "
                             "(the rows kept for Ctrl+Z)", f"{big['hwm_delete_mb']:.0f} MB, {big['rss_deleted_mb']:.0f} MB",
                             "", "", "", ""))
            base = big.get("rss_base_mb")
            rows.append((f"One set of {label} rows: resident memory after a 10-station set painted next",
                         f"{big['rss_small_mb']:.0f} MB", "before the big set" if base else "",
                         f"{base:.0f} MB" if base else "", "",
                         ("within 10 MB of it" + verdict(big["rss_small_mb"] - base <= 10)) if base else ""))

    growth = []
    for title, source, pattern in (
        ("export, whole", export, "export/whole/{}"),
        ("export, gathering", export, "export/gather/{}"),
        ("export, steps with the fit", export, "export/build/{}"),
        ("export, file", export, "export/write/{}"),
        ("export floor, bare zip (zlib)", export, "export/zip-zlib/{}"),
        ("export peer, python3-xlsxwriter, file", peer, "export/peer-xlsxwriter-file/{}"),
        ("export peer, python3-xlsxwriter, memory", peer, "export/peer-xlsxwriter/{}"),
        ("lookup in 10⁶ rows", lookup, "lookup/store/1000000/{}"),
        ("lookup in 10⁶ rows, data source alone", lookup, "lookup/refresh/1000000/{}"),
        ("lookup floor, SQLite C API", lookup, "lookup/sqlite/1000000/{}"),
        ("click to chart", click, "click/chart/{}"),
    ):
        points = [(n, source.get(pattern.format(n))) for n in (10, 50, 100)]
        if all(t is None for _, t in points):
            continue
        slope, intercept = per_station(points)
        growth.append((title, *[duration(t) for _, t in points], duration(slope), duration(intercept)))

    context = (lookup_json or export_json or {}).get("context")
    load_avg = (context or {}).get("load_avg")
    load_text = f" Load average when the lookups began: {', '.join(f'{x:.1f}' for x in load_avg)}." if load_avg else ""
    print(f"Machine: {machine(context)}.{load_text} All figures are medians; each ratio is ours ÷ the other,"
          " from the same run; against the peer, the median of the ratios of pairs timed in the same repetition,"
          " with their 25th–75th percentiles.\n")
    print("| Figure | Median | Against | Its median | Ratio | Goal |")
    print("|---|---:|---|---:|---:|---|")
    for r in rows:
        print("| " + " | ".join(r) + " |")
    if startup:
        rss, bare_rss = startup["program_rss_mb"], startup["bare_rss_mb"]
        print(f"| Start-up: peak resident memory | {rss:.1f} MB | empty Qt main window | {bare_rss:.1f} MB | "
              f"{rss / bare_rss:.2f}× | < 80 MB{verdict(rss < 80)} |")
        if "then_chart_rss_mb" in startup:
            chart_rss = startup["then_chart_rss_mb"]
            print(f"| Start-up, then the first chart: peak resident memory | {chart_rss:.1f} MB | empty Qt main window | "
                  f"{bare_rss:.1f} MB | {chart_rss / bare_rss:.2f}× |  |")
    imported = load(folder, "import.json")

    def ratio_text(run):
        # Pairs timed one after the other: the median of their ratios, with its quartiles.
        if "ratio_quartiles" in run:
            low, high = run["ratio_quartiles"]
            return f"{run['ratio']:.2f}× ({low:.2f}–{high:.2f})"
        return f"{run['ours_s'] / run['sqlite3_s']:.2f}×"

    if imported:
        n = f"{imported['rows']:,}".replace(",", " ")
        print(f"| CSV import of {n} rows ({imported['csv_mb']:.0f} MB), quelvar-db import | {imported['ours_s']:.2f} s | "
              f"sqlite3 .import, same pairs | {imported['sqlite3_s']:.2f} s | {ratio_text(imported)} | "
              f"≤ 1.1×{verdict(imported['ratio'] <= 1.1)} |")
        rss = imported["ours_rss_mb"]
        print(f"| CSV import of {n} rows: peak resident memory | {rss:.1f} MB | sqlite3 .import | "
              f"{imported['sqlite3_rss_mb']:.1f} MB | {rss / imported['sqlite3_rss_mb']:.2f}× | < 40 MB{verdict(rss < 40)} |")
    if growth:
        print("\nGrowth with the set (per station: from 10 to 100 stations; fixed: the time at 10 less 10 stations' worth):\n")
        print("| Figure | 10 | 50 | 100 | per station | fixed |")
        print("|---|---:|---:|---:|---:|---:|")
        for g in growth:
            print("| " + " | ".join(g) + " |")
    if startup:
        p = startup["program"]
        steps = [("main", "process started → main()"), ("application", "QApplication and set-up"),
                 ("splash_painted", "splash painted"), ("loaded", "main window built, database opened"),
                 ("main_painted", "main window painted"), ("looked_up", "set looked up"),
                 ("lookup_painted", "grid painted with the set")]
        print(f"\nStart-up steps (median of {startup['runs']} runs, ms from process start): "
              + "; ".join(f"{label} {p[key]:.1f}" for key, label in steps if key in p) + ".")


if __name__ == "__main__":
    main()
