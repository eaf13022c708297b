#!/usr/bin/env bash
# Installs every Debian package the project needs. Safe to run again.
set -euo pipefail

export DEBIAN_FRONTEND=noninteractive
SUDO=""
if [ "$(id -u)" != 0 ]; then SUDO="sudo"; fi

if ! dpkg --print-foreign-architectures | grep -qx i386; then
  $SUDO dpkg --add-architecture i386
fi

PACKAGES=(
  build-essential cmake ninja-build git
  googletest libgtest-dev libbenchmark-dev nlohmann-json3-dev
  clang clang-format libclang-rt-14-dev valgrind
  g++-mingw-w64-i686-posix binutils-mingw-w64-i686 mingw-w64-i686-dev
  g++-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64 mingw-w64-x86-64-dev
  wine wine32:i386 wine64 qemu-user-static
  xvfb xauth fonts-ipafont-gothic fonts-wine netpbm
  libgtk-3-dev xdotool x11-apps desktop-file-utils xdg-utils
  locales
  python3 python3-pefile
  icoutils
  osslsigncode openssl libssl-dev
  e2fsprogs util-linux
  hyperfine time
  libyaml-dev pkg-config
  dpkg-dev file man-db groff-base
)

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done
if [ "${#missing[@]}" -gt 0 ]; then
  $SUDO apt-get update -q
  $SUDO apt-get install -y -q --no-install-recommends "${missing[@]}"
fi

# Wine mangles non-ASCII file names unless a Japanese UTF-8 locale exists;
# the Western one gives Wine the ANSI code page 1252.
generate=0
for wanted in ja_JP en_US; do
  if ! locale -a 2>/dev/null | grep -qi "^${wanted}\.utf-\?8$"; then
    if ! grep -q "^${wanted}.UTF-8 UTF-8" /etc/locale.gen 2>/dev/null; then
      echo "${wanted}.UTF-8 UTF-8" | $SUDO tee -a /etc/locale.gen >/dev/null
    fi
    generate=1
  fi
done
if [ "${generate}" = 1 ]; then $SUDO locale-gen; fi
echo "install-deps: all packages present"
