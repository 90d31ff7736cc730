#!/bin/bash
# Second boot of the test guest, run by systemd as the boot's last service:
# the installed program (prefix /usr) for a user logged in at the seat, with
# the mouse as a USB device (configfs HID gadget on dummy_hcd), then the
# window on a uhid mouse. Scenarios 6, 9, 4, 8 and 7.
. "$(dirname "$0")/lib.sh"
exec > >(tee -a "$out/session.log") 2>&1
trap power_off EXIT
set -u

user=tq
uid=$(id -u "$user")
as_user() { runuser -u "$user" -- env XDG_RUNTIME_DIR="/run/user/$uid" "$@"; }
unit_state() { as_user systemctl --user is-active tq580.service 2>/dev/null; }
unit_is() { [ "$(unit_state)" = "$1" ]; }
step "systemd is up at $(cut -d' ' -f1 /proc/uptime) s: $(systemctl is-system-running 2>&1)"
systemd-analyze blame --no-pager 2>/dev/null | head -n 8

seat_session() {
  local s
  for s in $(loginctl list-sessions --no-legend | awk -v u="$user" '$3 == u {print $1}'); do
    [ "$(loginctl show-session "$s" -p Seat --value)" = seat0 ] &&
      [ "$(loginctl show-session "$s" -p Active --value)" = yes ] && return 0
  done
  return 1
}
why=""
wait_for 120 seat_session || why="$user has no active session at seat0: $(loginctl list-sessions --no-legend | tr '\n' ';')"
wait_for 60 test -S "/run/user/$uid/bus" || why="${why:-the user manager of $user did not start}"
step "session of $user: ${why:-active at seat0}"
journalctl -b --no-pager -o short-monotonic >"$out/journal-boot.txt" 2>&1

gadget=/sys/kernel/config/usb_gadget/tq580
make_gadget() {
  mountpoint -q /sys/kernel/config || mount -t configfs none /sys/kernel/config
  mkdir -p "$gadget/strings/0x409" "$gadget/functions/hid.mouse" "$gadget/configs/c.1"
  echo 0x1209 >"$gadget/idVendor"
  echo 0x0007 >"$gadget/idProduct"
  echo TQ580 >"$gadget/strings/0x409/product"
  echo 0 >"$gadget/functions/hid.mouse/protocol"
  echo 0 >"$gadget/functions/hid.mouse/subclass"
  echo 8 >"$gadget/functions/hid.mouse/report_length"
  # Feature reports come as SET_REPORT on the control pipe: readable from
  # /dev/hidg0 only without an OUT endpoint.
  echo 1 >"$gadget/functions/hid.mouse/no_out_endpoint"
  "$vmdev" descriptor >"$gadget/functions/hid.mouse/report_desc"
  ln -s "$gadget/functions/hid.mouse" "$gadget/configs/c.1/"
}
hidg_log=/tmp/hidg.log
touch "$hidg_log"
hidg_reader=""
plug() {
  echo dummy_udc.0 >"$gadget/UDC"
  # One reader at a time: a read on the gadget's file may wait through an
  # unplug, and a second reader would take reports out of order.
  { [ -n "$hidg_reader" ] && kill -0 "$hidg_reader" 2>/dev/null; } || ! wait_for 20 test -c /dev/hidg0 || {
    "$vmdev" hidg /dev/hidg0 "$hidg_log" &
    hidg_reader=$!
  }
}
unplug() { echo "" >"$gadget/UDC"; }
gadget_reports() { grep -c '^feature 07' "$hidg_log"; }
more_reports_than() { [ "$(gadget_reports)" -gt "$1" ]; }

