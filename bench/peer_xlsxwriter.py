#!/usr/bin/python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""The export's peer: Debian's python3-xlsxwriter writing the same workbook.

The same set is read from the same database (outside the clock); each sample times the
specific discharges, the data sheet "Dados" (header row, one row per station, the
columns fitted to their widest text as the program fits them, the two-area selection
A2:A101 C2:C101), the chart sheet "Quelvar" with the scatter, its titles, no legend,
the framed plot area without fill, the series without line, the power trendline with
equation and R², its fit computed here, and its label written as the program writes it
(text with the raised exponent, position, fill, border), and the file closed, into
memory or into a file. Interpreter start-up and the import are not counted.

With --ours PROGRAM (bench_export), the program's whole export is timed in the same
repetitions: each repetition runs the peer and ours once, in a random order, so that a
change of load weighs on both sides alike; the result holds each side's samples and the
ratio of each pair (ours ÷ peer), file with file and memory with memory.

With --compare DIR, each workbook is also checked against DIR/sample-N.xlsx, the file
the program wrote for the same set: the same sheets, cells, column widths, selection,
chart kind and trendline label, so that the two figures time the same work.
DIR/floor-N.xlsx, the floor's bare zip of the program's parts, must hold those parts
byte for byte.
"""

import argparse
import datetime
import io
import json
import math
import os
import random
import re
import sqlite3
import statistics
import subprocess
import sys
import tempfile
import time
import types
import unicodedata
import zipfile

import xlsxwriter

CREATED = datetime.datetime(2024, 1, 1, 12, 0, 0)
HEADERS = ("Área (km²)", "Vazão (m³/s)", "Vazão Específica (l/s.km²)")


def read_set(database, name):
    with sqlite3.connect(f"file:{database}?mode=ro", uri=True) as db:
        return db.execute("SELECT area, vazao FROM quelvar WHERE nome = ?", (name,)).fetchall()


# The program's General number format, in the width of a cell or of the label.
CELL_WIDTH = 11
LABEL_WIDTH = 6


def general(value, width):
    if not math.isfinite(value):
        return "#NÚM!"
    if value == 0:
        return "0"
    sign = "-" if value < 0 else ""
    mantissa, exponent = ("%.14e" % abs(value)).split("e")
    digits, exponent = mantissa.replace(".", ""), int(exponent)

    def rounded(digits, exponent, keep):
        keep = max(1, min(keep, len(digits)))
        kept = digits[:keep]
        if keep < len(digits) and digits[keep] >= "5":
            number = str(int(kept) + 1)
            if len(number) > keep:
                number, exponent = number[:keep], exponent + 1
            kept = number
        return kept, exponent

    integer_digits = exponent + 1 if exponent >= 0 else 1
    decimals = max(0, width - integer_digits - 1)
    if integer_digits <= width and exponent >= -4 and exponent >= -decimals:
        d, e = rounded(digits, exponent, exponent + 1 + decimals)
        if e < width:
            if e >= 0:
                integer, fraction = d[:e + 1].ljust(e + 1, "0"), d[e + 1:]
            else:
                integer, fraction = "0", "0" * (-e - 1) + d
            fraction = fraction.rstrip("0")
            return sign + (integer + "," + fraction if fraction else integer)
    exponent_length = 5 if abs(exponent) >= 100 else 4
    d, e = rounded(digits, exponent, 1 + max(0, width - 1 - exponent_length - 1))
    fraction = d[1:].rstrip("0")
    text = d[0] + ("," + fraction if fraction else "")
    return sign + text + ("E-" if e < 0 else "E+") + "%02d" % abs(e)


# Advance widths of Calibri in 1/2048 em, as the program sizes a column.
LOWER = (981, 1076, 866, 1076, 1019, 625, 964, 1076, 470, 490, 931, 470, 1636,
         1076, 1080, 1076, 1076, 714, 801, 686, 1076, 925, 1464, 887, 927, 809)
UPPER = (1185, 1114, 1092, 1260, 1000, 941, 1292, 1276, 516, 653, 1064, 861, 1751,
         1322, 1356, 1058, 1378, 1112, 941, 998, 1314, 1162, 1822, 1063, 998, 959)
OTHER = {" ": 463, ".": 517, ",": 511, ":": 548, ";": 548, "(": 621, ")": 621, "[": 621, "]": 621,
         "/": 791, "-": 627, "+": 1038, "=": 1038, "²": 650, "³": 650}


def advance(c):
    if "a" <= c <= "z":
        return LOWER[ord(c) - 97]
    if "A" <= c <= "Z":
        return UPPER[ord(c) - 65]
    if "0" <= c <= "9":
        return 1038
    if c in OTHER:
        return OTHER[c]
    base = unicodedata.normalize("NFD", c)
    return advance(base[0]) if len(base) > 1 and base[0] != c else 1038


def column_width(texts):
    pixels = max(sum(advance(c) for c in text) for text in texts) * (11.0 * 96.0 / 72.0) / 2048.0
    return math.ceil((pixels + 2.0) / 7.0 * 100.0 - 1e-9) / 100.0


def power_fit(points):
    lx = [math.log(x) for x, _ in points]
    ly = [math.log(y) for _, y in points]
    mx, my = sum(lx) / len(lx), sum(ly) / len(ly)
    sxx = sum((x - mx) ** 2 for x in lx)
    sxy = sum((x - mx) * (y - my) for x, y in zip(lx, ly))
    syy = sum((y - my) ** 2 for y in ly)
    b = sxy / sxx
    ln_a = my - b * mx
    residual = sum((y - (ln_a + b * x)) ** 2 for x, y in zip(lx, ly))
    return math.exp(ln_a), b, 1.0 if syy == 0 else 1.0 - residual / syy


def escape(text):
    return text.replace("&", "&amp;").replace("<", "&lt;").replace(">", "&gt;")


def label_element(a, b, r_squared):
    """The trendline label as the program writes it: position, text with the exponent
    raised, the four-decimal number format (0.0000), fill, border."""
    run = '<a:r><a:rPr lang="pt-BR"%s/><a:t>%s</a:t></a:r>'
    equation = run % ("", escape("y = " + general(a, LABEL_WIDTH) + "x")) + run % (
        ' baseline="30000"', escape(general(b, LABEL_WIDTH)))
    second = run % ("", escape("r² = " + general(r_squared, LABEL_WIDTH)))
    return ('<c:trendlineLbl><c:layout><c:manualLayout><c:xMode val="edge"/><c:yMode val="edge"/>'
            '<c:x val="%.10g"/><c:y val="%.10g"/></c:manualLayout></c:layout>'
            '<c:tx><c:rich><a:bodyPr><a:noAutofit/></a:bodyPr><a:lstStyle/><a:p>%s</a:p><a:p>%s</a:p></c:rich></c:tx>'
            '<c:numFmt formatCode="0.0000" sourceLinked="0"/><c:spPr><a:solidFill><a:sysClr val="window" lastClr="FFFFFF"/>'
            '</a:solidFill><a:ln w="3175"><a:solidFill><a:sysClr val="windowText" lastClr="000000"/></a:solidFill>'
            '<a:prstDash val="solid"/></a:ln><a:effectLst/></c:spPr></c:trendlineLbl>'
            % (619 * 12700.0 / 9308969, 135 * 12700.0 / 6078325, equation, second))


def write_workbook(stations, target=None):
    """The workbook of the set, into memory (returns its bytes) or into the file `target`."""
    rows = [(a, q, None if a is None or q is None else q * 1000.0 / a) for a, q in stations]
    out = io.BytesIO() if target is None else target
    book = xlsxwriter.Workbook(out, {"in_memory": True})
    book.set_properties({"created": CREATED})
    chartsheet = book.add_chartsheet("Quelvar")
    sheet = book.add_worksheet("Dados")
    for c, text in enumerate(HEADERS):
        sheet.write_string(0, c, text)
    for r, row in enumerate(rows, start=1):
        for c, value in enumerate(row):
            if value is not None:
                sheet.write_number(r, c, value)
    for c in range(3):
        texts = [HEADERS[c]] + [general(row[c], CELL_WIDTH) for row in rows if row[c] is not None]
        sheet.set_column(c, c, column_width(texts))
    sheet.set_selection("A2:A101")
    sheet.selections = [[None, "A2", "A2:A101 C2:C101"]]

    points = [(a, s) for a, _, s in rows if a is not None and s is not None]
    a, b, r_squared = power_fit(points)
    label = label_element(a, b, r_squared)

    chart = book.add_chart({"type": "scatter"})
    chart._write_c_trendline_lbl = types.MethodType(lambda self: self.fh.write(label), chart)
    chart.add_series({
        "categories": "=Dados!$A$2:$A$101",
        "values": "=Dados!$C$2:$C$101",
        "line": {"none": True},
        "trendline": {"type": "power", "forward": 0, "backward": 0,
                      "display_equation": True, "display_r_squared": True},
    })
    chart.set_title({"name": "Quelvar das Vazões Extremas"})
    chart.set_x_axis({"name": "Área (km²)"})
    chart.set_y_axis({"name": "Vazão Específica(l/s.km²)"})
    chart.set_legend({"none": True})
    chart.set_plotarea({"border": {"color": "#808080", "width": 0.75}, "fill": {"none": True}})
    chartsheet.set_chart(chart)
    chartsheet.activate()
    book.close()
    return out.getvalue() if target is None else None


def cells(xml):
    """(reference, value) of every cell of a worksheet part, texts by index or inline."""
    found = []
    for ref, body in re.findall(r'<c r="([A-Z]+[0-9]+)"[^>]*>(.*?)</c>', xml, re.S):
        value = re.search(r"<v>(.*?)</v>", body)
        if value:
            try:
                found.append((ref, round(float(value.group(1)), 9)))
            except ValueError:
                found.append((ref, value.group(1)))
        else:
            found.append((ref, "texto"))
    return found


def describe(data):
    """What must match between the two files: sheet names, data cells, column widths, the
    selection, the chart kind and the trendline label."""
    with zipfile.ZipFile(io.BytesIO(data)) as z:
        book = z.read("xl/workbook.xml").decode()
        sheets = re.findall(r'<sheet name="([^"]+)"', book)
        sheet_part = next(n for n in z.namelist() if n.startswith("xl/worksheets/sheet"))
        sheet_xml = z.read(sheet_part).decode()
        data_cells = [c for c in cells(sheet_xml) if not re.fullmatch(r"[A-Z]+1", c[0])]
        widths = re.findall(r'<col min="([0-9]+)" max="([0-9]+)" width="([0-9.]+)"', sheet_xml)
        selection = re.findall(r"<selection [^>]*>", sheet_xml)
        chart = z.read(next(n for n in z.namelist() if n.startswith("xl/charts/chart"))).decode()
        kind = (
            "<c:scatterChart>" in chart,
            '<c:trendlineType val="power"/>' in chart,
            '<c:dispEq val="1"/>' in chart,
            '<c:dispRSqr val="1"/>' in chart,
            "Dados!$A$2:$A$101" in chart,
            "Dados!$C$2:$C$101" in chart,
        )
        label = re.findall(r"<c:trendlineLbl>.*?</c:trendlineLbl>", chart)
    return {"sheets": sheets, "cells": data_cells, "widths": widths, "selection": selection, "chart": kind,
            "label": label}


def check_floor(program_file, floor_file):
    """The floor's zip must hold the program's parts, byte for byte, with sound CRCs."""
    with zipfile.ZipFile(program_file) as ours, zipfile.ZipFile(floor_file) as floor:
        bad = floor.testzip()
        if bad:
            sys.exit(f"peer: {floor_file}: a parte {bad} está corrompida")
        if ours.namelist() != floor.namelist() or any(ours.read(n) != floor.read(n) for n in ours.namelist()):
            sys.exit(f"peer: {floor_file} não guarda as mesmas partes de {program_file}")


class Ours:
    """The program's export, one repetition at a time (bench_export --serve)."""

    def __init__(self, program):
        self.process = subprocess.Popen([program, "--serve"], stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                        text=True, bufsize=1)

    def time(self, stations, path=None):
        self.process.stdin.write(f"file {stations} {path}\n" if path else f"memory {stations}\n")
        answer = self.process.stdout.readline()
        if not answer:
            sys.exit(f"peer: {self.process.args[0]} parou (código {self.process.wait()})")
        return float(answer)

    def close(self):
        self.process.stdin.close()
        if self.process.wait() != 0:
            sys.exit(f"peer: {self.process.args[0]} terminou com código {self.process.returncode}")


