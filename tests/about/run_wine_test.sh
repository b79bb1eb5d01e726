#!/bin/sh
# SPDX-License-Identifier: GPL-3.0-or-later
# Runs a Windows test program under Wine in a fresh prefix of its own, then
# stops that prefix's wineserver and removes the prefix.
# Usage: run_wine_test.sh WINE WINESERVER PROGRAM.exe
# Exits 77 (skipped) when Wine or the program is not there.
set -u
wine=$1
wineserver=$2
program=$3
if [ ! -x "$wine" ] || [ ! -x "$wineserver" ] || [ ! -f "$program" ]; then
    echo "skipped: needs Wine ($wine, $wineserver) and the cross-built $program"
    exit 77
fi

work=$(mktemp -d "${TMPDIR:-/tmp}/quelvar-wine.XXXXXX") || exit 1
export WINEPREFIX="$work/prefix" WINEARCH=win64 WINEDEBUG=-all LANG=C.UTF-8
export WINEDLLOVERRIDES="mscoree=;mshtml=;winemenubuilder.exe=d"
unset DISPLAY WAYLAND_DISPLAY
cleanup() {
    "$wineserver" -k >/dev/null 2>&1
    "$wineserver" -w >/dev/null 2>&1
    rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

if ! "$wine" wineboot.exe --init >"$work/wineboot.log" 2>&1; then
    echo "wineboot failed:"
    cat "$work/wineboot.log"
    exit 1
fi
"$wine" "$program" 2>"$work/stderr.log"
status=$?
if [ "$status" -ne 0 ]; then
    grep -v nodrv_CreateWindow "$work/stderr.log"
fi
exit "$status"
