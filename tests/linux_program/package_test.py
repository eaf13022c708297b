#!/usr/bin/python3
"""README's install commands for the Linux program run as written, and the
Debian package they make installs, runs and removes cleanly.

    package_test.py SOURCE_DIR EXE

In a copy of the tree (no build, no .git), every command of the sh blocks
of README's "Updating a game in a Wine prefix from Linux" runs in order,
with `sudo ` dropped (tests run as root here) and `~` a scratch home that
holds a Wine prefix with the game and ~/Downloads/PlovikUpdate.exe (EXE).
The package is installed for real (dpkg -i) and removed again at the end
(dpkg -r); the test refuses to run where a package of that name is
installed already. The package must hold exactly the program and its
manual page, and the desktop's front end with its desktop entry and icons;
its Depends must name the packages that own the shared libraries the two
programs need (dpkg -S), as dpkg-shlibdeps computes them. Installed, the
entry's MIME types are in the applications' cache that "Open With" reads,
from dpkg's trigger and from `cmake --install` alike.
"""

import glob
import os
import re
import shutil
import subprocess
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
from pylib import desktop, facts, registry, resources, test_game  # noqa: E402
from pylib.scratch import scratch_dir  # noqa: E402

SECTION = "## Updating a game in a Wine prefix from Linux\n"
PACKAGE = "plovik-update"
INSTALLED = ["/usr/bin/plovik-update", "/usr/share/man/man1/plovik-update.1.gz"] + \
    desktop.installed_files("/usr")
# Builds take minutes on a busy machine; each command gets this long.
COMMAND_SECONDS = 1500


def commands(readme):
    """The commands of the section's sh blocks, continuation lines joined."""
    with open(readme, encoding="utf-8") as f:
        text = f.read()
    start = text.index(SECTION)
    end = text.find("\n## ", start + len(SECTION))
    section = text[start:end if end >= 0 else len(text)]
    found = []
    for block in re.findall(r"```sh\n(.*?)```", section, re.S):
        found += [line.strip() for line in block.replace("\\\n", " ").splitlines()
                  if line.strip()]
    return found


def installed():
    done = subprocess.run(["dpkg-query", "-W", "-f=${Status}", PACKAGE], capture_output=True)
    return b"install ok installed" in done.stdout


def make_home(home, exe):
    """A home with the downloaded exe and a Wine prefix ~/.wine holding the
    game in drive C:."""
    os.makedirs(os.path.join(home, "Downloads"))
    shutil.copy(exe, os.path.join(home, "Downloads", "PlovikUpdate.exe"))
    prefix = os.path.join(home, ".wine")
    drive_c = os.path.join(prefix, "drive_c")
    test_game.lay_down(drive_c, old=None)
    os.makedirs(os.path.join(prefix, "dosdevices"))
    os.symlink("../drive_c", os.path.join(prefix, "dosdevices", "c:"))
    with open(os.path.join(prefix, "user.reg"), "w") as f:
        f.write("\n".join(["WINE REGISTRY Version 2", ""] +
                          registry.user_reg_key(facts.KEY, test_game.values())) + "\n")
    return drive_c


def shlib_packages(program):
    """The packages that own the shared libraries the program needs."""
    dynamic = subprocess.run(["readelf", "-d", program], capture_output=True, text=True,
                             check=True).stdout
    multiarch = subprocess.run(["dpkg-architecture", "-qDEB_HOST_MULTIARCH"], capture_output=True,
                               text=True, check=True).stdout.strip()
    owners = set()
    for library in re.findall(r"\(NEEDED\)\s+Shared library: \[(.*?)\]", dynamic):
        # dpkg knows a library by the path its package installed it at.
        for directory in (f"/lib/{multiarch}", f"/usr/lib/{multiarch}"):
            owner = subprocess.run(["dpkg", "-S", os.path.join(directory, library)],
                                   capture_output=True, text=True)
            if owner.returncode == 0:
                owners.add(owner.stdout.split(":")[0])
                break
        else:
            owners.add(f"(no package owns {library})")
    return owners


