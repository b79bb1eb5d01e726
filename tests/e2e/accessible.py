# SPDX-License-Identifier: GPL-3.0-or-later
"""Prints, as JSON, the texts a process's window shows, as a screen reader reads them.

    accessible.py PID TITLE

The window is the process's top-level titled TITLE; the texts are the names of its labels,
in the order the window holds them. Run with the desktop's session bus and its
accessibility bus running (Desktop.start_accessibility). Exits 3 when the process shows no
such window."""

import json
import sys

import pyatspi


def labels(node):
    for child in node:
        if child is None:
            continue
        if child.getRole() == pyatspi.ROLE_LABEL and child.name:
            yield child.name
        yield from labels(child)


def main(pid, title):
    for application in pyatspi.Registry.getDesktop(0):
        if application is None or application.get_process_id() != pid:
            continue
        for window in application:
            if window is not None and window.name == title:
                print(json.dumps(list(labels(window)), ensure_ascii=False))
                return 0
    return 3


if __name__ == "__main__":
    sys.exit(main(int(sys.argv[1]), sys.argv[2]))
