# SPDX-License-Identifier: GPL-3.0-or-later
# Debian 12 packages the project needs, by purpose. Sourced by scripts/setup.
# Build and run the program.
RUN_PACKAGES="cmake ninja-build g++ pkg-config
  qt6-base-dev qt6-charts-dev qt6-svg-dev libqt6opengl6-dev qt6-translations-l10n
  libsqlite3-dev zlib1g-dev mdbtools-dev
  fonts-league-spartan fonts-liberation2 fonts-dejavu-core
  xdg-utils locales
  libxcb1-dev"
# Run the test suite (GUI tests offscreen, file checks with independent readers,
# the Windows registry reader cross-built and run under Wine). libxlsxwriter and libzip
# write the reference workbook the file writer is checked against.
TEST_PACKAGES="libgtest-dev libgmock-dev mdbtools libxlsxwriter-dev libzip-dev
  xvfb xauth openbox imagemagick xdotool x11-xkb-utils xclip sqlite3 python3-xlib
  python3-openpyxl python3-scipy libreoffice-calc-nogui poppler-utils
  g++-mingw-w64-x86-64 wine64 wine
  clang libclang-rt-14-dev"
# Benchmarks.
BENCH_PACKAGES="libbenchmark-dev libxlsxwriter-dev libzip-dev python3-xlsxwriter time valgrind xvfb openbox python3-xlib xclip sqlite3"
# The desktop entry, AppStream metadata and manual pages checked by the suite, and the
# Debian package it builds (cpack), checks with lintian, installs and starts under a
# window manager.
TEST_PACKAGES="$TEST_PACKAGES desktop-file-utils appstream scdoc man-db dpkg-dev fakeroot x11-utils lintian"
# Cross-build for Windows (scripts/windows): MinGW-w64 with posix threads, the host Qt's
# tools, Tcl for SQLite's amalgamation, NSIS for the installer, Wine to run the result.
WINDOWS_PACKAGES="cmake ninja-build g++ pkg-config qt6-base-dev qt6-base-dev-tools qt6-svg-dev qt6-charts-dev
  libsqlite3-dev mdbtools-dev libzip-dev libxlsxwriter-dev libgtest-dev
  g++-mingw-w64-x86-64-posix gcc-mingw-w64-x86-64-posix libz-mingw-w64-dev
  tcl dpkg-dev xz-utils python3 nsis wine64 wine"
# A station database on a PostgreSQL server: libpq to build and run, the server for the
# tests (each test program starts its own) and for the load benchmark.
RUN_PACKAGES="$RUN_PACKAGES libpq-dev"
TEST_PACKAGES="$TEST_PACKAGES postgresql"
# What a window says, read as a screen reader reads it (the end-to-end cases' messages).
TEST_PACKAGES="$TEST_PACKAGES dbus at-spi2-core python3-pyatspi gir1.2-atspi-2.0"
BENCH_PACKAGES="$BENCH_PACKAGES postgresql"
