# SPDX-License-Identifier: GPL-3.0-or-later
"""The Windows build under Wine, for CTest's "windows" group.

    windows.py build SOURCE BUILD          cross-builds into BUILD (programs, tests,
                                           packages) and makes BUILD/wine, a Wine prefix
    windows.py unit BUILD TEST             runs BUILD/TEST.exe under Wine
    windows.py CASE BUILD QUELVAR QUELVAR_DB   an end-to-end case (see CASES); QUELVAR and
                                           QUELVAR_DB are the Linux build's programs

Every command exits 77 (CTest's skip) with the reason when the machine has no cache of
the Windows libraries (scripts/windows deps makes it, once per machine).
"""

import os
import shutil
import subprocess
import sys
import tempfile
import traceback
import zipfile

here = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(here, "..", "e2e"))

from desktop import (SKIP, Desktop, Failure, Program, Skip, WindowsProgram, check, wait_for,  # noqa: E402
                     windows_path, wine_env)

MAIN = "Quelvar das Vazões Extremas"
SOURCE = os.path.abspath(os.path.join(here, "..", ".."))


def skip_unless_ready():
    ready = subprocess.run([os.path.join(SOURCE, "scripts", "windows"), "ready"], capture_output=True, text=True)
    if ready.returncode != 0:
        raise Skip(ready.stderr.strip())
    missing = [t for t in ("wine", "wineboot", "wineserver") if shutil.which(t) is None]
    if missing:
        raise Skip("missing on this machine: " + ", ".join(missing))


def new_prefix(folder):
    """A fresh Wine prefix in `folder` (about 5 s)."""
    prefix = os.path.join(folder, "wine")
    env = wine_env(os.environ, prefix)
    env.pop("DISPLAY", None)
    subprocess.run(["wineboot", "--init"], env=env, check=True, capture_output=True, timeout=300)
    subprocess.run(["wineserver", "-w"], env=env, capture_output=True, timeout=300)
    return prefix


def build(source, folder):
    skip_unless_ready()
    env = dict(os.environ, QUELVAR_WINDOWS_BUILD=folder, QUELVAR_WINDOWS_TESTS="ON")
    for step in ("program", "package"):
        subprocess.run([os.path.join(source, "scripts", "windows"), step], env=env, check=True)
    if not os.path.isdir(os.path.join(folder, "wine")):
        new_prefix(folder)


def unit(folder, name):
    skip_unless_ready()
    exe = os.path.join(folder, name + ".exe")
    if not os.path.exists(exe):
        raise Skip("%s was not built (the windows.build test makes it)" % exe)
    env = wine_env(os.environ, os.path.join(folder, "wine"))
    env.update(QT_QPA_PLATFORM="offscreen", LANG="C.UTF-8")
    env.pop("DISPLAY", None)
    return subprocess.run(["wine", exe], env=env, cwd=folder).returncode


# The end-to-end cases. Each has a Wine prefix of its own: Wine's processes of a prefix
# end with the case (wineserver -k), and other cases run at the same time.

def start(desktop, prefix, build_dir, quelvar_db, **options):
    program = WindowsProgram(desktop, prefix, os.path.join(build_dir, "quelvar.exe"), quelvar_db, **options)
    main = program.wait_window(MAIN)
    desktop.activate(main)
    return program, main


def open_set(desktop, main, name):
    desktop.type(name, into=main)
    desktop.key("Return", into=main)