def spread(values):
    """The median and the 25th and 75th percentiles."""
    q = statistics.quantiles(values, n=4, method="inclusive")
    return {"median": statistics.median(values), "p25": q[0], "p75": q[2]}


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--database", required=True)
    parser.add_argument("--set", action="append", required=True, help="STATIONS=NAME")
    parser.add_argument("--repetitions", type=int, default=200)
    parser.add_argument("--compare", help="folder of the program's sample-N.xlsx files")
    parser.add_argument("--ours", help="bench_export, to time the program's export in the same repetitions")
    parser.add_argument("--out", required=True)
    args = parser.parse_args()

    ours = Ours(args.ours) if args.ours else None
    folder = tempfile.mkdtemp(prefix="quelvar-peer-")
    random.seed(2024)
    results = []
    for pair in args.set:
        count, name = pair.split("=", 1)
        stations = read_set(args.database, name)
        if len(stations) != int(count):
            sys.exit(f"peer: o conjunto {name} tem {len(stations)} postos, esperados {count}")
        if args.compare:
            check_floor(f"{args.compare}/sample-{count}.xlsx", f"{args.compare}/floor-{count}.xlsx")
            with open(f"{args.compare}/sample-{count}.xlsx", "rb") as f:
                program = describe(f.read())
            peer = describe(write_workbook(stations))
            for key in program:
                if program[key] != peer[key]:
                    sys.exit(f"peer: a pasta do par para {count} postos difere da do programa em {key}:\n"
                             f"{program[key]}\n{peer[key]}")
        # Both write a file in the same folder; each its own name, written over each time.
        peer_file = os.path.join(folder, f"peer-{count}.xlsx")
        our_file = os.path.join(folder, f"ours-{count}.xlsx")
        for _ in range(10):
            write_workbook(stations)
            write_workbook(stations, peer_file)
            if ours:
                ours.time(count)
                ours.time(count, our_file)
        samples = {"file": {"peer": [], "ours": []}, "memory": {"peer": [], "ours": []}}
        for _ in range(args.repetitions):
            for target in random.sample(["file", "memory"], 2):
                sides = random.sample(["peer", "ours"] if ours else ["peer"], 2 if ours else 1)
                for side in sides:
                    if side == "peer":
                        start = time.perf_counter_ns()
                        write_workbook(stations, peer_file if target == "file" else None)
                        samples[target]["peer"].append((time.perf_counter_ns() - start) / 1000)
                    else:
                        samples[target]["ours"].append(ours.time(count, our_file if target == "file" else None))
        for target, label in (("memory", "peer-xlsxwriter"), ("file", "peer-xlsxwriter-file")):
            peer_samples = samples[target]["peer"]
            entry = {"name": f"export/{label}/{count}", "median_us": statistics.median(peer_samples),
                     "repetitions": len(peer_samples), "stations": int(count), "samples_us": peer_samples}
            if ours:
                our_samples = samples[target]["ours"]
                entry["ours_samples_us"] = our_samples
                entry["ours_median_us"] = statistics.median(our_samples)
                entry["ratio"] = spread([o / p for o, p in zip(our_samples, peer_samples)])
            results.append(entry)
    if ours:
        ours.close()
    for name in os.listdir(folder):
        os.remove(os.path.join(folder, name))
    os.rmdir(folder)
    with open(args.out, "w") as f:
        json.dump({"context": {"python": sys.version.split()[0], "xlsxwriter": xlsxwriter.__version__,
                               "folder": tempfile.gettempdir(), "paired": bool(ours)},
                   "benchmarks": results}, f, indent=1)


if __name__ == "__main__":
    main()
