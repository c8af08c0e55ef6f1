#!/usr/bin/env python3
"""Per-archive cost against the size of the directory: 200 zips, each with an old entry in
DESCRIPT.ION, replaced with /O:Y, in a directory of their own and beside 10,000 and 100,000
other files (empty, without entries, not matched by the file mask). The variants are
alternated within each round; the medians are printed, and the ratio of each variant to the
directory of its own.

  python3 bench/name_lookup/dir_size.py BIN_DIR [BIN_DIR ...] [--rounds N]
          [--others 0,10000,100000] [--archives 200] [--strace] [--from-elsewhere]
          [--others-as files|entries]

With --others-as entries the others are entries of the list (for files that are not
there) instead of files: the cost per archive against the size of the list, say
`--archives 1000 --others 0,99000 --others-as entries` for 1,000 replacements in a list of
1,000 and of 100,000 entries.

Several build directories (say a build of main before a change and one after it) are
alternated too, each run on the same areas.

Quarvo runs in the directory itself (`quarvo *.ZIP /O:Y`), or with --from-elsewhere from
another directory, given the area as a DOS user types it (`quarvo C:\TMP\...\*.ZIP /O:Y`,
upper case, so that every component is looked up on the host).

With --strace each variant is run once more under `strace -c -f` and the system calls per
archive are printed (all of them, and the stat family, opens and directory reads apart)."""
import argparse
import os
import random
import shutil
import statistics
import subprocess
import sys
import tempfile
import time
import zipfile

LIST = "DESCRIPT.ION"


# A quiet parent (not /tmp, whose names change all the time), as a file area's parents are.
ROOT = os.environ.get("QUARVO_NAMEBENCH_ROOT", "/var/tmp/quarvo-namebench")


OTHERS_AS = "files"


def area_path(archives, others):
    kind = "" if OTHERS_AS == "files" else "-entries"
    return os.path.join(ROOT, f"area-{archives}-{others}{kind}")


def make_area(archives, others):
    """Made once and kept under ROOT: the 100,000 empty files take a while."""
    path = area_path(archives, others)
    if os.path.isdir(path):
        return path
    rng = random.Random(archives * 7 + others)
    tmp = path + ".part"
    shutil.rmtree(tmp, ignore_errors=True)
    os.makedirs(tmp)
    lines = []
    for i in range(archives):
        name = f"A{i:04d}.ZIP"
        with zipfile.ZipFile(os.path.join(tmp, name), "w", zipfile.ZIP_STORED) as z:
            z.writestr("FILE_ID.DIZ", f"Archive {i} of the name benchmark\r\nline two\r\n")
            z.writestr("PROGRAM.EXE", bytes(rng.randrange(256) for _ in range(1500)))
        lines.append(f"{name.lower()} Old description of archive {i}\r\n")
    if OTHERS_AS == "entries":
        # The archives' entries spread through the list, as years of uploads leave them.
        others_lines = [f"o{i:07d}.zip Entry of a file long gone, number {i}\r\n" for i in range(others)]
        for line in lines:
            others_lines.insert(rng.randrange(len(others_lines) + 1), line)
        lines, others = others_lines, 0
    with open(os.path.join(tmp, LIST + ".orig"), "w", newline="") as f:
        f.write("".join(lines))
    for i in range(others):
        fd = os.open(os.path.join(tmp, f"O{i:07d}.DAT"), os.O_CREAT | os.O_WRONLY, 0o644)
        os.close(fd)
    os.rename(tmp, path)
    return path


def reset(path):
    """The list as it was before any run; what a run left beside it goes."""
    for name in os.listdir(path):
        low = name.lower()
        if low in ("descript.ion", "descript.bak") or name.startswith(".descript.ion"):
            os.remove(os.path.join(path, name))
    shutil.copyfile(os.path.join(path, LIST + ".orig"), os.path.join(path, LIST))
    # A file area between uploads: the directory last changed long ago.
    os.utime(path, (1_000_000_000, 1_000_000_000))


def entries_replaced(path, archives):
    with open(os.path.join(path, LIST), "rb") as f:
        text = f.read()
    return text.count(b"Archive ") == archives and b"Old description" not in text


START = os.path.join(ROOT, "start")
ELSEWHERE = False


