# SPDX-License-Identifier: GPL-3.0-or-later
"""Checks every figure `quelvar-db serie` prints for a real portal file.

The file is read here on its own (Windows-1252, the month lines, level 2 over level 1),
the years, maxima, low flows and duration curve are worked out with the standard
library, and SciPy's distributions give the quantiles (ppf), the Kolmogorov–Smirnov
distances (cdf) and the two-parameter Weibull's maximum-likelihood fit. The tool's lines
must agree to 1e-9 relative, its Weibull Q7,10 to 1e-6. Run with the tool's path and the
file's path as arguments.
"""

import datetime
import math
import os
import sqlite3
import subprocess
import sys
import tempfile
import zipfile

import numpy as np
from scipy import optimize, stats
from scipy.special import gamma as gamma_function

TOOL, FILE = sys.argv[1], sys.argv[2]
if not os.path.isfile(FILE):
    print("SKIP: the portal's file is not at %s" % FILE)
    sys.exit(77)
PERIODS = [2, 5, 10, 25, 50, 100, 500, 1000, 10000]
failures = []


def read_portal(path, checked_only):
    text = open(path, "rb").read().decode("cp1252")
    lines = text.split("\r\n")
    start = next(i for i, l in enumerate(lines) if l.startswith("EstacaoCodigo;"))
    titles = lines[start].split(";")
    months = {}
    code = None
    for line in lines[start + 1:]:
        if not line:
            continue
        f = dict(zip(titles, line.split(";")))
        code = f["EstacaoCodigo"]
        level = int(f["NivelConsistencia"])
        first = datetime.datetime.strptime(f["Data"], "%d/%m/%Y").date()
        assert first.day == 1
        months.setdefault((first.year, first.month), {})[level] = f
    flows = {}
    for (year, month), levels in months.items():
        if checked_only and 2 not in levels:
            continue
        f = levels.get(2, levels.get(1))
        day = datetime.date(year, month, 1)
        while day.month == month:
            v = f["Vazao%02d" % day.day]
            flows[day] = float(v.replace(",", ".")) if v else None
            day += datetime.timedelta(days=1)
    return code, flows


def years(flows, start_month, tolerance):
    def holding(d):
        return d.year if d.month >= start_month else d.year - 1
    first, last = min(flows), max(flows)
    out = []
    for y in range(holding(first), holding(last) + 1):
        begin, end = datetime.date(y, start_month, 1), datetime.date(y + 1, start_month, 1)
        days = [begin + datetime.timedelta(days=k) for k in range((end - begin).days)]
        values = [flows.get(d) for d in days]
        missing = sum(v is None for v in values)
        accepted = missing < len(days) and missing <= tolerance * len(days)
        out.append((y, days, values, accepted))
    return out


def tight(func, x0, args=(), disp=0):
    return optimize.fmin(func, x0, args=args, disp=disp, xtol=1e-14, ftol=1e-14, maxiter=100000, maxfun=100000)


def moments(x):
    n = len(x)
    m = sum(x) / n
    s = math.sqrt(sum((v - m) ** 2 for v in x) / (n - 1))
    g = n * sum((v - m) ** 3 for v in x) / ((n - 1) * (n - 2) * s ** 3)
    return m, s, g


def ks(cdf, x):
    x = sorted(x)
    n = len(x)
    return max(max(abs(cdf(v) - (i + 1) / n), abs(cdf(v) - i / n)) for i, v in enumerate(x))


