"""Everyday use of the built program, driven as a user drives it.

    /usr/bin/python3 cases.py CASE QUELVAR QUELVAR_DB

runs one case (see CASES) against the binaries given and exits 0 (passed), 1 (failed)
or 77 (skipped, with the reason). With QUELVAR_E2E_SHOTS set to a folder, a failing case
leaves a screenshot of its desktop there.
"""

import hashlib
import os
import sys
import time
import traceback

from desktop import SKIP, Desktop, Failure, Program, Skip, check, wait_for

MAIN = "Quelvar das Vazões Extremas"
SPLASH_SECONDS = 1.5


def splash_of(program):
    """The splash: the process's one window before the main window."""
    def find():
        shown = program.windows()
        return shown[0] if len(shown) == 1 and program.desktop.title(shown[0]) != MAIN else None
    window = wait_for(find, 5)
    check(window, "no splash; the process shows %r" % program.titles())
    return window


def digest(path):
    with open(path, "rb") as f:
        return hashlib.sha256(f.read()).hexdigest()


def check_ends_from_splash(program, close_it):
    before = digest(program.database), os.stat(program.database).st_mtime_ns
    splash = splash_of(program)
    close_it(splash)
    code = program.wait_exit(5)
    check(code is not None, "the splash closed but the process is still running, with windows %r" % program.titles())
    check(code == 0, "exit code %s" % code)
    check((digest(program.database), os.stat(program.database).st_mtime_ns) == before, "the database was touched")
    check(not os.path.exists(program.database + "-journal"), "a journal was left beside the database")


def splash_timer(desktop, quelvar, quelvar_db):
    """The timer opens the main window, titled exactly; the program runs on and Sair ends it."""
    program = Program(desktop, quelvar, quelvar_db)
    splash_of(program)
    main = program.wait_window(MAIN, SPLASH_SECONDS + 5)
    check(wait_for(lambda: program.titles() == [MAIN], 5), "windows %r" % program.titles())
    desktop.activate(main)
    desktop.key("alt+s")
    code = program.wait_exit(5)
    check(code == 0, "Sair: exit code %s, windows %r" % (code, program.titles()))
    return program


def splash_key(desktop, quelvar, quelvar_db):
    """A key that types a character closes the splash and ends the program."""
    program = Program(desktop, quelvar, quelvar_db)

    def press(splash):
        desktop.activate(splash)
        desktop.key("a")
    check_ends_from_splash(program, press)
    return program


