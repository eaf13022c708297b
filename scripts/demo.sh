#!/usr/bin/env bash
# Shows the updater at work: builds it, sets up a demo game install in a
# throwaway Wine prefix (the game's registry key with both values, the game
# and library directories, old files), runs PlovikUpdate.exe on it and
# prints the boxes it showed and the three files it wrote.
#
# With $DISPLAY set the boxes appear on your screen and you answer them.
# Without it they appear on a private Xvfb display and our box helper
# (tests/boxdriver) answers Yes, then OK.
#
# PLOVIK_DEMO_KEEP=1 keeps the prefix afterwards and prints where it is.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$root"

./scripts/install-deps.sh
# The stamps are Japan time; show them as the game's users see them.
export TZ=Asia/Tokyo
# shellcheck source=scripts/wine-env.sh
. scripts/wine-env.sh

# The release is the 32-bit program; hosts that cannot execute 32-bit x86
# code (or only under emulation, far too slow for a demo) run the 64-bit
# build of the same sources instead.
if [ "$(i386_mode)" = native ] && command -v wine >/dev/null; then
  preset=win32
  which_build="the 32-bit release build"
else
  preset=win64
  which_build="the 64-bit build of the same sources (this host cannot run 32-bit x86 code)"
fi
echo "=== Building ${preset}: PlovikUpdate.exe and the box helper"
cmake --preset "$preset" >/dev/null
cmake --build --preset "$preset" --target PlovikUpdate boxdriver
exe="$root/build/$preset/updater/PlovikUpdate.exe"
driver="$root/build/$preset/tests/boxdriver/boxdriver.exe"
loader="$(wine_for_exe "$exe")"
if [ -z "$loader" ]; then
  echo "demo: this host cannot run $exe under Wine" >&2
  exit 1
fi

work="$(mktemp -d /tmp/plovik-demo.XXXXXX)"
xvfb_pid=""
cleanup() {
  if [ -n "${WINEPREFIX:-}" ] && [ -d "$WINEPREFIX" ]; then
    wineserver -k >/dev/null 2>&1 || true
    wineserver -w >/dev/null 2>&1 || true
  fi
  if [ -n "$xvfb_pid" ]; then
    kill "$xvfb_pid" 2>/dev/null || true
    wait "$xvfb_pid" 2>/dev/null || true
  fi
  if [ "${PLOVIK_DEMO_KEEP:-0}" = 1 ]; then
    echo "The demo prefix stays in $work/prefix"
  else
    rm -rf "$work"
  fi
}
trap cleanup EXIT

if [ -n "${DISPLAY:-}" ]; then
  on_screen=1
  answers="wait,wait" # the user answers; the helper only reports
  timeout=0
else
  on_screen=0
  answers="yes,ok"
  timeout=120
  Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$work/display" >/dev/null 2>&1 &
  xvfb_pid=$!
  for _ in $(seq 100); do
    [ -s "$work/display" ] && break
    sleep 0.1
  done
  [ -s "$work/display" ] || { echo "demo: Xvfb did not start" >&2; exit 1; }
  DISPLAY=":$(head -n1 "$work/display")"
  export DISPLAY
fi

echo "=== Creating a throwaway Wine prefix in $work/prefix (may take a few minutes)"
wine_prefix_ready "$work/prefix"

# The demo install, as the game's installer leaves it.
game='C:\Program Files\Trevalune\PLOVIKアイランド'
library="$game\\DLL"
host_game="$WINEPREFIX/drive_c/Program Files/Trevalune/PLOVIKアイランド"
mkdir -p "$host_game/DLL"
printf 'old script, ver1.00\n' >"$host_game/PLOVIK.vqs"
printf 'old Brisel2.dll, ver1.00\n' >"$host_game/DLL/Brisel2.dll"
printf 'old Ostrel14.dll, ver1.00\n' >"$host_game/DLL/Ostrel14.dll"
touch -d '2005-11-18 12:00:00' "$host_game/PLOVIK.vqs" "$host_game/DLL/Brisel2.dll" \
  "$host_game/DLL/Ostrel14.dll"