def splash_row(desktop, prefix, build_dir, quelvar, quelvar_db):
    """Splash, then the main window titled exactly; a set looked up; a new set, Sim, a row
    typed and read back from the file; Sair ends the program with 0."""
    program = WindowsProgram(desktop, prefix, os.path.join(build_dir, "quelvar.exe"), quelvar_db,
                             rows=[("medida", "Ponte", "Claro", 52.4, 8.58)])
    def splash():
        shown = program.titles()
        return len(shown) == 1 and shown[0] not in ("", MAIN)
    check(wait_for(splash), "no splash; the process shows %r" % program.titles())
    main = program.wait_window(MAIN)
    desktop.activate(main)
    open_set(desktop, main, "medida")
    program.wait_titles([MAIN])  # an existing set: no question
    program.kill()
    program = WindowsProgram(desktop, prefix, os.path.join(build_dir, "quelvar.exe"), quelvar_db)
    main = program.wait_window(MAIN)
    desktop.activate(main)
    open_set(desktop, main, "nova")
    alert = program.wait_window("Alerta")
    desktop.key("Return", into=alert)  # Sim is the default
    program.wait_titles([MAIN])
    desktop.activate(main)
    for value in ("Foz", "Doce", "900", "14"):
        desktop.type(value, into=main)
        desktop.key("Return", into=main)
    program.wait_rows([("nova", "Foz", "Doce", 900, 14)])
    desktop.key("alt+s", into=main)
    code = program.wait_exit()
    check(code == 0, "Sair: exit code %s, windows %r" % (code, program.titles()))


ROWS = [("medida", "Ponte", "Claro", 52.4, 8.58), ("medida", "Barra", "Turvo", 1432, 43.1),
        ("medida", "Foz", "Doce", 19635, 198.5)]


def save_workbook(desktop, program, main, path, typed_path):
    """"Exibir Gráfico" on the set "medida", Ctrl+S, the file name, Enter."""
    open_set(desktop, main, "medida")
    program.wait_titles([MAIN])
    desktop.key("alt+e", into=main)
    book = program.wait_window("medida")
    desktop.key("ctrl+s", into=book)
    dialog = program.wait_window("Salvar como")
    # The name field holds the suggested name: End, Shift+Home selects it all (the file
    # dialog of Windows under Wine takes no Ctrl+A).
    desktop.key("End", into=dialog)
    desktop.key("shift+Home", into=dialog)
    desktop.type(typed_path, into=dialog)
    desktop.key("Return", into=dialog)
    check(wait_for(lambda: os.path.isfile(path)), "nothing saved at %s; windows %r" % (path, program.titles()))
    program.wait_titles([MAIN, "medida"])


def parts(path):
    with zipfile.ZipFile(path) as z:
        return {name: z.read(name) for name in z.namelist()}


def workbook_bytes(desktop, prefix, build_dir, quelvar, quelvar_db):
    """The same set saved as .xlsx by the Linux program and by quelvar.exe under Wine, both
    under pt_BR: every part of the two files is the same, docProps/core.xml apart from its
    two time stamps."""
    linux = Program(desktop, quelvar, quelvar_db, rows=ROWS, locale="pt_BR.UTF-8")
    main = linux.wait_window(MAIN)
    desktop.activate(main)
    linux_path = os.path.join(linux.folder, "linux.xlsx")
    save_workbook(desktop, linux, main, linux_path, linux_path)
    linux.kill()

    program, main = start(desktop, prefix, build_dir, quelvar_db, rows=ROWS, locale="pt_BR.UTF-8")
    path = os.path.join(program.folder, "windows.xlsx")
    save_workbook(desktop, program, main, path, windows_path(path))

    a, b = parts(linux_path), parts(path)
    check(sorted(a) == sorted(b), "parts %r (Linux) and %r (Windows)" % (sorted(a), sorted(b)))
    for name in a:
        x, y = a[name], b[name]
        if name == "docProps/core.xml":
            import re
            stamp = re.compile(rb"(<dcterms:(created|modified)[^>]*>)[^<]*(<)")
            x, y = stamp.sub(rb"\1\3", x), stamp.sub(rb"\1\3", y)
        check(x == y, "%s differs: %r... against %r..." % (name, x[:200], y[:200]))
    with open(linux_path, "rb") as f, open(path, "rb") as g:
        print("NOTE: %d and %d bytes; every part equal" % (len(f.read()), len(g.read())))


