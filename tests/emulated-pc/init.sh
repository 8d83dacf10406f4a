#!/bin/sh
# The emulated PC's /init. The kernel command line's emumode= says what to
# run: "dialogue" (steptest as root, its dialogue typed on the serial line),
# "user" (steptest as a non-root user, then as root until Ctrl-C),
# "signals" (steptest killed with SIGKILL in its first test, then ended by
# Ctrl-\, then by Ctrl-C in a step time of 2147483647, then with the
# modules loaded killed again while it drives /dev/parport0), "ppdev" (the
# kernel's parallel port modules loaded; steptest --parport with the clock
# timer as a user outside group lp, then --list, a set-user-ID root copy
# with --port, the dialogue as that user in group lp, and --parport once
# more with the printer driver lp on the port), "port278" (the
# dialogue as root with --port 0x278, the only parallel port of that PC) or
# "latency" (steptest --latency 5 as root on timer 2 with the serial line as
# its terminal, --latency killed with SIGKILL, --latency 2 as a user with no
# port to reach (no raw access, no parport modules yet), then with the
# modules loaded --latency 5 --parport --timer clock as a user in group
# lp) or "travel" (with the modules loaded, steptest --travel and then
# --feed --half through --parport on the clock timer as a user in group lp)
# or "punch" (with the modules loaded, as a user in group lp: rollpunch with
# a small song through the record's LPT 1, /dev/parport0, on the clock
# timer; then a longer song killed with SIGKILL in the middle, and
# rollpunch --resume going on with it).
# Lines starting "@@ " are markers for the host: terminal settings before
# and after a run, where a run begins, its exit status, and timer 2's status
# and port B read back through /dev/port.
/bin/busybox --install -s /bin
mount -t proc proc /proc
mount -t sysfs sys /sys
mount -t devtmpfs dev /dev
port() { dd if=/dev/port bs=1 skip=$1 count=1 2>/dev/null | od -An -tx1 | tr -d ' \n'; }
# run NAME [COMMAND...]: the dialogue run NAME of COMMAND (default
# /steptest) with the serial line as its controlling terminal.
run() {
  name=$1
  shift
  [ $# -gt 0 ] || set -- /steptest
  echo "@@ tty $(stty -g)"
  echo "@@ begin $name"
  sleep 0.5
  setsid cttyhack "$@"
  st=$?
  echo "@@ status $st"
  echo "@@ tty $(stty -g)"
}
# user NAME COMMAND: COMMAND as the user tester with no terminal, its status
# and output reported.
user() {
  echo "@@ begin $1"
  sleep 0.5
  su -s /bin/sh tester -c "$2 </dev/null >/tmp/out 2>/tmp/err"
  echo "@@ status $?"
  echo "@@ stdout"
  cat /tmp/out
  echo "@@ stderr"
  cat /tmp/err
  echo "@@ end"
}
# killrun NAME [COMMAND...]: COMMAND (default /steptest) with the serial
# line as its controlling terminal, killed with SIGKILL a second after the
# tests' terminal mode is on; the guard it left switches the coils off and
# restores the terminal. Waits until the guard is gone.
killrun() {
  name=$1
  shift
  [ $# -gt 0 ] || set -- /steptest
  echo "@@ tty $(stty -g)"
  echo "@@ begin $name"
  sleep 0.5
  setsid cttyhack "$@" &
  pid=$!
  n=0
  until stty -a 2>/dev/null | grep -q -- -icanon || [ $n -ge 300 ]; do
    sleep 0.1
    n=$((n + 1))
  done
  sleep 1
  echo "@@ kill"
  kill -9 $pid
  wait $pid
  st=$?
  n=0
  while pidof steptest >/dev/null && [ $n -lt 50 ]; do
    sleep 0.1
    n=$((n + 1))
  done
  echo "@@ status $st"
  echo "@@ tty $(stty -g)"
}
timer() {
  printf '\350' | dd of=/dev/port bs=1 seek=67 count=1 2>/dev/null
  echo "@@ timer2 $(port 66) portb $(port 97)"
}
case " $(cat /proc/cmdline) " in
*" emumode=dialogue "*)
  run dialogue
  timer
  ;;
*" emumode=ppdev "*)
  # As Debian's udev rules leave the node: group lp, mode 0660.
  for m in parport parport_pc ppdev; do insmod /lib/$m.ko; done
  chgrp lp /dev/parport0
  chmod 0660 /dev/parport0
  clock='/steptest --parport /dev/parport0 --timer clock'
  user nogroup "$clock"
  sed -i 's/^lp:x:7:$/lp:x:7:tester/' /etc/group
  echo "@@ caps $(su -s /bin/sh tester -c 'id -G; grep CapEff /proc/self/status' | tr '\n\t' '  ')"
  user list '/steptest --list'
  # Set-user-ID root: --port takes a parallel port's address only.
  user suidrefused '/steptest-suid --port 0x1f0 --timer clock'
  user suidallowed '/steptest-suid --port 0x378 --timer clock'
  run ppdev su -s /bin/sh tester -c "$clock"
  timer
  # The printer driver on the port: --parport is refused.
  insmod /lib/lp.ko
  user held "$clock"
  user heldlist '/steptest --list'
  ;;
