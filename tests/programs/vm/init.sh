#!/bin/busybox sh
# First process of the test guest (scripts/vm-test.sh): loads the modules,
# puts a tmpfs over the host's root (shared read-only over 9p) with the
# unpacked Debian packages above it, and starts the stage named on the kernel
# command line in that root.
/bin/busybox --install -s /bin
export PATH=/bin
mount -t proc proc /proc
mount -t sysfs sys /sys
mount -t devtmpfs dev /dev

for word in $(cat /proc/cmdline); do
  case $word in
  tq580.stage=*) stage=${word#*=} ;;
  tq580.src=*) src=${word#*=} ;;
  tq580.build=*) build=${word#*=} ;;
  esac
done

for m in /modules/*.ko; do
  insmod "$m" || echo "init: cannot load $m"
done

# The shared trees do not change while the guest runs: caching them saves
# most of the slow round trips to the host.
shared="trans=virtio,version=9p2000.L,msize=512000"
mount -t 9p -o "$shared,ro,cache=loose" host /host
# The packages this machine lacks and the installed program, on a share of
# their own: overlayfs refuses a lower layer inside another.
mkdir -p /lower
mount -t 9p -o "$shared,ro,cache=loose" lower /lower
mount -t tmpfs -o mode=755 rw /rw
mkdir -p /rw/upper /rw/work
mount -t overlay -o "lowerdir=/lower/install:/lower/packages:/host,upperdir=/rw/upper,workdir=/rw/work" root /new
mkdir -p /new/vm/results
mount -t 9p -o "$shared" results /new/vm/results

if [ "$stage" = probe ]; then
  echo "probe ok" >/new/vm/results/probe.txt
  sync
  poweroff -f
fi

for fs in proc sys dev; do mount --move "/$fs" "/new/$fs"; done
ln -sf /proc/self/fd /new/dev/fd
for i in 0 1 2; do ln -sf "/proc/self/fd/$i" "/new/dev/$(echo stdin stdout stderr | cut -d' ' -f$((i + 1)))"; done
echo "$src" >/new/vm/src
echo "$build" >/new/vm/build
[ "$stage" = session ] || exec switch_root /new /bin/bash "$src/tests/programs/vm/$stage.sh"

# systemd as PID 1: the program installed from the build (prefix /usr, staged
# by the host in /lower/install), a user logged in on tty1 (the seat's active
# session), and the stage as the last service of the boot.
echo 'tq:x:1500:1500:TQ580 test user:/home/tq:/bin/bash' >>/new/etc/passwd
echo 'tq:!:19000:0:99999:7:::' >>/new/etc/shadow
echo 'tq:x:1500:' >>/new/etc/group
mkdir -p /new/home/tq
# rtkit's package makes its user in a script, which unpacking skips.
grep -q '^rtkit:' /new/etc/passwd || {
  echo 'rtkit:x:1501:1501:RealtimeKit:/proc:/usr/sbin/nologin' >>/new/etc/passwd
  echo 'rtkit:x:1501:' >>/new/etc/group
}
chown 1500:1500 /new/home/tq
units=/new/etc/systemd/system
mkdir -p "$units/getty@tty1.service.d"
printf '[Service]\nExecStart=\nExecStart=-/sbin/agetty --autologin tq --noclear %%I linux\n' \
  >"$units/getty@tty1.service.d/autologin.conf"
# Only what the test needs, not the host's own services.
cat >"$units/tq580-vm.target" <<EOF
[Unit]
Description=TQ580 virtual machine test
Requires=basic.target
After=basic.target
Wants=systemd-logind.service systemd-user-sessions.service dbus.service getty@tty1.service tq580-vm.service
AllowIsolate=yes
EOF
cat >"$units/tq580-vm.service" <<EOF
[Unit]
Description=TQ580 virtual machine test
After=systemd-logind.service systemd-user-sessions.service dbus.service getty@tty1.service

[Service]
Type=oneshot
ExecStart=/bin/bash $src/tests/programs/vm/session.sh
StandardOutput=journal+console
StandardError=journal+console
EOF
ln -sf tq580-vm.target "$units/default.target"
# The host may be a container: its marker would make systemd believe the
# guest is one too.
rm -f /new/.dockerenv /new/run/.containerenv
# Generators run at every start of systemd and of a user manager, each a
# program under TCG; none is needed here (nor the host's sysv scripts).
for kind in system-generators user-generators system-environment-generators user-environment-generators; do
  mkdir -p "/new/etc/systemd/$kind"
  for g in /new/usr/lib/systemd/"$kind"/*; do
    [ -e "$g" ] && ln -sf /dev/null "/new/etc/systemd/$kind/${g##*/}"
  done
done
ln -sf /dev/null "$units/systemd-timesyncd.service"
# Packages unpacked without their scripts: the session module that
# pam-auth-update would have added (systemd-sysusers adds their users).
grep -qs pam_systemd /new/etc/pam.d/common-session ||
  echo "session optional pam_systemd.so" >>/new/etc/pam.d/common-session
# Setting up tmpfiles walks the whole shared tree (minutes under TCG); nothing
# here needs it.
ln -sf /dev/null "$units/systemd-tmpfiles-setup.service"
echo "init: systemd starts at $(cut -d' ' -f1 /new/proc/uptime) s"
exec switch_root /new /lib/systemd/systemd
