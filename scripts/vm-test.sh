#!/usr/bin/env bash
# The program against a real kernel: boots Debian's own kernel in QEMU with
# this machine's root read-only under a tmpfs overlay, plays the mouse through
# uhid and a USB gadget (dummy_hcd), and prints one PASS/FAIL line per
# scenario. Everything the guest needs besides QEMU comes from Debian packages
# unpacked into build/vm (nothing else is installed here). When it cannot run
# (no QEMU and none to install, no package mirror) it says why and ends with
# status 0; a failing scenario ends it with status 1.
#
#   bash scripts/vm-test.sh            # uses build/ (builds it when missing)
#   TQ580_VM_ACCEL=tcg|kvm             # skips the KVM probe
#   TQ580_VM_STAGES=devices|session    # only one of the two boots
set -euo pipefail
cd "$(dirname "$0")/.."
src=$PWD
build=$src/build
cache=$build/vm
started=$(date +%s)

say() { echo "vm-test: $*"; }
skip() {
  say "SKIPPED: $*"
  exit 0
}
as_root() {
  if [ "$(id -u)" -eq 0 ]; then "$@"; else sudo -n "$@"; fi
}
export DEBIAN_FRONTEND=noninteractive

# --- QEMU ---------------------------------------------------------------------
if ! command -v qemu-system-x86_64 >/dev/null 2>&1; then
  say "installing qemu-system-x86"
  as_root apt-get install -y -qq --no-install-recommends qemu-system-x86 >/dev/null 2>&1 ||
    { as_root apt-get update -qq >/dev/null 2>&1 &&
      as_root apt-get install -y -qq --no-install-recommends qemu-system-x86 >/dev/null 2>&1; } ||
    skip "qemu-system-x86 is not installed and could not be installed (no root, or no package mirror)"
fi

# --- The build ----------------------------------------------------------------
if [ ! -f "$build/build.ninja" ]; then
  bash scripts/build.sh
fi
cmake --build "$build" --target tq580ctl tq580-emu tq580 tq580-vmdev tq580_install_files tq580_data >/dev/null

