#!/usr/bin/env bash
# Installs the Debian packages that building the programs, and running the tests, need.
#   scripts/deps.sh            what the tests and the Debian package's build
#                              (dpkg-buildpackage, with its suite) need too (scripts/test.sh
#                              runs this)
#   scripts/deps.sh programs   only what building lorpurge, lorzip and lorvant-setup needs,
#                              and python3 for the demo's sample board (scripts/demo.sh)
# As root it installs what is missing; otherwise it names the packages and stops.
set -euo pipefail

# The programs need only build-essential, cmake, pkg-config, libncurses-dev, libzip-dev,
# zlib1g-dev and libdeflate-dev; the rest is for the tests: GoogleTest, the terminal and clock
# tools, the archivers that check lorzip's archives, DOSBox for the live board, for the
# Debian package (debian/control's Build-Depends) and its manuals debhelper, dpkg-dev,
# file, lintian, man-db and groff, and clang-format-14 for the check of the
# sources' layout.
# The example units are verified where systemd-analyze is installed (systemd), skipped
# elsewhere.
packages=(build-essential cmake pkg-config libncurses-dev libzip-dev zlib1g-dev libdeflate-dev
          python3)
if [ "${1:-tests}" != programs ]; then
  packages+=(libgtest-dev libgmock-dev tmux faketime zip unzip p7zip-full e2fsprogs time
             dosbox debhelper dpkg-dev file lintian man-db groff-base clang-format-14)
fi

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

if [ "$(id -u)" -ne 0 ]; then
  echo "Missing Debian packages: ${missing[*]}" >&2
  echo "Install them with: sudo apt-get install ${missing[*]}" >&2
  exit 1
fi
echo "Installing: ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
apt-get update -qq
apt-get install -y -qq "${missing[@]}" >/dev/null
