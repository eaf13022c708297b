#!/usr/bin/python3
"""Writes the whole-run fuzzer's seeds (whole_run_fuzz.cc describes the
input): one per e2e scenario, as near as the fuzzer's tree comes to it, and
one per case of the whole-run table (each failable call failed at each of
its invocations in a full run, once and from then on).

    make_whole_run_seeds.py DIRECTORY
    make_whole_run_seeds.py --check DIRECTORY

With --check it writes nothing and fails unless DIRECTORY holds every seed
exactly as this script makes it (seeds a fuzzer found may stand beside them).
"""
import os
import re
import sys

HERE = os.path.dirname(os.path.abspath(__file__))

# Tokens of whole_run_fuzz.cc's Expand.
C, BS, UP, GAME, DLL, OTHER, GAMES, PLOVIK, UNC = range(9)
FILL, NUL, LEAD_83, CAFE_E9 = 15, 17, 19, 21
C_GAME_BS, C_GAME_DLL, C_GAMES_PLOVIK = 23, 24, 28
LITERAL = 31

# Directories (bits of byte 0) and target slots (two bits each, bytes 1-3).
D_GAME, D_DLL, D_OTHER, D_GAMES, D_PLOVIK = (1 << n for n in range(5))
MISSING, FILE, DIRECTORY, READ_ONLY = range(4)
SLOTS = {(d, f): 3 * i + j for i, d in enumerate(["Game", "Game/DLL", "Other", "Games/P"])
         for j, f in enumerate(["script", "lib1", "lib2"])}
SZ, EXPAND_SZ, BINARY, DWORD = 1, 2, 3, 4


def text(s):
    """Tokens spelling the bytes of s (ASCII), each below 0x20 as a literal."""
    return [t for b in s.encode() for t in ([LITERAL, b] if b < 0x20 else [b])]


def value(kind, tokens):
    return [kind, len(tokens)] + tokens if kind else [0, 0]


def seed(dirs, targets, game, library, no=False, fault=(0, 1, False)):
    states = 0
    for slot, state in targets.items():
        states |= state << (2 * SLOTS[slot])
    call, nth, from_then_on = fault
    return bytes([dirs, states & 0xFF, states >> 8 & 0xFF, states >> 16, 1 if no else 0,
                  call, nth - 1, 1 if from_then_on else 0] + game + library)


INSTALL = {("Game", "script"): FILE, ("Game/DLL", "lib1"): FILE, ("Game/DLL", "lib2"): FILE}
IN_GAME = {("Game", "script"): FILE, ("Game", "lib1"): FILE, ("Game", "lib2"): FILE}
BOTH = (value(SZ, [C_GAME_BS, NUL]), value(SZ, [C_GAME_DLL, NUL]))
TREE = D_GAME | D_DLL
LONG = [C, BS, FILL, 31, BS, FILL, 1, NUL]  # 248 + 8 letters: a path past 259 bytes