def installer(desktop, prefix, build_dir, quelvar, quelvar_db):
    """quelvar-1.0-setup.exe /S installs for this user alone; the installed program starts
    from its path, asks before making its database and makes it there; the uninstaller (/S)
    removes the program and its Start-menu entry and leaves the database."""
    env = wine_env(desktop.env, prefix)
    setup = os.path.join(build_dir, "quelvar-1.0-setup.exe")
    check(subprocess.run(["wine", setup, "/S"], env=env, timeout=300).returncode == 0, "the installer failed")
    subprocess.run(["wineserver", "-w"], env=env, timeout=300)
    users = os.path.join(prefix, "drive_c", "users")
    user = [u for u in os.listdir(users) if u not in ("Public",)][0]
    home = os.path.join(users, user)
    folder = os.path.join(home, "AppData", "Local", "Programs", "Quelvar")
    exe = os.path.join(folder, "quelvar.exe")
    check(os.path.isfile(exe), "nothing installed at %s" % exe)
    check(os.path.isfile(os.path.join(folder, "exemplos", "exemplo.csv")), "no sample CSV installed")
    menu = os.path.join(home, "AppData", "Roaming", "Microsoft", "Windows", "Start Menu", "Programs", "Quelvar.lnk")
    check(os.path.isfile(menu), "no Start-menu entry at %s" % menu)

    database = os.path.join(folder, "quelvar.mdb")
    program = WindowsProgram(desktop, prefix, None, installed=exe, database=database)
    question = program.wait_window("Quelvar")
    check(not os.path.exists(database), "the database was made before the question was answered")
    desktop.key("Return", into=question)  # Sim
    main = program.wait_window(MAIN)
    check(os.path.isfile(database), "no database made beside the installed program")
    desktop.key("alt+s", into=main)
    check(program.wait_exit() == 0, "Sair: exit code %s" % program.wait_exit(0))

    uninstall = os.path.join(folder, "desinstalar.exe")
    code = subprocess.run(["wine", uninstall, "/S", "_?=" + windows_path(folder)], env=env, timeout=300).returncode
    check(code == 0, "the uninstaller failed (%s)" % code)
    subprocess.run(["wineserver", "-w"], env=env, timeout=300)
    check(not os.path.exists(exe), "quelvar.exe is still installed")
    check(not os.path.exists(menu), "the Start-menu entry is still there")
    check(os.path.isfile(database), "the uninstaller removed the user's database")


CASES = {f.__name__: f for f in (splash_row, workbook_bytes, installer)}


def main(argv):
    try:
        if len(argv) == 4 and argv[1] == "build":
            build(argv[2], argv[3])
            return 0
        if len(argv) == 4 and argv[1] == "unit":
            return unit(argv[2], argv[3])
        if len(argv) == 5 and argv[1] in CASES:
            skip_unless_ready()
            build_dir, quelvar, quelvar_db = argv[2:5]
            if not os.path.exists(os.path.join(build_dir, "quelvar.exe")):
                raise Skip("quelvar.exe was not built (the windows.build test makes it)")
            scratch = tempfile.mkdtemp(prefix="quelvar-wine-")
            try:
                prefix = new_prefix(scratch)
                with Desktop() as desktop:
                    try:
                        CASES[argv[1]](desktop, prefix, build_dir, quelvar, quelvar_db)
                    except Failure:
                        shots = os.environ.get("QUELVAR_E2E_SHOTS")
                        if shots:
                            os.makedirs(shots, exist_ok=True)
                            desktop.screenshot(os.path.join(shots, "windows." + argv[1] + ".png"))
                        raise
            finally:
                subprocess.run(["wineserver", "-k"], env=wine_env(os.environ, os.path.join(scratch, "wine")),
                               capture_output=True)
                shutil.rmtree(scratch, ignore_errors=True)
            return 0
        print(__doc__, file=sys.stderr)
        return 2
    except Skip as reason:
        print("SKIP: %s" % reason)
        return SKIP
    except Failure as failure:
        print("FAIL: %s" % failure, file=sys.stderr)
        traceback.print_exc()
        return 1


if __name__ == "__main__":
    sys.exit(main(sys.argv))
