#!/usr/bin/python3
"""The Linux program on a prefix where Wine runs.

A game install in drive C: of a Wine prefix, its key written by Wine's own
regedit, and then a Wine program (hold_file.exe) holding the first library
open as the running game does. The Linux program, handed EXE and with
WINEPREFIX naming
the prefix, must find the prefix's Wine server:

- held: the program holds the file for longer than the Linux program waits.
  The Linux program refuses with one line on standard error naming the
  prefix, asks nothing, exits with its own code (facts.LINUX_EXIT_CODES
  "wine_running") and changes nothing in the prefix, user.reg included.
- held_under_tmpdir: the same with TMPDIR set for Wine and for the Linux
  program: Debian's Wine then keeps its server's directory under TMPDIR.
- held_under_another_tmpdir, held_without_tmpdir: the same with TMPDIR set
  for the holder's Wine only, and for the Linux program only, as a game
  started from a launcher and a terminal may have them.
- server_in_a_private_tmp: no holder; a bare wineserver runs in a mount
  namespace of its own with a /tmp of its own (a tmpfs), as a Flatpak's
  Wine does: its directory cannot be seen from outside. The Linux program
  finds it by where it works and refuses as for "held".
- ends_within_the_wait: the program lets go after a second and ends; its
  server lingers and then ends within the wait. The Linux program waits,
  then updates the game (exit code of "done").
- started_while_asking: the holder starts after the Linux program has asked
  and before it is answered Yes. The Linux program refuses as for "held"
  once answered, having written nothing.
- named_by_the_wineserver_file: no holder; a bare wineserver runs, with
  TMPDIR set and the prefix's "wineserver" file naming an absolute
  directory on a line of its own. Wine keeps the server under TMPDIR, in a
  directory whose name ends in the line end; the Linux program finds it
  there and refuses as for "held".
- locked_while_writing: no holder. Caught while it writes (its last box
  stuck in a full pipe), the Linux program holds the server's lock: a
  wineserver started then gives up (exit status 2, "lock held by someone
  else"). Afterwards the update is done and a wineserver starts.
- started_while_writing: caught so, the holder starts with another TMPDIR,
  where no lock keeps it out, and holds its file. The update is done, and
  the Linux program says that Wine started and the game must start again,
  with its own exit code (facts.LINUX_EXIT_CODES "wine_started").

    wine_running.py --holder HOLD_FILE_EXE --exe EXE --linux-program PROGRAM --prefix DIR CASE...
    wine_running.py --list

Exits 0 when every case passed, 1 when one failed, 77 (skipped) when this
host cannot run the holder under Wine, or only under emulation.
"""

import os
import subprocess
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.dont_write_bytecode = True
sys.path.insert(0, os.path.join(HERE, ".."))
sys.path.insert(0, HERE)
from pylib import cases, facts, pipes, resources, said, test_game, xvfb  # noqa: E402
from pylib.wine import Wine  # noqa: E402
import run_e2e as e2e  # noqa: E402  (registry files, checks)

GAME = test_game.files()
HELD = test_game.targets()[1]  # the first library
# Each case: how long the holder keeps the file (ms; None: no holder), whether
# Wine and whether the Linux program run with TMPDIR set, whether the holder
# starts only once the Linux program has asked. A holder keeps the file well
# past the Linux program's wait, or a second, after which its server
# lingers about 3 s.
CASES = {
    "held": (120000, False, False, False),
    "held_under_tmpdir": (120000, True, True, False),
    "held_under_another_tmpdir": (120000, True, False, False),
    "held_without_tmpdir": (120000, False, True, False),
    "ends_within_the_wait": (1000, False, False, False),
    "started_while_asking": (120000, False, False, True),
    "named_by_the_wineserver_file": (None, True, True, False),
    "server_in_a_private_tmp": (None, False, False, False),
    "locked_while_writing": (None, False, False, False),
    "started_while_writing": (None, True, False, False),
}
REFUSED = {"held", "held_under_tmpdir", "held_under_another_tmpdir", "held_without_tmpdir",
           "started_while_asking"}
# A wineserver that starts runs on with the output it was given: no pipes.
QUIET = dict(stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
             timeout=30)


def snapshot(prefix):
    """user.reg and the game's files: path -> (bytes, mtime ns)."""
    entries = {}
    for path in ["user.reg"] + ["drive_c/" + name for name in GAME]:
        full = os.path.join(prefix, path)
        with open(full, "rb") as f:
            entries[path] = (f.read(), os.stat(full).st_mtime_ns)
    return entries


