#!/usr/bin/env bash
# Installs, with apt-get, whatever the build and the tests need and is missing.
# Usage: scripts/deps.sh [run|test|fuzz]
set -euo pipefail
mode=${1:-test}

packages=(build-essential cmake qt6-base-dev qt6-base-private-dev libgl-dev libpugixml-dev fonts-dejavu-core)
if [ "$mode" = test ]; then
  # Test peers and tools: real FTP servers, HEX makers, RTF maker, certificates,
  # the formatter whose verdict the test run checks, and an X server with xdotool
  # to type at the real program as a keyboard does, setxkbmap to change its layout,
  # and libX11's XKB to switch its keyboard group.
  packages+=(libgtest-dev googletest vsftpd python3 python3-pyftpdlib srecord binutils
             python3-intelhex pandoc openssl curl clang-format lftp xvfb xdotool x11-xkb-utils libx11-dev)
fi
if [ "$mode" = fuzz ]; then
  # libFuzzer and the sanitizer runtimes come with Clang's runtime package.
  packages+=(clang libclang-rt-14-dev)
fi
if [ "$mode" = run ]; then
  packages+=(curl)
fi

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "Installing: ${missing[*]}"
  if [ "$(id -u)" -ne 0 ]; then SUDO=sudo; else SUDO=; fi
  export DEBIAN_FRONTEND=noninteractive
  $SUDO apt-get update -qq
  $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
