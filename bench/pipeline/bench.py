#!/usr/bin/env python3
"""The pipeline benchmark: generates the file area (once, cached in /tmp), runs quarvo over
copies of it, and runs the host extraction tools on the same archives for comparison.

Quarvo's own CPU time is read from /proc/PID/stat while the finished process is still a
zombie (waitid with WNOWAIT): utime+stime are its own, cutime+cstime those of the command
processor and the stand-ins it started."""
import os
import random
import shutil
import subprocess
import sys
import tempfile
import time
import zipfile

BIN = sys.argv[1]
RUNS = int(sys.argv[2])
DIRS = int(os.environ.get("QUARVO_BENCH_DIRS", "20"))
PER_DIR = int(os.environ.get("QUARVO_BENCH_PER_DIR", "100"))
AREA = f"/tmp/quarvo-bench-area-{DIRS}x{PER_DIR}"
FORMATS = ["zip", "arj", "lzh"]
TICK = os.sysconf("SC_CLK_TCK")


def diz(i):
    return (f"Benchmark archive {i}\r\nGenerated for the pipeline benchmark\r\n"
            f"  line three of {i}\r\n").encode()


def make_area():
    if os.path.isdir(AREA):
        return
    rng = random.Random(2000)
    tmp = AREA + ".part"
    shutil.rmtree(tmp, ignore_errors=True)
    stage = tempfile.mkdtemp()
    n = 0
    for d in range(DIRS):
        ddir = os.path.join(tmp, f"AREA{d:02d}")
        os.makedirs(ddir)
        old = []
        for k in range(PER_DIR):
            fmt = FORMATS[n % 3]
            name = f"F{n:05d}.{fmt.upper()}"
            payload = bytes(rng.randrange(256) for _ in range(1500))
            target = os.path.join(ddir, name)
            if fmt == "zip":
                with zipfile.ZipFile(target, "w", zipfile.ZIP_DEFLATED) as z:
                    z.writestr("FILE_ID.DIZ", diz(n))
                    z.writestr("PROGRAM.EXE", payload)
            else:
                for f in os.listdir(stage):
                    os.remove(os.path.join(stage, f))
                with open(os.path.join(stage, "FILE_ID.DIZ"), "wb") as f:
                    f.write(diz(n))
                with open(os.path.join(stage, "PROGRAM.EXE"), "wb") as f:
                    f.write(payload)
                cmd = (["arj", "a", "-y", target] if fmt == "arj" else ["jlha", "a", target])
                subprocess.run(cmd + ["FILE_ID.DIZ", "PROGRAM.EXE"], cwd=stage, check=True,
                               stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            if k % 2 == 0:
                old.append(f"{name.lower()} Old description of {n} @d{k} @f\r\n")
            n += 1
        with open(os.path.join(ddir, "DESCRIPT.ION"), "w", newline="") as f:
            f.write("".join(old))
    shutil.rmtree(stage)
    os.rename(tmp, AREA)


def stat_times(pid):
    with open(f"/proc/{pid}/stat") as f:
        fields = f.read().rsplit(")", 1)[1].split()
    # fields[0] is field 3 (state); utime is field 14.
    utime, stime, cutime, cstime = (int(x) / TICK for x in fields[11:15])
    return utime + stime, cutime + cstime


def run_quarvo():
    run = tempfile.mkdtemp(prefix="quarvo-bench-run-")
    shutil.rmtree(run)
    shutil.copytree(AREA, run)
    env = dict(os.environ)
    env.pop("COMSPEC", None)
    start = time.monotonic()
    with open(os.devnull, "wb") as null:
        p = subprocess.Popen([os.path.join(BIN, "quarvo"), "*.*", "/S", "/O:Y", "/MB"],
                             cwd=run, stdout=null, stderr=null, stdin=subprocess.DEVNULL, env=env)
        os.waitid(os.P_PID, p.pid, os.WEXITED | os.WNOWAIT)
        wall = time.monotonic() - start
        own, children = stat_times(p.pid)
        p.wait()
    lists = 0
    for d in os.listdir(run):
        for name in ("DESCRIPT.ION", "descript.ion"):
            path = os.path.join(run, d, name)
            if os.path.exists(path):
                lists += open(path, "rb").read().count(b"\r\n")
                break
    shutil.rmtree(run)
    if p.returncode != 0 or lists != DIRS * PER_DIR:
        sys.exit(f"quarvo run failed: exit {p.returncode}, {lists} entries")
    return wall, own, children


def run_host_tools():
    """One direct extraction of FILE_ID.DIZ per archive with the host tool that reads it."""
    out = tempfile.mkdtemp(prefix="quarvo-bench-host-")
    start = time.monotonic()
    for d in sorted(os.listdir(AREA)):
        ddir = os.path.join(AREA, d)
        for name in sorted(os.listdir(ddir)):
            path = os.path.join(ddir, name)
            ext = name.rsplit(".", 1)[-1]
            if ext == "ZIP":
                cmd = ["unzip", "-o", "-j", "-qq", path, "FILE_ID.DIZ", "-d", out]
            elif ext == "ARJ":
                cmd = ["7zz", "e", "-y", "-bd", f"-o{out}", path, "FILE_ID.DIZ"]
            elif ext == "LZH":
                cmd = ["lhasa", f"xfiq2w={out}", path, "FILE_ID.DIZ"]
            else:
                continue
            subprocess.run(cmd, check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    wall = time.monotonic() - start
    shutil.rmtree(out)
    return wall


def main():
    t = time.monotonic()
    make_area()
    print(f"area: {AREA} ({DIRS} directories x {PER_DIR} archives; ready in {time.monotonic() - t:.1f} s)")
    for i in range(RUNS):
        wall, own, children = run_quarvo()
        host = run_host_tools()
        print(f"run {i + 1}: quarvo /S /O:Y /MB {wall:6.2f} s wall | own CPU {own:5.2f} s "
              f"({100 * own / wall:4.1f}% of wall) | children CPU {children:5.2f} s | "
              f"bare host tools {host:6.2f} s | ratio {wall / host:4.2f}")


if __name__ == "__main__":
    main()
