# SPDX-License-Identifier: GPL-3.0-or-later
"""A PostgreSQL server of a case's own: initdb and pg_ctl in a temporary folder, run as
user nobody when the case runs as root (the server refuses root), listening only on a
Unix socket in that folder, local connections trusted. Raises Skip without the programs.
`stop` ends the server as its administrator does (the clients' connections end), `start`
starts it again on the same data; `close` (at the end of the case) removes it all."""

import glob
import os
import pwd
import shutil
import subprocess
import tempfile
import urllib.parse

from desktop import Failure, Skip


def _programs():
    for folder in sorted(glob.glob("/usr/lib/postgresql/*/bin"), key=lambda f: int(f.split("/")[-2]), reverse=True):
        if all(os.path.exists(os.path.join(folder, p)) for p in ("initdb", "pg_ctl", "psql")):
            return folder
    return None


class PgServer:
    USER = "quelvar"

    def __init__(self):
        self.bin = _programs()
        if not self.bin:
            raise Skip("no PostgreSQL server programs (initdb, pg_ctl) in /usr/lib/postgresql")
        self.folder = tempfile.mkdtemp(prefix="quelvar-pg-")
        self.as_user = []
        if os.geteuid() == 0:
            nobody = pwd.getpwnam("nobody")
            os.chown(self.folder, nobody.pw_uid, nobody.pw_gid)
            os.chmod(self.folder, 0o755)
            self.as_user = ["runuser", "-u", "nobody", "--"]
        self.data = os.path.join(self.folder, "data")
        self.port = 5432
        self._run("initdb", "-D", self.data, "-U", self.USER, "--auth-local=trust", "-E", "UTF8", "--locale=C.UTF-8")
        self.start()

    def start(self):
        self._run("pg_ctl", "-D", self.data, "-l", os.path.join(self.folder, "log"), "-w", "-t", "60", "-s",
                  "-o", "-p %d -k %s -c listen_addresses='' -c fsync=off" % (self.port, self.folder), "start")

    def stop(self):
        """Stops the server at once, its data kept (pg_ctl's fast mode: every client's
        connection is ended); returns when it no longer runs."""
        self._run("pg_ctl", "-D", self.data, "-m", "fast", "-w", "-t", "60", "-s", "stop")

    def _run(self, program, *args):
        done = subprocess.run(self.as_user + [os.path.join(self.bin, program)] + list(args), cwd="/",
                              capture_output=True, text=True, timeout=120)
        if done.returncode != 0:
            raise Failure("%s failed: %s" % (program, (done.stderr or done.stdout).strip()))
        return done.stdout

    def uri(self, database, user=USER):
        return "postgresql://%s@%s:%d/%s" % (user, urllib.parse.quote(self.folder, safe=""), self.port, database)

    def team(self, database, writers=("ana", "bruno")):
        """Login roles of the team (no password: local connections are trusted) that may
        read and write the station table of `database`, made with it by quelvar-db."""
        for name in writers:
            self.sql("postgres", "CREATE ROLE %s LOGIN" % name)
        self.sql(database, "GRANT SELECT, INSERT, UPDATE, DELETE ON quelvar TO %s" % ", ".join(writers))

    def sql(self, database, statements):
        """Runs statements as the superuser; returns what psql printed (unaligned, no headers)."""
        return self._run("psql", "-h", self.folder, "-p", str(self.port), "-U", self.USER, "-d", database,
                         "-X", "-q", "-A", "-t", "-v", "ON_ERROR_STOP=1", "-c", statements)

    def close(self):
        subprocess.run(self.as_user + [os.path.join(self.bin, "pg_ctl"), "-D", self.data, "-m", "immediate", "-s", "stop"],
                       cwd="/", capture_output=True)
        shutil.rmtree(self.folder, ignore_errors=True)

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()
        return False