# --- Debian packages ----------------------------------------------------------
mkdir -p "$cache/debs"
have_lists() { apt-cache show linux-image-amd64 >/dev/null 2>&1; }
choice=$cache/debs/choice.txt
# apt takes seconds per question here: its answers are kept until the package
# state changes.
if [ ! -s "$choice" ] || [ /var/lib/dpkg/status -nt "$choice" ] || [ /var/lib/apt/lists -nt "$choice" ]; then
  if ! have_lists; then
    as_root apt-get update -qq >/dev/null 2>&1 || true
    have_lists || skip "no Debian package lists and no package mirror to fetch them from"
  fi
  kernel_pkg=$(apt-cache depends linux-image-amd64 2>/dev/null | sed -n 's/^ *Depends: \(linux-image-[0-9].*\)$/\1/p' | head -n1)
  [ -n "$kernel_pkg" ] || skip "apt knows no linux-image-amd64 kernel"
  # The system services of the second boot, as far as this machine lacks them.
  absent=()
  # rtkit and polkit: the real-time priority a user's service asks for.
  for p in systemd systemd-sysv udev dbus dbus-user-session libpam-systemd rtkit polkitd; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || absent+=("$p")
  done
  missing=()
  if [ ${#absent[@]} -gt 0 ]; then
    mapfile -t missing < <(apt-get -s install --no-install-recommends "${absent[@]}" 2>/dev/null | awk '/^Inst /{print $2}')
  fi
  echo "$kernel_pkg ${missing[*]}" >"$choice"
fi
read -r kernel_pkg missing_list <"$choice"
read -r -a missing <<<"${missing_list:-}"
wanted=("$kernel_pkg" busybox-static "${missing[@]}")

# The guest's layers above the host's root: the packages, the installed program.
lower=$cache/lower
packages=$lower/packages
stamp=$cache/debs/$(echo "${wanted[*]}" | md5sum | cut -c1-16).stamp
if [ ! -f "$stamp" ]; then
  say "downloading ${wanted[*]}"
  rm -f "$cache"/debs/*.deb "$cache"/debs/*.stamp
  (cd "$cache/debs" && apt-get download "${wanted[@]}" >/dev/null 2>&1) ||
    skip "could not download ${wanted[*]} from the package mirror"
fi
if [ ! -f "$lower/packages.stamp" ] || [ "$stamp" -nt "$lower/packages.stamp" ]; then
  rm -rf "$cache/kernel" "$cache/busybox" "$packages"
  mkdir -p "$cache/kernel" "$cache/busybox" "$packages"
  dpkg-deb --fsys-tarfile "$cache"/debs/"$kernel_pkg"_*.deb |
    tar -x -C "$cache/kernel" --wildcards './boot/vmlinuz-*' './lib/modules/*/kernel/drivers/virtio/*' \
      './lib/modules/*/kernel/fs/*' './lib/modules/*/kernel/net/9p/*' \
      './lib/modules/*/kernel/drivers/hid/*' './lib/modules/*/kernel/drivers/usb/*'
  dpkg-deb -x "$cache"/debs/busybox-static_*.deb "$cache/busybox"
  for p in "${missing[@]}"; do
    dpkg-deb -x "$cache"/debs/"$p"_*.deb "$packages"
  done
  # The host's /bin, /sbin and /lib are links into /usr: a real folder of the
  # same name in the upper layer would hide them.
  for d in bin sbin lib lib64; do
    if [ -d "$packages/$d" ] && [ ! -L "$packages/$d" ]; then
      mkdir -p "$packages/usr/$d"
      cp -a "$packages/$d/." "$packages/usr/$d/"
      rm -rf "${packages:?}/$d"
    fi
  done
  touch "$stamp" "$lower/packages.stamp"
fi
# The program as its package installs it (prefix /usr), staged here: the
# guest sees it in its root (cmake under TCG would take half a minute).
rm -rf "$lower/install"
DESTDIR=$lower/install cmake --install "$build" --prefix /usr >"$cache/install.log" ||
  { say "FAILED: cmake --install (see $cache/install.log)"; exit 1; }
busybox=$cache/busybox/bin/busybox
vmlinuz=$(ls "$cache"/kernel/boot/vmlinuz-*)
# The kernel's ELF image boots through PVH: no decompression under TCG, about
# ten seconds a boot. Without xz the compressed image boots.
kernel=$cache/kernel/vmlinux
if [ ! -s "$kernel" ] && command -v xz >/dev/null 2>&1; then
  offset=$(LC_ALL=C grep -obUaP '\xfd7zXZ\x00' "$vmlinuz" | head -n 1 | cut -d: -f1) || true
  # xz complains about what follows the stream.
  [ -z "$offset" ] || tail -c +$((offset + 1)) "$vmlinuz" | xz -dcq >"$kernel.part" 2>/dev/null || true
  if [ "$(head -c 4 "$kernel.part" 2>/dev/null | tail -c 3)" = ELF ]; then mv "$kernel.part" "$kernel"; fi
  rm -f "$kernel.part"
fi
[ -s "$kernel" ] || kernel=$vmlinuz
moddir=$(ls -d "$cache"/kernel/lib/modules/*/kernel)

# --- The initramfs: busybox and the modules, in load order ---------------------
declare -A module_file=()
while IFS= read -r f; do
  name=${f##*/}
  name=${name%.ko}
  module_file[${name//-/_}]=$f
done < <(find "$moddir" -name '*.ko')
order=()
add_module() {
  local name=${1//-/_} dep
  [ -n "${module_file[$name]:-}" ] || { say "module $name is not in $kernel_pkg"; exit 1; }
  for seen in "${order[@]}"; do [ "$seen" = "$name" ] && return 0; done
  for dep in $(tr '\0' '\n' <"${module_file[$name]}" | sed -n 's/^depends=//p' | tr ',' ' '); do
    add_module "$dep"
  done
  for seen in "${order[@]}"; do [ "$seen" = "$name" ] && return 0; done
  order+=("$name")
}
for m in virtio_pci 9pnet_virtio 9p overlay uhid hid_generic usbhid dummy_hcd libcomposite usb_f_hid; do
  add_module "$m"
done
initramfs=$cache/initramfs
rm -rf "$initramfs" && mkdir -p "$initramfs"/{bin,dev,proc,sys,modules,host,rw,new}
cp "$busybox" "$initramfs/bin/busybox"
cp "$src/tests/programs/vm/init.sh" "$initramfs/init"
chmod 755 "$initramfs/init"
i=10
for m in "${order[@]}"; do
  cp "${module_file[$m]}" "$initramfs/modules/$i-$m.ko"
  i=$((i + 1))
done
(cd "$initramfs" && find . | "$busybox" cpio -o -H newc 2>/dev/null) >"$cache/initramfs.cpio"

# --- Booting ------------------------------------------------------------------
accel=${TQ580_VM_ACCEL:-}
# no_timer_check: on a loaded host TCG misses the kernel's timer check, which
# then panics.
kernel_args="console=ttyS0 panic=-1 quiet loglevel=4 no_timer_check systemd.show_status=error"
qemu=""
trap '[ -z "$qemu" ] || kill "$qemu" 2>/dev/null || true' EXIT
trap 'exit 130' INT TERM
boot() { # STAGE SECONDS: boots once, the guest runs tests/programs/vm/STAGE.sh
  local stage=$1 seconds=$2 accel_args args=$kernel_args started_at
  local results=$cache/results/$stage
  rm -rf "$results" && mkdir -p "$results"
  if [ "$accel" = kvm ]; then accel_args=(-accel kvm -cpu host); else accel_args=(-accel tcg,thread=multi -cpu max); fi
  # The probe boots without quiet: a working accelerator shows the kernel at once.
  [ "$stage" != probe ] || args="console=ttyS0 panic=-1"
  qemu-system-x86_64 "${accel_args[@]}" -m 1536 -smp 2 \
    -nographic -no-reboot -nodefaults -serial "file:$results/console.log" \
    -kernel "$kernel" -initrd "$cache/initramfs.cpio" \
    -append "$args tq580.stage=$stage tq580.src=$src tq580.build=$build" \
    -fsdev local,id=host,path=/,security_model=none,readonly=on,multidevs=remap \
    -device virtio-9p-pci,fsdev=host,mount_tag=host \
    -fsdev "local,id=lower,path=$lower,security_model=none,readonly=on,multidevs=remap" \
    -device virtio-9p-pci,fsdev=lower,mount_tag=lower \
    -fsdev "local,id=results,path=$results,security_model=none,multidevs=remap" \
    -device virtio-9p-pci,fsdev=results,mount_tag=results >>"$results/qemu.log" 2>&1 &
  qemu=$!
  started_at=$(date +%s)
  while kill -0 "$qemu" 2>/dev/null; do
    if [ "$(date +%s)" -ge $((started_at + seconds)) ]; then
      echo "vm-test: the guest was stopped after $seconds s" >>"$results/qemu.log"
      break
    fi
    if [ "$stage" = probe ] && [ "$(date +%s)" -ge $((started_at + 10)) ] &&
      ! grep -q 'Linux version' "$results/console.log" 2>/dev/null; then
      echo "vm-test: no kernel message within 10 s" >>"$results/qemu.log"
      break
    fi
    sleep 1
  done
  kill "$qemu" 2>/dev/null && sleep 1 && { kill -9 "$qemu" 2>/dev/null || true; }
  wait "$qemu" 2>/dev/null || true
  qemu=""
  echo "vm-test: the $stage guest ran $(($(date +%s) - started_at)) s" >>"$results/qemu.log"
}

if [ -z "$accel" ]; then
  accel=tcg
  if [ -r /dev/kvm ] && [ -w /dev/kvm ]; then
    # Some hosts offer /dev/kvm on which a Linux guest stops with an emulation
    # failure: use it only when a guest gets as far as running its first stage.
    accel=kvm
    boot probe 30
    grep -q '^probe ok' "$cache/results/probe/probe.txt" 2>/dev/null || accel=tcg
  fi
fi
say "guest accelerator: $accel (prepared in $(($(date +%s) - started)) s)"

status=0
summary=()
collect() { # STAGE "N...": the guest's PASS/FAIL lines for those scenarios
  local stage=$1 n line found results=$cache/results/$1
  for n in $2; do
    found=""
    while IFS= read -r line; do
      case $line in "PASS  $n "* | "FAIL  $n "*) found=$line ;; esac
    done < <(cat "$results/summary.txt" 2>/dev/null)
    summary+=("${found:-FAIL  $n not reached: the $stage boot ended before it (see below)}")
    case $found in PASS*) ;; *) status=1 ;; esac
  done
  if [ "$status" -ne 0 ] || [ -n "${TQ580_VM_VERBOSE:-}" ]; then
    say "--- $stage: guest console (last lines) ---"
    tail -n 60 "$results/console.log" 2>/dev/null || true
    tail -n 20 "$results/qemu.log" 2>/dev/null || true
  fi
  mkdir -p "$cache/last" && rm -rf "$cache/last/$stage" && cp -a "$results" "$cache/last/$stage"
}

say "the emulator's reports for the guest's program folders"
bash "$src/tests/programs/vm/reference.sh" || { say "FAILED: the emulator's reference run"; exit 1; }
stages=${TQ580_VM_STAGES:-devices session}
# The two boots run side by side: each guest mostly keeps one CPU busy.
declare -A limit=([devices]=200 [scenarios_devices]="1 2 3 5" [session]=600 [scenarios_session]="6 9 4 8 7")
booting=()
for stage in $stages; do
  boot "$stage" "${limit[$stage]}" &
  booting+=($!)
done
wait "${booting[@]}"
for stage in $stages; do
  collect "$stage" "${limit[scenarios_$stage]}"
done

echo
say "summary ($accel, $(($(date +%s) - started)) s):"
for line in "${summary[@]}"; do echo "  $line"; done
exit "$status"
