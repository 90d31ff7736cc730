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

mount -t 9p -o trans=virtio,version=9p2000.L,ro,msize=262144 host /host
# The packages this machine lacks, on a share of their own: overlayfs refuses
# a lower layer inside another.
mkdir -p /extra
mount -t 9p -o trans=virtio,version=9p2000.L,ro,msize=262144 extra /extra
mount -t tmpfs -o mode=755 rw /rw
mkdir -p /rw/upper /rw/work
mount -t overlay -o "lowerdir=/extra:/host,upperdir=/rw/upper,workdir=/rw/work" root /new
mkdir -p /new/tmp/results
mount -t 9p -o trans=virtio,version=9p2000.L,msize=262144 results /new/tmp/results

if [ "$stage" = probe ]; then
  echo "probe ok" >/new/tmp/results/probe.txt
  sync
  poweroff -f
fi

for fs in proc sys dev; do mount --move "/$fs" "/new/$fs"; done
ln -sf /proc/self/fd /new/dev/fd
for i in 0 1 2; do ln -sf "/proc/self/fd/$i" "/new/dev/$(echo stdin stdout stderr | cut -d' ' -f$((i + 1)))"; done
echo "$src" >/new/tmp/src
echo "$build" >/new/tmp/build
[ "$stage" = session ] || exec switch_root /new /bin/bash "$src/tests/vm/$stage.sh"

# systemd as PID 1: the program installed from the build (prefix /usr), a
# user logged in on tty1 (the seat's active session), and the stage as the
# last service of the boot.
chroot /new /usr/bin/cmake --install "$build" --prefix /usr >/new/tmp/results/install.log 2>&1 ||
  echo "init: cmake --install failed"
echo 'tq:x:1500:1500:TQ580 test user:/home/tq:/bin/bash' >>/new/etc/passwd
echo 'tq:!:19000:0:99999:7:::' >>/new/etc/shadow
echo 'tq:x:1500:' >>/new/etc/group
mkdir -p /new/home/tq
chown 1500:1500 /new/home/tq
units=/new/etc/systemd/system
mkdir -p "$units/getty@tty1.service.d" "$units/getty.target.wants" "$units/multi-user.target.wants"
printf '[Service]\nExecStart=\nExecStart=-/sbin/agetty --autologin tq --noclear %%I linux\n' \
  >"$units/getty@tty1.service.d/autologin.conf"
ln -sf /lib/systemd/system/getty@.service "$units/getty.target.wants/getty@tty1.service"
cat >"$units/tq580-vm.service" <<EOF
[Unit]
Description=TQ580 virtual machine test
After=systemd-logind.service systemd-udevd.service getty@tty1.service dbus.service
Wants=systemd-logind.service systemd-udevd.service dbus.service

[Service]
Type=oneshot
ExecStart=/bin/bash $src/tests/vm/session.sh
StandardOutput=journal+console
StandardError=journal+console
EOF
ln -sf ../tq580-vm.service "$units/multi-user.target.wants/tq580-vm.service"
exec switch_root /new /lib/systemd/systemd
