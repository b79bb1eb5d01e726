#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Builds the Debian package from a build folder, checks it with lintian (no error or
# warning), installs it with apt-get, prepares a user's database with the installed
# quelvar-db, starts the installed program as that user and then as root on an X server
# of its own (with a window manager), checks that the main window appears with the
# window class the desktop entry names, that a lookup reads that user's database and
# that root gets nothing in the program's folder, then removes the package and checks
# that nothing of it is left.
#
# Needs root (exit 77, skipped, otherwise). Leaves the machine as it was: it refuses to
# run when a quelvar package is already installed or when the package would pull in
# other packages, and it purges what it installed whatever happens.
# Usage: package_test.sh BUILD_FOLDER
set -uo pipefail

build=${1:?usage: package_test.sh BUILD_FOLDER}
skip() { echo "SKIP: $*"; exit 77; }
fail() { echo "FAIL: $*" >&2; exit 1; }

[ "$(id -u)" -eq 0 ] || skip "installing a package needs root"
for tool in cpack apt-get dpkg-deb lintian Xvfb openbox xdotool xprop xwininfo setpriv flock man; do
  command -v "$tool" >/dev/null || fail "missing $tool (scripts/setup test installs it)"
done

# One package test at a time on this machine, and never beside another apt/dpkg run.
exec 9>/run/lock/quelvar-package-test.lock
flock -w 900 9 || fail "another package test holds /run/lock/quelvar-package-test.lock"

if dpkg-query -W -f='${db:Status-Status}' quelvar 2>/dev/null | grep -qx installed; then
  skip "a quelvar package is already installed here; not touching it"
fi

# The database the program would make beside itself when run by root: the test checks
# that it never appears, and removes it if it does.
prefix_db=/usr/bin/quelvar.mdb
if [ -e "$prefix_db" ] || [ -L "$prefix_db" ]; then
  skip "$prefix_db exists here; not touching it"
fi

work=$(mktemp -d)
chmod 755 "$work"
xvfb_pid= wm_pid= app_pid= installed=0
cleanup() {
  for pid in $app_pid $wm_pid $xvfb_pid; do
    kill "$pid" 2>/dev/null && wait "$pid" 2>/dev/null
  done
  if [ "$installed" = 1 ]; then
    DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=600 purge -y -q quelvar >/dev/null 2>&1
  fi
  rm -f "$prefix_db" "$prefix_db-journal" "$prefix_db-wal" "$prefix_db-shm"
  rm -rf "$work"
}
trap cleanup EXIT

# --- The package --------------------------------------------------------------
cpack -G DEB --config "$build/CPackConfig.cmake" -B "$work/deb" >"$work/cpack.log" 2>&1 \
  || { cat "$work/cpack.log" >&2; fail "cpack -G DEB failed"; }
debs=("$work"/deb/quelvar_*.deb)
[ ${#debs[@]} = 1 ] && [ -f "${debs[0]}" ] || fail "cpack made no quelvar_*.deb"
deb=${debs[0]}

field() { dpkg-deb -f "$deb" "$1"; }
[ "$(field Package)" = quelvar ] || fail "Package: $(field Package)"
[ "$(field Section)" = science ] || fail "Section: $(field Section)"
[ -n "$(field Maintainer)" ] || fail "no Maintainer"
version=$(sed -n 's/^set(CPACK_PACKAGE_VERSION "\(.*\)")$/\1/p' "$build/CPackConfig.cmake")
case "$(field Version)" in "$version"-*) ;; *) fail "Version $(field Version), project $version" ;; esac
depends=$(field Depends)
names() { grep -Eq "(^|[ ,|])$2( |,|$)" <<<"$1"; }
# What the programs load at run time, named by hand (DejaVu Sans draws the grid's row
# markers), and some of the libraries they link, as dpkg-shlibdeps finds them.
for need in libsqlite3-0 qt6-translations-l10n fonts-league-spartan fonts-liberation2 fonts-dejavu-core \
            libqt6widgets6 libqt6gui6 libc6; do
  names "$depends" "$need" || fail "Depends lacks $need: $depends"
