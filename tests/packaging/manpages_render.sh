#!/bin/sh
# SPDX-License-Identifier: GPL-3.0-or-later
# Every manual page in the folder renders with no warning from groff on the UTF-8
# and Latin-1 terminal devices (the pages are Portuguese), and has the sections a
# reader looks for first.
# Usage: manpages_render.sh FOLDER
set -eu
found=0
for page in "$1"/*.1.gz; do
  [ -e "$page" ] || continue
  found=1
  for device in utf8 latin1; do
    warnings=$(gzip -dc "$page" | groff -k -man -T"$device" -ww -z 2>&1) || { echo "$page: groff failed" >&2; exit 1; }
    if [ -n "$warnings" ]; then
      printf '%s (%s):\n%s\n' "$page" "$device" "$warnings" >&2
      exit 1
    fi
  done
  # The page has the sections a reader looks for first.
  text=$(gzip -dc "$page" | MANWIDTH=80 man -l - 2>/dev/null)
  for section in NOME SINOPSE DESCRIÇÃO; do
    printf '%s\n' "$text" | grep -q "^$section" || { echo "$page: falta a seção $section" >&2; exit 1; }
  done
done
[ "$found" = 1 ] || { echo "no manual page in $1" >&2; exit 1; }
