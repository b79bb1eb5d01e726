# SPDX-License-Identifier: GPL-3.0-or-later
"""Checks `quelvar-db estimar` and `diagnostico` against a computation of its own.

The prediction interval, the fit and the station table of a noisy 25-station set are
worked out here with the standard library alone (the t distribution from its closed
form for whole degrees of freedom, inverted by bisection) and must agree with the tool
to 1e-9 relative. The influence mark of a small set is held to SciPy's median of the F
distribution. Run with the tool's path as the only argument.
"""

import csv
import io
import math
import os
import sqlite3
import subprocess
import sys
import tempfile

from scipy.stats import f as f_distribution

TOOL = sys.argv[1]


def influence_threshold(n):
    """Cook's distance above which a station is influential: F₀.₅(2, n − 2) below 10 stations, else 4/n."""
    return float(f_distribution.median(2, n - 2)) if n < 10 else 4 / n
failures = []


def check(condition, message):
    if not condition:
        failures.append(message)


def close(actual, expected, what, tolerance=1e-9):
    check(abs(actual - expected) <= tolerance * abs(expected),
          f"{what}: {actual!r} != {expected!r}")


def t_cdf(t, nu):
    # Abramowitz & Stegun 26.7.3 and 26.7.4.
    theta = math.atan(t / math.sqrt(nu))
    c2 = math.cos(theta) ** 2
    if nu % 2 == 1:
        total = 0.0
        if nu > 1:
            term = total = 1.0
            for j in range(1, (nu - 3) // 2 + 1):
                term *= (2 * j) / (2 * j + 1) * c2
                total += term
            total *= math.sin(theta) * math.cos(theta)
        a = 2 / math.pi * (theta + total)
    else:
        term = total = 1.0
        for j in range(1, (nu - 2) // 2 + 1):
            term *= (2 * j - 1) / (2 * j) * c2
            total += term
        a = math.sin(theta) * total
    return 0.5 + 0.5 * a


def t_quantile(p, nu):
    lo, hi = 0.0, 1000.0
    for _ in range(400):
        mid = (lo + hi) / 2
        if t_cdf(mid, nu) < p:
            lo = mid
        else:
            hi = mid
    return (lo + hi) / 2


def noisy_stations():
    """25 stations, areas spread over 10…20000 km², q = 900·A^−0.45 with scatter."""
    seed = 20261218
    rows = []
    for k in range(25):
        seed = (seed * 1103515245 + 12345) % 2 ** 31
        u = seed / 2 ** 31
        area = round(10 * 2000 ** (k / 24) * (1 + 0.3 * (u - 0.5)), 2)
        seed = (seed * 1103515245 + 12345) % 2 ** 31
        noise = sum(((seed >> s) & 255) / 255 - 0.5 for s in (0, 8, 16))
        q = 900 * area ** -0.45 * math.exp(0.25 * noise + (0.6 if k == 17 else 0))
        rows.append((f"Posto {k + 1}", "Rio \"Largo\", alto" if k % 5 == 0 else f"Rio {k % 4}",
                     area, round(q * area / 1000, 4)))
    return rows


def fit(rows):
    xs = [math.log(r[2]) for r in rows]
    ys = [math.log(r[3] * 1000.0 / r[2]) for r in rows]
    n = len(rows)
    # Normal equations in raw sums, unlike the tool's deviations from the means.
    sx, sy = sum(xs), sum(ys)
    sxx_raw = sum(x * x for x in xs)
    sxy_raw = sum(x * y for x, y in zip(xs, ys))
    b = (n * sxy_raw - sx * sy) / (n * sxx_raw - sx * sx)
    ln_a = (sy - b * sx) / n
    e = [y - ln_a - b * x for x, y in zip(xs, ys)]
    mean_x = sx / n
    sxx = sxx_raw - sx * sx / n
    mean_y = sy / n
    syy = sum((y - mean_y) ** 2 for y in ys)
    sse = sum(v * v for v in e)
    return dict(n=n, b=b, a=math.exp(ln_a), r2=1 - sse / syy, s=math.sqrt(sse / (n - 2)),
                mean_x=mean_x, sxx=sxx, xs=xs, e=e)


def run(*args):
    return subprocess.run([TOOL, *args], capture_output=True, text=True, encoding="utf-8")


def parse(stdout):
    pairs = [line.split(": ", 1) for line in stdout.splitlines()]
    return [p[0] for p in pairs], dict(pairs)


NAMES = ["a", "b", "r2", "n", "s", "area", "confianca", "q", "q_inf", "q_sup", "Q", "Q_inf",
         "Q_sup", "extrapolacao"]

with tempfile.TemporaryDirectory() as folder:
    db = os.path.join(folder, "quelvar.mdb")
    con = sqlite3.connect(db)
    con.execute("CREATE TABLE quelvar (nome TEXT, posto TEXT, rio TEXT, area REAL, vazao REAL)")
    rows = noisy_stations()
    con.executemany("INSERT INTO quelvar VALUES ('ruidoso', ?, ?, ?, ?)", rows)
    con.executemany("INSERT INTO quelvar VALUES ('dois', ?, ?, ?, ?)",
                    [("A", "R", 10.0, 0.5), ("B", "R", 1000.0, 5.0)])
    con.execute("INSERT INTO quelvar VALUES ('um', 'A', 'R', 10.0, 0.5)")
    # Five stations whose first has a Cook's distance of 0.830: above 4/5, below F₀.₅(2, 3).
    five = []
    for i, noise in enumerate([0.13, -0.1, 0.1, -0.1, 0.05]):
        area = math.exp(i + 1)
        five.append((f"C{i + 1}", "R", area, math.exp(2 - 0.4 * (i + 1) + noise) * area / 1000))
    con.executemany("INSERT INTO quelvar VALUES ('cinco', ?, ?, ?, ?)", five)
    con.executemany("INSERT INTO quelvar VALUES ('largo', ?, ?, ?, ?)",
                    [("A", "R", 12.5, 1.0), ("B", "R", 300.0, 9.0), ("C", "R", 7000.0, 80.0)])
    con.commit()
    con.close()

    f = fit(rows)
    areas = [r[2] for r in rows]
    for area, confidence in [(350.0, None), (350.0, "0.95"), (5.5, "0.80"), (60000.0, "0.90")]:
        args = ["estimar", db, "ruidoso", repr(area)] + (["--confianca", confidence] if confidence else [])
        result = run(*args)
        check(result.returncode == 0, f"{args}: exit {result.returncode}, {result.stderr}")
        names, values = parse(result.stdout)
        check(names == NAMES, f"{args}: names {names}")
        level = float(confidence or "0.90")
        t = t_quantile(1 - (1 - level) / 2, f["n"] - 2)
        dx = math.log(area) - f["mean_x"]
        factor = math.exp(t * f["s"] * math.sqrt(1 + 1 / f["n"] + dx * dx / f["sxx"]))
        q = f["a"] * area ** f["b"]
        Q = q * area / 1000
        expected = dict(a=f["a"], b=f["b"], r2=f["r2"], s=f["s"], area=area, confianca=level, q=q,
                        q_inf=q / factor, q_sup=q * factor, Q=Q, Q_inf=Q / factor, Q_sup=Q * factor)
        for name, value in expected.items():
            text = values.get(name, "")
            check("," not in text, f"{args}: {name} written with a comma: {text}")
            close(float(text), value, f"{args} {name}")
        check(values.get("n") == "25", f"{args}: n = {values.get('n')}")
        outside = area < min(areas) or area > max(areas)
        check(values.get("extrapolacao") == ("sim" if outside else "nao"), f"{args}: extrapolacao")
        check(("extrapolação" in result.stderr) == outside, f"{args}: warning {result.stderr!r}")

    result = run("diagnostico", db, "ruidoso")
    check(result.returncode == 0, f"diagnostico: exit {result.returncode}")
    table = list(csv.reader(io.StringIO(result.stdout)))
    check(table[0] == ["posto", "rio", "area", "q", "residuo", "alavancagem", "cook", "marca"],
          f"diagnostico header {table[0]}")
    by_name = {row[0]: row for row in table[1:]}
    check(len(by_name) == 25, f"diagnostico: {len(by_name)} stations")
    sizes = [abs(float(row[4])) for row in table[1:]]
    check(sizes == sorted(sizes, reverse=True), "diagnostico: not sorted by |r|")
    for k, row in enumerate(rows):
        got = by_name[row[0]]
        check(got[1] == row[1], f"{row[0]}: rio {got[1]!r}")
        h = 1 / f["n"] + (f["xs"][k] - f["mean_x"]) ** 2 / f["sxx"]
        r = f["e"][k] / (f["s"] * math.sqrt(1 - h))
        d = r * r * h / (2 * (1 - h))
        close(float(got[5]), h, f"{row[0]} leverage")
        close(float(got[4]), r, f"{row[0]} studentized residual", 1e-8)
        close(float(got[6]), d, f"{row[0]} Cook", 1e-8)
        marks = [m for m, on in (("discrepante", abs(r) > 2), ("influente", d > influence_threshold(f["n"]))) if on]
        check(got[7] == " e ".join(marks), f"{row[0]}: mark {got[7]!r}, expected {marks}")
    check(any(row[7] for row in table[1:]), "the odd station is not marked")

    # Texts that start like a formula come out with the apostrophe a spreadsheet reads as text.
    con = sqlite3.connect(db)
    formulas = [("=HYPERLINK(\"http://x\",\"y\")", "@rio", 10.0, 1.0), ("-5", "+1+2", 100.0, 4.0),
                ("'=1", "'rio", 1000.0, 20.0)]
    con.executemany("INSERT INTO quelvar VALUES ('formulas', ?, ?, ?, ?)", formulas)
    con.commit()
    con.close()
    result = run("diagnostico", db, "formulas")
    check(result.returncode == 0, f"diagnostico formulas: exit {result.returncode} {result.stderr}")
    written = {(row[0], row[1]) for row in list(csv.reader(io.StringIO(result.stdout)))[1:]}
    expected = {("'=HYPERLINK(\"http://x\",\"y\")", "'@rio"), ("-5", "'+1+2"), ("''=1", "'rio")}
    check(written == expected, f"diagnostico formulas: {written}")

    result = run("diagnostico", db, "cinco")
    check(result.returncode == 0, f"diagnostico cinco: exit {result.returncode}")
    table = {row[0]: row for row in list(csv.reader(io.StringIO(result.stdout)))[1:]}
    threshold = influence_threshold(5)
    for name, row in table.items():
        d = float(row[6])
        check(row[7] == ("influente" if d > threshold else ""), f"cinco {name}: mark {row[7]!r} with D = {d}")
    check(4 / 5 < float(table["C1"][6]) < threshold, f"cinco C1: D = {table['C1'][6]}")

    result = run("estimar", db, "dois", "100")
    names, values = parse(result.stdout)
    check(result.returncode == 0 and names == NAMES, f"two stations: {result.returncode} {names}")
    check(all(values[k] == "" for k in ("s", "q_inf", "q_sup", "Q_inf", "Q_sup")), f"two stations: {values}")
    close(float(values["q"]), math.sqrt(50.0 * 5.0), "two stations q", 1e-12)
    check("3" in result.stderr and "intervalo" in result.stderr, f"two stations: {result.stderr!r}")

    # A Portuguese message writes its numbers as the program's windows do: plain digits
    # and a decimal comma, while the values on standard output keep their dot.
    for area, shown in [("100000", "100000"), ("0.5", "0,5"), ("25000000", "25000000")]:
        result = run("estimar", db, "largo", area)
        names, values = parse(result.stdout)
        check(result.returncode == 0 and values.get("extrapolacao") == "sim", f"largo {area}: {result.returncode}")
        expected = (f"aviso: a área {shown} km² está fora da faixa das áreas dos postos (12,5 a 7000 km²): "
                    "é uma extrapolação.")
        check(expected in result.stderr, f"largo {area}: warning {result.stderr!r}, expected {expected!r}")

    for args in (["estimar", db, "um", "100"], ["diagnostico", db, "um"],
                 ["estimar", db, "nenhum", "100"], ["estimar", os.path.join(folder, "falta.mdb"), "um", "1"]):
        result = run(*args)
        check(result.returncode == 1 and result.stdout == "" and result.stderr.strip(),
              f"{args[0]} {args[2]}: exit {result.returncode}, out {result.stdout!r}, err {result.stderr!r}")
    check(not os.path.exists(os.path.join(folder, "falta.mdb")), "a missing database was created")

    for args in (["estimar", db, "ruidoso", "12,5"], ["estimar", db, "ruidoso", "0"],
                 ["estimar", db, "ruidoso", "10", "--confianca", "90"], ["estimar", db, "ruidoso"]):
        result = run(*args)
        check(result.returncode == 2 and result.stdout == "", f"{args}: exit {result.returncode}")

for failure in failures:
    print("FAIL:", failure)
print(f"{len(failures)} failures")
sys.exit(1 if failures else 0)
