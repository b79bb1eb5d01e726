# SPDX-License-Identifier: GPL-3.0-or-later
"""Drives the built Quelvar program on a desktop of its own, as a user does.

A Desktop is a private X server (Xvfb, its display number chosen by the server itself
with -displayfd) with a real window manager (openbox): without one, the X focus falls to
the root window whenever a message box closes, which no user ever sees. A Program is
the built `quelvar` binary copied into a temporary folder of its own, beside a station
database made for the test by the built `quelvar-db`; the program finds its database
beside itself (or is started on a file named with `database=`). A Process is any program
started on the desktop (the installed one run as another user, for one).

Every wait is on a condition a user would see (a window with its title mapped, the focus in
it, a row in the file) and ends as soon as it holds; PATIENCE bounds it generously, so that
a loaded machine is slow, not failing. Keys go through `into=WINDOW`, which first makes
sure that window has the X input focus.

Everything is looked at from outside, as a user would: windows of the process and their
_NET_WM_NAME (what the desktop shows), whether the process ended and its exit code, and
the rows in the file, read back by the sqlite3 tool, and, once the desktop has its
accessibility bus (start_accessibility), the texts a window shows, as a screen reader reads
them (Process.texts; a message box's text cannot be read from its pixels).

    with Desktop() as desktop:
        program = Program(desktop, quelvar, quelvar_db, rows=[("s", "Ponte", "", 10, 1)])
        main = program.wait_window("Quelvar das Vazões Extremas")
        desktop.activate(main)
        desktop.type("s")
        desktop.key("Return")
        ...
        assert program.wait_exit() == 0
        assert program.rows() == [...]

Missing tools raise Skip (its message says which); the runner turns it into CTest's
skip code.
"""

import json
import os
import shutil
import signal
import subprocess
import tempfile
import time

SKIP = 77  # CTest SKIP_RETURN_CODE of every case


class Skip(Exception):
    """The desktop cannot be made on this machine; the message says why."""


class Failure(AssertionError):
    pass


def check(condition, message):
    if not condition:
        raise Failure(message)


# How long a wait for something the user would see goes on before it counts as a failure.
# Generous on purpose: a machine running many builds and tests at once may take seconds to
# map a window, and a wait that ends early only makes a false failure. Waits end as soon as
# their condition holds, so a passing case takes no longer for it.
PATIENCE = float(os.environ.get("QUELVAR_E2E_PATIENCE", "30"))


def wait_for(predicate, timeout=PATIENCE, interval=0.05):
    """Calls predicate until it returns something true or the time is up; returns its last value."""
    end = time.monotonic() + timeout
    while True:
        value = predicate()
        if value or time.monotonic() >= end:
            return value
        time.sleep(interval)