# Every report the gadget passed on is one of what tq580-emu logs for a
# start (an apply, then the release step), in the same order (the gadget
# keeps only the last one until read).
from_reference() { # FROM: the gadget's reports after its line FROM
  slice "$hidg_log" "$1" '$' | awk -v ref="$ref/start" '
    BEGIN { while ((getline line < ref) > 0) want[++n] = line; i = 1 }
    { while (i <= n && want[i] != $0) i++
      if (i > n) { print "not among the emulator'"'"'s reports in order: " $0; exit }
      i++ }'
}
# The owners of the running tq580ctl processes, from /proc: cheap under TCG,
# and no procps needed. systemd's answer is taken once this holds.
ctl_owners() {
  local p comm
  for p in /proc/[0-9]*; do
    read -r comm 2>/dev/null <"$p/comm" || continue
    [ "$comm" = tq580ctl ] && stat -c %U "$p"
  done
  return 0
}
service_runs() { ctl_owners | grep -qx "$user"; }
service_ends() { ! service_runs; }

if [ -z "$why" ]; then
  make_gadget
  plug
  wait_for 30 count_nodes 1 || why="no hidraw node for the gadget"
  node=$(mouse_nodes)
  step "gadget plugged: ${node:-no node}"
fi
if [ -z "$why" ]; then
  mode=$(stat -c %a "$node")
  wait_for 20 as_user sh -c "exec 3<>$node" || why="$user may not open $node (mode $mode)"
  [ -n "$why" ] || [ "${mode: -1}" = 0 ] || why="$node is open to everyone (mode $mode)"
fi
if [ -z "$why" ]; then
  wait_for 120 service_runs
  unit_is active || why="tq580.service did not start: $(unit_state)"
  wait_for 60 more_reports_than 0 || why="${why:-the service sent no settings to the gadget}"
  wait_quiet "$hidg_log" 1 20
  [ -n "$why" ] || why=$(from_reference 0)
  owner=$(ctl_owners | head -n 1)
  [ -n "$why" ] || [ "$owner" = "$user" ] || why="tq580ctl runs as '${owner}', not $user"
  step "service: $(unit_state), $(gadget_reports) reports at the gadget"
fi
# The user has no real-time limit of its own: its service's threads get
# their priority from the real rtkit-daemon, which asks polkit about the
# user's seat session.
why9=$why
if [ -z "$why9" ]; then
  wait_for 20 sh -c "runuser -u $user -- env XDG_RUNTIME_DIR=/run/user/$uid tq580ctl status 2>&1 | grep -q 'through rtkit'"
  status=$(as_user tq580ctl status 2>&1)
  step "status: $(echo "$status" | grep -i 'priority\|rtkit\|real-time\|nice' | head -n 3)"
  echo "$status" | grep -q 'real-time through rtkit' ||
    why9="the service's threads did not get real-time priority from rtkit: $(echo "$status" | tr '\n' ' ')"
  journalctl -b --no-pager -o cat -u rtkit-daemon.service -u polkit.service 2>/dev/null | tail -n 8
fi
result 9 "a user's service gets real-time priority from the real rtkit-daemon" "$why9"
if [ -z "$why" ]; then
  unplug
  wait_for 30 service_ends
  wait_for 10 unit_is inactive || why="tq580.service still $(unit_state) 30 s after the unplug"
  result=$(as_user systemctl --user show tq580.service -p Result --value)
  [ -n "$why" ] || [ "$result" = success ] || why="tq580.service ended with result $result"
  step "unplugged: $(unit_state) ($result)"
fi
# A failure's evidence while it is fresh: the boot's and the user's journals.
[ -z "$why" ] || {
  journalctl -b --no-pager -o short-monotonic >"$out/journal-6.txt" 2>&1
  as_user journalctl --user -b --no-pager -o short-monotonic >"$out/journal-6-user.txt" 2>&1
}
result 6 "the gadget gives the seat's user access, starts the user unit, which applies; unplug ends it" "$why"

why4=$why
mkfifo /tmp/dev.ctl
"$vmdev" uhid /tmp/dev.log </tmp/dev.ctl &
exec 3>/tmp/dev.ctl
touch /tmp/dev.log
if [ -z "$why4" ]; then
  # A boot mouse with the same ids (no USB parent: no access, no service)
  # takes the freed number: the gadget comes back under another.
  echo create-boot >&3
  wait_for 20 count_nodes 1 || why4="no node for the boot mouse"
  before=$(gadget_reports)
  plug
  wait_for 30 count_nodes 2 || why4="${why4:-the gadget did not come back}"
  second=$(mouse_nodes | tail -n 1)
  [ -n "$why4" ] || [ "$second" != "$node" ] || why4="the gadget came back under the same name $node"
fi
if [ -z "$why4" ]; then
  wait_for 120 service_runs
  unit_is active || why4="tq580.service did not start again: $(unit_state)"
  wait_for 60 more_reports_than "$before" || why4="${why4:-no settings after plugging again}"
  wait_quiet "$hidg_log" 1 20
  [ -n "$why4" ] || why4=$(from_reference "$before")
  step "plugged again at $second: $(unit_state), $(gadget_reports) reports at the gadget"
  unplug
  wait_for 30 service_ends
fi
echo destroy >&3
wait_for 20 count_nodes 0
result 4 "plugged again under another hidraw number: the unit starts again, finds the mouse and applies" "$why4"

# A terminal a mouse button started must outlive the unit: the unit's end
# (the unplug) kills every process left in its cgroup.
why8=$why4
terminal=/tmp/terminal.pid
if [ -z "$why8" ]; then
  # The stand-in terminal, first on the unit's PATH: says its pid and stays.
  printf '#!/bin/sh\necho $$ >%s\nexec sleep 600\n' "$terminal" >/usr/local/bin/x-terminal-emulator
  chmod 755 /usr/local/bin/x-terminal-emulator
  rm -f "$terminal"
  # Button 3 (the mouse's own button 8) starts a terminal.
  as_user tq580ctl set K3=40 >/dev/null 2>&1 || why8="tq580ctl set K3=40 failed"
  before=$(gadget_reports)
  plug
  wait_for 120 service_runs
  wait_for 60 more_reports_than "$before" || why8="${why8:-no settings after plugging again}"
  wait_quiet "$hidg_log" 1 20
fi
if [ -z "$why8" ]; then
  # Input report 6 from the gadget: the press and the release of button 8.
  timeout 10 sh -c "printf '\006\370\000\000' >/dev/hidg0 && sleep 0.3 && printf '\006\370\200\000' >/dev/hidg0" ||
    why8="the gadget did not take the button press"
  wait_for 30 test -s "$terminal" || why8="${why8:-the button press started no terminal}"
fi
if [ -z "$why8" ]; then
  started=$(cat "$terminal")
  cgroup=$(cat "/proc/$started/cgroup" 2>/dev/null)
  case $cgroup in
  */app-tq580-x-terminal-emulator-*.scope) ;;
  *) why8="the terminal runs in ${cgroup:-no cgroup}, not a scope of its own" ;;
  esac
  step "the button started a terminal, process $started in ${cgroup##*/}"
  unplug
  wait_for 30 service_ends
  wait_for 10 unit_is inactive || why8="${why8:-tq580.service still $(unit_state) 30 s after the unplug}"
  kill -0 "$started" 2>/dev/null || why8="${why8:-the terminal ended with the unit}"
  step "unplugged: $(unit_state); the terminal $(kill -0 "$started" 2>/dev/null && echo runs || echo ended)"
  kill "$started" 2>/dev/null
