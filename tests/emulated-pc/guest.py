"""The emulated PC: a busybox initramfs, a QEMU boot with the serial console
on a host pty, and the host side of that serial line.

Standard library only. Used by emulated_pc_test.py; reusable by other tests
that boot the same machine.
"""

import dataclasses
import os
import pty
import re
import select
import shutil
import signal
import struct
import subprocess
import termios
import time

# --- initramfs (cpio "newc") -------------------------------------------------

S_DIR = 0o040000
S_FILE = 0o100000
S_LINK = 0o120000
S_CHR = 0o020000


def _newc_entry(out, ino, name, mode, data=b"", rdev=(0, 0)):
    raw_name = name.encode() + b"\0"
    fields = (ino, mode, 0, 0, 1, 0, len(data), 0, 0, rdev[0], rdev[1],
              len(raw_name), 0)
    out += b"070701" + "".join("%08X" % v for v in fields).encode()
    out += raw_name
    out += b"\0" * (-len(out) % 4)
    out += data
    out += b"\0" * (-len(out) % 4)


def write_initramfs(path, entries):
    """Writes an uncompressed newc cpio archive to path. entries: a list of
    (name, mode, data) with mode including the file type bits (S_DIR, ...);
    data is the file's bytes, a symlink's target, or (major, minor) for a
    character device. Every entry is owned by root."""
    out = bytearray()
    for ino, (name, mode, data) in enumerate(entries, 1):
        if mode & 0o170000 == S_CHR:
            _newc_entry(out, ino, name, mode, rdev=data)
        else:
            if isinstance(data, str):
                data = data.encode()
            _newc_entry(out, ino, name, mode, data)
    _newc_entry(out, len(entries) + 1, "TRAILER!!!", 0)
    with open(path, "wb") as f:
        f.write(out)


def busybox_entries(busybox_path):
    """The skeleton of a busybox system: directories, /dev/console and
    /bin/busybox (the init script installs the applet links)."""
    with open(busybox_path, "rb") as f:
        busybox = f.read()
    entries = [(d, S_DIR | 0o755, b"")
               for d in ("bin", "dev", "etc", "lib", "proc", "sys", "root")]
    entries.append(("tmp", S_DIR | 0o1777, b""))
    entries.append(("dev/console", S_CHR | 0o600, (5, 1)))
    entries.append(("bin/busybox", S_FILE | 0o755, busybox))
    entries.append(("bin/sh", S_LINK | 0o777, "busybox"))
    return entries


def is_static_elf(path):
    """True when path is an ELF executable without a program interpreter
    (so it runs in a guest that has no shared libraries)."""
    with open(path, "rb") as f:
        head = f.read(64)
        if len(head) < 64 or head[:4] != b"\x7fELF" or head[4] != 2:
            return False
        order = "<" if head[5] == 1 else ">"
        phoff, = struct.unpack_from(order + "Q", head, 32)
        phentsize, phnum = struct.unpack_from(order + "HH", head, 54)
        for i in range(phnum):
            f.seek(phoff + i * phentsize)
            p_type, = struct.unpack(order + "I", f.read(4))
            if p_type == 3:  # PT_INTERP
                return False
    return True


# --- boot and serial line -----------------------------------------------------


@dataclasses.dataclass
class Boot:
    """A running (or finished) QEMU and the host end of its serial console."""
    proc: subprocess.Popen
    master: int  # host pty master: QEMU's stdio, the guest's ttyS0
    raw: bytearray  # every byte the guest sent, as received
    text: str = ""  # raw with line ends normalised to "\n"
    cursor: int = 0  # position in text up to which expect() has consumed
    log: list = dataclasses.field(default_factory=list)  # (time, bytes)


