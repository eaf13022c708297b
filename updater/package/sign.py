#!/usr/bin/python3
"""Signs a copy of the updater with osslsigncode.

    sign.py OSSLSIGNCODE CERT KEY PASSPHRASE_FILE TIMESTAMP_URL NAME IN OUT

PASSPHRASE_FILE and TIMESTAMP_URL are empty where unset. osslsigncode says
what went wrong in a dozen lines of OpenSSL's errors; this prints one line
instead, naming the time-stamp server when it was the server that failed,
and leaves no OUT behind.
"""

import os
import re
import subprocess
import sys

# osslsigncode's own words when the time stamp fails.
TIMESTAMP_FAILED = ("RFC 3161 timestamping failed", "Authenticode timestamping failed",
                    "Failed to get data from")
# An OpenSSL error line: the reason is its fifth colon-separated field.
OPENSSL_ERROR = re.compile(r"^[0-9A-F]+:error:[0-9A-F]+:[^:]*:[^:]*:([^:]+):")


def reason(lines):
    """The system's reason (a refused connection), else OpenSSL's last, or None."""
    matches = [(line, m.group(1)) for line, m in zip(lines, map(OPENSSL_ERROR.match, lines)) if m]
    system = [why for line, why in matches if ":system library:" in line]
    if system:
        return system[0]
    return matches[-1][1] if matches else None


def main(argv):
    if len(argv) != 9:
        raise SystemExit(__doc__)
    tool, cert, key, passphrase, timestamp, name, source, out = argv[1:]
    command = [tool, "sign", "-certs", cert, "-key", key]
    if passphrase:
        command += ["-readpass", passphrase]
    if timestamp:
        command += ["-ts", timestamp]
    command += ["-n", name, "-in", source, "-out", out]
    # osslsigncode does not overwrite; a copy left by an earlier run goes.
    if os.path.lexists(out):
        os.remove(out)
    result = subprocess.run(command, stdin=subprocess.DEVNULL, capture_output=True, text=True)
    if result.returncode == 0:
        return 0
    if os.path.lexists(out):
        os.remove(out)
    # osslsigncode says what failed on standard error, "Failed" on standard output.
    lines = [line.strip() for line in (result.stderr + result.stdout).splitlines() if line.strip()]
    why = reason(lines)
    if timestamp and any(words in line for line in lines for words in TIMESTAMP_FAILED):
        print(f"{out} was not made: the time-stamp server {timestamp} gave no time stamp"
              f"{f' ({why})' if why else ''}; the exe was not signed", file=sys.stderr)
    else:
        said = next((line for line in lines if not OPENSSL_ERROR.match(line)), "no reason given")
        print(f"{out} was not made: osslsigncode could not sign {source}: {said}"
              f"{f' ({why})' if why else ''}", file=sys.stderr)
    return 1


if __name__ == "__main__":
    sys.exit(main(sys.argv))
