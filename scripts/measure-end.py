#!/usr/bin/env python3
"""How long CorvantaV3 takes to end when it is asked from outside, in the states a user
leaves it in, measured from outside.

Starts the real program on an X server of its own (Xvfb) with a private HOME, settings
and data folder, brings it into each state, sends the signal and times it to the
process's end (a run that has not ended 30 s after the signal is killed and counted as
"still running"). The states:

  boxes     two recordings that cannot be opened named on the command line: the first
            one's error box is up, the second one's waits behind it (SIGTERM)
  download  a recorder (devsim) holding the 96 x 600,000 BINARY recording (84 MB): its
            recordings window opened from the tree, the recording downloaded with a
            double click, SIGTERM as soon as SPIS.XML names it, the downloaded recording
            being opened (SHOW_RECORD=1); with --delays, also that many seconds later
  idle      the main window with a recorder on line, SIGTERM, SIGINT and SIGHUP each
  display   the same, the X server ended under it (the display's connection lost)

For each run it prints the time to the end, the exit status, and the lines the program
wrote to its log from the request on.

  scripts/measure-end.py [--build build] [--display :24] [--runs 3]
                         [--delays 0,0.5,2] [boxes|download|idle|display]...

Needs Xvfb, xdotool and the build's devsim and viewers_bench (which writes the 84 MB
recording). Everything it starts it ends; its folder goes unless --keep.
"""

import argparse
import glob
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import time


