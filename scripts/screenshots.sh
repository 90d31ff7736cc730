#!/usr/bin/env bash
# Screenshots of the window's three pages and of a button's popups, made from
# the real window on a private Xvfb against tq580-emu:
# docs/screenshots/{main,advanced,color,popup,popup-group,warning,warning-after,advanced-zh}.png.
# Needs Xvfb, xdotool and ImageMagick's import; run after scripts/build.sh.
# import reads the root window's image, i.e. the screen. Not `xwd -root`: every
# Qt window has a colormap of its own, which sends xwd down its multi-visual
# path, and that shows the popups as black rectangles although the screen
# holds them.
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

# Field of BUTTONPOS key $1 in file $2: 1 x, 2 y, 3 width, 4 height.
field() {
  awk -F'[=,]' -v k="$1" -v f="$3" '$1 == k { print $(f + 2); exit }' "$2"
}
main_ini="$work/skins/INI_EN/skin_main_en.ini"
warning_ini="$work/skins/INI_EN/LBWarning_en.ini"

shot main
click_spot 10
shot advanced
click_spot 11
shot color

# The popups of button 2 (key 26) open below its field, rows of the height of
# menu_mask.jpg / 10; the pointer rests on a row so it shows hovered.
click_spot 9
left=$(field 26 "$main_ini" 1)
top=$(($(field 26 "$main_ini" 2) + $(field 26 "$main_ini" 4)))
row_height=$(($(identify -format '%h' "$work/skins/menu_mask.jpg") / 10))
item_width=$(identify -format '%w' "$work/skins/menu_mask.jpg")
row_centre() { echo $((left + item_width / 2)) $((top + ($1 - 1) * row_height + row_height / 2)); }
popup_shot() {
  sleep 0.5
  import -window root -crop "${1}+0+0" +repage "$out/$2.png"
}
# shellcheck disable=SC2046
xdotool mousemove $(centre 26) click 1
sleep 0.3
# shellcheck disable=SC2046
xdotool mousemove $(row_centre 3)
popup_shot "$size" popup
# Heading 7 opens its group beside it, one row lower; across to the group's
# last row (level with the heading), then up to its second row.
read -r hx hy <<<"$(row_centre 7)"
xdotool mousemove "$hx" "$hy"
sleep 0.3
xdotool mousemove $((hx + item_width)) "$hy"
sleep 0.2
xdotool mousemove $((hx + item_width)) $((hy - 4 * row_height))
popup_shot "$(identify -format '%h' "$work/skins/main_mask.jpg" | awk -v w=$((left + 2 * item_width)) '{ print w "x" $1 }')" popup-group
xdotool mousemove 1000 760 click 1 # outside: the popups close
sleep 0.3

# Button 1 (key 25) holds the only left click: the warning comes first, below
# its field; the pointer rests on Cancel, which then closes it.
# shellcheck disable=SC2046
xdotool mousemove $(centre 25) click 1
sleep 0.5
wx=$(($(field 25 "$main_ini" 1) + $(field 1 "$warning_ini" 1) + $(field 1 "$warning_ini" 3) / 2))
wy=$(($(field 25 "$main_ini" 2) + $(field 25 "$main_ini" 4) + $(field 1 "$warning_ini" 2) + $(field 1 "$warning_ini" 4) / 2))
xdotool mousemove "$wx" "$wy"
popup_shot "$size" warning
xdotool click 1
sleep 0.3
# After the warning the pointer over Save shows Save's hover look, not a
# pressed one.
# shellcheck disable=SC2046
xdotool mousemove $(centre 0)
popup_shot "$size" warning-after

# The advanced page right after a switch to Chinese: the lists and fields show
# the Chinese font at once.
click_spot 10
click_spot 17
shot advanced-zh
echo "wrote $out/main.png, advanced.png, color.png, popup.png, popup-group.png, warning.png," \
  "warning-after.png, advanced-zh.png"