def scenarios(fault_index):
    def fault(call, nth):
        return (1 + fault_index[call], nth, False)
    return {
        "all_done": seed(TREE, INSTALL, *BOTH),
        "answer_no": seed(TREE, INSTALL, *BOTH, no=True),
        "key_missing": seed(TREE, INSTALL, value(0, []), value(0, [])),
        "script_read_only": seed(TREE, {**INSTALL, ("Game", "script"): READ_ONLY}, *BOTH),
        "library_dir_missing": seed(D_GAME, {("Game", "script"): FILE}, *BOTH),
        "no_dll_value": seed(D_GAME, IN_GAME, BOTH[0], value(0, [])),
        "dll_trailing_backslash": seed(TREE, INSTALL, BOTH[0], value(SZ, [C_GAME_DLL, BS, NUL])),
        "target_past_259_bytes": seed(TREE, INSTALL, value(SZ, LONG), BOTH[1]),
        "game_dir_without_backslash": seed(TREE, INSTALL, value(SZ, text("C:\\Game")), BOTH[1]),
        "game_dir_ending_in_trail_byte_5c": seed(
            TREE | D_GAMES | D_PLOVIK, INSTALL, value(SZ, [C_GAMES_PLOVIK, LEAD_83, BS, NUL]),
            BOTH[1]),
        "empty_game_dir_value": seed(TREE, INSTALL, value(SZ, [NUL]), BOTH[1]),
        "no_game_dir_value": seed(TREE, INSTALL, value(0, []), BOTH[1]),
        "empty_dll_value": seed(TREE, INSTALL, BOTH[0], value(EXPAND_SZ, [NUL])),
        "library_resource_missing": seed(TREE, INSTALL, *BOTH, fault=fault("FindResourceA", 3)),
        "first_library_resource_missing": seed(TREE, INSTALL, *BOTH,
                                               fault=fault("FindResourceA", 2)),
        "game_dir_ending_in_lone_lead_byte": seed(
            TREE | D_GAMES | D_PLOVIK, INSTALL, value(BINARY, [C_GAMES_PLOVIK, LEAD_83]),
            BOTH[1]),
        "dll_dir_ending_in_lone_lead_byte": seed(
            TREE, INSTALL, BOTH[0], value(BINARY, [C_GAME_DLL, BS] + text("lib") + [LEAD_83])),
        "western_game_dir_ending_in_e_acute": seed(
            TREE, INSTALL, value(BINARY, text("C:\\Caf") + [CAFE_E9]), BOTH[1]),
        "dword_value": seed(TREE, INSTALL, value(DWORD, text("C:\\G")), BOTH[1]),
        "unc_library": seed(TREE, INSTALL, BOTH[0], value(SZ, [UNC, BS, DLL])),
        "dot_dot_above_the_root": seed(TREE, INSTALL, value(SZ, [C, BS, UP, BS, UP, BS, GAME]),
                                       BOTH[1]),
    }


# How often a full run makes each failable call (the whole-run table).
CALLS_IN_A_RUN = {
    "GlobalAlloc": 3, "GlobalReAlloc": 3, "GlobalLock": 6, "GlobalFree": 3, "FindResourceA": 3,
    "SizeofResource": 3, "LoadResource": 3, "LockResource": 3, "FindFirstFileA": 6,
    "FindClose": 6, "CreateFileA": 9, "CloseHandle": 9, "GetFileSize": 3, "SetFilePointer": 3,
    "WriteFile": 3, "SetFileTime": 3, "SystemTimeToFileTime": 3, "LocalFileTimeToFileTime": 3,
    "RegOpenKeyExA": 2, "RegQueryValueExA": 2, "RegCloseKey": 2, "MessageBoxA": 2, "new": 5,
    "WriteFile.short": 3,
}


CALL_LIST = os.path.join(HERE, "..", "..", "platform", "include", "platform", "win32_calls.h")


def fault_names():
    """The fuzzer's FaultNames(): the call list's failable calls, then the extras."""
    with open(CALL_LIST, encoding="utf-8") as f:
        calls = re.findall(r"^WIN32_CALL\([^,]+, (\w+), \d+, (\w+),", f.read(), re.M)
    if not calls:
        sys.exit(f"{CALL_LIST}: no WIN32_CALL line")
    return [name for name, role in calls if role != "NeverFails"] + ["new", "WriteFile.short"]


def check(directory, seeds):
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
        sys.exit(f"{len(stale)} of {len(seeds)} seeds stale: run {sys.argv[0]} {directory}")
    print(f"{len(seeds)} seeds in {directory} as made")


def main():
    checking = sys.argv[1] == "--check" and sys.argv.pop(1)
    directory = sys.argv[1]
    names = fault_names()
    index = {name: i for i, name in enumerate(names)}
    seeds = {"e2e." + name: data for name, data in scenarios(index).items()}
    for name in names:
        for nth in range(1, CALLS_IN_A_RUN.get(name, 0) + 1):
            for from_then_on in (False, True):
                case = f"table.{name}.{nth}.{'from_then_on' if from_then_on else 'once'}"
                seeds[case] = seed(TREE, INSTALL, *BOTH, fault=(1 + index[name], nth, from_then_on))
    if checking:
        check(directory, seeds)
        return
    os.makedirs(directory, exist_ok=True)
    for name, data in seeds.items():
        with open(os.path.join(directory, name), "wb") as f:
            f.write(data)
    print(f"{len(seeds)} seeds in {directory}")


if __name__ == "__main__":
    main()