class Run:
    def __init__(self, args, work):
        self.args = args
        self.work = work
        self.bin = os.path.join(args.build, "bin")
        self.home = os.path.join(work, "home")
        self.config = os.path.join(work, "config")
        self.env = dict(os.environ, HOME=self.home, XDG_CONFIG_HOME=self.config,
                        XDG_RUNTIME_DIR=os.path.join(work, "run"), DISPLAY=args.display, LANG="C.UTF-8")
        self.env.pop("QT_QPA_PLATFORM", None)
        for d in (self.home, self.config + "/Vorntek", self.env["XDG_RUNTIME_DIR"]):
            os.makedirs(d, exist_ok=True)
        os.chmod(self.env["XDG_RUNTIME_DIR"], 0o700)
        self.xvfb = None

    def start_x(self):
        self.xvfb = subprocess.Popen(["Xvfb", self.args.display, "-screen", "0", "1920x1080x24", "-nolisten", "tcp"],
                                     stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        for _ in range(100):
            if subprocess.run(["xdpyinfo"], env=self.env, stdout=subprocess.DEVNULL,
                              stderr=subprocess.DEVNULL).returncode == 0:
                return
            time.sleep(0.1)
        sys.exit("measure-end: Xvfb did not start on %s" % self.args.display)

    def stop_x(self):
        if self.xvfb and self.xvfb.poll() is None:
            self.xvfb.terminate()
            self.xvfb.wait()
        self.xvfb = None

    def settings(self, data, extra=""):
        for f in glob.glob(self.config + "/Vorntek/*"):
            os.remove(f)
        with open(self.config + "/Vorntek/CorvantaV3.ini", "w") as f:
            f.write("[PROG_CFG]\nWORK_DIR=%s/\nLANGUAGE=English\n%s" % (data, extra))

    def log_from(self, size):
        try:
            with open(self.config + "/Vorntek/CorvantaV3.log", errors="replace") as f:
                f.seek(size)
                return [l.rstrip("\n") for l in f if l.strip() and "Logging" not in l and "-----" not in l]
        except OSError:
            return []

    def log_size(self):
        try:
            return os.path.getsize(self.config + "/Vorntek/CorvantaV3.log")
        except OSError:
            return 0

    def program(self, *argv):
        return subprocess.Popen([os.path.join(self.bin, "CorvantaV3"), *argv], env=self.env,
                                stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)

    def xdo(self, *a):
        return subprocess.run(["xdotool", *a], env=self.env, capture_output=True, text=True).stdout

    def main_window(self):
        for _ in range(200):
            ids = self.xdo("search", "--onlyvisible", "--name", "^CorvantaV3$").split()
            if ids:
                return ids[0]
            time.sleep(0.05)
        return None

    def end(self, p, sig, what, log_at):
        t0 = time.monotonic()
        if sig is None:
            self.stop_x()
        else:
            p.send_signal(sig)
        try:
            status = p.wait(timeout=30)
            took = "%.0f ms" % ((time.monotonic() - t0) * 1000)
        except subprocess.TimeoutExpired:
            p.kill()
            status = p.wait()
            took = "still running 30 s after"
        print("  %-44s %s, status %d" % (what, took, status))
        for line in self.log_from(log_at):
            print("      log: " + line)

    def device(self, folder, sets):
        sim = subprocess.Popen([os.path.join(self.bin, "devsim"), "--mrln", sets], stdout=subprocess.PIPE,
                               stderr=subprocess.DEVNULL, text=True)
        port = None
        for line in sim.stdout:
            if line.startswith("tcp port"):
                port = line.split()[2]
                break
        shutil.rmtree(folder, ignore_errors=True)
        os.makedirs(folder + "/Rec1")
        with open(folder + "/Rec1/CorvantaV3.ini", "w") as f:
            f.write("[Folder]\nType=DEVICE\nPrevNode=\nHidden=0\nExpanded=0\n[Device]\nDEV_TYPE=Mrln\n"
                    "DEV_STR=OTCP;127.0.0.1;%s\nON_LINE=1\n" % port)
        return sim


def boxes(r):
    print("boxes: two recordings that cannot be opened, SIGTERM at the first box")
    data = r.work + "/empty"
    os.makedirs(data, exist_ok=True)
    for _ in range(r.args.runs):
        r.settings(data)
        at = r.log_size()
        p = r.program(r.work + "/missing-a.cfg", r.work + "/missing-b.cfg")
        for _ in range(200):  # the first box is up
            if r.xdo("search", "--onlyvisible", "--name", "missing-a.cfg").split():
                break
            time.sleep(0.05)
        time.sleep(0.5)
        r.end(p, signal.SIGTERM, "SIGTERM", at)


def download(r):
    rec = r.work + "/rec/bench_bin.cfg"
    if not os.path.exists(rec):
        os.makedirs(r.work + "/rec", exist_ok=True)
        subprocess.run([os.path.join(r.args.build, "bench", "viewers_bench"), "--write-recording", rec], check=True,
                       stdout=subprocess.DEVNULL)
    data = r.work + "/dl"
    for delay in r.args.delays:
        print("download: the 84 MB recording downloaded and opened, SIGTERM %.1f s after SPIS.XML names it" % delay)
        for _ in range(r.args.runs):
            sim = r.device(data, r.work + "/rec")
            r.settings(data, "SHOW_RECORD=1\n")
            at = r.log_size()
            p = r.program()
            w = r.main_window()
            time.sleep(1)
            r.xdo("windowactivate", "--sync", w)
            r.xdo("windowfocus", "--sync", w)
            r.xdo("mousemove", "--window", w, "75", "70", "click", "1")
            time.sleep(0.5)
            for k in ("Right", "Down", "Down", "Down", "Down", "Return"):
                r.xdo("key", k)
                time.sleep(0.2)
            time.sleep(2)  # the list
            # The recordings window's first row (its place as the window opens).
            r.xdo("mousemove", "791", "372", "click", "--repeat", "2", "--delay", "80", "1")
            t0 = time.monotonic()
            named = False
            while time.monotonic() - t0 < 60 and not named:
                for f in glob.glob(data + "/Rec1/*/SPIS.XML"):
                    with open(f, errors="replace") as x:
                        named = named or "XFILEITEM" in x.read()
                time.sleep(0.005)
            if not named:
                print("  no download (SPIS.XML names nothing)")
            time.sleep(delay)
            r.end(p, signal.SIGTERM, "SIGTERM", at)
            sim.terminate()
            sim.wait()


def idle(r, signals=(("SIGTERM", signal.SIGTERM), ("SIGINT", signal.SIGINT), ("SIGHUP", signal.SIGHUP))):
    print("idle: a recorder on line, each signal")
    sets = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "testdata", "comtrade")
    data = r.work + "/idle"
    for name, sig in signals:
        for _ in range(r.args.runs):
            sim = r.device(data, sets)
            r.settings(data)
            at = r.log_size()
            p = r.program()
            r.main_window()
            time.sleep(3)
            if sig is None:
                r.end(p, None, name, at)
                r.start_x()
            else:
                r.end(p, sig, name, at)
            sim.terminate()
            sim.wait()


def display(r):
    idle(r, (("the X server ended", None),))


def main():
    root = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..")
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("--build", default=os.path.join(root, "build"))
    ap.add_argument("--display", default=":24")
    ap.add_argument("--runs", type=int, default=3)
    ap.add_argument("--delays", default="0")
    ap.add_argument("--keep", action="store_true")
    ap.add_argument("what", nargs="*", default=[])
    args = ap.parse_args()
    for w in args.what:
        if w not in ("boxes", "download", "idle", "display"):
            ap.error("no such state: " + w)
    args.build = os.path.abspath(args.build)
    args.delays = [float(d) for d in args.delays.split(",")]
    what = args.what or ["boxes", "download", "idle", "display"]
    work = tempfile.mkdtemp(prefix="measure-end.")
    r = Run(args, work)
    try:
        r.start_x()
        print("measure-end: %s, load %s" % (time.strftime("%Y-%m-%d %H:%M UTC", time.gmtime()),
                                            " ".join(open("/proc/loadavg").read().split()[:3])))
        for w in what:
            globals()[w](r)
    finally:
        r.stop_x()
        if not args.keep:
            shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
