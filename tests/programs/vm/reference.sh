#!/bin/bash
# On the host, before the guest boots: what tq580-emu logs for the program
# folders the guest uses, the reference every hidraw report is compared with.
# Writes build/vm/reference/{apply,run-apply,macro,inputs}.
set -euo pipefail
src=$(cd "$(dirname "$0")/../../.." && pwd)
build=$src/build
out=$build/vm/reference
. "$src/tests/programs/vm/lib.sh"
rm -rf "$ref" && mkdir -p "$ref"
work=$(mktemp -d)
trap 'kill $(jobs -p) 2>/dev/null || true; rm -rf "$work"' EXIT
# A private session folder: another tq580 of this user must not hold the lock.
export XDG_RUNTIME_DIR=$work/run HOME=$work
mkdir -m 700 "$XDG_RUNTIME_DIR"
ctl() { # FOLDER ARGS...
  "$bin/tq580ctl" --dir "$1" --no-desktop --emulator "$work/emu.sock" "${@:2}"
}
log=$work/emu.jsonl

"$bin/tq580-emu" --socket "$work/emu.sock" --log "$log" >/dev/null &
wait_for 30 test -S "$work/emu.sock"
program_folder "$work/apply"
ctl "$work/apply" apply
emu_features "$log" >"$ref/apply"
program_folder "$work/run"
ctl "$work/run" run --profile 2 2>"$work/run.err" &
run=$!
wait_for 60 grep -q "running with profile" "$work/run.err"
emu_features "$log" | slice - "$(lines "$ref/apply")" '$' >"$ref/run-apply"
mark=$(emu_features "$log" | wc -l)
"$bin/tq580-emu" ctl --socket "$work/emu.sock" click 4 # K3, bound to a macro
wait_quiet "$log" 2 30
emu_features "$log" | slice - "$mark" '$' >"$ref/macro"
emu_inputs "$log" >"$ref/inputs"
"$bin/tq580-emu" ctl --socket "$work/emu.sock" unplug
wait "$run"
# What a start sends: an apply, then the release step (the last two reports
# of the run's start).
{ cat "$ref/apply"; tail -n 2 "$ref/run-apply"; } >"$ref/start"
for f in apply run-apply start macro inputs; do
  [ -s "$ref/$f" ] || { echo "reference: the emulator logged no $f reports" >&2; exit 1; }
done
