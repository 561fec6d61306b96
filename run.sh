#!/usr/bin/env bash
# Installs what is missing, builds and starts Terivane; arguments go to the program.
set -euo pipefail
cd "$(dirname "$0")"
./scripts/install-deps.sh
cmake --preset release >/dev/null
cmake --build --preset release

# The data folder the program will use: --data-root DIR (or --data-root=DIR)
# among the arguments, else the XDG data folder.
root=()
args=("$@")
for ((i = 0; i < ${#args[@]}; i++)); do
  case "${args[i]}" in
    --data-root) root=(--data-root "${args[i + 1]:-}") ;;
    --data-root=*) root=("${args[i]}") ;;
  esac
done
# The default geography and the shared files, where they are missing.
build/release/tools/terivane-geobuild --install "${root[@]}"

exec build/release/app/terivane "$@"