class Desktop:
    """A private Xvfb with openbox; `env` runs programs on it."""

    TOOLS = ("Xvfb", "openbox", "xdotool", "xprop", "xwininfo", "setxkbmap", "sqlite3")

    def __init__(self, width=1280, height=1024):
        self.width, self.height = width, height
        self._processes = []
        self._folders = []
        self.programs = []
        self.folder = None
        self.env = None

    def __enter__(self):
        missing = [t for t in self.TOOLS if shutil.which(t) is None]
        try:
            import Xlib  # noqa: F401 (python3-xlib, for the close box)
        except ImportError:
            missing.append("python3-xlib (run with /usr/bin/python3)")
        if missing:
            raise Skip("missing on this machine: " + ", ".join(missing))
        self.folder = tempfile.mkdtemp(prefix="quelvar-e2e-")
        try:
            self._start_server()
            self._start_window_manager()
        except BaseException:
            self.__exit__(None, None, None)
            raise
        return self

    def __exit__(self, *exc):
        for program in self.programs:
            program.stop()  # whatever a case left running ends with its desktop
        self.programs.clear()
        for p in reversed(self._processes):
            if p.poll() is None:
                p.terminate()
                try:
                    p.wait(3)
                except subprocess.TimeoutExpired:
                    p.kill()
                    p.wait()
        self._processes.clear()
        for folder in [self.folder] + self._folders:
            if folder:
                shutil.rmtree(folder, ignore_errors=True)
        self._folders.clear()
        return False

    def start_accessibility(self):
        """A session bus and the accessibility bus on it, as a desktop session has them, so
        that the programs started after this say what their windows show to a screen reader
        (Process.texts reads it). Raises Skip without the tools."""
        missing = [t for t in ("dbus-daemon", "dbus-send") if shutil.which(t) is None]
        if subprocess.run(["/usr/bin/python3", "-c", "import pyatspi"], capture_output=True).returncode != 0:
            missing.append("python3-pyatspi")
        if missing:
            raise Skip("missing on this machine: " + ", ".join(missing))
        bus = subprocess.Popen(["dbus-daemon", "--session", "--nofork", "--print-address=1"], env=self.env,
                               stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
        self._processes.append(bus)
        address = bus.stdout.readline().strip()
        if not address:
            raise Skip("dbus-daemon did not start a session bus")
        self.env.update(DBUS_SESSION_BUS_ADDRESS=address, QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1")
        # The accessibility bus runs before the programs start, as in a session: they look for it once.
        self.run("dbus-send", "--session", "--print-reply", "--dest=org.a11y.Bus", "/org/a11y/bus",
                 "org.a11y.Bus.GetAddress")

    def open_folder(self):
        """A new temporary folder that every user may enter (mode 755), removed with the
        desktop; for what another user must reach (the desktop's own folder is private)."""
        folder = tempfile.mkdtemp(prefix="quelvar-e2e-open-")
        os.chmod(folder, 0o755)
        self._folders.append(folder)
        return folder

    def _start_server(self):
        read, write = os.pipe()
        server = subprocess.Popen(
            ["Xvfb", "-displayfd", str(write), "-screen", "0", "%dx%dx24" % (self.width, self.height),
             "-nolisten", "tcp", "-noreset", "-auth", "/dev/null"],
            pass_fds=(write,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.close(write)
        self._processes.append(server)
        number = b""
        with os.fdopen(read, "rb") as pipe:
            while not number.endswith(b"\n"):
                chunk = pipe.read(1)
                if not chunk:
                    break
                number += chunk
        if not number.strip():
            raise Skip("Xvfb did not start")
        self.display = ":" + number.decode().strip()
        env = dict(os.environ)
        for name in ("QT_QPA_PLATFORM", "WAYLAND_DISPLAY", "XAUTHORITY", "SESSION_MANAGER"):
            env.pop(name, None)
        env.update(DISPLAY=self.display, HOME=self.folder, XDG_RUNTIME_DIR=self.folder,
                   XDG_CONFIG_HOME=os.path.join(self.folder, "config"))
        os.chmod(self.folder, 0o700)
        self.env = env
        self._stop_key_repeat()
        # The keyboard of the program's users: Brazilian ABNT2, accents by dead keys.
        self.run("setxkbmap", "-layout", "br", "-variant", "abnt2")

    def _stop_key_repeat(self):
        """Turns the server's key repeat off. xdotool presses and releases each key as two
        requests; on a loaded machine the release can come after the repeat delay, and the
        server then repeats the key: an extra Return answers the next message box."""
        from Xlib import X, display
        d = display.Display(self.display)
        try:
            d.change_keyboard_control(auto_repeat_mode=X.AutoRepeatModeOff)
            d.sync()
            check(d.get_keyboard_control().global_auto_repeat == X.AutoRepeatModeOff, "the key repeat stays on")
        finally:
            d.close()

    def _start_window_manager(self):
        self._processes.append(subprocess.Popen(["openbox", "--sm-disable"], env=self.env,
                                                stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL))
        managed = wait_for(lambda: "window id" in self.xprop("-root", "_NET_SUPPORTING_WM_CHECK"))
        if not managed:
            raise Skip("openbox did not take the display")

    def run(self, *args, check_rc=True, timeout=PATIENCE):
        try:
            done = subprocess.run(list(args), env=self.env, capture_output=True, text=True, timeout=timeout)
        except subprocess.TimeoutExpired:
            raise Failure("%s did not finish in %g s" % (" ".join(args), timeout))
        if check_rc and done.returncode != 0:
            raise Failure("%s failed (%d): %s" % (" ".join(args), done.returncode, done.stderr.strip()))
        return done.stdout

    def xprop(self, *args):
        return self.run("xprop", *args, check_rc=False)

    # What the desktop shows.
    def title(self, window):
        """The window's _NET_WM_NAME, as the desktop shows it; None when it has none."""
        out = self.xprop("-id", str(window), "_NET_WM_NAME")
        if "=" not in out:
            return None
        return json.loads(out.split("=", 1)[1].strip())

    def geometry(self, window):
        """(x, y, width, height) of the window with its frame, in screen pixels."""
        out = self.run("xdotool", "getwindowgeometry", "--shell", str(window))
        g = dict(line.split("=", 1) for line in out.split())
        x, y, w, h = (int(g[k]) for k in ("X", "Y", "WIDTH", "HEIGHT"))
        extents = self.xprop("-id", str(window), "_NET_FRAME_EXTENTS")
        if "=" in extents:
            left, right, top, bottom = (int(v) for v in extents.split("=", 1)[1].split(","))
            return x - left, y - top, w + left + right, h + top + bottom
        return x, y, w, h

    def screenshot(self, path):
        self.run("import", "-window", "root", path)

    # What the user does.
    def activate(self, window):
        """Gives window the focus, as a click on it would, and returns once the window
        manager shows it active and the X input focus is in it: keys typed after this go
        to it. Fails when that does not happen within PATIENCE."""
        window = int(window)

        def focused():
            if self.active() != window:
                return False
            out = self.run("xdotool", "getwindowfocus", check_rc=False).strip()
            return out.isdigit() and int(out) == window

        end = time.monotonic() + PATIENCE
        while not focused():
            if time.monotonic() >= end:
                other = self.active()
                check(False, "window %d (%r) never got the focus; the active one is %r (%r)"
                      % (window, self.title(window), other, self.title(other) if other else None))
            self.run("xdotool", "windowactivate", str(window), check_rc=False)
            wait_for(focused, 2)

    def active(self):
        out = self.run("xdotool", "getactivewindow", check_rc=False).strip()
        return int(out) if out.isdigit() else None

    def _aim(self, into):
        if into is not None:
            self.activate(into)

    def type(self, text, into=None):
        """Types text as a user does on the ABNT2 keyboard (accents by dead keys); with
        `into`, first makes sure that window has the focus."""
        self._aim(into)
        self.run("xdotool", "key", "--delay", "30", *keys_for(text))

    def client_origin(self, window):
        """The screen position of the window's client area (xwininfo's absolute corner;
        xdotool's window geometry is off by the frame)."""
        out = self.run("xwininfo", "-id", str(window))
        corner = {}
        for line in out.splitlines():
            line = line.strip()
            for axis in ("X", "Y"):
                if line.startswith("Absolute upper-left %s:" % axis):
                    corner[axis] = int(line.split(":", 1)[1])
        return corner["X"], corner["Y"]

    def click_then(self, x, y, *keys):
        """A click at (x, y) and the keys right after it, in one go: no activation, no
        pause a user would not make."""
        self.run("xdotool", "mousemove", "--sync", str(x), str(y), "click", "1", "key", "--delay", "30", *keys)

    def key(self, *keys, into=None):
        """Presses each key in turn; with `into`, first makes sure that window has the focus."""
        self._aim(into)
        for k in keys:
            self.run("xdotool", "key", "--delay", "30", k)
            time.sleep(0.05)

    def click(self, x, y):
        self.run("xdotool", "mousemove", "--sync", str(x), str(y), "click", "1")

    def close(self, window):
        """The close box: a WM_DELETE_WINDOW message, as the window manager sends it."""
        from Xlib import X, display, protocol
        d = display.Display(self.display)
        try:
            w = d.create_resource_object("window", int(window))
            protocols, delete = d.intern_atom("WM_PROTOCOLS"), d.intern_atom("WM_DELETE_WINDOW")
            event = protocol.event.ClientMessage(window=w, client_type=protocols, data=(32, [delete, X.CurrentTime, 0, 0, 0]))
            w.send_event(event, event_mask=X.NoEventMask)
            d.sync()  # closing right after a flush lost the message now and then on a loaded machine
        finally:
            d.close()


# Characters typed by a key of their own on the ABNT2 keyboard, by their key names.
_KEY_NAMES = {" ": "space", ".": "period", ",": "comma", "-": "minus", "/": "slash", "_": "underscore",
              "'": "apostrophe", "\"": "quotedbl", ";": "semicolon", ":": "colon", "=": "equal", "+": "plus",
              "(": "parenleft", ")": "parenright", "ç": "ccedilla", "Ç": "Ccedilla", "\t": "Tab", "\n": "Return",
              "\\": "backslash"}
# The dead key that puts each combining accent on the next letter.
_DEAD_KEYS = {"\u0301": "dead_acute", "\u0300": "dead_grave", "\u0303": "dead_tilde", "\u0302": "dead_circumflex",
              "\u0308": "dead_diaeresis"}


def keys_for(text):
    """The key presses that type `text` on the ABNT2 keyboard: an accented letter is its
    dead key, then the letter (with Shift for a capital), as a Brazilian user types it."""
    import unicodedata
    keys = []
    for c in text:
        if c in _KEY_NAMES:
            keys.append(_KEY_NAMES[c])
            continue
        parts = unicodedata.normalize("NFD", c)
        base, marks = parts[0], parts[1:]
        if len(marks) > 1 or any(m not in _DEAD_KEYS for m in marks) or not (base.isascii() and base.isalnum()):
            raise ValueError("no ABNT2 key types %r" % c)
        keys.extend(_DEAD_KEYS[m] for m in marks)
        keys.append("shift+" + base.lower() if base.isupper() else base)
    return keys


class Process:
    """A running program on the desktop, looked at from outside: its windows, its exit
    code, the rows of its database file."""

    def __init__(self, desktop, argv, env, database, cwd=None):
        self.desktop = desktop
        self.database = database
        self.process = subprocess.Popen(argv, cwd=cwd or desktop.folder, env=env,
                                        stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        desktop.programs.append(self)

    def windows(self):
        """The process's visible top-level windows."""
        out = self.desktop.run("xdotool", "search", "--onlyvisible", "--pid", str(self.process.pid), check_rc=False)
        return [int(w) for w in out.split()]

    def titles(self):
        return sorted(t if t is not None else "" for t in (self.desktop.title(w) for w in self.windows()))

    def wait_window(self, title, timeout=PATIENCE):
        """The visible window of the process whose _NET_WM_NAME is exactly `title`."""
        def find():
            for w in self.windows():
                if self.desktop.title(w) == title:
                    return w
            return None
        window = wait_for(find, timeout)
        check(window, "no window titled %r; the process shows %r" % (title, self.titles()))
        return window

    def texts(self, title):
        """The texts the process's window titled `title` shows (its labels), as a screen
        reader reads them; None when it shows no such window. Needs
        Desktop.start_accessibility before the process started."""
        done = subprocess.run(["/usr/bin/python3", os.path.join(os.path.dirname(os.path.abspath(__file__)), "accessible.py"),
                               str(self.process.pid), title], env=self.desktop.env, capture_output=True, text=True,
                              timeout=PATIENCE)
        if done.returncode == 3:
            return None
        check(done.returncode == 0, "the window's texts could not be read: %s" % done.stderr.strip())
        return json.loads(done.stdout)

    def wait_texts(self, title, timeout=PATIENCE):
        """The texts of the window titled `title` once a screen reader can read them (the
        window may be on the screen a moment before it is on the accessibility bus)."""
        texts = wait_for(lambda: self.texts(title), timeout, interval=0.2)
        check(texts, "a screen reader reads no text in the window %r; the process shows %r" % (title, self.titles()))
        return texts

    def wait_titles(self, titles, timeout=PATIENCE):
        """Waits until the process shows exactly the windows titled `titles`."""
        wanted = sorted(titles)
        check(wait_for(lambda: self.titles() == wanted, timeout),
              "windows %r, not %r" % (self.titles(), wanted))

    def running(self):
        return self.process.poll() is None

    def wait_exit(self, timeout=PATIENCE):
        """The exit code, or None when the process is still running after `timeout`."""
        try:
            return self.process.wait(timeout)
        except subprocess.TimeoutExpired:
            return None

    def kill(self):
        if self.running():
            self.process.send_signal(signal.SIGKILL)
            self.process.wait()

    def rows(self, database=None):
        """The rows of the station table (of the program's database, or of `database`),
        read by the sqlite3 tool, in rowid order."""
        # A read that meets the program's write waits for it (the tool's busy timeout)
        # instead of failing with "database is locked".
        out = subprocess.run(["sqlite3", "-cmd", ".timeout %d" % (PATIENCE * 1000), "-json",
                              "file:%s?mode=ro" % (database or self.database),
                              "SELECT nome, posto, rio, area, vazao FROM quelvar ORDER BY rowid"],
                             check=True, capture_output=True, text=True).stdout
        return [tuple(r[k] for k in ("nome", "posto", "rio", "area", "vazao")) for r in json.loads(out or "[]")]

    def wait_rows(self, expected, timeout=PATIENCE, database=None):
        """Waits until the file holds exactly `expected`; fails naming what it holds."""
        check(wait_for(lambda: self.rows(database) == expected, timeout),
              "rows %r, not %r" % (self.rows(database), expected))

    def stop(self):
        """Ends the process if the case left it running (never a failure of its own)."""
        self.kill()


def program_env(desktop, locale):
    env = dict(desktop.env)
    env.update(LANG=locale, LC_ALL=locale, LANGUAGE="")
    return env


def import_rows(quelvar_db, database, rows):
    """Adds `rows` (nome, posto, rio, area, vazao) to a station database with the built
    quelvar-db, through a CSV file made for it."""
    csv = database + ".rows.csv"
    with open(csv, "w", encoding="utf-8") as f:
        f.write("nome,posto,rio,area,vazao\n")
        for r in rows:
            f.write(",".join(str(v) for v in r) + "\n")
    try:
        subprocess.run([quelvar_db, "import", database, csv], check=True, capture_output=True)
    finally:
        os.remove(csv)


def station_file(quelvar_db, path, rows):
    """A station database made at `path` by the built quelvar-db, holding `rows`."""
    subprocess.run([quelvar_db, "create", path], check=True, capture_output=True)
    if rows:
        import_rows(quelvar_db, path, rows)
    return path


class Program(Process):
    """The built program in a folder of its own, beside a database made for the test.
    With `database` (a path), the program is started on that file instead
    (`quelvar ARQUIVO`) and nothing is made beside it."""

    def __init__(self, desktop, quelvar, quelvar_db, rows=(), locale="C.UTF-8", database=None):
        self.folder = tempfile.mkdtemp(prefix="program-", dir=desktop.folder)
        binary = os.path.join(self.folder, "quelvar")
        shutil.copy2(quelvar, binary)
        argv = [binary]
        if database:
            argv.append(database)
        else:
            database = station_file(quelvar_db, os.path.join(self.folder, "quelvar.mdb"), ())
        if rows:
            import_rows(quelvar_db, database, rows)
        super().__init__(desktop, argv, program_env(desktop, locale), database)


def wine_env(env, prefix):
    """`env` with Wine pointed at `prefix`, quiet, and with nothing of Wine's own that a
    test does not need (no Mono or Gecko installers, no desktop menu entries)."""
    env = dict(env)
    env.update(WINEPREFIX=prefix, WINEARCH="win64", WINEDEBUG="-all",
               WINEDLLOVERRIDES="mscoree=;mshtml=;winemenubuilder.exe=d")
    return env


def windows_path(path):
    """A Linux path as a Windows program under Wine names it (drive Z: is /)."""
    return "Z:" + os.path.abspath(path).replace("/", "\\")


class WindowsProgram(Process):
    """The Windows build (quelvar.exe) under Wine on the desktop, with the Wine prefix
    `prefix`. As Program does, it is copied into a folder of its own beside a database
    made by the Linux quelvar-db (the same file on both systems); with `installed`, the
    .exe at that path is started where it is, on the database `database` (the one the
    program will use: nothing is made for it)."""

    def __init__(self, desktop, prefix, quelvar_exe, quelvar_db=None, rows=(), locale="C.UTF-8",
                 installed=None, database=None):
        self.prefix = prefix
        if installed:
            binary = installed
            self.folder = os.path.dirname(installed)
        else:
            self.folder = tempfile.mkdtemp(prefix="program-", dir=desktop.folder)
            binary = os.path.join(self.folder, "quelvar.exe")
            shutil.copy2(quelvar_exe, binary)
            database = station_file(quelvar_db, os.path.join(self.folder, "quelvar.mdb"), rows)
        env = wine_env(program_env(desktop, locale), prefix)
        super().__init__(desktop, ["wine", binary], env, database, cwd=self.folder)

    def stop(self):
        self.kill()
        # Wine's own processes of the prefix end with the desktop they drew on.
        subprocess.run(["wineserver", "-k"], env=wine_env(os.environ, self.prefix), capture_output=True)
