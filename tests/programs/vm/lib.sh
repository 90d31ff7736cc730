# Helpers of the guest's stages (sourced by bash, as PID 1 or a unit) and of
# the emulator's reference run on the host (which sets src, build and out).
src=${src:-$(cat /vm/src)}
build=${build:-$(cat /vm/build)}
bin=$build/bin
out=${out:-/vm/results}
ref=$build/vm/reference
vmdev=$build/tests/tq580-vmdev
ids="0003:00001209:00000007"
export PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin

# A heading in the log, with the seconds since the guest's stage started.
step() { echo "== [${SECONDS}s] $*"; }

# One summary line per scenario: "PASS  N name" or "FAIL  N name: why".
result() { # N NAME WHY (empty WHY: passed)
  if [ -z "$3" ]; then
    echo "PASS  $1 $2" | tee -a "$out/summary.txt"
  else
    echo "FAIL  $1 $2: $3" | tee -a "$out/summary.txt"
  fi
}

# Waits up to SECONDS for COMMAND to succeed.
wait_for() { # SECONDS COMMAND...
  local until=$(($(date +%s) + $1))
  shift
  until "$@"; do
    [ "$(date +%s)" -ge "$until" ] && return 1
    sleep 0.5
  done
}

# Waits until FILE has stopped growing for SECONDS (at most LIMIT seconds).
wait_quiet() { # FILE SECONDS LIMIT
  local until=$(($(date +%s) + $3)) last=-1 size stable=0
  while [ "$(date +%s)" -lt "$until" ]; do
    size=$(stat -c %s "$1" 2>/dev/null || echo 0)
    if [ "$size" = "$last" ]; then
      stable=$((stable + 1))
      [ "$stable" -ge $(($2 * 5)) ] && return 0
    else
      stable=0
      last=$size
    fi
    sleep 0.2
  done
  return 1
}

# The feature reports in tq580-emu's JSON log, as the guest device logs them.
emu_features() { # LOG
  sed -n 's/.*"event":"feature","hex":"\([^"]*\)".*/feature \1/p' "$1"
}
emu_inputs() { # LOG
  sed -n 's/.*"event":"input","hex":"\([^"]*\)".*/\1/p' "$1"
}

# The hidraw nodes of the mouse's ids, in number order.
mouse_nodes() {
  local n
  for n in /sys/class/hidraw/hidraw*; do
    [ -e "$n" ] || continue
    grep -qx "HID_ID=$ids" "$n/device/uevent" 2>/dev/null && echo "/dev/${n##*/}"
  done | sort -V
}
count_nodes() { [ "$(mouse_nodes | wc -l)" -eq "$1" ]; }

# A fresh copy of the program folder (settings, macros, skin).
program_folder() { # DIR
  rm -rf "$1"
  mkdir -p "$1"
  cp -a "$bin/config.ini" "$bin"/Macro_*.dat "$bin/constMacro.dat" "$1/"
  ln -s "$bin/skins" "$1/skins"
}

lines() { wc -l <"$1"; }
slice() { # FILE FROM TO: lines FROM+1..TO
  sed -n "$(($2 + 1)),$3p" "$1"
}

# What differs between two report lists, for a failure message.
differs() { # EXPECTED ACTUAL
  if [ ! -s "$1" ]; then
    echo "the reference is empty"
  elif ! cmp -s "$1" "$2"; then
    echo "$(wc -l <"$2") reports instead of $(wc -l <"$1"); first difference: $(diff "$1" "$2" | grep '^[<>]' | head -n 2 | tr '\n' ' ')"
  fi
}

power_off() {
  sync
  echo o >/proc/sysrq-trigger
  sleep 30
}