def server_dir(prefix, tmpdir):
    """Where Debian's Wine keeps the prefix's server: under the temporary
    directory, in the directory the prefix's "wineserver" file names."""
    with open(os.path.join(prefix, "wineserver"), "rb") as f:
        name = f.read().decode()
    st = os.stat(prefix)
    return os.path.join(tmpdir, name, f"server-{st.st_dev:x}-{st.st_ino:x}")


def syscall_of(pid):
    """The number and first argument of the call `pid` waits in, as text."""
    with open(f"/proc/{pid}/syscall") as f:
        return f.read().split()[:2]


def run_stuck_in_writing(program, env, while_stuck):
    """Runs the program, answers Yes, and with its outcome box stuck in a
    full pipe calls while_stuck(); then lets it end: (exit status, stderr)."""
    read_end, write_end = pipes.one_page_pipe()
    run = subprocess.Popen(program, env=env, stdin=subprocess.PIPE, stdout=write_end,
                           stderr=subprocess.PIPE)
    try:
        deadline = time.monotonic() + 30
        while syscall_of(run.pid) != ["0", "0x0"]:  # reading its answer
            if time.monotonic() > deadline:
                raise RuntimeError("the Linux program did not ask")
            time.sleep(0.05)
        # Room for the answer's record, not for the outcome box's.
        pipes.leave_room(read_end, write_end)
        run.stdin.write(b"y\n")
        run.stdin.close()
        while syscall_of(run.pid) != ["1", "0x1"]:  # writing its outcome
            if time.monotonic() > deadline:
                raise RuntimeError("the Linux program did not get stuck writing its outcome")
            time.sleep(0.05)
        while_stuck()
    finally:
        os.close(write_end)
        while os.read(read_end, 65536):
            pass
        os.close(read_end)
        run.wait(timeout=30)
    err = run.stderr.read()
    run.stderr.close()
    return run.returncode, err


def check_named_directory(wine, wine_env, program, env, checks, before, scratch):
    """A server of Debian's Wine in the directory an absolute name with a line
    end gives under TMPDIR."""
    file = os.path.join(wine.prefix, "wineserver")
    with open(file, "rb") as f:
        kept = f.read()
    named = os.path.join(scratch, "named")
    os.makedirs(os.path.join(env["TMPDIR"], scratch.lstrip("/")))
    try:
        os.chmod(file, 0o600)
        with open(file, "w") as f:
            f.write(named + "\n")
        os.chmod(file, 0o400)
        subprocess.run(["wineserver", "-p30"], env=wine_env, **QUIET)
        st = os.stat(wine.prefix)
        where = f"{env['TMPDIR']}/{named}\n/server-{st.st_dev:x}-{st.st_ino:x}"
        checks.equal(f"Wine's server directory {where!r}", True, os.path.isdir(where))
        done = subprocess.run(program + ["-y"], env=env, capture_output=True, timeout=30)
        checks.equal("exit code", facts.LINUX_EXIT_CODES["wine_running"], done.returncode)
        checks.equal("the line names the prefix", True,
                     f"WINEPREFIX={wine.prefix} wineserver -k" in done.stderr.decode())
        checks.equal("the prefix, unchanged", before, snapshot(wine.prefix))
    finally:
        subprocess.run(["wineserver", "-k"], env=wine_env, capture_output=True)
        subprocess.run(["wineserver", "-w"], env=wine_env, capture_output=True)
        os.chmod(file, 0o600)
        with open(file, "wb") as f:
            f.write(kept)
        os.chmod(file, 0o400)


def check_locked_while_writing(wine, wine_env, program, env, checks):
    """While the Linux program writes, no wineserver starts in the prefix;
    afterwards one does."""
    def try_a_server():
        started = subprocess.run(["wineserver"], env=wine_env, **QUIET)
        checks.equal("a wineserver started while the Linux program writes: exit status", 2,
                     started.returncode)

    code, err = run_stuck_in_writing(program, env, try_a_server)
    checks.equal("exit code", facts.LINUX_EXIT_CODES["done"], code)
    checks.equal("standard error", "", said.own_lines(err))
    started = subprocess.run(["wineserver"], env=wine_env, **QUIET)
    checks.equal("a wineserver started afterwards: exit status", 0, started.returncode)
    for path, row in zip(GAME, facts.PAYLOADS):
        full = os.path.join(wine.drive_c, path)
        checks.equal(f"{path} last write", facts.last_write_utc_seconds(row),
                     int(os.stat(full).st_mtime))


