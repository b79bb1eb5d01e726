# SPDX-License-Identifier: GPL-3.0-or-later
"""Everyday use of the built program, driven as a user drives it.

    /usr/bin/python3 cases.py CASE QUELVAR QUELVAR_DB

runs one case (see CASES) against the binaries given and exits 0 (passed), 1 (failed)
or 77 (skipped, with the reason). With QUELVAR_E2E_SHOTS set to a folder, a failing case
leaves a screenshot of its desktop there.
"""

import contextlib
import grp
import hashlib
import json
import os
import pwd
import shutil
import signal
import subprocess
import tempfile
import sys
import time
import traceback

from desktop import PATIENCE, SKIP, Desktop, Failure, Process, Program, Skip, check, keys_for, station_file, wait_for

MAIN = "Quelvar das Vazões Extremas"
SPLASH_SECONDS = 1.5
# The splash's timer runs from the program's start. A key or click that reaches it later
# than this after the splash was first seen may have lost the race with the timer (on a
# loaded machine); such a try proves nothing either way and is made again.
SPLASH_MARGIN = 1.0
SPLASH_TRIES = 5


def splash_of(program):
    """The splash: the process's one window before the main window."""
    def find():
        shown = program.windows()
        return shown[0] if len(shown) == 1 and program.desktop.title(shown[0]) != MAIN else None
    window = wait_for(find)
    check(window, "no splash; the process shows %r" % program.titles())
    return window


def digest(path):
    with open(path, "rb") as f:
        return hashlib.sha256(f.read()).hexdigest()


def check_ends_from_splash(desktop, quelvar, quelvar_db, close_it):
    for _ in range(SPLASH_TRIES):
        program = Program(desktop, quelvar, quelvar_db)
        before = digest(program.database), os.stat(program.database).st_mtime_ns
        splash = splash_of(program)
        seen = time.monotonic()
        close_it(splash)
        late = time.monotonic() - seen > SPLASH_MARGIN
        wait_for(lambda: not program.running() or MAIN in program.titles())
        if program.running() and MAIN in program.titles() and late:
            program.kill()
            print("NOTE: the splash's timer came before the key or click (sent %.1f s after the splash "
                  "was seen); trying again" % (time.monotonic() - seen))
            continue
        code = program.wait_exit(0)
        check(code is not None, "the splash closed but the process is still running, with windows %r" % program.titles())
        check(code == 0, "exit code %s" % code)
        check((digest(program.database), os.stat(program.database).st_mtime_ns) == before, "the database was touched")
        check(not os.path.exists(program.database + "-journal"), "a journal was left beside the database")
        return program
    raise Failure("in %d tries the splash's timer always came before the key or click" % SPLASH_TRIES)


def splash_timer(desktop, quelvar, quelvar_db):
    """The timer opens the main window, titled exactly; the program runs on and Sair ends it."""
    program = Program(desktop, quelvar, quelvar_db)
    splash_of(program)
    main = program.wait_window(MAIN)
    program.wait_titles([MAIN])
    desktop.key("alt+s", into=main)
    code = program.wait_exit()
    check(code == 0, "Sair: exit code %s, windows %r" % (code, program.titles()))
    return program


def splash_key(desktop, quelvar, quelvar_db):
    """A key that types a character closes the splash and ends the program. The key is
    pressed as the splash shows, without activating it first: the window manager gives
    a splash no focus of its own."""
    return check_ends_from_splash(desktop, quelvar, quelvar_db, lambda splash: desktop.key("a"))


