#!/usr/bin/python3
"""The desktop entry's icon in the icon theme's sizes, from the exe's own.

    theme_icons.py ICO OUTDIR NAME SIZE...

Takes the image out of the exe's .ico with icotool (icoutils) and scales it
with netpbm to OUTDIR/hicolor/<SIZE>x<SIZE>/apps/NAME.png for each SIZE.
"""

import os
import subprocess
import sys
import tempfile


def main(argv):
    if len(argv) < 5:
        raise SystemExit(__doc__)
    ico, out, name, sizes = argv[1], argv[2], argv[3], [int(size) for size in argv[4:]]
    with tempfile.TemporaryDirectory() as work:
        extracted = os.path.join(work, "icon.png")
        subprocess.run(["icotool", "-x", "--index=1", "-o", extracted, ico], check=True)
        pam = subprocess.run(["pngtopam", extracted], check=True, capture_output=True).stdout
    for size in sizes:
        scaled = subprocess.run(["pamscale", "-width", str(size), "-height", str(size)],
                                input=pam, check=True, capture_output=True).stdout
        png = subprocess.run(["pnmtopng", "-compression", "9"], input=scaled, check=True,
                             capture_output=True).stdout
        directory = os.path.join(out, "hicolor", f"{size}x{size}", "apps")
        os.makedirs(directory, exist_ok=True)
        with open(os.path.join(directory, name + ".png"), "wb") as f:
            f.write(png)


if __name__ == "__main__":
    main(sys.argv)