def check_private_tmp(wine, wine_env, program, env, checks, before):
    """A wineserver in a mount namespace of its own, with a tmpfs as its /tmp."""
    server = subprocess.Popen(
        ["unshare"] + ([] if os.getuid() == 0 else ["--map-root-user"]) +
        ["--mount", "--propagation", "private", "sh", "-c",
         'mount -t tmpfs tmpfs /tmp && exec wineserver -f -p'],
        env=wine_env, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
        stderr=subprocess.DEVNULL)
    try:
        st = os.stat(wine.prefix)
        name = f"server-{st.st_dev:x}-{st.st_ino:x}"
        deadline = time.monotonic() + 30
        while not os.readlink(f"/proc/{server.pid}/cwd").endswith("/" + name):
            if server.poll() is not None or time.monotonic() > deadline:
                raise RuntimeError(f"no wineserver came to work in {name}")
            time.sleep(0.1)
        checks.equal("its /tmp is not the Linux program's", True,
                     os.stat(f"/proc/{server.pid}/root/tmp").st_dev != os.stat("/tmp").st_dev)
        done = subprocess.run(program + ["-y"], env=env, capture_output=True, timeout=60)
        checks.equal("exit code", facts.LINUX_EXIT_CODES["wine_running"], done.returncode)
        checks.equal("the line names the prefix", True,
                     f"WINEPREFIX={wine.prefix} wineserver -k" in done.stderr.decode())
        checks.equal("the prefix, unchanged", before, snapshot(wine.prefix))
    finally:
        server.kill()
        server.wait()


def check_started_while_writing(wine, holder_command, holder_env, program, env, checks):
    """A holder that starts under another TMPDIR while the Linux program
    writes: done, and said."""
    holding = []

    def start_holder():
        holding.append(subprocess.Popen(holder_command, env=holder_env,
                                        stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                                        stderr=subprocess.DEVNULL))
        line = holding[0].stdout.readline().decode(errors="replace").strip()
        checks.equal("the holder holds its file while the Linux program writes", "held", line)

    try:
        code, err = run_stuck_in_writing(program, env, start_holder)
    finally:
        if holding:
            subprocess.run(["wineserver", "-k"], env=holder_env, capture_output=True)
            subprocess.run(["wineserver", "-w"], env=holder_env, capture_output=True)
            holding[0].wait(timeout=60)
            holding[0].stdout.close()
    checks.equal("exit code", facts.LINUX_EXIT_CODES["wine_started"], code)
    checks.equal("standard error",
                 f"plovik-update: Wine started in {wine.prefix} while the files were written: "
                 "close the game and every Wine program in that prefix, then start the game "
                 "again\n", said.own_lines(err))
    for path, row in zip(GAME, facts.PAYLOADS):
        full = os.path.join(wine.drive_c, path)
        checks.equal(f"{path} last write", facts.last_write_utc_seconds(row),
                     int(os.stat(full).st_mtime))