def expected(code, flows, start_month, minima_month, tolerance):
    e = {"codigo": code}
    ys = years(flows, start_month, tolerance)
    maxima = [max(v for v in values if v is not None) for _, _, values, ok in ys if ok]
    e["anos"] = len(maxima)
    e["anos_excluidos"] = sum(not ok for *_, ok in ys)
    m, s, g = moments(maxima)
    e.update(media=m, desvio=s, assimetria=g, escolhida="gumbel" if g < 1.5 else "exponencial")
    n = len(maxima)
    e["ks_critico"] = 1.36 / math.sqrt(n)
    dists = {}
    alpha = s * math.sqrt(6) / math.pi
    dists["gumbel"] = stats.gumbel_r(loc=m - 0.5772157 * alpha, scale=alpha)
    dists["exponencial"] = stats.expon(loc=m - s, scale=s)
    ln = [math.log(v) for v in maxima]
    lm, ls, _ = moments(ln)
    dists["lognormal"] = stats.lognorm(s=ls, scale=math.exp(lm))
    dists["pearson3"] = stats.pearson3(g, loc=m, scale=s)
    lg = [math.log10(v) for v in maxima]
    gm, gs, gg = moments(lg)
    logp3 = stats.pearson3(gg, loc=gm, scale=gs)
    x = sorted(maxima)
    b0 = sum(x) / n
    b1 = sum(i / (n - 1) * v for i, v in enumerate(x)) / n
    b2 = sum(i * (i - 1) / ((n - 1) * (n - 2)) * v for i, v in enumerate(x)) / n
    l1, l2, l3 = b0, 2 * b1 - b0, 6 * b2 - 6 * b1 + b0
    c = 2 / (3 + l3 / l2) - math.log(2) / math.log(3)
    k = 7.8590 * c + 2.9554 * c * c
    a = l2 * k / ((1 - 2 ** -k) * gamma_function(1 + k))
    dists["gev"] = stats.genextreme(k, loc=l1 - a * (1 - gamma_function(1 + k)) / k, scale=a)
    for key in ["gumbel", "exponencial", "lognormal", "pearson3"]:
        d = dists[key]
        e[key + "_ks"] = ks(d.cdf, maxima)
        for t in PERIODS:
            e["%s_%d" % (key, t)] = float(d.ppf(1 - 1 / t))
    e["logpearson3_ks"] = ks(lambda v: logp3.cdf(math.log10(v)), maxima)
    for t in PERIODS:
        e["logpearson3_%d" % t] = 10 ** float(logp3.ppf(1 - 1 / t))
    e["gev_ks"] = ks(dists["gev"].cdf, maxima)
    for t in PERIODS:
        e["gev_%d" % t] = float(dists["gev"].ppf(1 - 1 / t))

    q7 = []
    for _, days, values, ok in years(flows, minima_month, tolerance):
        windows = [sum(values[i:i + 7]) / 7 for i in range(len(values) - 6)
                   if all(v is not None for v in values[i:i + 7])]
        if ok and windows:
            q7.append(min(windows))
    qm, qs, _ = moments([math.log(v) for v in q7])
    e["q7_10_lognormal"] = math.exp(qm + qs * stats.norm.ppf(0.1))
    # SciPy's maximum-likelihood fit, with its simplex search run to full precision:
    # its default stopping rule leaves Q7,10 a few parts in a million off the optimum.
    shape, _, scale = stats.weibull_min.fit(np.array(q7), floc=0, optimizer=tight)
    e["q7_10_weibull"] = float(stats.weibull_min(shape, scale=scale).ppf(0.1))

    days = sorted((v for _, _, values, ok in ys if ok for v in values if v is not None), reverse=True)
    N = len(days)
    for key, p in (("q90", 0.90), ("q95", 0.95)):
        pos = p * (N + 1)
        i = math.floor(pos)
        e[key] = days[i - 1] + (pos - i) * (days[i] - days[i - 1])
    e["qmlt"] = sum(days) / N
    return e


def check(args, checked_only, start_month, minima_month, tolerance):
    run = subprocess.run([TOOL, "serie", FILE] + args, capture_output=True, text=True)
    if run.returncode != 0:
        failures.append(f"{args}: exit {run.returncode}: {run.stderr}")
        return
    lines = [l.split(": ", 1) for l in run.stdout.splitlines()]
    got = dict(lines)
    code, flows = read_portal(FILE, checked_only)
    want = expected(code, flows, start_month, minima_month, tolerance)
    if [k for k, _ in lines] != list(got) or set(got) - {"ks_critico"} != set(want) - {"ks_critico"}:
        failures.append(f"{args}: lines {list(got)} != {list(want)}")
    for key, value in want.items():
        text = got.get(key)
        if isinstance(value, str) or isinstance(value, int):
            if text != str(value):
                failures.append(f"{args}: {key}: {text!r} != {value!r}")
            continue
        if not text:
            failures.append(f"{args}: {key}: no value")
            continue
        tolerance_rel = 1e-6 if key == "q7_10_weibull" else 1e-9
        actual = float(text)
        if not abs(actual - value) <= tolerance_rel * abs(value):
            failures.append(f"{args}: {key}: {actual!r} != {value!r}")


check([], False, 10, 1, 0.05)
check(["--inicio-ano", "1", "--inicio-minimas", "4", "--falhas", "10"], False, 1, 4, 0.10)
check(["--somente-consistidos", "--falhas", "2.5"], True, 10, 1, 0.025)

