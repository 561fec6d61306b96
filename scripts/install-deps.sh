#!/usr/bin/env bash
# Installs, with apt-get, what the build, the tests and the peer checks need on Debian 12, and what the
# program uses at run time beside its libraries (xdg-utils: the desktop's opener of saved files and help).
# Quiet and quick when everything is already there.
#   --fuzz        also clang-14's sanitizer and libFuzzer runtime (the fuzz preset)
#   --screenshot  also a virtual X server and xdotool (scripts/screenshot.sh)
set -euo pipefail

PACKAGES=(
  build-essential cmake ninja-build ccache pkg-config
  clang-14 lld
  qt6-base-dev qt6-base-dev-tools qt6-svg-dev libgl-dev
  libzip-dev libpugixml-dev rapidjson-dev libxlsxwriter-dev libfreexl-dev
  libtbb-dev zlib1g-dev libjpeg-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  metis
  gdal-bin python3-gdal python3-shapely libxml2-utils python3-numpy python3-scipy python3-openpyxl
  poppler-utils qpdf python3-pil librsvg2-bin
  fonts-liberation2
  libreoffice-calc-nogui libreoffice-impress-nogui
  git unzip zip openssl
  xdg-utils
)

for arg in "$@"; do
  case "$arg" in
    --fuzz) PACKAGES+=(libclang-rt-14-dev) ;;
    --screenshot) PACKAGES+=(xvfb xauth xdotool) ;;
    *) echo "usage: $0 [--fuzz] [--screenshot]" >&2; exit 2 ;;
  esac
done

# One query for all of them; a package dpkg does not know is missing too.
mapfile -t installed < <(dpkg-query -W -f='${db:Status-Abbrev} ${Package}\n' "${PACKAGES[@]}" 2>/dev/null |
  awk '$1 == "ii" { print $2 }')
missing=()
for p in "${PACKAGES[@]}"; do
  [[ " ${installed[*]} " == *" $p "* ]] || missing+=("$p")
done

[ ${#missing[@]} -eq 0 ] && exit 0

SUDO=""
[ "$(id -u)" -ne 0 ] && SUDO="sudo"
echo "Installing: ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
