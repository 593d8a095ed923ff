#!/usr/bin/env python3
"""A fleet on line where nothing answers, measured from outside as the user meets it.

Makes a data folder of N devices spread over the types the program's drivers offer (as
app_bench's fleets are): the TCP recorders reach 127.0.0.1 at a port that refuses (no
listener) or at one that takes the connection and never answers, the relays and
detectors (Plx1, Qndr) reach pseudo-terminals that never answer through the test serial
module OrxCom (build/tests/OrxCom.cmm, copied beside a private copy of the program), a
line each up to COM255 (--serial-lines 1: all of them on one line; every opening on a
line then wakes every relay waiting on it, a cost of the pseudo-terminal, not of the
program).
Starts CorvantaV3 on an X server of its own (Xvfb) with a private HOME and settings and
prints, for each measuring window after the start, the share of one core the whole
process and its GUI thread took, and how long the main window took to open its first
menu for a key pressed meanwhile (the window answers).

  scripts/silent-fleet.py [--build build] [--display :23] [--devices 1000]
                          [--families all|tcp|serial] [--serial-lines 255]
                          [--windows 30-40,50-60] [--threads]

Needs Xvfb and xdotool. Everything it starts it ends; its folder goes unless --keep.
"""

import argparse
import os
import pty
import selectors
import shutil
import signal
import socket
import subprocess
import sys
import tempfile
import threading
import time

SERIAL_TYPES = ("Plx1", "Qndr")
# The types fleet-make writes, in its order (the drivers' offered types).
TYPES = ("Mrln", "PLC", "Plx1", "Qndr", "Trvk", "TrvkEV", "TrvkOP")
MAX_COM = 255


def closed_port():
    s = socket.socket()
    s.bind(("127.0.0.1", 0))
    port = s.getsockname()[1]
    s.close()
    return port


class Silence:
    """A TCP listener that takes connections and never answers, and pseudo-terminals
    whose other end reads what is sent and never answers."""

    def __init__(self, ptys):
        self.sel = selectors.DefaultSelector()
        self.listener = socket.socket()
        self.listener.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
        self.listener.bind(("127.0.0.1", 0))
        self.listener.listen(1024)
        self.listener.setblocking(False)
        self.port = self.listener.getsockname()[1]
        self.sel.register(self.listener, selectors.EVENT_READ, "accept")
        self.masters, self.paths = [], []
        for _ in range(ptys):
            master, slave = pty.openpty()
            self.paths.append(os.ttyname(slave))
            os.set_blocking(master, False)
            self.masters.append((master, slave))  # the slave stays open: no hang-up
            self.sel.register(master, selectors.EVENT_READ, "pty")
        self.conns = []
        self.stop = False
        self.thread = threading.Thread(target=self.run, daemon=True)
        self.thread.start()

    def run(self):
        while not self.stop:
            for key, _ in self.sel.select(0.2):
                if key.data == "accept":
                    try:
                        c, _ = self.listener.accept()
                        c.setblocking(False)
                        self.conns.append(c)
                        self.sel.register(c, selectors.EVENT_READ, "conn")
                    except OSError:
                        pass
                else:
                    try:
                        data = os.read(key.fd, 65536)
                    except OSError:
                        data = b"x"  # a pty without a reader on the other side
                    if not data and key.data == "conn":  # the program closed it
                        self.sel.unregister(key.fileobj)
                        self.conns.remove(key.fileobj)
                        key.fileobj.close()

    def close(self):
        self.stop = True
        self.thread.join()
        for c in self.conns:
            c.close()
        for m, s in self.masters:
            os.close(m)
            os.close(s)
        self.listener.close()


def make_fleet(root, devices, families, silence, refused, settings=""):
    data = os.path.join(root, "data")
    config = os.path.join(root, "config")
    os.makedirs(os.path.join(config, "Vorntek"))
    os.makedirs(os.path.join(config, "corvanta"), mode=0o700)
    with open(os.path.join(config, "Vorntek", "CorvantaV3.ini"), "w") as f:
        f.write("[PROG_CFG]\nWORK_DIR=%s\n%s" % (data, settings))
    with open(os.path.join(config, "corvanta", "registry.ini"), "w") as f:
        f.write("[HKEY_LOCAL_MACHINE\\HARDWARE\\DEVICEMAP\\SERIALCOMM]\n")
        for n, path in enumerate(silence.paths, 1):
            f.write("%s=COM%d\n" % (path, n))
    os.chmod(os.path.join(config, "corvanta", "registry.ini"), 0o600)
    types = [t for t in TYPES if families == "all" or (t in SERIAL_TYPES) == (families == "serial")]
    previous, counts, serial, tcp = "", {}, 0, 0
    for i in range(devices):
        name = "Dev%04d" % i
        kind = types[i % len(types)]
        if kind in SERIAL_TYPES:
            conn = "OrxCom;COM %d;115200" % (1 + serial % len(silence.paths))
            serial += 1
        else:
            # Every other TCP recorder refused, the others taken and never answered.
            conn = "OTCP;127.0.0.1;%d" % (refused if tcp % 2 == 0 else silence.port)
            tcp += 1
        counts[kind] = counts.get(kind, 0) + 1
        os.makedirs(os.path.join(data, name))
        with open(os.path.join(data, name, "CorvantaV3.ini"), "w") as f:
            f.write("[Folder]\nType=DEVICE\nPrevNode=%s\nHidden=0\nExpanded=0\n[Device]\nDEV_TYPE=%s\nDEV_STR=%s\n"
                    "ON_LINE=1\n" % (previous, kind, conn))
        previous = name
    return counts, serial, tcp


