#!/bin/bash
# First boot of the test guest, PID 1 on the overlay root: the program against
# uhid mice, compared report by report with what tq580-emu logs for the same
# program folder. Scenarios 1-5.
. "$(dirname "$0")/lib.sh"
exec > >(tee -a "$out/devices.log") 2>&1
trap power_off EXIT
set -u

mount -t tmpfs -o mode=755 run /run
mkdir -p -m 700 /run/user/0
export XDG_RUNTIME_DIR=/run/user/0 HOME=/root
ctl() { # FOLDER ARGS...
  "$bin/tq580ctl" --dir "$1" --no-desktop "${@:2}"
}
ref=/tmp/ref
dev=/tmp/dev
mkdir -p "$ref" "$dev"
slice() { # FILE FROM TO: lines FROM+1..TO
  sed -n "$(($2 + 1)),$3p" "$1"
}

step "the emulator's reports for the same folders"
"$bin/tq580-emu" --socket /run/emu.sock --log "$ref/emu.jsonl" &
emu=$!
wait_for 30 test -S /run/emu.sock
program_folder /tmp/emu-apply
ctl /tmp/emu-apply --emulator /run/emu.sock apply
emu_features "$ref/emu.jsonl" >"$ref/apply"
program_folder /tmp/emu-run
ctl /tmp/emu-run --emulator /run/emu.sock run --profile 2 2>"$ref/run.err" &
run=$!
wait_for 60 grep -q "running with profile" "$ref/run.err"
emu_features "$ref/emu.jsonl" | slice - "$(lines "$ref/apply")" '$' >"$ref/run-apply"
mark=$(emu_features "$ref/emu.jsonl" | wc -l)
"$bin/tq580-emu" ctl --socket /run/emu.sock click 3
wait_quiet "$ref/emu.jsonl" 2 30
emu_features "$ref/emu.jsonl" | slice - "$mark" '$' >"$ref/macro"
emu_inputs "$ref/emu.jsonl" >"$ref/inputs"
"$bin/tq580-emu" ctl --socket /run/emu.sock unplug
wait "$run"
echo "emulator: run ended with status $?"
kill "$emu"
wait "$emu"
for f in apply run-apply macro inputs; do echo "emulator $f: $(lines "$ref/$f") lines"; done

step "uhid mouse, no udevd"
mkfifo /tmp/dev.ctl
"$vmdev" uhid "$dev/log" </tmp/dev.ctl &
exec 3>/tmp/dev.ctl
devlog=$dev/log
touch "$devlog"
reports() { grep -v '^boot ' "$devlog"; }

echo create >&3
wait_for 20 count_nodes 1
echo "nodes: $(mouse_nodes | tr '\n' ' ')"
program_folder /tmp/dev-apply
ctl /tmp/dev-apply apply
reports >"$dev/apply"
why=$(differs "$ref/apply" "$dev/apply")
program_folder /tmp/dev-run
ctl /tmp/dev-run run --profile 2 2>"$dev/run.err" &
run=$!
wait_for 60 grep -q "running with profile" "$dev/run.err" || why="${why:-run did not start: $(cat "$dev/run.err")}"
reports | slice - "$(lines "$dev/apply")" '$' >"$dev/run-apply"
[ -n "$why" ] || why=$(differs "$ref/run-apply" "$dev/run-apply")
grep -v '^feature ' "$devlog" >"$dev/other" || true
[ -n "$why" ] || [ ! -s "$dev/other" ] || why="not only feature reports: $(head -n 1 "$dev/other")"
result 1 "apply and run send the emulator's feature reports byte for byte over hidraw" "$why"

mark=$(reports | wc -l)
while read -r report; do
  echo "input $report" >&3
  sleep 0.1
done <"$ref/inputs"
wait_quiet "$devlog" 2 30
reports | slice - "$mark" '$' >"$dev/macro"
why=$(differs "$ref/macro" "$dev/macro")
result 2 "an input report from hidraw plays its macro, the emulator's bytes in order" "$why"

echo destroy >&3
why=""
if wait_for 30 sh -c "! kill -0 $run 2>/dev/null"; then
  wait "$run"
  code=$?
  [ "$code" -eq 0 ] || why="run ended with status $code"
else
  why="run still runs 30 s after the removal"
  kill "$run"
fi
grep -q "the mouse was removed" "$dev/run.err" || why="${why:-no removal message: $(tail -n 1 "$dev/run.err")}"
result 3 "removal ends run with status 0 (no udevd: the read fails on the open node)" "$why"

step "uhid mice with udevd"
/lib/systemd/systemd-udevd --daemon
wait_for 30 udevadm control --ping
step "udevd answers"

: >"$devlog"
echo create-boot >&3
wait_for 20 count_nodes 1
echo create >&3
wait_for 20 count_nodes 2
nodes=$(mouse_nodes | tr '\n' ' ')
step "nodes: $nodes"
program_folder /tmp/dev-two
timeout 60 "$bin/tq580ctl" --dir /tmp/dev-two --no-desktop apply
step "applied: $?"
reports >"$dev/two"
why=$(differs "$ref/apply" "$dev/two")
[ -n "$why" ] || ! grep -q '^boot ' "$devlog" || why="reports went to the boot interface"
[ -n "$why" ] || count_nodes 2 || why="expected two nodes with the same ids, saw $nodes"
result 5 "two hidraw nodes with the same ids: the vendor interface gets the reports" "$why"

echo destroy >&3
wait_for 20 count_nodes 0
: >"$devlog"
echo create >&3
wait_for 20 count_nodes 1
first=$(mouse_nodes)
program_folder /tmp/dev-window
QT_QPA_PLATFORM=offscreen "$bin/tq580" --dir /tmp/dev-window >"$dev/window.out" 2>&1 &
window=$!
why=""
wait_for 90 test -s "$devlog" || why="the window sent nothing: $(tail -n 3 "$dev/window.out")"
wait_quiet "$devlog" 3 60
reports >"$dev/window-first"
step "the window sent $(lines "$dev/window-first") reports"
echo destroy >&3
wait_for 20 count_nodes 0
sleep 1
: >"$devlog"
echo create-boot >&3
wait_for 20 count_nodes 1
echo create >&3
wait_for 20 count_nodes 2
second=$(mouse_nodes | tail -n 1)
echo "mouse at $first, then at $second"
wait_for 60 test -s "$devlog"
wait_quiet "$devlog" 3 60
reports >"$dev/window-again"
step "after the re-plug: $(lines "$dev/window-again") reports"
[ -n "$why" ] || why=$(differs "$dev/window-first" "$dev/window-again")
[ -n "$why" ] || [ "$first" != "$second" ] || why="the node came back under the same name $first"
[ -n "$why" ] || kill -0 "$window" 2>/dev/null || why="the window ended"
result 4 "re-plug under another hidraw node: found and applied again" "$why"
kill "$window" 2>/dev/null
wait "$window" 2>/dev/null
echo quit >&3