done
# The VNC and touch plugins are never loaded (the X11 one is in libqt6gui6), and the
# program reads its database with SQLite itself, not through Qt's driver.
for never in qt6-qpa-plugins libqt6sql6-sqlite; do
  names "$depends" "$never" && fail "Depends names $never: $depends"
done
[ -n "$(field Recommends)" ] || fail "no Recommends (a spreadsheet program)"
for suggested in qt6-wayland qt6-gtk-platformtheme; do
  names "$(field Suggests)" "$suggested" || fail "Suggests lacks $suggested: $(field Suggests)"
done

# lintian, as an unprivileged user (it is not to be run as root), on every tag down to
# the pedantic ones: no error and no warning.
chmod 755 "$work/deb"
lintian_home="$work/lintian-home"
mkdir -p "$lintian_home" && chown nobody:nogroup "$lintian_home"
setpriv --reuid=nobody --regid=nogroup --clear-groups env -i HOME="$lintian_home" PATH=/usr/bin:/bin \
  lintian --fail-on error,warning -I -E --pedantic "$deb" >"$work/lintian.log" 2>&1 \
  || { cat "$work/lintian.log" >&2; fail "lintian reports errors or warnings on $(basename "$deb") (or did not run)"; }
grep -E '^[EW]: ' "$work/lintian.log" >&2 && fail "lintian reports errors or warnings on $(basename "$deb")"

# Installing must pull in nothing else: what the program needs is on this machine
# already (scripts/setup run), and nothing more is to be left behind afterwards.
plan=$(apt-get -s -q -o Debug::NoLocking=1 install --no-install-recommends "$deb" 2>&1) \
  || { echo "$plan" >&2; fail "apt-get cannot install the package"; }
others=$(awk '$1=="Inst" && $2!="quelvar"{print $2}' <<<"$plan" | xargs)
[ -z "$others" ] || fail "installing would also add: $others (install them first: scripts/setup run)"

# --- Installed ----------------------------------------------------------------
installed=1
DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=600 install -y -q --no-install-recommends "$deb" \
  >"$work/apt-install.log" 2>&1 || { cat "$work/apt-install.log" >&2; fail "apt-get install failed"; }
dpkg -L quelvar >"$work/files" || fail "dpkg -L quelvar after the install"

for f in /usr/bin/quelvar /usr/bin/quelvar-db /usr/share/applications/quelvar.desktop \
         /usr/share/doc/quelvar/copyright /usr/share/doc/quelvar/changelog.Debian.gz \
         /usr/share/metainfo/org.quelvar.Quelvar.metainfo.xml /usr/share/icons/hicolor/scalable/apps/quelvar.svg \
         /usr/share/man/man1/quelvar.1.gz /usr/share/man/pt_BR/man1/quelvar-db.1.gz; do
  [ -e "$f" ] || fail "not installed: $f"
done
for size in 16 24 32 48 64 128 256; do
  [ -e "/usr/share/icons/hicolor/${size}x${size}/apps/quelvar.png" ] || fail "no ${size}x${size} icon"
done
[ "$(man -w quelvar)" = /usr/share/man/man1/quelvar.1.gz ] || fail "man -w quelvar: $(man -w quelvar)"
[ "$(LANGUAGE= LC_ALL=pt_BR.UTF-8 man -w quelvar-db 2>/dev/null)" = /usr/share/man/pt_BR/man1/quelvar-db.1.gz ] \
  || fail "man -w quelvar-db in pt_BR: $(LANGUAGE= LC_ALL=pt_BR.UTF-8 man -w quelvar-db)"

# A user of its own with the per-user database the installed tool makes.
home="$work/home"
mkdir -p "$home"
chown nobody:nogroup "$home"
as_user() { setpriv --reuid=nobody --regid=nogroup --clear-groups env -i HOME="$home" PATH=/usr/bin:/bin LANG=C.UTF-8 "$@"; }
db="$home/.local/share/Quelvar/quelvar.mdb"
as_user mkdir -p "$home/.local/share/Quelvar" || fail "mkdir as nobody"
as_user /usr/bin/quelvar-db create "$db" >/dev/null || fail "quelvar-db create $db"
as_user /usr/bin/quelvar-db import "$db" /usr/share/doc/quelvar/examples/exemplo.csv >/dev/null \
  || fail "quelvar-db import of the installed sample"

