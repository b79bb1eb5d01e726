# SPDX-License-Identifier: GPL-3.0-or-later
"""Reads a workbook written by the chart export with openpyxl and prints what it holds as JSON.

Usage: /usr/bin/python3 read_xlsx.py BOOK.xlsx
"""
import json
import sys
import zipfile

import openpyxl
from openpyxl.chart.chartspace import ChartSpace
from openpyxl.xml.functions import fromstring


def rich_text(text):
    """The lines of a rich text, one per paragraph."""
    if text is None or text.rich is None:
        return None
    return "\n".join("".join(run.t for run in (p.r or [])) for p in text.rich.p)


def runs(text):
    """Each paragraph of a rich text as its runs: [text, baseline or None]."""
    if text is None or text.rich is None:
        return None
    return [[[run.t, run.rPr.baseline if run.rPr is not None else None] for run in (p.r or [])] for p in text.rich.p]


def colour_of(choice):
    """The RGB of a colour choice, or the name of its system colour."""
    if choice.srgbClr is not None:
        return getattr(choice.srgbClr, "val", choice.srgbClr)
    if choice.sysClr is not None:
        return choice.sysClr.val
    return None


def line(props):
    if props is None or props.ln is None:
        return None
    ln = props.ln
    colour = None
    if ln.solidFill is not None:
        colour = colour_of(ln.solidFill)
    return {"width": ln.w, "noFill": bool(ln.noFill), "colour": colour, "dash": ln.prstDash}


def fill(props):
    if props is None:
        return None
    if props.noFill:
        return "none"
    if props.solidFill is not None:
        return colour_of(props.solidFill) or "solid"
    return None


def main(path):
    book = openpyxl.load_workbook(path)
    out = {
        "sheets": [[s.title, type(s).__name__] for s in book._sheets],
        "active": book.active.title,
        "created": book.properties.created.isoformat() if book.properties.created else None,
    }
    data = book["Dados"]
    out["cells"] = [[cell.value for cell in row] for row in data.iter_rows(min_row=1, max_row=data.max_row, max_col=3)]
    out["widths"] = {c: data.column_dimensions[c].width for c in "ABC"}
    selection = data.sheet_view.selection[0]
    out["selection"] = {"sqref": str(selection.sqref), "activeCell": selection.activeCell}

    with zipfile.ZipFile(path) as z:
        out["dates"] = sorted({"%04d-%02d-%02d %02d:%02d:%02d" % i.date_time for i in z.infolist()})
        space = ChartSpace.from_tree(fromstring(z.read("xl/charts/chart1.xml")))
    chart = space.chart
    plot = chart.plotArea
    scatter = plot._charts[0]
    axes = {axis.axPos: axis for axis in plot._axes}
    series = scatter.ser[0]
    trend = series.trendline
    label = trend.trendlineLbl
    manual = label.layout.manualLayout if label.layout is not None else None
    out["chart"] = {
        "kind": scatter.tagname,
        "style": scatter.scatterStyle,
        "title": rich_text(chart.title.tx),
        "xTitle": rich_text(axes["b"].title.tx),
        "yTitle": rich_text(axes["l"].title.tx),
        "legend": chart.legend is not None,
        "plotFrame": line(plot.spPr),
        "plotFill": fill(plot.spPr),
        "series": {
            "x": series.xVal.numRef.f,
            "y": series.yVal.numRef.f,
            "line": line(series.spPr),
            "cached": [p.v for p in series.yVal.numRef.numCache.pt],
        },
        "trendline": {
            "type": trend.trendlineType,
            "forward": trend.forward,
            "backward": trend.backward,
            "equation": trend.dispEq,
            "rSquared": trend.dispRSqr,
            "label": rich_text(label.tx),
            "runs": runs(label.tx),
            "x": manual.x if manual else None,
            "y": manual.y if manual else None,
            "mode": [manual.xMode, manual.yMode] if manual else None,
            "frame": line(label.spPr),
            "fill": fill(label.spPr),
            "noAutofit": label.tx.rich.bodyPr.noAutofit is not None if label.tx else None,
            "numFmt": label.numFmt.formatCode if label.numFmt else None,
        },
    }
    json.dump(out, sys.stdout, ensure_ascii=False, default=str)


if __name__ == "__main__":
    main(sys.argv[1])
