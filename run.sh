#!/usr/bin/env bash
# Installs what is missing, builds and starts Terivane; arguments go to the program.
set -euo pipefail
cd "$(dirname "$0")"
./scripts/install-deps.sh
# Configured once; the build itself reconfigures when a CMakeLists.txt changes.
if [[ ! -f build/release/build.ninja || CMakePresets.json -nt build/release/CMakeCache.txt ]]; then
  cmake --preset release >/dev/null
fi
# Only the program and the geography tool: the tests and benchmarks are test.sh's.
cmake --build --preset release --target terivane terivane-geobuild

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
