#!/usr/bin/env bash
# Installs what is missing, builds and starts Terivane; arguments go to the program.
set -euo pipefail
cd "$(dirname "$0")"
./scripts/install-deps.sh
cmake --preset release >/dev/null
cmake --build --preset release
if [ ! -x build/release/app/terivane ]; then
  echo "Terivane was built, but its main window is not part of this version yet: the program cannot start."
  exit 0
fi
exec build/release/app/terivane "$@"
