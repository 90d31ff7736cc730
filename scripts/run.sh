#!/usr/bin/env bash
# Installs what is needed, builds, and runs tq580 from the build folder: the
# skinned window when a display is available (X11 or Wayland), else the
# headless service tq580ctl run. Without a TQ580 mouse attached, it starts the
# emulated mouse (tq580-emu) first and points the program at it.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
bash scripts/build.sh
bin="$PWD/build/bin"

# Whether a real mouse is there: tq580ctl looks on the hidraw devices as the
# program does, for the ids in config.ini [Device] when it names them:
# "connected", "not-accessible" (plugged in, but the udev rule is missing) or "absent".
mouse_state() {
  TQ580_EMULATOR= "$bin/tq580ctl" --no-desktop --json status 2>/dev/null |
    sed -n 's/.*"mouse":"\([a-z-]*\)".*/\1/p'
}

state=""
[ -n "${TQ580_EMULATOR:-}" ] || state="$(mouse_state)"
if [ "$state" = not-accessible ]; then
  echo "A TQ580 mouse is plugged in, but this user may not open it: the package's udev rule"
  echo "(70-tq580.rules) gives the user at the seat access. Meanwhile the emulated mouse stands in."
fi
if [ -z "${TQ580_EMULATOR:-}" ] && [ "$state" != connected ]; then
  # The socket and the log live in the user's private session folder, never
  # under a fixed name in /tmp where another user could plant a server.
  session="$("$bin/tq580-emu" --session-folder)"
  export TQ580_EMULATOR="$session/tq580-emu.sock"
  log="$session/tq580-emu.jsonl"
  "$bin/tq580-emu" --socket "$TQ580_EMULATOR" --log "$log" &
  emu=$!
  trap 'kill "$emu" 2>/dev/null || true' EXIT
  for _ in $(seq 50); do
    "$bin/tq580-emu" ctl --socket "$TQ580_EMULATOR" state >/dev/null 2>&1 && break
    sleep 0.1
  done
  cat <<MSG
No TQ580 mouse is attached: running against the emulated mouse (tq580-emu).
In another terminal, see what each button does and press one:
  $bin/tq580ctl show
  $bin/tq580-emu ctl --socket $TQ580_EMULATOR click 4
  tail -f $log          # what the mouse sends to the computer
Profile 2 (office) binds copy and paste macros to buttons 4 and 5: select
it in the window (profile button 2, then Apply), or without a display:
  bash scripts/run.sh --profile 2
MSG
fi

if [ -n "${DISPLAY:-}" ] || [ -n "${WAYLAND_DISPLAY:-}" ]; then
  # The window opens on [Init] CurConfig: --profile N selects and applies N first.
  if [ "${1:-}" = "--profile" ] && [ -n "${2:-}" ]; then
    "$bin/tq580ctl" profile "$2"
    shift 2
  fi
  echo "A display is available: starting the window (build/bin/tq580). Closing the window hides it; Ctrl+C here ends the program."
  "$bin/tq580" "$@"
else
  echo "No display (neither DISPLAY nor WAYLAND_DISPLAY is set): starting the headless service (tq580ctl run). Ctrl+C here stops it."
  "$bin/tq580ctl" run "$@"
fi