def copy_program(build, root):
    bin_src = os.path.join(build, "bin")
    bin_dst = os.path.join(root, "bin")
    os.makedirs(bin_dst)
    for name in os.listdir(bin_src):
        src = os.path.join(bin_src, name)
        if name.endswith((".so", ".cmm")) or name == "CorvantaV3":
            shutil.copy2(src, bin_dst)
        elif name in ("LANG", "help"):
            shutil.copytree(src, os.path.join(bin_dst, name))
    shutil.copy2(os.path.join(build, "tests", "OrxCom.cmm"), bin_dst)
    return os.path.join(bin_dst, "CorvantaV3")


def ticks(path):
    with open(path) as f:
        fields = f.read().rsplit(")", 1)[1].split()
    return int(fields[11]) + int(fields[12])  # utime, stime


HZ = os.sysconf("SC_CLK_TCK")


def cpu(pid):
    """CPU seconds of the whole process and of its main (GUI) thread."""
    return ticks("/proc/%d/stat" % pid) / HZ, ticks("/proc/%d/task/%d/stat" % (pid, pid)) / HZ


def thread_cpu(pid):
    """CPU seconds by thread name (the scheduler's nanoseconds: a thousand threads that
    each run a little lose nothing to the ticks' rounding)."""
    out = {}
    for tid in os.listdir("/proc/%d/task" % pid):
        try:
            name = open("/proc/%d/task/%s/comm" % (pid, tid)).read().strip()
            if int(tid) == pid:
                name = "(GUI)"
            ns = int(open("/proc/%d/task/%s/schedstat" % (pid, tid)).read().split()[0])
            out[name] = out.get(name, 0) + ns / 1e9
        except (OSError, ValueError):
            pass
    return out


def window_of(pid, env):
    out = subprocess.run(["xdotool", "search", "--onlyvisible", "--pid", str(pid), "--class", "CorvantaV3"],
                         env=env, capture_output=True, text=True).stdout.split()
    return out


