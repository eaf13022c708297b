#!/usr/bin/python3
"""Writes the whole-run fuzzer's seeds (whole_run_fuzz.cc describes the
input): one per e2e scenario, as near as the fuzzer's tree comes to it, and
one per case of the run table (each failable call failed at each of its
invocations in a full run, once and from then on). The fuzzer itself says
what the input's bytes mean: asked with PLOVIK_WHOLE_RUN_TABLES, it prints
its pieces of paths, directories, value names and the run table's faults.

    make_whole_run_seeds.py --fuzzer WHOLE_RUN_FUZZ DIRECTORY
    make_whole_run_seeds.py --fuzzer WHOLE_RUN_FUZZ --check DIRECTORY

With --check it writes nothing and fails unless DIRECTORY holds every seed
exactly as this script makes it (seeds a fuzzer found may stand beside them).
"""
import argparse
import json
import os
import subprocess
import sys

SZ, EXPAND_SZ, BINARY, DWORD = 1, 2, 3, 4
MISSING, FILE, DIRECTORY, READ_ONLY = range(4)
KINDS = ["script", "lib1", "lib2"]  # the payload rows' files, in order


class Tables:
    """The fuzzer's tables, and the input's numbers derived from them."""

    def __init__(self, fuzzer):
        env = dict(os.environ, PLOVIK_WHOLE_RUN_TABLES="1")
        done = subprocess.run([fuzzer], env=env, capture_output=True, check=True)
        t = json.loads(done.stdout)
        self.literal, self.run = t["literal"], t["run"]
        self.pieces = [bytes.fromhex(p) for p in t["pieces"]]
        # Directories (bits of byte 0) and target slots (two bits each, bytes 1-3).
        self.dirs = {d: 1 << n for n, d in enumerate(t["directories"])}
        self.slots = {(d, k): len(t["files"]) * i + j
                      for i, d in enumerate(t["target_directories"])
                      for j, k in enumerate(KINDS[:len(t["files"])])}
        self.values = t["values"]
        self.faults = {name: calls for name, calls in t["faults"]}
        self.fault_index = {name: i for i, (name, _) in enumerate(t["faults"])}

    def piece(self, text):
        """The token of a piece of a path (str in code page 932, or bytes)."""
        data = text if isinstance(text, bytes) else text.encode("cp932")
        return self.pieces.index(data)


def value(kind, tokens):
    return [kind, len(tokens)] + tokens if kind else [0, 0]