def run_case(wine, name, holder, program, scratch):
    hold_ms, wine_tmpdir, program_tmpdir, after_asking = CASES[name]
    checks = e2e.Checks()
    test_game.lay_down(wine.drive_c)
    reg_path = os.path.join(scratch, "game.reg")
    with open(reg_path, "wb") as f:
        f.write(e2e.registry_file(test_game.values()))
    env = {k: v for k, v in os.environ.items()
           if not k.startswith("PLOVIK_") and k not in ("WINEPREFIX", "TMPDIR")}
    env.update(TZ="Asia/Tokyo", WINEPREFIX=wine.prefix)
    wine_env = {k: v for k, v in wine.env.items() if k != "TMPDIR"}
    tmpdir = os.path.join(scratch, "tmp")
    os.mkdir(tmpdir, 0o700)
    if wine_tmpdir:
        wine_env["TMPDIR"] = tmpdir
    if program_tmpdir:
        env["TMPDIR"] = tmpdir
    with xvfb.display() as display:
        try:
            status = wine.regedit(reg_path, display)
        finally:
            wine.stop()  # Wine saves user.reg when its server ends
        if status != 0:
            return [f"regedit exit status {status}"]
        before = snapshot(wine.prefix)
        wine_env["DISPLAY"] = display
        hold = [wine.loaders[holder], holder, HELD, str(120000)]
        if hold_ms is None:
            try:
                if name == "named_by_the_wineserver_file":
                    check_named_directory(wine, wine_env, program, env, checks, before, scratch)
                elif name == "server_in_a_private_tmp":
                    check_private_tmp(wine, wine_env, program, env, checks, before)
                elif name == "started_while_writing":
                    check_started_while_writing(wine, hold, wine_env, program, env, checks)
                else:
                    check_locked_while_writing(wine, wine_env, program, env, checks)
            finally:
                subprocess.run(["wineserver", "-k"], env=wine_env, capture_output=True)
                subprocess.run(["wineserver", "-w"], env=wine_env, capture_output=True)
            return checks.failures
        hold[-1] = str(hold_ms)
        holding = None
        try:
            def start_holder():
                nonlocal holding
                holding = subprocess.Popen(hold, env=wine_env, stdin=subprocess.DEVNULL,
                                           stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
                line = holding.stdout.readline().decode(errors="replace").strip()
                if line != "held":
                    raise RuntimeError(f"the holder did not hold {HELD}: {line!r}")

            started = time.monotonic()
            if after_asking:
                done = pipes.run_answering_later(program, env, start_holder, 60)
            else:
                start_holder()
                started = time.monotonic()
                # The program waits up to 8 s for the server, then refuses or runs.
                done = subprocess.run(program + ["-y"], env=env, capture_output=True,
                                      timeout=30)
            took = time.monotonic() - started
            print(f"  the Linux program: exit {done.returncode} after {took:.1f} s; "
                  f"stderr {done.stderr.decode(errors='replace')!r}")
            if wine_tmpdir:
                checks.equal("the server's directory lies under Wine's TMPDIR", True,
                             os.path.isdir(server_dir(wine.prefix, tmpdir)))
            if name in REFUSED:
                checks.equal("exit code", facts.LINUX_EXIT_CODES["wine_running"], done.returncode)
                lines = [line for line in said.own_lines(done.stderr).splitlines()
                         if not line.startswith(("Release: ", "Game: "))]
                checks.equal("lines on standard error", 1, len(lines))
                checks.equal("the line names the prefix", True,
                             bool(lines) and f" {wine.prefix}:" in lines[0]
                             and f"WINEPREFIX={wine.prefix} wineserver -k" in lines[0])
                checks.equal("standard output (asked, or nothing asked)",
                             after_asking, b"[/MessageBox]" in done.stdout)
                checks.equal("the holder still runs", None, holding.poll())
                checks.equal("the prefix, unchanged", before, snapshot(wine.prefix))
            else:
                checks.equal("exit code", facts.LINUX_EXIT_CODES["done"], done.returncode)
                told = "".join(said.PREAMBLE.findall(done.stderr.decode())[:1]).splitlines()
                checks.equal("standard error: the exe and the prefix, nothing else",
                             ([f"Release: {program[1]} ", f"Game: the Wine prefix {wine.prefix}"],
                              ""),
                             ([line[:len(program[1]) + 10] if line.startswith("Release: ")
                               else line for line in told], said.own_lines(done.stderr)))
                checks.equal("the holder has ended", 0, holding.poll())
                checks.equal("waited for the server", True, took >= 0.9)
                carried = resources.by_type_and_name(resources.of_file(program[1]))
                for path, row in zip(GAME, facts.PAYLOADS):
                    full = os.path.join(wine.drive_c, path)
                    with open(full, "rb") as f:
                        checks.equal(f"{path}: the exe's {row['type']}",
                                     True, f.read() == carried[(row["type"], row["id"])])
                    checks.equal(f"{path} last write", facts.last_write_utc_seconds(row),
                                 int(os.stat(full).st_mtime))
        finally:
            subprocess.run(["wineserver", "-k"], env=wine_env, capture_output=True)
            subprocess.run(["wineserver", "-w"], env=wine_env, capture_output=True)
            if holding:
                holding.wait(timeout=60)
                holding.stdout.close()
    return checks.failures


def main():
    args = cases.parse(__doc__, CASES,
                       required=["--holder", "--exe", "--linux-program", "--prefix"])
    if args.list:
        return cases.print_list(CASES)
    holder = os.path.abspath(args.holder)
    wine = Wine(args.prefix, [holder], {"TZ": "Asia/Tokyo"})
    if not wine.runnable() or wine.emulated:
        print(f"skipped: this host cannot run {os.path.basename(holder)} under Wine "
              "without emulation; the 64-bit build runs these cases")
        return e2e.SKIPPED
    if not os.access(args.linux_program, os.X_OK):
        print(f"FAIL no Linux program at {args.linux_program!r} (PLOVIK_LINUX_PROGRAM)")
        return 1
    wine.make_prefix()
    wine.stop()
    # The Linux program's command with the exe it is handed; options may follow.
    program = [os.path.abspath(args.linux_program), os.path.abspath(args.exe)]
    try:
        return cases.run_each(args.cases,
                              lambda name, scratch: run_case(wine, name, holder, program, scratch),
                              "wine-running")
    finally:
        game = os.path.join(wine.drive_c, test_game.on_drive_c(test_game.GAME))
        subprocess.run(["rm", "-rf", game])


if __name__ == "__main__":
    sys.exit(main())
