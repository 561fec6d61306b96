#!/usr/bin/env bash
# Remakes docs/main-window.png, the README's picture: the program's main window on the default geography's
# territory map, with territories painted by the touch-align brush, under a virtual X server.
#   PRESET=dev scripts/screenshot.sh   takes the program of another build preset (release by default)
set -euo pipefail
self="$(cd "$(dirname "$0")" && pwd)/$(basename "$0")"
cd "$(dirname "$self")/.."
out=docs/main-window.png

if [[ "${1:-}" != --inside ]]; then
  ./scripts/install-deps.sh --screenshot
  preset=${PRESET:-release}
  if [[ ! -f build/$preset/build.ninja ]]; then
    cmake --preset "$preset" >/dev/null
  fi
  cmake --build --preset "$preset" --target terivane terivane-geobuild
  root=$(mktemp -d)
  trap 'rm -rf "$root"' EXIT
  build/$preset/tools/terivane-geobuild --install --data-root "$root" >/dev/null
  # Straight to the default project: no first-run wizard, no welcome dialog.
  printf '[General]\r\nFirst Run=0\r\nShow Welcome=0\r\n' | iconv -f UTF-8 -t UTF-16 > "$root/Velnar/Terivane/Terivane.ini"
  mkdir -p "$(dirname "$out")"
  xvfb-run -a -s "-screen 0 1280x800x24" "$self" --inside "build/$preset/app/terivane" "$root"
  exit
fi

program=$2 root=$3
export XDG_RUNTIME_DIR=$root
"$program" --data-root "$root" &
pid=$!
trap 'kill "$pid" 2>/dev/null || true' EXIT
window=$(xdotool search --sync --onlyvisible --name '^Terivane' | head -n 1)
xdotool windowmove --sync "$window" 0 0
xdotool windowsize --sync "$window" 1280 800
# The map settles on its default view.
sleep 15
# Twelve territories painted with the touch-align brush: for each, "Zoom" (Home tab) goes back to the default
# view, A adds a new territory and a stroke from the middle of its part of the map, on unassigned ground, paints it.
zoom() { xdotool mousemove 1240 100 click 1; sleep 2; }
xdotool windowactivate --sync "$window" 2>/dev/null || xdotool windowfocus --sync "$window"
for row in 0 1 2; do
  for column in 0 1 2 3; do
    x=$((330 + column * 200)) y=$((390 + row * 130))
    zoom
    xdotool mousemove "$x" "$y"
    sleep 0.5
    xdotool key a
    sleep 1
    xdotool mousedown 1
    for dy in 0 -40 40; do
      for dx in 0 -70 -35 0 35 70 0; do
        xdotool mousemove $((x + dx)) $((y + dy))
        sleep 0.05
      done
    done
    xdotool mouseup 1
    sleep 2
  done
done
zoom
xdotool mousemove 1270 300
sleep 5
/usr/bin/python3 - "$out" <<'EOF'
import sys
from PIL import ImageGrab
ImageGrab.grab().crop((0, 0, 1280, 800)).save(sys.argv[1], optimize=True)
EOF
echo "Wrote $out"