def scenarios(t):
    """The e2e scenarios' seeds, and a full run's, by name."""
    C, BS, UP, GAME, DLL = (t.piece(p) for p in ["C:", "\\", "..", "Game", "DLL"])
    UNC, NUL = t.piece("\\\\server\\share"), t.piece(b"\0")
    LEAD_83, CAFE_E9 = t.piece(b"\x83"), t.piece(b"\xE9")
    C_GAME_BS, C_GAME_DLL = t.piece("C:\\Game\\"), t.piece("C:\\Game\\DLL")
    C_GAMES_PLOVIK = t.piece("C:\\Games\\プロビック")
    PLOVIK = "Games/プロビック"

    def text(s):
        """Tokens spelling the bytes of s (ASCII), each below 0x20 as a literal."""
        return [x for b in s.encode() for x in ([t.literal, b] if b < 0x20 else [b])]

    def seed(dirs, targets, values, no=False, fault=None):
        bits = sum(t.dirs[d] for d in dirs)
        states = 0
        for slot, state in targets.items():
            states |= state << (2 * t.slots[slot])
        call, nth, from_then_on = (0, 1, False) if fault is None else fault
        data = [bits, states & 0xFF, states >> 8 & 0xFF, states >> 16, 1 if no else 0,
                call, nth - 1, 1 if from_then_on else 0]
        assert len(values) == len(t.values), "one value for each the rows name"
        return bytes(data + [byte for given in values for byte in given])

    def fault(call, nth, from_then_on=False):
        return (1 + t.fault_index[call], nth, from_then_on)

    install = {("Game", "script"): FILE, ("Game/DLL", "lib1"): FILE, ("Game/DLL", "lib2"): FILE}
    in_game = {("Game", "script"): FILE, ("Game", "lib1"): FILE, ("Game", "lib2"): FILE}
    both = (value(SZ, [C_GAME_BS, NUL]), value(SZ, [C_GAME_DLL, NUL]))
    tree = ["Game", "Game/DLL"]
    games = tree + ["Games", PLOVIK]
    long = [C, BS, t.run, 31, BS, t.run, 1, NUL]  # 31 * 8 + 8 letters: a path past 259 bytes
    made = {
        "all_done": seed(tree, install, both),
        "answer_no": seed(tree, install, both, no=True),
        "key_missing": seed(tree, install, (value(0, []), value(0, []))),
        "script_read_only": seed(tree, {**install, ("Game", "script"): READ_ONLY}, both),
        "library_dir_missing": seed(["Game"], {("Game", "script"): FILE}, both),
        "no_dll_value": seed(["Game"], in_game, (both[0], value(0, []))),
        "dll_trailing_backslash": seed(tree, install,
                                       (both[0], value(SZ, [C_GAME_DLL, BS, NUL]))),
        "target_past_259_bytes": seed(tree, install, (value(SZ, long), both[1])),
        "game_dir_without_backslash": seed(tree, install,
                                           (value(SZ, text("C:\\Game")), both[1])),
        "game_dir_ending_in_trail_byte_5c": seed(
            games, install, (value(SZ, [C_GAMES_PLOVIK, LEAD_83, BS, NUL]), both[1])),
        "empty_game_dir_value": seed(tree, install, (value(SZ, [NUL]), both[1])),
        "no_game_dir_value": seed(tree, install, (value(0, []), both[1])),
        "empty_dll_value": seed(tree, install, (both[0], value(EXPAND_SZ, [NUL]))),
        "library_resource_missing": seed(tree, install, both, fault=fault("FindResourceA", 3)),
        "first_library_resource_missing": seed(tree, install, both,
                                               fault=fault("FindResourceA", 2)),
        "game_dir_ending_in_lone_lead_byte": seed(
            games, install, (value(BINARY, [C_GAMES_PLOVIK, LEAD_83]), both[1])),
        "dll_dir_ending_in_lone_lead_byte": seed(
            tree, install, (both[0], value(BINARY, [C_GAME_DLL, BS] + text("lib") + [LEAD_83]))),
        "western_game_dir_ending_in_e_acute": seed(
            tree, install, (value(BINARY, text("C:\\Caf") + [CAFE_E9]), both[1])),
        "dword_value": seed(tree, install, (value(DWORD, text("C:\\G")), both[1])),
        "unc_library": seed(tree, install, (both[0], value(SZ, [UNC, BS, DLL]))),
        "dot_dot_above_the_root": seed(tree, install,
                                       (value(SZ, [C, BS, UP, BS, UP, BS, GAME]), both[1])),
    }
    seeds = {"e2e." + name: data for name, data in made.items()}
    for name, calls in t.faults.items():
        for nth in range(1, calls + 1):
            for from_then_on in (False, True):
                case = f"table.{name}.{nth}.{'from_then_on' if from_then_on else 'once'}"
                seeds[case] = seed(tree, install, both, fault=fault(name, nth, from_then_on))
    return seeds


def check(directory, seeds, fuzzer):
    stale = []
    for name, data in seeds.items():
        path = os.path.join(directory, name)
        if not os.path.exists(path):
            stale.append(f"{name}: missing")
        else:
            with open(path, "rb") as f:
                if f.read() != data:
                    stale.append(f"{name}: differs")
    for line in stale:
        print(f"{directory}/{line}")
    if stale:
        sys.exit(f"{len(stale)} of {len(seeds)} seeds stale: "
                 f"run {sys.argv[0]} --fuzzer {fuzzer} {directory}")
    print(f"{len(seeds)} seeds in {directory} as made")


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--fuzzer", required=True, help="the built whole_run_fuzz")
    parser.add_argument("--check", action="store_true", help="write nothing; compare")
    parser.add_argument("directory")
    args = parser.parse_args()
    seeds = scenarios(Tables(args.fuzzer))
    if args.check:
        check(args.directory, seeds, args.fuzzer)
        return
    os.makedirs(args.directory, exist_ok=True)
    for name, data in seeds.items():
        with open(os.path.join(args.directory, name), "wb") as f:
            f.write(data)
    print(f"{len(seeds)} seeds in {args.directory}")


if __name__ == "__main__":
    main()
