#!/usr/bin/env bash
# Screenshots of the window's three pages, made from the real window on a
# private Xvfb against tq580-emu: docs/screenshots/{main,advanced,color}.png.
# Needs Xvfb, xdotool and ImageMagick's import; run after scripts/build.sh.
set -euo pipefail
cd "$(dirname "$0")/.."
bin="$PWD/build/bin"
out="$PWD/docs/screenshots"
mkdir -p "$out"

work=$(mktemp -d /tmp/tq580-shots-XXXXXX)
pids=()
cleanup() {
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

# A program folder of its own, so the user's settings stay untouched.
cp "$bin/config.ini" "$bin/constMacro.dat" "$work/"
cp -r "$bin/skins" "$work/"
cp "$bin/skins/INI_EN/defMacro.dat" "$work/Macro_EN.dat"
cp "$bin/skins/INI_CN/defMacro.dat" "$work/Macro_CN.dat"
mkdir -m 700 "$work/runtime"

n=90
while [ -e "/tmp/.X11-unix/X$n" ] || [ -e "/tmp/.X$n-lock" ]; do n=$((n + 1)); done
Xvfb ":$n" -nolisten tcp -screen 0 1024x768x24 &
pids+=($!)
export DISPLAY=":$n" XDG_RUNTIME_DIR="$work/runtime" QT_QPA_PLATFORM=xcb
for _ in $(seq 100); do xdpyinfo >/dev/null 2>&1 && break; sleep 0.05; done

"$bin/tq580-emu" --socket "$work/emu.sock" &
pids+=($!)
for _ in $(seq 100); do [ -S "$work/emu.sock" ] && break; sleep 0.05; done
"$bin/tq580" --dir "$work" --emulator "$work/emu.sock" &
pids+=($!)
timeout 20 xdotool search --sync --onlyvisible --name "TQ580" >/dev/null

# Centre of a hot spot of the English main layout (BUTTONPOS key $1).
centre() {
  awk -F'[=,]' -v k="$1" '$1 == k { print int($3 + $5 / 2), int($4 + $6 / 2); exit }' \
    "$work/skins/INI_EN/skin_main_en.ini"
}
size=$(identify -format '%wx%h' "$work/skins/main_mask.jpg")
shot() {
  xdotool mousemove 1000 760 # off the window: nothing hovered
  sleep 0.5
  import -window root -crop "${size}+0+0" +repage "$out/$1.png"
}
click_spot() {
  # shellcheck disable=SC2046
  xdotool mousemove $(centre "$1") click 1
  sleep 0.3
}

shot main
click_spot 10
shot advanced
click_spot 11
shot color
echo "wrote $out/main.png, advanced.png, color.png"