fi
result 8 "a terminal started by a mouse button runs in a scope of its own and outlives the unit's end at the unplug" "$why8"
as_user journalctl --user -u tq580.service --no-pager -o cat 2>/dev/null | tail -n 20

step "the window on a uhid mouse"
why=""
: >/tmp/dev.log
reports() { grep -v '^boot ' /tmp/dev.log; }
echo create >&3
wait_for 20 count_nodes 1 || why="no uhid node"
first=$(mouse_nodes)
mkdir -p -m 700 /tmp/root-runtime
program_folder /tmp/window
XDG_RUNTIME_DIR=/tmp/root-runtime QT_QPA_PLATFORM=offscreen "$bin/tq580" --dir /tmp/window >/tmp/window.out 2>&1 &
window=$!
# The window's start sends what a start sends for the same folder (the apply,
# then the release step); after a wake-up it sends the apply again.
applied=$(lines "$ref/apply")
sent_all() { [ "$(reports | wc -l)" -ge "$applied" ]; }
started() { [ "$(reports | wc -l)" -ge "$(lines "$ref/start")" ]; }
wait_for 180 started || why="${why:-the window sent $(reports | wc -l) of $(lines "$ref/start") reports: $(tail -n 3 /tmp/window.out)}"
wait_quiet /tmp/dev.log 1 30
reports >/tmp/window-first
: >/tmp/dev.log
[ -n "$why" ] || why=$(differs "$ref/start" /tmp/window-first)
step "the window sent $(lines /tmp/window-first) reports to $first; suspending${why:+ ($why)}"

why7=$why
if [ -z "$why7" ]; then
  # The guest cannot really sleep: its root comes over virtio-9p, whose driver
  # does not survive the device reset of a resume. The kernel's suspend stops
  # after freezing every task; logind announces it like any other.
  echo freezer >/sys/power/pm_test
  systemctl suspend || why7="systemctl suspend failed"
  wait_for 120 sent_all || why7="${why7:-$(reports | wc -l) reports sent after the wake-up}"
  wait_quiet /tmp/dev.log 1 30
  reports >/tmp/window-resumed
  step "after the wake-up: $(lines /tmp/window-resumed) reports; $(dmesg | grep -m 1 'suspend debug')"
  [ -n "$why7" ] || why7=$(differs "$ref/apply" /tmp/window-resumed)
fi
result 7 "after logind's wake-up the running window pushes the settings again" "$why7"

kill "$window" 2>/dev/null
echo quit >&3
journalctl -b --no-pager -o short-monotonic >"$out/journal.txt" 2>&1