# Access files are read by the reader the package puts in libexec, not by the tools.
[ -x /usr/libexec/quelvar/quelvar-access-reader ] || fail "not installed: /usr/libexec/quelvar/quelvar-access-reader"
old_db="$work/old.mdb"
printf 'sul\tP1\tRio\t100\t5\n' | "$build/tests/store/jetfixture" jet4 "$old_db" || fail "jetfixture jet4 $old_db"
chmod 644 "$old_db"
as_user /usr/bin/quelvar-db convert "$old_db" "$home/converted.mdb" >/dev/null \
  || fail "the installed quelvar-db did not convert an Access file"

# An X server of its own (the first free display) and a window manager.
exec 8>"$work/display"
Xvfb -displayfd 8 -screen 0 1280x1024x24 -nolisten tcp >"$work/xvfb.log" 2>&1 9>&- &
xvfb_pid=$!
exec 8>&-
for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.1; done
[ -s "$work/display" ] || { cat "$work/xvfb.log" >&2; fail "Xvfb did not start"; }
display=:$(head -n1 "$work/display")
DISPLAY=$display openbox >"$work/openbox.log" 2>&1 8>&- 9>&- &
wm_pid=$!

# The program as the desktop entry starts it: its Exec line, no file given (%f is then empty).
exec_line=$(sed -n 's/^Exec=//p' /usr/share/applications/quelvar.desktop)
[ "$exec_line" = "quelvar %f" ] || fail "Exec=$exec_line"
mime_line=$(sed -n 's/^MimeType=//p' /usr/share/applications/quelvar.desktop)
[ "$mime_line" = "application/vnd.sqlite3;application/x-msaccess;" ] || fail "MimeType=$mime_line"
# (setpriv and env exec the program, so $! is the program's own process id.)
setpriv --reuid=nobody --regid=nogroup --clear-groups env -i HOME="$home" PATH=/usr/bin:/bin LANG=C.UTF-8 \
  DISPLAY="$display" QT_QPA_PLATFORM=xcb quelvar >"$work/quelvar.log" 2>&1 9>&- &
app_pid=$!
window=
for _ in $(seq 150); do
  window=$(DISPLAY=$display xdotool search --all --onlyvisible --pid "$app_pid" --name '^Quelvar das Vazões Extremas$' 2>/dev/null | head -n1)
  [ -n "$window" ] && break
  kill -0 "$app_pid" 2>/dev/null || break
  sleep 0.2
done
if [ -z "$window" ]; then
  for w in $(DISPLAY=$display xdotool search --pid "$app_pid" 2>/dev/null); do
    echo "window of the program: $(DISPLAY=$display xprop -id "$w" _NET_WM_NAME)" >&2
  done
  cat "$work/quelvar.log" >&2
  fail "the installed program showed no main window (with $db prepared)"
fi

# Nothing else on top of it: a missing database shows a message box that carries the
# program's title too.
sleep 1
visible=$(DISPLAY=$display xdotool search --onlyvisible --pid "$app_pid" 2>/dev/null | xargs)
if [ "$visible" != "$window" ]; then
  for w in $visible; do
    echo "window of the program: $(DISPLAY=$display xprop -id "$w" _NET_WM_NAME)" \
         "$(DISPLAY=$display xwininfo -id "$w" | sed -n 's/^ *-geometry //p')" >&2
  done
  fail "the installed program shows more than its main window (a message about $db?)"
fi

# The launcher's StartupWMClass is the class the window carries.
wm_class=$(sed -n 's/^StartupWMClass=//p' /usr/share/applications/quelvar.desktop)
actual=$(DISPLAY=$display xprop -id "$window" WM_CLASS)
grep -q "\"$wm_class\"\$" <<<"$actual" || fail "StartupWMClass=$wm_class, window $actual"