reg_escaped() { local text="${1//\\/\\\\}"; printf '%s' "${text//\"/\\\"}"; }
{
  printf '%s\r\n' 'Windows Registry Editor Version 5.00' ''
  if [ "$on_screen" = 0 ]; then
    # No window manager on Xvfb: unmanaged windows close without Wine
    # waiting for one.
    printf '%s\r\n' '[HKEY_CURRENT_USER\Software\Wine\X11 Driver]' '"Managed"="N"' ''
  fi
  printf '%s\r\n' '[HKEY_CURRENT_USER\Software\Trevalune\PLOVIKアイランド]'
  printf '@="%s"\r\n' "$(reg_escaped "$game\\")"
  printf '"DLL"="%s"\r\n' "$(reg_escaped "$library")"
} | iconv -f UTF-8 -t UTF-16LE >"$work/body.reg"
{ printf '\xff\xfe'; cat "$work/body.reg"; } >"$work/demo.reg"
"$loader" regedit /s "Z:${work//\//\\}\\demo.reg" </dev/null >/dev/null 2>&1

report() {
  /usr/bin/python3 - "$@" <<'EOF'
import datetime, hashlib, json, os, sys
import pefile

mode = sys.argv[1]
rows = [("BIN_VQS", 102, sys.argv[4] + "\\PLOVIK.vqs", sys.argv[5] + "/PLOVIK.vqs"),
        ("BIN_DLL1", 103, sys.argv[6] + "\\Brisel2.dll", sys.argv[5] + "/DLL/Brisel2.dll"),
        ("BIN_DLL2", 104, sys.argv[6] + "\\Ostrel14.dll", sys.argv[5] + "/DLL/Ostrel14.dll")]

if mode == "boxes":
    for line in open(sys.argv[2], encoding="utf-8"):
        record = json.loads(line)
        if "exit" in record:
            print(f"PlovikUpdate.exe ended with exit code {record['exit']}")
            continue
        buttons = "  ".join("[" + b["text"].replace("&", "") + "]" for b in record["buttons"])
        print(f"Box {record['box']}: caption {record['caption']}, icon {record['icon']}, "
              f"owner window: {'yes' if record['owner'] else 'none'}")
        for text_line in record["text"].split("\n"):
            print("    | " + text_line)
        answered = {"wait": "answered on your display"}.get(record["answer"] or "",
                                                              f"answered {record['answer']}")
        print(f"    {buttons}   ({answered})")
    sys.exit(0)

pe = pefile.PE(sys.argv[3])
carried = {}
for entry in pe.DIRECTORY_ENTRY_RESOURCE.entries:
    for name in entry.directory.entries if entry.name else []:
        for language in name.directory.entries:
            data = language.data.struct
            carried[(str(entry.name), name.id)] = pe.get_data(data.OffsetToData, data.Size)
for type_name, resource_id, windows_path, host_path in rows:
    with open(host_path, "rb") as f:
        data = f.read()
    seconds = os.stat(host_path).st_mtime
    local = datetime.datetime.fromtimestamp(seconds)
    utc = datetime.datetime.fromtimestamp(seconds, datetime.timezone.utc)
    same = data == carried.get((type_name, resource_id))
    print(f"{windows_path}\n"
          f"    {len(data):,} bytes, SHA-256 {hashlib.sha256(data).hexdigest()}\n"
          f"    last written {local:%Y-%m-%d %H:%M:%S} Japan time ({utc:%Y-%m-%d %H:%M:%S} UTC)\n"
          f"    {'the same bytes as' if same else 'not the bytes of'} resource {type_name} "
          f"{resource_id} in the exe")
EOF
}

echo
echo "=== The install before the update"
report files - "$exe" "$game" "$host_game" "$library"

echo
echo "=== Running PlovikUpdate.exe: $which_build"
if [ "$on_screen" = 1 ]; then
  echo "    Its boxes appear on your display ($DISPLAY); answer them there."
else
  echo "    Its boxes appear on a private Xvfb display ($DISPLAY); the box helper answers Yes, then OK."
fi
status=0
"$loader" "$driver" "--timeout=$timeout" "$answers" "Z:${exe//\//\\}" </dev/null \
  >"$work/boxes.jsonl" 2>"$work/boxdriver.err" || status=$?
echo
echo "=== Boxes shown"
report boxes "$work/boxes.jsonl" "$exe" "$game" "$host_game" "$library"
if [ "$status" != 0 ]; then
  echo "demo: the box helper failed ($status): $(cat "$work/boxdriver.err")" >&2
  exit 1
fi

echo
echo "=== The install after the update"
report files - "$exe" "$game" "$host_game" "$library"
