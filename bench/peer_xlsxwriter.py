#!/usr/bin/python3
"""The export's peer: Debian's python3-xlsxwriter writing the same workbook in memory.

The same set is read from the same database (outside the clock); each sample times the
specific discharges, the data sheet "Dados" (header row, one row per station, column
widths, selection), the chart sheet "Quelvar" with the scatter, its titles, no legend,
the framed plot area without fill, the series without line and the power trendline with
equation and R², and the file closed into memory. Interpreter start-up and the import
are not counted.

With --compare DIR, each workbook is also checked against DIR/sample-N.xlsx, the file
the program wrote for the same set: the same sheets, the same cells and a chart of the
same kind, so that the two figures time the same work. DIR/floor-N.xlsx, the floor's
bare zip of the program's parts, must hold those parts byte for byte.
"""

import argparse
import datetime
import io
import json
import re
import sqlite3
import statistics
import sys
import time
import zipfile

import xlsxwriter

CREATED = datetime.datetime(2024, 1, 1, 12, 0, 0)
HEADERS = ("Área (km²)", "Vazão (m³/s)", "Vazão Específica (l/s.km²)")


def read_set(database, name):
    with sqlite3.connect(f"file:{database}?mode=ro", uri=True) as db:
        return db.execute("SELECT area, vazao FROM quelvar WHERE nome = ?", (name,)).fetchall()


def write_workbook(stations):
    rows = [(a, q, None if a is None or q is None else q * 1000.0 / a) for a, q in stations]
    out = io.BytesIO()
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
    sheet.set_column(0, 0, 10.71)
    sheet.set_column(1, 1, 12.14)
    sheet.set_column(2, 2, 24.86)
    sheet.set_selection("A2:A101")

    chart = book.add_chart({"type": "scatter"})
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
    return out.getvalue()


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
    """What must match between the two files: sheet names, data cells, chart kind."""
    with zipfile.ZipFile(io.BytesIO(data)) as z:
        book = z.read("xl/workbook.xml").decode()
        sheets = re.findall(r'<sheet name="([^"]+)"', book)
        sheet_part = next(n for n in z.namelist() if n.startswith("xl/worksheets/sheet"))
        data_cells = [c for c in cells(z.read(sheet_part).decode()) if not re.fullmatch(r"[A-Z]+1", c[0])]
        chart = z.read(next(n for n in z.namelist() if n.startswith("xl/charts/chart"))).decode()
        kind = (
            "<c:scatterChart>" in chart,
            '<c:trendlineType val="power"/>' in chart,
            '<c:dispEq val="1"/>' in chart,
            '<c:dispRSqr val="1"/>' in chart,
            "Dados!$A$2:$A$101" in chart,
            "Dados!$C$2:$C$101" in chart,
        )
    return sheets, data_cells, kind


def check_floor(program_file, floor_file):
    """The floor's zip must hold the program's parts, byte for byte, with sound CRCs."""
    with zipfile.ZipFile(program_file) as ours, zipfile.ZipFile(floor_file) as floor:
        bad = floor.testzip()
        if bad:
            sys.exit(f"peer: {floor_file}: a parte {bad} está corrompida")
        if ours.namelist() != floor.namelist() or any(ours.read(n) != floor.read(n) for n in ours.namelist()):
            sys.exit(f"peer: {floor_file} não guarda as mesmas partes de {program_file}")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--database", required=True)
    parser.add_argument("--set", action="append", required=True, help="STATIONS=NAME")
    parser.add_argument("--repetitions", type=int, default=200)
    parser.add_argument("--compare", help="folder of the program's sample-N.xlsx files")
    parser.add_argument("--out", required=True)
    args = parser.parse_args()

    results = []
    for pair in args.set:
        count, name = pair.split("=", 1)
        stations = read_set(args.database, name)
        if len(stations) != int(count):
            sys.exit(f"peer: o conjunto {name} tem {len(stations)} postos, esperados {count}")
        if args.compare:
            check_floor(f"{args.compare}/sample-{count}.xlsx", f"{args.compare}/floor-{count}.xlsx")
            with open(f"{args.compare}/sample-{count}.xlsx", "rb") as f:
                ours = describe(f.read())
            theirs = describe(write_workbook(stations))
            if ours != theirs:
                sys.exit(f"peer: a pasta do par para {count} postos difere da do programa:\n{ours}\n{theirs}")
        for _ in range(10):
            write_workbook(stations)
        samples = []
        for _ in range(args.repetitions):
            start = time.perf_counter_ns()
            write_workbook(stations)
            samples.append(time.perf_counter_ns() - start)
        results.append({"name": f"export/peer-xlsxwriter/{count}", "median_us": statistics.median(samples) / 1000,
                        "repetitions": len(samples), "stations": int(count),
                        "samples_us": [t / 1000 for t in samples]})
    with open(args.out, "w") as f:
        json.dump({"context": {"python": sys.version.split()[0], "xlsxwriter": xlsxwriter.__version__},
                   "benchmarks": results}, f, indent=1)


if __name__ == "__main__":
    main()
