#!/bin/sh
# The emulated PC's /init. The kernel command line's emumode= says what to
# run: "dialogue" (steptest as root, its dialogue typed on the serial line)
# or "user" (steptest as a non-root user, then as root until Ctrl-C). Lines
# starting "@@ " are markers for the host: terminal settings before and
# after a run, where a run begins, its exit status, and timer 2's status
# and port B read back through /dev/port.
/bin/busybox --install -s /bin
mount -t proc proc /proc
mount -t sysfs sys /sys
mount -t devtmpfs dev /dev
port() { dd if=/dev/port bs=1 skip=$1 count=1 2>/dev/null | od -An -tx1 | tr -d ' \n'; }
run() {
  echo "@@ tty $(stty -g)"
  echo "@@ begin $1"
  sleep 0.5
  setsid cttyhack /steptest
  st=$?
  echo "@@ status $st"
  echo "@@ tty $(stty -g)"
}
case " $(cat /proc/cmdline) " in
*" emumode=dialogue "*)
  run dialogue
  printf '\350' | dd of=/dev/port bs=1 seek=67 count=1 2>/dev/null
  echo "@@ timer2 $(port 66) portb $(port 97)"
  ;;
*" emumode=user "*)
  echo "@@ uid $(su -s /bin/sh tester -c 'id -u')"
  echo "@@ begin user"
  sleep 0.5
  su -s /bin/sh tester -c '/steptest </dev/null >/tmp/out 2>/tmp/err'
  echo "@@ status $?"
  echo "@@ stdout"
  cat /tmp/out
  echo "@@ stderr"
  cat /tmp/err
  echo "@@ end"
  run interrupt
  printf '\350' | dd of=/dev/port bs=1 seek=67 count=1 2>/dev/null
  echo "@@ timer2 $(port 66) portb $(port 97)"
  ;;
esac
echo "@@ poweroff"
poweroff -f