def qemu_command(kernel, initrd, trace_path, append, iobase=None, events=()):
    """The QEMU command line of the emulated PC: TCG, serial console on
    stdio, one ISA parallel port (at 0x378, or at iobase with IRQ 5) whose
    register writes are traced with time stamps into trace_path, with the
    trace events named in events too."""
    device = "isa-parallel,chardev=p0"
    if iobase is not None:
        device += ",iobase=%#x,irq=5" % iobase
    traced = ",".join("trace:" + e for e in ("parallel_ioport_write",) + tuple(events))
    return [
        "qemu-system-x86_64", "-accel", "tcg", "-m", "256", "-nographic",
        "-no-reboot", "-nic", "none",
        "-parallel", "none", "-device", device,
        "-chardev", "null,id=p0",
        "-d", traced, "-msg", "timestamp=on",
        "-D", trace_path,
        "-kernel", kernel, "-initrd", initrd,
        "-append", "console=ttyS0,115200 quiet panic=-1 " + append,
    ]


def start(command):
    """Starts QEMU with a new pty as its stdin, stdout and stderr."""
    master, slave = pty.openpty()
    attrs = termios.tcgetattr(slave)
    attrs[3] &= ~termios.ECHO  # what the host types is not looped back
    termios.tcsetattr(slave, termios.TCSANOW, attrs)
    proc = subprocess.Popen(command, stdin=slave, stdout=slave, stderr=slave,
                            start_new_session=True)
    os.close(slave)
    return Boot(proc=proc, master=master, raw=bytearray())


def _normalise(raw):
    return re.sub(r"\r+\n", "\n", raw.decode("latin-1"))


def _read_some(boot, timeout):
    """Reads what the guest sent within timeout seconds; False at end."""
    ready, _, _ = select.select([boot.master], [], [], max(0.0, timeout))
    if not ready:
        return True
    try:
        chunk = os.read(boot.master, 4096)
    except OSError:  # EIO: QEMU has closed the pty
        chunk = b""
    if not chunk:
        return False
    boot.log.append((time.time(), chunk))
    boot.raw += chunk
    boot.text = _normalise(boot.raw)
    return True


def expect(boot, pattern, timeout):
    """Waits until pattern (a regex) appears in the transcript after the
    cursor; moves the cursor past it and returns (match, host time at which
    it arrived). Returns (None, None) on timeout or when QEMU ends."""
    rx = re.compile(pattern)
    deadline = time.monotonic() + timeout
    while True:
        m = rx.search(boot.text, boot.cursor)
        if m:
            boot.cursor = m.end()
            return m, (boot.log[-1][0] if boot.log else time.time())
        left = deadline - time.monotonic()
        if left <= 0 or not _read_some(boot, min(left, 0.2)):
            if not rx.search(boot.text, boot.cursor):
                return None, None


def send(boot, data):
    """Types data on the serial line; returns the host time just before the
    write. Byte 0x01 would reach QEMU's monitor instead of the guest, so it
    is refused.

    The time is taken before the write: the guest cannot see the key
    earlier, while a time taken after it comes late whenever this process
    is preempted by QEMU waking up to read the key (on a loaded host, long
    enough for the guest to act on it first)."""
    if b"\x01" in data:
        raise ValueError("0x01 is QEMU's escape key, not a key for the guest")
    t = time.time()
    os.write(boot.master, data)
    return t


def finish(boot, timeout):
    """Reads until QEMU exits (at most timeout seconds), then kills it if it
    is still running. Returns QEMU's exit status, or None if it was killed."""
    deadline = time.monotonic() + timeout
    while boot.proc.poll() is None and time.monotonic() < deadline:
        if not _read_some(boot, 0.2):
            break
    try:
        status = boot.proc.wait(timeout=max(0.1, deadline - time.monotonic()))
    except subprocess.TimeoutExpired:
        os.killpg(boot.proc.pid, signal.SIGKILL)
        boot.proc.wait()
        status = None
    while select.select([boot.master], [], [], 0)[0] and _read_some(boot, 0):
        pass
    os.close(boot.master)
    return status


def have_qemu():
    return shutil.which("qemu-system-x86_64") is not None
