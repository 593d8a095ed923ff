#!/usr/bin/env python3
"""What a channel of an opened recording costs the real program, measured from outside.

Writes a BINARY COMTRADE set of N channels (three analog channels to each status
channel, 200 samples of noisy ramps) and one of 8 channels (or --base), opens each in CorvantaV3 on
an X server of its own (Xvfb, 1920 x 1080) with a private HOME and settings, waits until
the process has used no CPU for 3 s (the recording is shown), reads its resident peak
(VmHWM) and ends it with SIGTERM. Prints both peaks and

  bytes_per_channel   (peak of N - peak of the base) / (N - base); the base is 8
                      channels, or --base: with a base that fills the window (some
                      hundreds) the window's own pictures drop out, and what is left is
                      what one more channel costs
  samples_per_channel what the samples take a channel (4 bytes an analog sample and
                      1 a status sample, as the program keeps them)

  scripts/measure-channels.py [--build build] [--display :25] [--runs 1] [--base 8] [N ...]

Default N: 20000 200000. Everything it starts it ends; its folder goes unless --keep.
"""

import argparse
import os
import random
import shutil
import signal
import struct
import subprocess
import sys
import tempfile
import time

SAMPLES = 200


def write_set(path, channels):
    status = channels // 4
    analog = channels - status
    lines = ["bench,channels,1999", f"{channels},{analog}A,{status}D"]
    lines += [f"{c},U{c},A,obj,kV,0.001,0,0,-32767,32767,1,1,P" for c in range(1, analog + 1)]
    lines += [f"{c},D{c},,,0" for c in range(1, status + 1)]
    lines += ["50", "1", f"1000,{SAMPLES}", "05/03/2024,10:20:30.456000", "05/03/2024,10:20:30.556000", "BINARY",
              "1"]
    with open(path + ".cfg", "w", newline="") as f:
        f.write("\r\n".join(lines) + "\r\n")
    words = (status + 15) // 16
    rnd = random.Random(1)
    with open(path + ".dat", "wb") as f:
        for s in range(SAMPLES):
            values = [(s * 7 + c) % 100 * 400 - 20000 + rnd.randint(-50, 50) for c in range(analog)]
            f.write(struct.pack(f"<II{analog}h{words}H", s + 1, s * 1000, *values,
                                *(rnd.randint(0, 65535) for _ in range(words))))
    return (analog * 4 + status) * SAMPLES / channels


def cpu_ticks(pid):
    with open(f"/proc/{pid}/stat") as f:
        fields = f.read().rsplit(")", 1)[1].split()
    return int(fields[11]) + int(fields[12])


def peak_kb(pid):
    with open(f"/proc/{pid}/status") as f:
        for line in f:
            if line.startswith("VmHWM:"):
                return int(line.split()[1])
    return 0


def open_and_measure(args, env, cfg):
    proc = subprocess.Popen([os.path.join(args.build, "bin", "CorvantaV3"), cfg], env=env,
                            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    try:
        last, still = -1, 0
        deadline = time.time() + 600
        while still < 6 and time.time() < deadline and proc.poll() is None:
            time.sleep(0.5)
            ticks = cpu_ticks(proc.pid)
            still = still + 1 if ticks == last else 0
            last = ticks
        if proc.poll() is not None:
            sys.exit(f"CorvantaV3 ended before it settled on {cfg}")
        return peak_kb(proc.pid)
    finally:
        proc.send_signal(signal.SIGTERM)
        try:
            proc.wait(10)
        except subprocess.TimeoutExpired:
            proc.kill()


def main():
    p = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    p.add_argument("--build", default="build")
    p.add_argument("--display", default=":25")
    p.add_argument("--runs", type=int, default=1)
    p.add_argument("--keep", action="store_true")
    p.add_argument("--base", type=int, default=8)
    p.add_argument("channels", nargs="*", type=int, default=[20000, 200000])
    args = p.parse_args()
    work = tempfile.mkdtemp(prefix="measure-channels-")
    xvfb = subprocess.Popen(["Xvfb", args.display, "-screen", "0", "1920x1080x24", "-nolisten", "tcp"],
                            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    try:
        home = os.path.join(work, "home")
        env = dict(os.environ, HOME=home, XDG_CONFIG_HOME=os.path.join(work, "config"),
                   XDG_DATA_HOME=os.path.join(work, "data"), XDG_RUNTIME_DIR=os.path.join(work, "run"),
                   DISPLAY=args.display, LANG="C.UTF-8")
        env.pop("QT_QPA_PLATFORM", None)
        os.makedirs(env["XDG_RUNTIME_DIR"], mode=0o700)
        os.makedirs(home)
        time.sleep(1)
        small = os.path.join(work, f"base{args.base}")
        write_set(small, args.base)
        for n in args.channels:
            path = os.path.join(work, f"ch{n}")
            samples = write_set(path, n)
            for _ in range(args.runs):
                base = open_and_measure(args, env, small + ".cfg")
                big = open_and_measure(args, env, path + ".cfg")
                print(f"channels={n} peak_kB={big} peak_of_{args.base}_kB={base} "
                      f"bytes_per_channel={(big - base) * 1024 / (n - args.base):.0f} samples_per_channel={samples:.0f}",
                      flush=True)
    finally:
        xvfb.terminate()
        xvfb.wait()
        if not args.keep:
            shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