def main(argv):
    if len(argv) != 3:
        raise SystemExit(__doc__)
    source_dir, exe = argv[1], os.path.abspath(argv[2])
    if os.geteuid() != 0:
        print("package_test: dpkg -i needs root; skipped")
        return 77
    if installed():
        raise SystemExit(f"package_test: {PACKAGE} is installed already; remove it first")
    steps = commands(os.path.join(source_dir, "README.md"))
    failures = []
    for wanted in ("cpack", "dpkg -i", "cmake --install", "plovik-update ~/Downloads"):
        if not any(wanted in step for step in steps):
            failures.append(f"README's commands lack {wanted!r}")
    carried = resources.by_type_and_name(resources.of_file(exe))
    with scratch_dir("package") as work:
        tree = os.path.join(work, "source")
        shutil.copytree(source_dir, tree, ignore=shutil.ignore_patterns("build", ".git"))
        home = os.path.join(work, "home")
        drive_c = make_home(home, exe)
        env = {k: v for k, v in os.environ.items()
               if not k.startswith(("PLOVIK_", "XDG_")) and k != "WINEPREFIX"}
        env.update(HOME=home, TZ="Asia/Tokyo")
        try:
            for step in steps:
                command = step.replace("sudo ", "").replace("~", home)
                print("+", command, flush=True)
                # The update asks; the player answers Yes.
                done = subprocess.run(["bash", "-ec", command], cwd=tree, env=env,
                                      input=b"y\n", timeout=COMMAND_SECONDS)
                if done.returncode != 0:
                    failures.append(f"{step!r} exited {done.returncode}")
                    break
            debs = glob.glob(os.path.join(tree, "build", "native-release", "*.deb"))
            if len(debs) != 1:
                failures.append(f"cpack made {debs}")
            else:
                check_package(debs[0], failures)
            if not installed():
                failures.append("dpkg -i left the package not installed")
            else:
                # Runs from any directory, with its manual page where man finds it.
                done = subprocess.run([PACKAGE, "--help"], cwd="/", capture_output=True, env=env)
                if done.returncode != 0 or not done.stdout.startswith(b"usage: plovik-update"):
                    failures.append(f"plovik-update --help from /: {done}")
                done = subprocess.run(["man", "-w", PACKAGE], capture_output=True, text=True)
                if done.stdout.strip() != "/usr/share/man/man1/plovik-update.1.gz":
                    failures.append(f"man -w plovik-update: {done.stdout!r}")
                check_open_with("/usr/share/applications", failures)
            for row, name in zip(facts.PAYLOADS, test_game.files()):
                path = os.path.join(drive_c, name)
                with open(path, "rb") as f:
                    if f.read() != carried[(row["type"], row["id"])]:
                        failures.append(f"{path} was not updated")
            local = os.path.join(home, ".local")
            for path in ["/bin/plovik-update", "/share/man/man1/plovik-update.1.gz"] + \
                    desktop.installed_files():
                if not os.path.isfile(local + path):
                    failures.append(f"cmake --install made no ~/.local{path}")
            check_open_with(os.path.join(local, "share", "applications"), failures)
        finally:
            if installed():
                subprocess.run(["dpkg", "-r", PACKAGE], check=False)
        if installed() or any(os.path.lexists(path) for path in INSTALLED):
            failures.append("dpkg -r left the package or its files behind")
    for failure in failures:
        print("FAIL:", failure)
    return 1 if failures else 0


def check_open_with(applications, failures):
    """The applications' cache names the entry for each of the exe's types."""
    try:
        with open(os.path.join(applications, "mimeinfo.cache"), encoding="utf-8") as f:
            cache = dict(line.split("=", 1) for line in f.read().splitlines() if "=" in line)
    except FileNotFoundError:
        cache = {}
    for mime_type in desktop.EXE_TYPES:
        if desktop.ENTRY not in cache.get(mime_type, "").split(";"):
            failures.append(f"{applications}/mimeinfo.cache names no {desktop.ENTRY} for "
                            f"{mime_type}")


def check_package(deb, failures):
    files = subprocess.run(["dpkg-deb", "-c", deb], capture_output=True, text=True,
                           check=True).stdout
    listed = sorted(line.split()[-1] for line in files.splitlines() if not line.startswith("d"))
    if listed != sorted("." + path for path in INSTALLED):
        failures.append(f"the package holds {listed}")
    depends = subprocess.run(["dpkg-deb", "-f", deb, "Depends"], capture_output=True, text=True,
                             check=True).stdout
    named = {re.sub(r"\s*\(.*\)", "", d).strip() for d in depends.split(",") if d.strip()}
    contents = extract(deb)
    expected = set()
    for program in ("plovik-update", desktop.PROGRAM):
        expected |= shlib_packages(os.path.join(contents, "usr", "bin", program))
    if named != expected:
        failures.append(f"Depends names {sorted(named)}; the libraries' packages are "
                        f"{sorted(expected)}")


def extract(deb):
    """The package's files, for the programs' dynamic sections."""
    target = os.path.join(os.path.dirname(deb), "contents")
    subprocess.run(["dpkg-deb", "-x", deb, target], check=True)
    return target


if __name__ == "__main__":
    sys.exit(main(sys.argv))