def splash_click(desktop, quelvar, quelvar_db):
    """A click on the frame's own surface (not the picture, not a label) ends the program."""
    def click(splash):
        x, y, width, height = desktop.geometry(splash)
        # The frame's lower left, below the picture and left of the labels.
        desktop.click(x + width * 10 // 100, y + height * 88 // 100)
    return check_ends_from_splash(desktop, quelvar, quelvar_db, click)


def start(desktop, quelvar, quelvar_db, **options):
    program = Program(desktop, quelvar, quelvar_db, **options)
    main = program.wait_window(MAIN)
    desktop.activate(main)
    return program, main


def open_set(desktop, main, name):
    """Types a name in the name box (where the cursor is at the start) and presses Enter."""
    desktop.type(name, into=main)
    desktop.key("Return", into=main)


def new_set(desktop, program, main, name):
    """Types a new name, Enter, and answers Sim to "Alerta"; the cursor is then in Posto."""
    open_set(desktop, main, name)
    alert = program.wait_window("Alerta")
    desktop.key("Return", into=alert)  # Sim is the default
    program.wait_titles([MAIN])
    desktop.activate(main)


def type_row(desktop, main, posto, rio, area, vazao):
    """Types a row from Posto to Vazão, each value ended by Enter, which moves on to the
    next cell and, after Vazão, to the new-row line."""
    for value in (posto, rio, area, vazao):
        desktop.type(value, into=main)
        desktop.key("Return", into=main)


def no_message(program, titles):
    """Nothing else opens: a message would come within this moment."""
    time.sleep(0.5)
    check(program.titles() == sorted(titles), "windows %r" % program.titles())


def new_set_chart(desktop, quelvar, quelvar_db):
    """New set, Sim, three rows typed, "Exibir Gráfico": the workbook window and no message."""
    program, main = start(desktop, quelvar, quelvar_db)
    new_set(desktop, program, main, "nova")
    type_row(desktop, main, "Ponte", "Claro", "100", "5")
    type_row(desktop, main, "Barra", "Turvo", "400", "9")
    type_row(desktop, main, "Foz", "Doce", "900", "14")
    desktop.key("alt+e", into=main)
    book = program.wait_window("nova")
    no_message(program, [MAIN, "nova"])
    x, y, width, height = desktop.geometry(book)
    check(x >= 0 and y >= 0 and x + width <= desktop.width and y + height <= desktop.height,
          "the workbook window %r is not inside the %dx%d screen" % ((x, y, width, height), desktop.width, desktop.height))
    program.wait_rows([("nova", "Ponte", "Claro", 100, 5), ("nova", "Barra", "Turvo", 400, 9),
                       ("nova", "Foz", "Doce", 900, 14)])
    return program


def ptbr_number(desktop, quelvar, quelvar_db):
    """Under pt_BR, "1.432" in Área is 1432 and "2,5" in Vazão is 2.5."""
    program, main = start(desktop, quelvar, quelvar_db, locale="pt_BR.UTF-8")
    new_set(desktop, program, main, "br")
    type_row(desktop, main, "Ponte", "Claro", "1.432", "2,5")
    program.wait_rows([("br", "Ponte", "Claro", 1432, 2.5)])
    no_message(program, [MAIN])
    return program


def tab_then_kill(desktop, quelvar, quelvar_db):
    """A row typed, Tab out of the grid, then the process killed: the row is in the file."""
    program, main = start(desktop, quelvar, quelvar_db)
    new_set(desktop, program, main, "tab")
    desktop.type("Ponte", into=main)
    desktop.key("Return", into=main)
    desktop.type("Claro", into=main)
    desktop.key("Tab", into=main)
    expected = [("tab", "Ponte", "Claro", None, None)]
    program.wait_rows(expected)
    program.kill()
    rows = program.rows()
    check(rows == expected, "after the kill: rows %r" % rows)
    return program


def refused_close(desktop, quelvar, quelvar_db):
    """A refused value, then the close box: one question; back to the cell; then Sair, and leave."""
    program, main = start(desktop, quelvar, quelvar_db)
    new_set(desktop, program, main, "recusa")
    desktop.type("Ponte", into=main)
    desktop.key("Return", "Right", into=main)
    desktop.type("abc", into=main)
    desktop.key("Return", into=main)
    refusal = program.wait_window("Quelvar")
    desktop.key("Return", into=refusal)
    program.wait_titles([MAIN])

    def one_question():
        question = program.wait_window("Quelvar")
        no_message(program, [MAIN, "Quelvar"])
        return question

    desktop.close(main)
    question = one_question()
    desktop.key("Return", into=question)  # "Voltar à célula" is the default
    program.wait_titles([MAIN])
    check(program.running(), "the program ended instead of going back to the cell")

    desktop.key("alt+s", into=main)  # the "Sair" button
    question = one_question()
    desktop.key("alt+s", into=question)  # "Sair sem a linha"
    code = program.wait_exit()
    check(code == 0, "exit code %s, windows %r" % (code, program.titles()))
    check(program.rows() == [], "rows %r" % program.rows())
    return program


# Typing as a Brazilian user types: the ABNT2 keyboard, accents by dead keys, a click and
# the keys right after it.

# Where the grid's cells are, from the main window's client corner: the grid has fixed
# geometry (twips), its rows a fixed height in the program's fonts.
GRID_COLUMN_X = {"selector": 50, "posto": 213, "rio": 315}
GRID_ROW_Y = [164, 182, 200, 217]

CLICK_ROWS = [("Ponte Nova", "Rio Claro", 100, 5), ("Sítio Velho", "Santo Antônio", 800, 9), ("Barra", "Turvo", 400, 7)]


def cell(desktop, main, row, column):
    x, y = desktop.client_origin(main)
    return x + GRID_COLUMN_X[column], y + GRID_ROW_Y[row]


def click_and_type(desktop, quelvar, quelvar_db):
    """A click on a cell and keys right after it: the clicked cell holds exactly what was
    typed, and every other row of the file is unchanged. The click is on the current
    cell (Qt waits to tell a double click), on a cell of a row selected by its record
    selector, or on another cell; the first letter begins another row's text in that
    column, begins none, or is an accent typed with a dead key. Each try has a set of
    its own, looked up from the name box."""
    clicks = {
        # name: (row, column, what is clicked before)
        "current": (0, "posto", None),
        "selected": (0, "rio", "selector"),
        "other": (2, "posto", None),
    }
    texts = {"posto": {"another": "Santa", "none": "Xingu", "dead": "Água"},
             "rio": {"another": "Santana", "none": "Xingu", "dead": "Óbidos"}}
    tries = [(click, first) for click in clicks for first in ("another", "none", "dead")]
    rows = [("c%d" % i,) + r for i in range(len(tries)) for r in CLICK_ROWS]
    program, main = start(desktop, quelvar, quelvar_db, rows=rows, locale="pt_BR.UTF-8")
    name_box = desktop.client_origin(main)
    name_box = name_box[0] + 100, name_box[1] + 66
    expected = list(rows)
    failures = []
    for i, (click, first) in enumerate(tries):
        row, column, before = clicks[click]
        text = texts[column][first]
        desktop.click_then(*name_box, "ctrl+a", *keys_for("c%d" % i), "Return")
        no_message(program, [MAIN])
        if before == "selector":
            desktop.click(*cell(desktop, main, row, "selector"))
        desktop.click_then(*cell(desktop, main, row, column), *keys_for(text), "Return", "Up" if row else "Down")
        k = i * len(CLICK_ROWS) + row
        changed = list(expected[k])
        changed[1 if column == "posto" else 2] = text
        expected[k] = tuple(changed)
        if not wait_for(lambda: program.rows() == expected, 5):
            got = program.rows()
            failures.append("%s cell, %s: the file holds %r where %r was expected"
                            % (click, first, [r for r in got if r not in expected], [r for r in expected if r not in got]))
            keep_shot(desktop, "click_and_type-%s-%s" % (click, first))
            expected = got  # the next try starts from what the file holds
    check(not failures, "typing after a click:\n" + "\n".join(failures))


def name_box_dead_keys(desktop, quelvar, quelvar_db):
    """"são joão" typed with dead keys while the list of set names is open is looked up
    as "são joão": no question, and the chart of that set opens."""
    rows = [("são joão", "Ponte", "Claro", 100, 5), ("são joão", "Barra", "Turvo", 400, 9), ("santos", "Foz", "Doce", 900, 14)]
    program, main = start(desktop, quelvar, quelvar_db, rows=rows, locale="pt_BR.UTF-8")
    desktop.type("são joão", into=main)
    desktop.key("Return")
    no_message(program, [MAIN])
    desktop.key("alt+e")
    program.wait_window("são joão")
    program.wait_rows(rows)


def enter_walks_rows(desktop, quelvar, quelvar_db):
    """In a new set, Enter after each value walks the row and on to the next: two rows
    typed with nothing but Enter between the values land in the file as typed."""
    program, main = start(desktop, quelvar, quelvar_db, locale="pt_BR.UTF-8")
    new_set(desktop, program, main, "enter")
    desktop.type("Posto Um\nRio Á\n1.500\n12,5\nPonte São José\nRibeirão\n80\n0,75\n")
    program.wait_rows([("enter", "Posto Um", "Rio Á", 1500, 12.5), ("enter", "Ponte São José", "Ribeirão", 80, 0.75)])
    no_message(program, [MAIN])


def empty_new_set(desktop, quelvar, quelvar_db):
    """A new name, Sim, nothing typed, Sair: no row is written."""
    program, main = start(desktop, quelvar, quelvar_db)
    new_set(desktop, program, main, "sem linhas")
    desktop.key("alt+s", into=main)
    code = program.wait_exit()
    check(code == 0, "Sair: exit code %s, windows %r" % (code, program.titles()))
    check(program.rows() == [], "rows %r" % program.rows())


def help_f1(desktop, quelvar, quelvar_db):
    """Under LANG=C, F1 opens the guide in a window of its own; Esc closes it and leaves the
    main window."""
    program, main = start(desktop, quelvar, quelvar_db)
    desktop.key("F1")
    program.wait_window("Guia do Quelvar")
    desktop.key("Escape")
    program.wait_titles([MAIN])
    check(program.running(), "closing the guide ended the program")


def keep_shot(desktop, name):
    """A screenshot of the desktop kept in QUELVAR_E2E_SHOTS (when set), for a person to
    look at what the case saw: the texts of a message box cannot be read from outside."""
    shots = os.environ.get("QUELVAR_E2E_SHOTS")
    if shots:
        os.makedirs(shots, exist_ok=True)
        desktop.screenshot(os.path.join(shots, name + ".png"))


# The installed program, run by a user who cannot write where it is installed.

def installed_program(desktop):
    """`cmake --install` of the build into a prefix only root may write, and the installed
    program started as user nobody with a fresh home of its own (owned by nobody)."""
    if os.geteuid() != 0:
        raise Skip("installing as root and running as user nobody needs root")
    for tool in ("setpriv", "cmake"):
        if shutil.which(tool) is None:
            raise Skip("missing on this machine: " + tool)
    try:
        nobody, nogroup = pwd.getpwnam("nobody"), grp.getgrnam("nogroup")
    except KeyError:
        raise Skip("no user nobody or group nogroup on this machine")
    build = os.environ.get("QUELVAR_E2E_BUILD")
    check(build and os.path.isdir(build), "QUELVAR_E2E_BUILD names no build folder: %r" % build)

    top = desktop.open_folder()
    prefix = os.path.join(top, "prefix")
    os.mkdir(prefix, 0o755)
    done = subprocess.run(["cmake", "--install", build, "--prefix", prefix], capture_output=True, text=True)
    check(done.returncode == 0, "cmake --install failed: %s" % done.stderr.strip())
    binary = os.path.join(prefix, "bin", "quelvar")
    check(os.access(binary, os.X_OK), "the install put no program at %s" % binary)
    for folder, _, _ in os.walk(prefix):
        os.chmod(folder, 0o755)  # as a system install: root's, readable by all, writable by none else
    installed = sorted(os.listdir(os.path.dirname(binary)))

    home = os.path.join(top, "home")
    runtime = os.path.join(home, ".run")
    for folder in (home, runtime):
        os.mkdir(folder, 0o700)
        os.chown(folder, nobody.pw_uid, nogroup.gr_gid)
    env = {"PATH": "/usr/bin:/bin", "DISPLAY": desktop.display, "LANG": "C.UTF-8", "LC_ALL": "C.UTF-8",
           "XDG_RUNTIME_DIR": runtime}
    argv = ["setpriv", "--reuid=nobody", "--regid=nogroup", "--clear-groups", "env", "HOME=" + home, binary]
    database = os.path.join(home, ".local", "share", "Quelvar", "quelvar.mdb")
    check(pwd.getpwuid(os.stat(binary).st_uid).pw_name == "root", "the installed program is not root's")
    return lambda: Process(desktop, argv, env, database, cwd=home), prefix, installed


def creation_question(desktop, program, case):
    """The question before anything exists where the database goes."""
    question = program.wait_window("Quelvar")
    check(not os.path.exists(os.path.dirname(program.database)), "something was created before the answer")
    keep_shot(desktop, case + "-question")
    return question


def installed_yes(desktop, quelvar, quelvar_db):
    """Sim creates the per-user database; a set and a row typed land in it; the next start
    opens it without a question."""
    run, prefix, installed = installed_program(desktop)
    program = run()
    question = creation_question(desktop, program, "installed_yes")
    desktop.key("Return", into=question)  # Sim is the default
    main = program.wait_window(MAIN)
    check(os.path.isfile(program.database), "no database at %s" % program.database)
    check(pwd.getpwuid(os.stat(program.database).st_uid).pw_name == "nobody", "the database is not the user's")
    new_set(desktop, program, main, "usuario")
    type_row(desktop, main, "Ponte", "Claro", "100", "5")
    program.wait_rows([("usuario", "Ponte", "Claro", 100, 5)])
    no_message(program, [MAIN])
    check(sorted(os.listdir(os.path.join(prefix, "bin"))) == installed, "the program wrote where it is installed")
    desktop.key("alt+s", into=main)
    code = program.wait_exit()
    check(code == 0, "Sair: exit code %s, windows %r" % (code, program.titles()))

    # The next start uses that database without asking, and the set is there.
    program = run()
    splash_of(program)
    main = program.wait_window(MAIN)
    program.wait_titles([MAIN])
    open_set(desktop, main, "usuario")
    no_message(program, [MAIN])  # a set the file holds: no "Alerta"
    program.wait_rows([("usuario", "Ponte", "Claro", 100, 5)])
    return program


def installed_no(desktop, quelvar, quelvar_db):
    """Não ends the program with code 0 and creates nothing."""
    run, prefix, installed = installed_program(desktop)
    program = run()
    question = creation_question(desktop, program, "installed_no")
    desktop.key("Escape", into=question)  # Não
    code = program.wait_exit()
    check(code == 0, "Não: exit code %s, windows %r" % (code, program.titles()))
    folder = os.path.dirname(program.database)
    check(not os.path.exists(folder), "Não left %s behind" % folder)
    check(sorted(os.listdir(os.path.join(prefix, "bin"))) == installed, "the program wrote where it is installed")
    return program


# A file of the old program.

# Set names in lower case, as the old program wrote them.
OLD_ROWS = [
    ("sul", "Ponte Nova", "Rio Açu", 100.5, 5.5),
    ("sul", "São João", "Ribeirão Ñandú", 250.25, 0.125),
    ("sul", "Cachoeira Grande", "Paraíba do Sul", 1234.0, 20.0),
    ("outro", "Foz", None, None, 1.75),
]


def access_convert(desktop, quelvar, quelvar_db):
    """Started on an Access file of the old program: the conversion question, Sim, and the
    main window works on the same rows; the original is kept, byte for byte, beside it."""
    maker = os.environ.get("QUELVAR_E2E_JETFIXTURE")
    check(maker and os.access(maker, os.X_OK), "QUELVAR_E2E_JETFIXTURE names no program: %r" % maker)
    folder = tempfile.mkdtemp(prefix="old-", dir=desktop.folder)
    path = os.path.join(folder, "quelvar.mdb")
    lines = "".join("\t".join("\\N" if v is None else str(v) for v in row) + "\n" for row in OLD_ROWS)
    subprocess.run([maker, "jet4", path], input=lines.encode("utf-8"), check=True, capture_output=True)
    original = digest(path)

    program = Program(desktop, quelvar, quelvar_db, database=path)
    question = program.wait_window("Quelvar")
    check(os.listdir(folder) == ["quelvar.mdb"], "files before the answer: %r" % os.listdir(folder))
    keep_shot(desktop, "access_convert-question")
    backup = os.path.join(folder, "quelvar-access.mdb")
    desktop.key("Return", into=question)  # Sim is the default
    main = program.wait_window(MAIN)
    check(sorted(os.listdir(folder)) == ["quelvar-access.mdb", "quelvar.mdb"], "files %r" % os.listdir(folder))
    check(digest(backup) == original, "the original was changed")
    with open(path, "rb") as f:
        check(f.read(16) == b"SQLite format 3\0", "the file at the name is not the converted database")
    program.wait_rows(OLD_ROWS)

    desktop.activate(main)
    open_set(desktop, main, "Sul")
    no_message(program, [MAIN])  # a set the file holds: no "Alerta"
    keep_shot(desktop, "access_convert-set")
    desktop.key("alt+e", into=main)
    program.wait_window("sul")
    no_message(program, [MAIN, "sul"])
    return program



def typed_ahead(desktop, quelvar, quelvar_db):
    """A row typed while the program is busy (here: stopped) arrives as one burst of keys
    when it runs again: each value lands in its own cell, and a key after Tab is not typed
    into the cell just left."""
    program, main = start(desktop, quelvar, quelvar_db)
    new_set(desktop, program, main, "pressa")
    type_row(desktop, main, "Ponte", "Claro", "100", "5")
    desktop.activate(main)
    program.process.send_signal(signal.SIGSTOP)
    try:
        for value in ("Foz", "Doce", "900", "14"):
            desktop.type(value)
            desktop.key("Return")
        desktop.type("Salto")
        desktop.key("Tab")
        desktop.type("x")
    finally:
        program.process.send_signal(signal.SIGCONT)
    program.wait_rows([("pressa", "Ponte", "Claro", 100, 5), ("pressa", "Foz", "Doce", 900, 14),
                       ("pressa", "Salto", None, None, None)])
    no_message(program, [MAIN])
    return program


def big_then_small(desktop, quelvar, quelvar_db):
    """A set of more rows than the grid keeps headers for, read to its end with Ctrl+End;
    then a small set: a click on its first row's record selector and Del delete that row."""
    folder = tempfile.mkdtemp(prefix="big-", dir=desktop.folder)
    path = os.path.join(folder, "quelvar.mdb")
    subprocess.run([quelvar_db, "create", path], check=True, capture_output=True)
    subprocess.run(["sqlite3", path,
                    "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 70000) "
                    "INSERT INTO quelvar SELECT 'grande', 'Posto ' || i, 'Rio', i, 1 FROM n; "
                    "INSERT INTO quelvar VALUES ('pequeno', 'Ponte', 'Claro', 10, 1), ('pequeno', 'Barra', 'Turvo', 20, 2);"],
                   check=True, capture_output=True)
    program = Program(desktop, quelvar, quelvar_db, database=path)
    main = program.wait_window(MAIN)
    desktop.activate(main)
    open_set(desktop, main, "grande")
    no_message(program, [MAIN])
    desktop.key("ctrl+End", into=main)
    time.sleep(1)
    desktop.key("shift+Tab", "ctrl+a", into=main)  # back to the name box
    open_set(desktop, main, "pequeno")
    no_message(program, [MAIN])
    # The first row's record selector: left of its cells, at the grid's left edge.
    out = desktop.run("xdotool", "getwindowgeometry", "--shell", str(main))
    g = dict(line.split("=", 1) for line in out.split())
    desktop.click(int(g["X"]) + 49, int(g["Y"]) + 144)
    desktop.key("Delete", into=main)
    small = lambda: [r for r in program.rows() if r[0] == "pequeno"]
    check(wait_for(lambda: small() == [("pequeno", "Barra", "Turvo", 20, 2)]), "the small set holds %r" % small())
    no_message(program, [MAIN])
    count = sum(1 for r in program.rows() if r[0] == "grande")
    check(count == 70000, "the large set holds %d rows" % count)
    return program


CASES = {f.__name__: f for f in (splash_timer, splash_key, splash_click, new_set_chart, ptbr_number, tab_then_kill,
                                 refused_close, installed_yes, installed_no, access_convert, typed_ahead,
                                 big_then_small)}


def main(argv):
    if len(argv) != 4 or argv[1] not in CASES:
        print("uso: cases.py CASO QUELVAR QUELVAR_DB; casos: " + ", ".join(CASES), file=sys.stderr)
        return 2
    case, quelvar, quelvar_db = CASES[argv[1]], argv[2], argv[3]
    try:
        with Desktop() as desktop:
            try:
                case(desktop, quelvar, quelvar_db)
            except Failure:
                shots = os.environ.get("QUELVAR_E2E_SHOTS")
                if shots:
                    os.makedirs(shots, exist_ok=True)
                    desktop.screenshot(os.path.join(shots, argv[1] + ".png"))
                raise
    except Skip as reason:
        print("SKIP: %s" % reason)
        return SKIP
    except Failure as failure:
        print("FAIL: %s" % failure, file=sys.stderr)
        traceback.print_exc()
        return 1
    return 0



# The workbook window.

def workbook_save(desktop, quelvar, quelvar_db):
    """Under pt_BR, "Exibir Gráfico", Ctrl+S and a file name: the .xlsx holds the chart sheet
    and the data sheet with the numbers as numbers (not "52,4" text); Ctrl+W closes the
    workbook window and leaves the main window."""
    try:
        import openpyxl
    except ImportError:
        raise Skip("python3-openpyxl is not installed (run with /usr/bin/python3)")
    rows = [("medida", "Ponte", "Claro", 52.4, 8.58), ("medida", "Barra", "Turvo", 1432, 43.1),
            ("medida", "Foz", "Doce", 19635, 198.5)]
    program = Program(desktop, quelvar, quelvar_db, rows=rows, locale="pt_BR.UTF-8")
    main = program.wait_window(MAIN)
    desktop.activate(main)
    open_set(desktop, main, "medida")
    no_message(program, [MAIN])
    desktop.key("alt+e", into=main)
    book = program.wait_window("medida")
    no_message(program, [MAIN, "medida"])

    path = os.path.join(program.folder, "medida-salva.xlsx")
    desktop.key("ctrl+s", into=book)
    dialog = program.wait_window("Salvar como")
    desktop.key("ctrl+a", into=dialog)
    desktop.type(path, into=dialog)
    desktop.key("Return", into=dialog)
    check(wait_for(lambda: os.path.isfile(path)), "nothing saved at %s; windows %r" % (path, program.titles()))
    program.wait_titles([MAIN, "medida"])

    workbook = openpyxl.load_workbook(path)
    check(workbook.sheetnames == ["Quelvar", "Dados"], "sheets %r" % workbook.sheetnames)
    cells = [tuple(r) for r in workbook["Dados"].iter_rows(values_only=True)]
    expected = [("Área (km²)", "Vazão (m³/s)", "Vazão Específica (l/s.km²)")]
    expected += [(area, flow, flow * 1000 / area) for _, _, _, area, flow in rows]
    check(len(cells) == len(expected) and cells[0] == expected[0]
          and all(abs(a - b) <= 1e-12 * abs(b) for got, want in zip(cells[1:], expected[1:]) for a, b in zip(got, want)),
          "Dados holds %r, not %r" % (cells, expected))

    desktop.key("ctrl+w", into=book)
    program.wait_titles([MAIN])
    check(program.running(), "closing the workbook window ended the program")
    return program


CASES.update({f.__name__: f for f in (workbook_save, click_and_type, name_box_dead_keys, enter_walks_rows,
                                       empty_new_set, help_f1)})

# The "Arquivo" menu, through the real file dialogs.

def choose_file(desktop, program, title, path):
    """In Qt's file dialog titled `title`: the whole path typed in the name box, Enter."""
    dialog = program.wait_window(title)
    desktop.key("ctrl+a", into=dialog)
    desktop.type(path, into=dialog)
    desktop.key("Return", into=dialog)


def open_database(desktop, quelvar, quelvar_db):
    """Arquivo > Abrir banco (Alt+R, A) and a path typed in the dialog: the other file's set
    is found, a row typed goes to that file, the first file is left as it was."""
    program, main = start(desktop, quelvar, quelvar_db, rows=[("a", "Primeiro", "", 1, 1)])
    other = station_file(quelvar_db, os.path.join(program.folder, "outro_banco.mdb"), [("b", "Segundo", "Claro", 20, 2)])
    before = program.rows()
    desktop.key("alt+r", "a", into=main)
    choose_file(desktop, program, "Abrir banco de dados", other)
    program.wait_titles([MAIN])
    desktop.activate(main)
    open_set(desktop, main, "b")
    no_message(program, [MAIN])  # found in the other file
    desktop.key("Down", into=main)  # to the new-row line, in Posto
    type_row(desktop, main, "Terceiro", "Turvo", "30", "3")
    program.wait_rows([("b", "Segundo", "Claro", 20, 2), ("b", "Terceiro", "Turvo", 30, 3)], database=other)
    check(program.rows() == before, "the first file changed: %r" % program.rows())
    desktop.key("alt+s", into=main)
    check(program.wait_exit() == 0, "Sair did not end the program")
    return program


def series_window(desktop, quelvar, quelvar_db):
    """Arquivo > Importar série da ANA (Alt+R, P) and the portal's file typed in the dialog:
    the "Série do posto" window opens, the series is kept in the database, Esc closes it."""
    fixture = os.environ.get("QUELVAR_E2E_HIDROWEB", "")
    if not os.path.isfile(fixture):
        raise Skip("the portal's file is not at %r" % fixture)
    program, main = start(desktop, quelvar, quelvar_db, rows=[("a", "Primeiro", "", 1, 1)])
    path = os.path.join(program.folder, "vazoes_C_58110002.csv")
    shutil.copyfile(fixture, path)
    desktop.key("alt+r", "p", into=main)
    choose_file(desktop, program, "Importar série da ANA", path)
    window = program.wait_window("Série do posto 58110002")
    kept = lambda: subprocess.run(["sqlite3", "-cmd", ".timeout 30000", "file:%s?mode=ro" % program.database,
                                   "SELECT count(*) FROM serie_dia WHERE codigo = '58110002'"],
                                  capture_output=True, text=True).stdout.strip()
    check(wait_for(lambda: kept() not in ("", "0")), "the series is not in the database: %r" % kept())
    keep_shot(desktop, "series_window")
    desktop.key("Escape", into=window)
    program.wait_titles([MAIN])
    check(program.rows() == [("a", "Primeiro", None, 1, 1)], "the stations changed: %r" % program.rows())
    return program


def import_csv(desktop, quelvar, quelvar_db):
    """Arquivo > Importar CSV (Alt+R, I) of a spreadsheet's file (semicolons, decimal commas,
    Windows-1252) into the set shown: the rows in the file, in the set, and told."""
    program, main = start(desktop, quelvar, quelvar_db, rows=[("alvo", "Antes", "", 1, 1)])
    csv = os.path.join(program.folder, "planilha.csv")
    with open(csv, "wb") as f:
        f.write("Nome;Posto;Rio;Área;Vazão\r\nAlvo;São José;Rio Claro;1.432,5;20,7\r\n;Barra;;243;\r\n".encode("cp1252"))
    open_set(desktop, main, "alvo")
    no_message(program, [MAIN])
    desktop.key("alt+r", "i", into=main)
    choose_file(desktop, program, "Importar CSV", csv)
    program.wait_rows([("alvo", "Antes", None, 1, 1), ("alvo", "São José", "Rio Claro", 1432.5, 20.7),
                       ("alvo", "Barra", None, 243, None)])
    told = program.wait_window("Quelvar")
    desktop.key("Return", into=told)
    program.wait_titles([MAIN])
    return program


def recent_after_restart(desktop, quelvar, quelvar_db):
    """A file opened with Ctrl+O is in the recent list of the next start (the settings under
    XDG_CONFIG_HOME): Alt+R then 2 opens it again."""
    program, main = start(desktop, quelvar, quelvar_db)
    other = station_file(quelvar_db, os.path.join(desktop.folder, "recente.mdb"), [("r", "Guardado", "", 5, 5)])
    desktop.key("ctrl+o", into=main)
    choose_file(desktop, program, "Abrir banco de dados", other)
    program.wait_titles([MAIN])
    desktop.key("alt+s", into=main)
    check(program.wait_exit() == 0, "Sair did not end the program")

    # The next start puts its own file first; the one opened before is second.
    again, main = start(desktop, quelvar, quelvar_db)
    desktop.key("alt+r", "2", into=main)
    open_set(desktop, main, "r")
    no_message(again, [MAIN])
    desktop.key("Down", into=main)
    type_row(desktop, main, "Novo", "Azul", "6", "6")
    again.wait_rows([("r", "Guardado", None, 5, 5), ("r", "Novo", "Azul", 6, 6)], database=other)
    return again


CASES.update({f.__name__: f for f in (open_database, import_csv, recent_after_restart, series_window)})


def cell_pixels(desktop, main, row, column):
    """The pixels of a grid cell as the screen shows them now, raw."""
    x, y = cell(desktop, main, row, column)
    return subprocess.run(["import", "-window", "root", "-crop", "90x14+%d+%d" % (x - 45, y - 7), "rgb:-"],
                          env=desktop.env, capture_output=True, check=True, timeout=PATIENCE).stdout


def server_live(desktop, quelvar, quelvar_db):
    """Two programs on one set of a PostgreSQL server: a change typed in one is on the
    other's screen within a second, without a key pressed there."""
    from pgserver import PgServer
    with PgServer() as server:
        server.sql("postgres", "CREATE DATABASE estacoes")
        uri = server.uri("estacoes")
        subprocess.run([quelvar_db, "create", uri], check=True, capture_output=True)
        server.sql("estacoes", "INSERT INTO quelvar (nome, posto, rio, area, vazao) VALUES"
                               " ('sul', 'Passo Fundo', 'Uruguai', 1200, 35), ('sul', 'Rosário', 'Ibicuí', 800, 12)")
        title = MAIN + " — " + uri
        first = Program(desktop, quelvar, quelvar_db, database=uri)
        one = first.wait_window(title)
        second = Program(desktop, quelvar, quelvar_db, database=uri)
        two = second.wait_window(title)
        # Side by side, so that the screen shows both grids whichever is active.
        desktop.run("xdotool", "windowmove", "--sync", str(two), "700", "400")
        check(wait_for(lambda: desktop.client_origin(two)[0] >= 700, PATIENCE), "the second window was not moved")
        for program, main in ((first, one), (second, two)):
            desktop.activate(main)
            open_set(desktop, main, "sul")
            no_message(program, [title])
        before = cell_pixels(desktop, two, 1, "rio")
        check(before == cell_pixels(desktop, two, 1, "rio"), "the cell changes by itself")

        desktop.activate(one)
        desktop.click_then(*cell(desktop, one, 1, "rio"), *keys_for("Jacuí"), "Return", "Up")
        check(wait_for(lambda: server.sql("estacoes", "SELECT rio FROM quelvar WHERE posto = 'Rosário'").strip() == "Jacuí",
                       PATIENCE), "the change was not written")
        stored = time.monotonic()
        shown = wait_for(lambda: cell_pixels(desktop, two, 1, "rio") != before, 2)
        took = time.monotonic() - stored
        check(shown, "the other program does not show the change")
        check(took <= 1.0, "the other program showed the change after %.2f s" % took)
        no_message(second, [title])
        return second


# Two users of one team server, and the server going away under a user.

TEAM_ROWS = [("sul", "Passo Fundo", "Uruguai", 1200, 35), ("sul", "Rosário", "Ibicuí", 800, 12)]


def team_set(server, quelvar_db):
    """The database estacoes on `server`, made by quelvar-db, holding TEAM_ROWS, written by
    the team's users ana and bruno."""
    server.sql("postgres", "CREATE DATABASE estacoes")
    subprocess.run([quelvar_db, "create", server.uri("estacoes")], check=True, capture_output=True)
    server.team("estacoes")
    server.sql("estacoes", "INSERT INTO quelvar (nome, posto, rio, area, vazao) VALUES "
               + ", ".join("('%s', '%s', '%s', %s, %s)" % r for r in TEAM_ROWS))


def server_rows(server):
    """The station rows on the server, in the order they were added, as the file's rows()
    gives them."""
    out = server.sql("estacoes", "SELECT json_agg(json_build_array(nome, posto, rio, area, vazao) ORDER BY id)"
                                 " FROM quelvar")
    return [tuple(r) for r in json.loads(out.strip() or "null") or []]


def wait_server_rows(server, expected, timeout=PATIENCE):
    check(wait_for(lambda: server_rows(server) == expected, timeout),
          "the server holds %r, not %r" % (server_rows(server), expected))


def name_box(desktop, main):
    x, y = desktop.client_origin(main)
    return x + 100, y + 66


def clipboard(desktop):
    """The clipboard's text, as another program pasting it gets it (xclip)."""
    return desktop.run("xclip", "-selection", "clipboard", "-o", check_rc=False)


def put_on_clipboard(desktop, text):
    """Puts text on the clipboard as another program's copy does (xclip keeps it there
    until a program takes the clipboard)."""
    subprocess.run(["xclip", "-selection", "clipboard", "-i"], input=text.encode("utf-8"), env=desktop.env,
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, check=True, timeout=PATIENCE)
    check(wait_for(lambda: clipboard(desktop) == text), "the clipboard holds %r" % clipboard(desktop))


def copied(desktop, *keys):
    """What the keys (ending in Ctrl+C) typed into the focused window put on the clipboard."""
    put_on_clipboard(desktop, "-")
    desktop.key(*keys)
    check(wait_for(lambda: clipboard(desktop) != "-"), "%s copied nothing" % ", ".join(keys))
    return clipboard(desktop).rstrip("\r\n")


def wait_active(desktop, window):
    """Waits until the window manager shows `window` active (it takes the keys typed next)."""
    check(wait_for(lambda: desktop.active() == window), "the active window is %r, not %r"
          % (desktop.title(desktop.active()) if desktop.active() else None, desktop.title(window)))


@contextlib.contextmanager
def told_on_failure(desktop, case):
    """On a failure inside, says which windows the screen showed and where the focus was,
    and keeps a screenshot (CASE-failed.png), before what the case started ends."""
    try:
        yield
    except Failure:
        active = desktop.active()
        print("the screen showed: %s; the focus in %r" % (
            "; ".join("process %d: %r" % (p.process.pid, p.titles()) for p in desktop.programs if p.running()),
            desktop.title(active) if active else None), file=sys.stderr)
        keep_shot(desktop, case + "-failed")
        raise


def server_same_row(desktop, quelvar, quelvar_db):
    """Ana types a new river into a row and has not left it; Bruno changes the same row and
    leaves it. When Ana leaves the row her write is refused, told on her screen naming
    Bruno; the server holds Bruno's river, her text stays in the cell, and Esc shows his."""
    from pgserver import PgServer
    desktop.start_accessibility()
    with PgServer() as server, told_on_failure(desktop, "server_same_row"):
        team_set(server, quelvar_db)
        ana = Program(desktop, quelvar, quelvar_db, locale="pt_BR.UTF-8", database=server.uri("estacoes", "ana"))
        one = ana.wait_window(MAIN + " — " + server.uri("estacoes", "ana"))
        bruno = Program(desktop, quelvar, quelvar_db, locale="pt_BR.UTF-8", database=server.uri("estacoes", "bruno"))
        two = bruno.wait_window(MAIN + " — " + server.uri("estacoes", "bruno"))
        desktop.run("xdotool", "windowmove", "--sync", str(two), "700", "400")
        check(wait_for(lambda: desktop.client_origin(two)[0] >= 700), "the second window was not moved")
        for program, main in ((ana, one), (bruno, two)):
            desktop.click_then(*name_box(desktop, main), "ctrl+a", *keys_for("sul"), "Return")
            no_message(program, [desktop.title(main)])

        # Ana: a new river, Enter on to Área; the row is not left.
        desktop.click_then(*cell(desktop, one, 1, "rio"), *keys_for("Jacuí"), "Return")
        no_message(ana, [desktop.title(one)])
        check(server_rows(server) == TEAM_ROWS, "a row not left was written: %r" % server_rows(server))
        # Bruno: another river in the same row, and up out of it.
        desktop.click_then(*cell(desktop, two, 1, "rio"), *keys_for("Vacacaí"), "Return", "Up")
        bruno_rows = [TEAM_ROWS[0], ("sul", "Rosário", "Vacacaí", 800, 12)]
        wait_server_rows(server, bruno_rows)
        no_message(bruno, [desktop.title(two)])
        keep_shot(desktop, "server_same_row-before")
        # Ana leaves her row by a click on the other one.
        desktop.click(*cell(desktop, one, 0, "posto"))
        refusal = ana.wait_window("Quelvar")
        keep_shot(desktop, "server_same_row-refusal")
        told = " ".join(ana.wait_texts("Quelvar"))
        check("Não foi possível gravar" in told and "por outro usuário (bruno)" in told
              and "o que você digitou continua nela" in told, "Ana is told %r" % told)
        no_message(ana, [desktop.title(one), "Quelvar"])
        no_message(bruno, [desktop.title(two)])
        check(server_rows(server) == bruno_rows, "after the refusal the server holds %r" % server_rows(server))
        wait_active(desktop, refusal)
        desktop.key("Return")
        ana.wait_titles([desktop.title(one)])
        wait_active(desktop, one)
        keep_shot(desktop, "server_same_row-after")
        # Back in her row, in Área (the grid has scrolled to show it): Rio, to its left, holds her text.
        typed = copied(desktop, "Left", "ctrl+c")
        check(typed == "Jacuí", "Ana's Rio cell holds %r after the refusal" % typed)
        # Esc gives it up: the row shows Bruno's river, and nothing of hers is written.
        desktop.key("Escape")
        shown = copied(desktop, "ctrl+c")
        keep_shot(desktop, "server_same_row-esc")
        check(shown == "Vacacaí", "after Esc Ana's Rio cell holds %r" % shown)
        no_message(ana, [desktop.title(one)])
        check(server_rows(server) == bruno_rows, "after Esc the server holds %r" % server_rows(server))
        return ana


PASTED = [("Itaqui", "Uruguai", 500, 20), ("Alegrete", "Ibirapuitã", 300, 8), ("Cacequi", "Santa Maria", 250, 6)]


def server_paste_stopped(desktop, quelvar, quelvar_db):
    """Three rows copied from a spreadsheet, the server stopped, Ctrl+V on the new-row line:
    the paste fails, told once, and once the server runs again it holds none of them; a row
    typed then is written, once."""
    from pgserver import PgServer
    desktop.start_accessibility()
    with PgServer() as server, told_on_failure(desktop, "server_paste_stopped"):
        team_set(server, quelvar_db)
        uri = server.uri("estacoes", "ana")
        ana = Program(desktop, quelvar, quelvar_db, locale="pt_BR.UTF-8", database=uri)
        main = ana.wait_window(MAIN + " — " + uri)
        title = desktop.title(main)
        desktop.click_then(*name_box(desktop, main), "ctrl+a", *keys_for("sul"), "Return")
        no_message(ana, [title])
        put_on_clipboard(desktop, "".join("%s\t%s\t%s\t%s\n" % r for r in PASTED))

        server.stop()
        new_row = cell(desktop, main, len(TEAM_ROWS), "posto")  # the new-row line, under the set's rows
        desktop.click_then(*new_row, "ctrl+v")
        told = ana.wait_window("Quelvar")
        keep_shot(desktop, "server_paste_stopped-told")
        text = " ".join(ana.wait_texts("Quelvar"))
        check("Não foi possível gravar as linhas" in text, "the failed paste is told as %r" % text)
        no_message(ana, [title, "Quelvar"])
        wait_active(desktop, told)
        desktop.key("Return")
        ana.wait_titles([title])
        no_message(ana, [title])  # told once
        keep_shot(desktop, "server_paste_stopped-after")

        server.start()
        check(server_rows(server) == TEAM_ROWS, "after the failed paste the server holds %r" % server_rows(server))
        # The user types a row on the new-row line; Enter after Vazão leaves it.
        desktop.click_then(*new_row, *keys_for("Uruguaiana\nIbicuí\n9.300\n180,5\n"))
        typed = ("sul", "Uruguaiana", "Ibicuí", 9300, 180.5)
        wait_server_rows(server, TEAM_ROWS + [typed])
        keep_shot(desktop, "server_paste_stopped-typed")
        no_message(ana, [title])
        check(server_rows(server) == TEAM_ROWS + [typed], "the server holds %r" % server_rows(server))
        # The grid shows the same rows: none pasted, the typed one once.
        shown = copied(desktop, "ctrl+a", "ctrl+c")
        check(shown == "sul\tPasso Fundo\tUruguai\t1200\t35\nsul\tRosário\tIbicuí\t800\t12\n"
                       "sul\tUruguaiana\tIbicuí\t9300\t180,5", "the grid shows %r" % shown)
        return ana


CASES.update({f.__name__: f for f in (server_live, server_same_row, server_paste_stopped)})


if __name__ == "__main__":
    sys.exit(main(sys.argv))