*" emumode=port278 "*)
  run port278 /steptest --port 0x278
  timer
  ;;
*" emumode=user "*)
  echo "@@ uid $(su -s /bin/sh tester -c 'id -u')"
  user user /steptest
  run interrupt
  timer
  ;;
*" emumode=latency "*)
  run latency /steptest --latency 5
  timer
  killrun latencykill /steptest --latency 60
  timer
  user latencynoport '/steptest --latency 2'
  for m in parport parport_pc ppdev; do insmod /lib/$m.ko; done
  chgrp lp /dev/parport0
  chmod 0660 /dev/parport0
  sed -i 's/^lp:x:7:$/lp:x:7:tester/' /etc/group
  user latencyclock '/steptest --latency 5 --parport /dev/parport0 --timer clock'
  ;;
*" emumode=travel "*)
  for m in parport parport_pc ppdev; do insmod /lib/$m.ko; done
  chgrp lp /dev/parport0
  chmod 0660 /dev/parport0
  sed -i 's/^lp:x:7:$/lp:x:7:tester/' /etc/group
  ppdev='--parport /dev/parport0 --timer clock'
  user travel "/steptest --travel 2 --steps 200 --step-time 5000 $ppdev"
  user feed "/steptest --feed 2 --steps 50 --step-time 3000 --half $ppdev"
  ;;
*" emumode=punch "*)
  for m in parport parport_pc ppdev; do insmod /lib/$m.ko; done
  chgrp lp /dev/parport0
  chmod 0660 /dev/parport0
  sed -i 's/^lp:x:7:$/lp:x:7:tester/' /etc/group
  mkdir /tmp/punch
  cp /punch/* /tmp/punch/
  echo y >/tmp/punch/yes
  chown -R 1000:1000 /tmp/punch
  user punch "cd /tmp/punch && /rollpunch song.mid --timer clock"
  # The longer song, killed (the program itself, not its guard) in the
  # middle; waits until the guard is gone.
  echo "@@ begin punchkill"
  sleep 0.5
  su -s /bin/sh tester -c 'cd /tmp/punch && echo $$ >pid && exec /rollpunch long.mid long.ini --timer clock </dev/null >/tmp/out 2>/tmp/err' &
  sleep 2
  echo "@@ kill"
  kill -9 "$(cat /tmp/punch/pid)"
  wait $!
  st=$?
  n=0
  while pidof rollpunch >/dev/null && [ $n -lt 50 ]; do
    sleep 0.1
    n=$((n + 1))
  done
  echo "@@ status $st"
  echo "@@ stdout"
  cat /tmp/out
  echo "@@ stderr"
  cat /tmp/err
  echo "@@ end"
  user punchresume "(cd /tmp/punch && /rollpunch long.mid long.ini --timer clock --resume <yes)"
  ;;
*" emumode=signals "*)
  killrun kill
  timer
  run quit
  timer
  run longwait
  timer
  for m in parport parport_pc ppdev; do insmod /lib/$m.ko; done
  killrun killppdev /steptest --parport /dev/parport0 --timer clock
  timer
  ;;
esac
echo "@@ poweroff"
poweroff -f