def menu_answer(pid, env):
    """Seconds from a click on the main window's first menu to its popup shown, then
    Escape; None when it did not show within 10 s."""
    before = set(window_of(pid, env))
    if not before:
        return None
    main = sorted(before)[0]
    t0 = time.monotonic()
    subprocess.run(["xdotool", "mousemove", "--window", main, "20", "8", "click", "1"], env=env, capture_output=True)
    answered = None
    while time.monotonic() - t0 < 10:
        if set(window_of(pid, env)) - before:
            answered = time.monotonic() - t0
            break
        time.sleep(0.005)
    subprocess.run(["xdotool", "key", "Escape"], env=env, capture_output=True)
    return answered


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    p = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    p.add_argument("--build", default=os.path.join(here, "..", "build"))
    p.add_argument("--display", default=":23")
    p.add_argument("--devices", type=int, default=1000)
    p.add_argument("--serial-lines", type=int, default=MAX_COM, help="silent serial lines the relays share")
    p.add_argument("--families", choices=("all", "tcp", "serial"), default="all")
    p.add_argument("--windows", default="30-40,50-60", help="measuring windows in seconds after the start")
    p.add_argument("--probes-at", default="25,45,65", help="seconds after the start at which the main window's "
                   "first menu is clicked (between the windows: opening a menu costs a little itself)")
    p.add_argument("--threads", action="store_true", help="say which threads took the time")
    p.add_argument("--screenshot", help="a picture of the screen into this file (--screenshot-at seconds)")
    p.add_argument("--screenshot-at", type=float, default=60)
    p.add_argument("--setting", action="append", default=[], help="a program setting, NAME=VALUE")
    p.add_argument("--stderr", help="the program's error output into this file")
    p.add_argument("--keep", action="store_true", help="keep the fleet's folder")
    p.add_argument("--perf", help="record the process with perf into this file during the first window")
    p.add_argument("--perf-callgraph", default="dwarf,16384", help="with --perf: perf's --call-graph")
    p.add_argument("--perf-gui", action="store_true", help="with --perf: the GUI thread alone")
    p.add_argument("--perf-freq", type=int, default=499, help="with --perf: samples a second")
    args = p.parse_args()
    windows = [tuple(float(x) for x in w.split("-")) for w in args.windows.split(",")]
    probes = [float(t) for t in args.probes_at.split(",") if t]

    root = tempfile.mkdtemp(prefix="corvanta-silent-fleet-")
    silence = Silence(min(MAX_COM, max(1, args.serial_lines)))
    procs = []
    try:
        counts, serial, tcp = make_fleet(root, args.devices, args.families, silence, closed_port(),
                                           "".join(s + "\n" for s in args.setting))
        program = copy_program(os.path.abspath(args.build), root)
        for d in ("home", "run"):
            os.makedirs(os.path.join(root, d), mode=0o700)
        env = dict(os.environ, HOME=os.path.join(root, "home"), XDG_CONFIG_HOME=os.path.join(root, "config"),
                   XDG_RUNTIME_DIR=os.path.join(root, "run"), DISPLAY=args.display, LC_ALL="C.UTF-8")
        env.pop("QT_QPA_PLATFORM", None)
        xvfb = subprocess.Popen(["Xvfb", args.display, "-screen", "0", "1600x1000x24", "-nolisten", "tcp"],
                                stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        procs.append(xvfb)
        time.sleep(1)
        print("fleet: %d devices %s; %d on %d silent serial lines, %d TCP (half refused, half never answered)"
              % (args.devices, counts, serial, len(silence.paths), tcp))
        start = time.monotonic()
        prog = subprocess.Popen([program], env=env, stdout=subprocess.DEVNULL,
                                stderr=open(args.stderr, "w") if args.stderr else subprocess.DEVNULL)
        procs.append(prog)
        print("uptime at start:", open("/proc/loadavg").read().split()[:3])
        events = sorted([(w0, "window", (w0, w1)) for w0, w1 in windows] + [(t, "probe", None) for t in probes] +
                        ([(args.screenshot_at, "shot", None)] if args.screenshot else []))
        for at, kind, w in events:
            time.sleep(max(0, start + at - time.monotonic()))
            if kind == "shot":
                subprocess.run(["import", "-window", "root", args.screenshot], env=env, capture_output=True)
                continue
            if kind == "probe":
                a = menu_answer(prog.pid, env)
                print("%7.0f s: the main window's menu shown after %s" % (at, "%.0f ms" % (a * 1e3) if a is not None
                                                                           else "none within 10 s"))
                continue
            w0, w1 = w
            c0, m0 = cpu(prog.pid)
            n0 = thread_cpu(prog.pid)
            t0 = time.monotonic()
            perf = None
            if args.perf and w == windows[0]:
                perf = subprocess.Popen(["perf", "record", "--call-graph", args.perf_callgraph, "-F", str(args.perf_freq), "-o", args.perf,
                                         "-t" if args.perf_gui else "-p", str(prog.pid),
                                         "--", "sleep", str(w1 - w0)], stdout=subprocess.DEVNULL,
                                        stderr=subprocess.DEVNULL)
            time.sleep(max(0, start + w1 - time.monotonic()))
            c1, m1 = cpu(prog.pid)
            n1 = thread_cpu(prog.pid)
            wall = time.monotonic() - t0
            if perf:
                perf.wait()
            threads = len(os.listdir("/proc/%d/task" % prog.pid))
            print("%3.0f-%3.0f s: process %5.2f %% of a core, GUI thread %5.2f %%, %d threads"
                  % (w0, w1, 100 * (c1 - c0) / wall, 100 * (m1 - m0) / wall, threads))
            if args.threads:
                spent = sorted(((n1.get(k, 0) - n0.get(k, 0), k) for k in n1), reverse=True)[:4]
                print("           by thread name: " + ", ".join("%s %.2f %%" % (k, 100 * v / wall) for v, k in spent))
        print("uptime at end:", open("/proc/loadavg").read().split()[:3])
    finally:
        for proc in reversed(procs):
            if proc.poll() is None:
                proc.send_signal(signal.SIGTERM)
                try:
                    proc.wait(20)
                except subprocess.TimeoutExpired:
                    proc.kill()
                    proc.wait()
        silence.close()
        if args.keep:
            print("kept:", root)
        else:
            shutil.rmtree(root, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
