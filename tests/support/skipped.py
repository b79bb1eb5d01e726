# SPDX-License-Identifier: GPL-3.0-or-later
"""Lists what a ctest run skipped, each with its reason.

    skipped.py TITLE REPORT.xml

REPORT.xml is the run's `ctest --output-junit` file. Listed are the entries ctest
reports skipped (a GoogleTest case that called GTEST_SKIP, a script that exited with
its skip code), with the reason their output gives: the GTEST_SKIP message, or a
script's "SKIP: ..." line. A program run as one entry (the Windows build's, under Wine)
may skip some of its cases and still pass: those cases are listed too, under the entry.
Exits 0 whatever it finds; 2 when the report cannot be read.
"""

import re
import sys
import xml.etree.ElementTree as ElementTree

RUN = re.compile(r"^\[ RUN      \] (\S+)")
SKIPPED_AT = re.compile(r":\d+: Skipped\s*$")
SKIPPED_CASE = re.compile(r"^\[  SKIPPED \] (\S+)")
SCRIPT_SKIP = re.compile(r"^\s*(?:SKIP|skipped):\s*(.*\S)", re.IGNORECASE)


def gtest_skips(output):
    """(case, reason) for every GoogleTest case the output shows skipped, in order."""
    skips = []
    case, reason, collecting = None, [], False
    for line in output.splitlines():
        run = RUN.match(line)
        if run:
            case, reason, collecting = run.group(1), [], False
            continue
        done = SKIPPED_CASE.match(line)
        if done:
            if done.group(1) == case and not any(c == case for c, _ in skips):
                skips.append((case, " ".join(reason)))
            collecting = False
            continue
        if SKIPPED_AT.search(line):
            collecting = True
        elif collecting and line.strip():
            reason.append(line.strip())
    return skips


def reason_of(output, message):
    """Why a skipped entry skipped, from its output; ctest's own word when it says nothing."""
    gtest = gtest_skips(output)
    if gtest:
        return "; ".join(r for _, r in gtest if r) or "(GTEST_SKIP sem motivo)"
    for line in output.splitlines():
        script = SCRIPT_SKIP.match(line)
        if script:
            return script.group(1)
    lines = [line.strip() for line in output.splitlines() if line.strip()]
    if lines:
        return lines[-1]
    return message or "(sem motivo na saída)"


def main(argv):
    if len(argv) != 3:
        print(__doc__, file=sys.stderr)
        return 2
    title, report = argv[1], argv[2]
    try:
        cases = ElementTree.parse(report).getroot().iter("testcase")
    except (OSError, ElementTree.ParseError) as error:
        print("%s: o relatório %s não pôde ser lido (%s)" % (title, report, error), file=sys.stderr)
        return 2
    lines = []
    for case in cases:
        name = case.get("name", "?")
        output = case.findtext("system-out") or ""
        skipped = case.find("skipped")
        if case.get("status") == "notrun" and skipped is not None:
            lines.append("  %s: %s" % (name, reason_of(output, skipped.get("message", ""))))
        elif case.get("status") == "run":
            for inner, why in gtest_skips(output):
                lines.append("  %s: %s: %s" % (name, inner, why or "(GTEST_SKIP sem motivo)"))
    print("== %s: testes pulados ==" % title)
    print("\n".join(lines) if lines else "  nenhum")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