def splash_click(desktop, quelvar, quelvar_db):
    """A click on the frame's own surface (not the picture, not a label) ends the program."""
    program = Program(desktop, quelvar, quelvar_db)

    def click(splash):
        x, y, width, height = desktop.geometry(splash)
        # The frame's lower left, below the picture and left of the labels.
        desktop.click(x + width * 10 // 100, y + height * 88 // 100)
    check_ends_from_splash(program, click)
    return program


def start(desktop, quelvar, quelvar_db, **options):
    program = Program(desktop, quelvar, quelvar_db, **options)
    main = program.wait_window(MAIN, SPLASH_SECONDS + 5)
    desktop.activate(main)
    return program, main


def new_set(desktop, program, main, name):
    """Types a new name, Enter, and answers Sim to "Alerta"; the cursor is then in Posto."""
    desktop.type(name)
    desktop.key("Return")
    alert = program.wait_window("Alerta")
    desktop.activate(alert)
    desktop.key("Return")  # Sim is the default
    check(wait_for(lambda: program.titles() == [MAIN], 5), "after Sim: windows %r" % program.titles())
    desktop.activate(main)


def type_row(desktop, posto, rio, area, vazao):
    """Types a row from Posto to Vazão, then goes down to the new-row line."""
    for value in (posto, rio, area):
        desktop.type(value)
        desktop.key("Return", "Right")
    desktop.type(vazao)
    desktop.key("Return", "Down")


def new_set_chart(desktop, quelvar, quelvar_db):
    """New set, Sim, three rows typed, "Exibir Gráfico": the workbook window and no message."""
    program, main = start(desktop, quelvar, quelvar_db)
    new_set(desktop, program, main, "nova")
    type_row(desktop, "Ponte", "Claro", "100", "5")
    type_row(desktop, "Barra", "Turvo", "400", "9")
    type_row(desktop, "Foz", "Doce", "900", "14")
    desktop.key("alt+e")
    book = program.wait_window("nova", 8)
    time.sleep(0.5)  # a message would come now
    check(program.titles() == sorted([MAIN, "nova"]), "windows %r" % program.titles())
    x, y, width, height = desktop.geometry(book)
    check(x >= 0 and y >= 0 and x + width <= desktop.width and y + height <= desktop.height,
          "the workbook window %r is not inside the %dx%d screen" % ((x, y, width, height), desktop.width, desktop.height))
    rows = program.rows()
    check(rows == [("nova", "Ponte", "Claro", 100, 5), ("nova", "Barra", "Turvo", 400, 9), ("nova", "Foz", "Doce", 900, 14)],
          "rows %r" % rows)
    return program


def ptbr_number(desktop, quelvar, quelvar_db):
    """Under pt_BR, "1.432" in Área is 1432 and "2,5" in Vazão is 2.5."""
    program, main = start(desktop, quelvar, quelvar_db, locale="pt_BR.UTF-8")
    new_set(desktop, program, main, "br")
    type_row(desktop, "Ponte", "Claro", "1.432", "2,5")
    time.sleep(0.3)
    check(program.titles() == [MAIN], "windows %r" % program.titles())
    rows = program.rows()
    check(rows == [("br", "Ponte", "Claro", 1432, 2.5)], "rows %r" % rows)
    return program


def tab_then_kill(desktop, quelvar, quelvar_db):
    """A row typed, Tab out of the grid, then the process killed: the row is in the file."""
    program, main = start(desktop, quelvar, quelvar_db)
    new_set(desktop, program, main, "tab")
    desktop.type("Ponte")
    desktop.key("Return", "Right")
    desktop.type("Claro")
    desktop.key("Tab")
    expected = [("tab", "Ponte", "Claro", None, None)]
    check(wait_for(lambda: program.rows() == expected, 2), "rows %r" % program.rows())
    program.kill()
    rows = program.rows()
    check(rows == expected, "after the kill: rows %r" % rows)
    return program


def refused_close(desktop, quelvar, quelvar_db):
    """A refused value, then the close box: one question; back to the cell; then Sair, and leave."""
    program, main = start(desktop, quelvar, quelvar_db)
    new_set(desktop, program, main, "recusa")
    desktop.type("Ponte")
    desktop.key("Return", "Right", "Right")
    desktop.type("abc")
    desktop.key("Return")
    refusal = program.wait_window("Quelvar")
    desktop.activate(refusal)
    desktop.key("Return")
    check(wait_for(lambda: program.titles() == [MAIN], 5), "after the refusal: windows %r" % program.titles())

    def one_question():
        question = program.wait_window("Quelvar")
        time.sleep(0.4)  # a second box would come now
        check(program.titles() == sorted([MAIN, "Quelvar"]), "windows %r" % program.titles())
        return question

    desktop.close(main)
    question = one_question()
    desktop.activate(question)
    desktop.key("Return")  # "Voltar à célula" is the default
    check(wait_for(lambda: program.titles() == [MAIN], 5), "after going back: windows %r" % program.titles())
    check(program.running(), "the program ended instead of going back to the cell")

    desktop.activate(main)
    desktop.key("alt+s")  # the "Sair" button
    question = one_question()
    desktop.activate(question)
    desktop.key("alt+s")  # "Sair sem a linha"
    code = program.wait_exit(5)
    check(code == 0, "exit code %s, windows %r" % (code, program.titles()))
    check(program.rows() == [], "rows %r" % program.rows())
    return program


CASES = {f.__name__: f for f in (splash_timer, splash_key, splash_click, new_set_chart, ptbr_number, tab_then_kill,
                                 refused_close)}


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


if __name__ == "__main__":
    sys.exit(main(sys.argv))