# A lookup of the sample set reads the per-user database: the program then holds
# that file open (its connection stays open while the window is).
holds_db() {
  local fd
  for fd in /proc/"$app_pid"/fd/*; do
    [ "$(readlink "$fd" 2>/dev/null)" = "$db" ] && return 0
  done
  return 1
}
# Keys typed just as the window becomes active can reach it before its text box has
# the focus, so the name is typed again (over what is there) if nothing happened.
opened=
for _attempt in 1 2 3; do
  DISPLAY=$display xdotool windowactivate --sync "$window" >/dev/null 2>&1 || fail "cannot activate the main window"
  sleep 0.5
  DISPLAY=$display xdotool key --clearmodifiers ctrl+a
  DISPLAY=$display xdotool type --delay 40 exemplo
  DISPLAY=$display xdotool key Return
  for _ in $(seq 25); do
    holds_db && { opened=1; break; }
    sleep 0.2
  done
  [ -n "$opened" ] && break
  kill -0 "$app_pid" 2>/dev/null || break
done
if [ -z "$opened" ]; then
  kill -0 "$app_pid" 2>/dev/null || echo "the program has ended" >&2
  for w in $(DISPLAY=$display xdotool search --pid "$app_pid" 2>/dev/null); do
    echo "window of the program: $(DISPLAY=$display xprop -id "$w" _NET_WM_NAME WM_STATE | tr '\n' ' ')" >&2
  done
  cat "$work/quelvar.log" >&2
  fail "looking up \"exemplo\" did not open the per-user database $db"
fi

kill "$app_pid"
wait "$app_pid" 2>/dev/null
app_pid=

# A database opened from the file manager: xdg-open of a .mdb starts the installed
# program on that file (the desktop entry's MimeType and Exec=quelvar %f).
opened_db="$home/converted.mdb"
chown nobody:nogroup "$opened_db"
mime=$(as_user xdg-mime query filetype "$opened_db")
case "$mime" in application/vnd.sqlite3|application/x-msaccess) ;; *) fail "xdg-mime sees $opened_db as $mime" ;; esac
[ "$(as_user xdg-mime query default "$mime")" = quelvar.desktop ] \
  || fail "no default application for $mime: $(as_user xdg-mime query default "$mime")"
setpriv --reuid=nobody --regid=nogroup --clear-groups env -i HOME="$home" PATH=/usr/bin:/bin LANG=C.UTF-8 \
  DISPLAY="$display" QT_QPA_PLATFORM=xcb xdg-open "$opened_db" >"$work/xdg-open.log" 2>&1 9>&- &
opener=$!
holder=
for _ in $(seq 100); do
  for pid in $(pgrep -u nobody -x quelvar); do
    for fd in /proc/"$pid"/fd/*; do
      [ "$(readlink "$fd" 2>/dev/null)" = "$opened_db" ] && holder=$pid
    done
  done
  [ -n "$holder" ] && break
  sleep 0.2
done
[ -n "$holder" ] || { cat "$work/xdg-open.log" >&2; fail "xdg-open $opened_db did not start the installed program on it"; }
app_pid=$holder
kill "$app_pid"
wait "$opener" 2>/dev/null
app_pid=

# --- Run by root --------------------------------------------------------------
# Root may write in /usr/bin, yet the installed program uses root's own per-user
# database as it does for anyone, and makes nothing beside itself. (Where it chose the
# program's folder, it would ask to create /usr/bin/quelvar.mdb before any main window.)
root_home="$work/root-home"
root_db="$root_home/.local/share/Quelvar/quelvar.mdb"
as_root() { env -i HOME="$root_home" PATH=/usr/bin:/bin LANG=C.UTF-8 "$@"; }
mkdir -p "$(dirname "$root_db")"
as_root /usr/bin/quelvar-db create "$root_db" >/dev/null || fail "quelvar-db create $root_db as root"
as_root /usr/bin/quelvar-db import "$root_db" /usr/share/doc/quelvar/examples/exemplo.csv >/dev/null \
  || fail "quelvar-db import as root"
touch "$work/before-root"
# (env execs the program, so $! is the program's own process id; a function would not.)
env -i HOME="$root_home" PATH=/usr/bin:/bin LANG=C.UTF-8 DISPLAY="$display" QT_QPA_PLATFORM=xcb quelvar \
  >"$work/quelvar-root.log" 2>&1 9>&- &
app_pid=$!
holds() {
  local fd
  for fd in /proc/"$app_pid"/fd/*; do
    [ "$(readlink "$fd" 2>/dev/null)" = "$1" ] && return 0
  done
  return 1
}
window=
for _ in $(seq 150); do
  window=$(DISPLAY=$display xdotool search --all --onlyvisible --pid "$app_pid" --name '^Quelvar das Vazões Extremas$' 2>/dev/null | head -n1)
  [ -n "$window" ] && break
  kill -0 "$app_pid" 2>/dev/null || break
  sleep 0.2
done
if [ -z "$window" ]; then
  for w in $(DISPLAY=$display xdotool search --pid "$app_pid" 2>/dev/null); do
    echo "window of the program: $(DISPLAY=$display xprop -id "$w" _NET_WM_NAME)" >&2
  done
  cat "$work/quelvar-root.log" >&2
  fail "run by root, the installed program showed no main window (a question about $prefix_db?)"
fi
sleep 1
visible=$(DISPLAY=$display xdotool search --onlyvisible --pid "$app_pid" 2>/dev/null | xargs)
if [ "$visible" != "$window" ]; then
  for w in $visible; do
    echo "window of the program: $(DISPLAY=$display xprop -id "$w" _NET_WM_NAME WM_CLASS | tr '\n' ' ')" \
         "$(DISPLAY=$display xwininfo -id "$w" | sed -n 's/^ *-geometry //p')" >&2
  done
  kill -0 "$app_pid" 2>/dev/null || echo "the program has ended" >&2
  for w in $(DISPLAY=$display xdotool search --pid "$app_pid" 2>/dev/null); do
    echo "window of the program: $(DISPLAY=$display xprop -id "$w" _NET_WM_NAME WM_STATE | tr '\n' ' ')" >&2
  done
  cat "$work/quelvar-root.log" >&2
  fail "run by root, the installed program shows more than its main window (a question about /usr/bin/quelvar.mdb?)"
fi
opened=
for _attempt in 1 2 3; do
  DISPLAY=$display xdotool windowactivate --sync "$window" >/dev/null 2>&1 || fail "cannot activate root's main window"
  sleep 0.5
  DISPLAY=$display xdotool key --clearmodifiers ctrl+a
  DISPLAY=$display xdotool type --delay 40 exemplo
  DISPLAY=$display xdotool key Return
  for _ in $(seq 25); do
    holds "$root_db" && { opened=1; break; }
    sleep 0.2
  done
  [ -n "$opened" ] && break
  kill -0 "$app_pid" 2>/dev/null || break
done
[ -n "$opened" ] || { cat "$work/quelvar-root.log" >&2; fail "run by root, a lookup did not open root's database $root_db"; }
kill "$app_pid"
wait "$app_pid" 2>/dev/null
app_pid=
made=$(find /usr/bin /usr/libexec/quelvar -maxdepth 1 -newer "$work/before-root" 2>/dev/null | xargs)
[ -z "$made" ] || fail "run by root, the program made files in the prefix: $made"
[ ! -e "$prefix_db" ] && [ ! -L "$prefix_db" ] || fail "run by root, the program made $prefix_db"

# --- Removed ------------------------------------------------------------------
DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=600 purge -y -q quelvar >"$work/apt-remove.log" 2>&1 \
  || { cat "$work/apt-remove.log" >&2; fail "apt-get purge failed"; }
installed=0
[ -z "$(dpkg -L quelvar 2>/dev/null)" ] || fail "dpkg -L quelvar still lists files"
if dpkg-query -W -f='${db:Status-Status}\n' quelvar 2>/dev/null | grep -qvx not-installed; then
  fail "dpkg still knows quelvar: $(dpkg-query -W -f='${db:Status-Abbrev}' quelvar)"
fi
while IFS= read -r f; do
  [ -d "$f" ] && continue        # folders shared with other packages stay
  [ -e "$f" ] && fail "left behind: $f"
done <"$work/files"
echo "package built, installed, started and removed: $(basename "$deb")"