def tool(*args):
    return subprocess.run([TOOL, *args], capture_output=True, text=True)


with tempfile.TemporaryDirectory() as folder:
    # The portal's zip, written by Python's own zipfile, reads as the file inside it.
    archive = os.path.join(folder, "58110002.zip")
    with zipfile.ZipFile(archive, "w", zipfile.ZIP_DEFLATED) as z:
        z.write(FILE, "vazoes_C_58110002.csv")
    plain, zipped = tool("serie", FILE), tool("serie", archive)
    if zipped.returncode != 0 or zipped.stdout != plain.stdout:
        failures.append(f"zip: {zipped.returncode} {zipped.stderr}")

    # --importar stores the series beside the station table; again only with --substituir.
    database = os.path.join(folder, "quelvar.mdb")
    tool("create", database)
    first = tool("serie", FILE, "--importar", database)
    if first.returncode != 0 or first.stdout != plain.stdout:
        failures.append(f"--importar: {first.returncode} {first.stderr}")
    with sqlite3.connect(database) as db:
        rows = db.execute("SELECT count(*), count(vazao) FROM serie_dia WHERE codigo = '58110002'").fetchone()
        columns = [r[1] for r in db.execute("PRAGMA table_info(quelvar)")]
    if rows != (8003, 7437) or columns != ["nome", "posto", "rio", "area", "vazao"]:
        failures.append(f"--importar stored {rows}, quelvar {columns}")
    again = tool("serie", FILE, "--importar", database)
    if again.returncode != 1 or "--substituir" not in again.stderr:
        failures.append(f"second --importar: {again.returncode} {again.stderr}")
    # The analysis of checked months only; the database still gets every month.
    checked = tool("serie", FILE, "--somente-consistidos", "--importar", database, "--substituir")
    with sqlite3.connect(database) as db:
        rows = db.execute("SELECT count(*), sum(nivel = 1) FROM serie_dia").fetchone()
    if checked.returncode != 0 or rows != (8003, 2524):
        failures.append(f"--somente-consistidos --importar: {checked.returncode} {rows} {checked.stderr}")
    replaced = tool("serie", FILE, "--importar", database, "--substituir")
    if replaced.returncode != 0 or "série substituída" not in replaced.stderr:
        failures.append(f"--substituir: {replaced.returncode} {replaced.stderr}")

    # A refused file names line and column and prints no figures.
    bad = os.path.join(folder, "vazoes_C_1.csv")
    with open(FILE, "rb") as f:
        lines = f.read().split(b"\r\n")
    fields = lines[20].split(b";")
    fields[20] = b"12,3a"
    lines[20] = b";".join(fields)
    with open(bad, "wb") as f:
        f.write(b"\r\n".join(lines))
    refused = tool("serie", bad)
    if refused.returncode != 1 or refused.stdout or "linha 21, coluna 21 (Vazao05)" not in refused.stderr:
        failures.append(f"refused file: {refused.returncode} {refused.stdout!r} {refused.stderr}")

    # Flows so large that their sums overflow: the figures are left empty, never inf or nan.
    with open(FILE, "rb") as f:
        lines = f.read().split(b"\r\n")
    huge = os.path.join(folder, "vazoes_C_2.csv")
    with open(huge, "wb") as f:
        for line in lines:
            fields = line.split(b";")
            if len(fields) > 46 and fields[0].isdigit():
                fields[16:47] = [b"1,5e308" if v else v for v in fields[16:47]]
            f.write(b";".join(fields) + b"\r\n")
    overflow = tool("serie", huge)
    printed = overflow.stdout.lower()
    if (overflow.returncode != 0 or "inf" in printed or "nan" in printed or "\nescolhida: \n" not in printed
            or "alcance dos números" not in overflow.stderr):
        failures.append(f"huge flows: {overflow.returncode} {overflow.stdout} {overflow.stderr}")

    for args in (["--inicio-ano", "13"], ["--falhas", "5,0"], ["--falhas", "101"], ["--substituir"], ["--x"]):
        wrong = tool("serie", FILE, *args)
        if wrong.returncode != 2 or wrong.stdout:
            failures.append(f"{args}: {wrong.returncode} {wrong.stderr}")

usage = tool("--help")
if "quelvar-db serie ARQUIVO [--inicio-ano MES]" not in usage.stdout or "  serie   " not in usage.stdout:
    failures.append("--help does not offer serie")

for f in failures:
    print(f)
sys.exit(1 if failures else 0)
