#!/bin/bash
# First boot of the test guest, PID 1 on the overlay root: the program against
# uhid mice, compared report by report with what tq580-emu logs for the same
# program folder. Scenarios 1, 2, 3 and 5.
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
dev=/tmp/dev
mkdir -p "$dev"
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

echo quit >&3