def run(binary, path, archives, wrapper=()):
    reset(path)
    cwd, mask = path, "*.ZIP"
    if ELSEWHERE:
        os.makedirs(START, exist_ok=True)
        cwd, mask = START, "C:" + path.upper().replace("/", "\\") + "\\*.ZIP"
    env = dict(os.environ)
    env.pop("COMSPEC", None)
    start = time.monotonic()
    with open(os.devnull, "wb") as null:
        p = subprocess.Popen(list(wrapper) + [binary, mask, "/O:Y"], cwd=cwd, stdout=null,
                             stderr=null, stdin=subprocess.DEVNULL, env=env)
        _, status, usage = os.wait4(p.pid, 0)
    wall = time.monotonic() - start
    code = os.waitstatus_to_exitcode(status)
    if code != 0 or not entries_replaced(path, archives):
        sys.exit(f"quarvo run in {path} failed: exit {code}")
    # CPU time of the run and everything it started (less sensitive to a busy host).
    return wall, usage.ru_utime + usage.ru_stime


STAT_FAMILY = {"stat", "lstat", "fstat", "newfstatat", "fstatat64", "statx"}
OPENS = {"open", "openat", "openat2"}
READDIR = {"getdents", "getdents64"}


def strace_counts(binary, path, archives):
    out = tempfile.mktemp(prefix="quarvo-namebench-strace-")
    run(binary, path, archives, ["strace", "-c", "-f", "-o", out])
    calls = {}
    with open(out) as f:
        for line in f:
            parts = line.split()
            # % time, seconds, usecs/call, calls, [errors], syscall
            if len(parts) >= 5 and parts[0][0].isdigit() and parts[-1] != "total":
                name = parts[-1]
                calls[name] = int(parts[3])
    os.remove(out)
    return calls


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("bins", nargs="+")
    ap.add_argument("--rounds", type=int, default=5)
    ap.add_argument("--others", default="0,10000,100000")
    ap.add_argument("--archives", type=int, default=200)
    ap.add_argument("--strace", action="store_true")
    ap.add_argument("--from-elsewhere", action="store_true")
    ap.add_argument("--others-as", choices=["files", "entries"], default="files")
    args = ap.parse_args()
    global ELSEWHERE, OTHERS_AS
    ELSEWHERE = args.from_elsewhere
    OTHERS_AS = args.others_as
    others = [int(x) for x in args.others.split(",")]
    paths = {n: make_area(args.archives, n) for n in others}
    binaries = [os.path.join(os.path.abspath(b), "quarvo") for b in args.bins]

    times = {(b, n): [] for b in binaries for n in others}
    cpus = {(b, n): [] for b in binaries for n in others}
    for r in range(args.rounds):
        for b in binaries:
            for n in others:
                wall, cpu = run(b, paths[n], args.archives)
                times[(b, n)].append(wall)
                cpus[(b, n)].append(cpu)
    where = "run from another directory" if ELSEWHERE else "run in the directory"
    print(f"{args.archives} archives replaced with /O:Y ({where}), {args.rounds} rounds, medians")
    for b in binaries:
        print(f"{b}:")
        base = statistics.median(times[(b, others[0])]) / args.archives
        cpuBase = statistics.median(cpus[(b, others[0])]) / args.archives
        for n in others:
            per = statistics.median(times[(b, n)]) / args.archives
            cpu = statistics.median(cpus[(b, n)]) / args.archives
            print(f"  beside {n:>7} other {OTHERS_AS}: {per * 1000:8.2f} ms per archive "
                  f"({per / base:5.2f}x the first) | CPU {cpu * 1000:6.2f} ms "
                  f"({cpu / cpuBase:5.2f}x)")

    if args.strace:
        print("system calls per archive (strace -c -f, the whole run divided by the archives)")
        for b in binaries:
            print(f"{b}:")
            for n in others:
                calls = strace_counts(b, paths[n], args.archives)
                per = lambda names: sum(v for k, v in calls.items() if k in names) / args.archives
                total = sum(calls.values()) / args.archives
                print(f"  beside {n:>7}: {total:8.1f} in all | stat family {per(STAT_FAMILY):7.1f} | "
                      f"opens {per(OPENS):6.1f} | getdents {per(READDIR):7.1f}")


if __name__ == "__main__":
    main()
