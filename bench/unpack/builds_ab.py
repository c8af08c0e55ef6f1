#!/usr/bin/env python3
"""Two or more quarvo builds alternated on one area: per archive, the medians of the wall
time and of the CPU (user+sys) of quarvo and everything it started, its unpacker worker
and the worker's calls included (quarvo waits for its worker at its end; this script is a
child subreaper besides, so nothing orphaned escapes the count). Host tools (7zz, unar,
lsar) are in the CPU figure: the zip area has none.

  bench/unpack/builds_ab.py [--kind KIND[,KIND...]] [--archives N] [--rounds R]
                            [--comspec own|foreign] BIN_DIR...

BIN_DIR is a build's bin/ (quarvo with its command processor beside it), e.g. two Release
builds (cmake -DCMAKE_BUILD_TYPE=Release -DQUARVO_TESTS=OFF) of two commits. The area:
zip (each with a FILE_ID.DIZ), or mixed (zip, arj, lzh in turn; every other one has no
FILE_ID.DIZ but a module, so it takes a module call too), or arj alone with the same
members stored (arj -m0) or packed (-m1): a description of some lines and a text beside it.
Several kinds (--kind arj-stored,arj-packed) each get an area, alternated in one run.
Each run is `quarvo '*.*' /O:Y` in a fresh copy, without COMSPEC (own: quarvo hands each
call to its unpacker worker), or with COMSPEC naming a copy of the build's command processor
in another folder (foreign: not the file quarvo finds beside itself, so each call starts the
command processor, which starts the stand-in, as with any other command processor: the cost
of the starts). Needs arj and lha for mixed, arj for the arj kinds.

The start-up figures in outside/README.md (a static and a dynamic build, both ways):
  cmake -S . -B /tmp/q-static -DCMAKE_BUILD_TYPE=Release -DQUARVO_TESTS=OFF -DQUARVO_STATIC_OUTSIDE=ON
  cmake -S . -B /tmp/q-dynamic -DCMAKE_BUILD_TYPE=Release -DQUARVO_TESTS=OFF
  (build both), then for C in own foreign:
  bench/unpack/builds_ab.py --comspec $C /tmp/q-static/bin /tmp/q-dynamic/bin
"""
import argparse
import ctypes
import os
import random
import resource
import shutil
import statistics
import subprocess
import tempfile
import time
import zipfile

PR_SET_CHILD_SUBREAPER = 36
MODULE = b"Song title here".ljust(20, b"\0") + bytes(1060) + b"M.K." + bytes(1200)


def make_area(folder, kind, count):
    for i in range(count):
        k = kind if kind in ("zip", "arj-stored", "arj-packed") else ("zip", "arj", "lzh")[i % 3]
        src = os.path.join(folder, "src%d" % i)
        os.mkdir(src)
        if k.startswith("arj-"):
            # Text that arj packs smaller, so -m1 packs both members; packed, the archive is
            # still over the 1000-byte floor.
            rng = random.Random(i)
            with open(os.path.join(src, "FILE_ID.DIZ"), "wb") as f:
                f.write(b"".join(b"Archive %d, line %d of its description\r\n" % (i, n) for n in range(10)))
            with open(os.path.join(src, "README.TXT"), "wb") as f:
                f.write(b"".join(b"Line %d of the text, serial %08x.\r\n" % (n, rng.getrandbits(32))
                                 for n in range(200)))
            out = os.path.join(folder, "A%04d.ARJ" % i)
            subprocess.run(["arj", "a", "-y", "-m0" if k == "arj-stored" else "-m1", out, "FILE_ID.DIZ",
                            "README.TXT"], cwd=src, check=True, stdout=subprocess.DEVNULL)
            shutil.rmtree(src)
            continue
        if kind == "zip" or i % 2 == 0:
            with open(os.path.join(src, "FILE_ID.DIZ"), "wb") as f:
                f.write(b"Archive %d\r\nA test description.\r\n" % i)
        else:
            with open(os.path.join(src, "SONG.MOD"), "wb") as f:
                f.write(MODULE)
        rng = random.Random(i)
        with open(os.path.join(src, "DATA.BIN"), "wb") as f:  # over the 1000-byte floor
            f.write(bytes(rng.getrandbits(8) for _ in range(1500)))
        out = os.path.join(folder, "A%04d.%s" % (i, k.upper()))
        files = sorted(os.listdir(src))
        if k == "zip":
            with zipfile.ZipFile(out, "w", zipfile.ZIP_DEFLATED) as z:
                for name in files:
                    z.write(os.path.join(src, name), name)
        elif k == "arj":
            subprocess.run(["arj", "a", "-y", out] + files, cwd=src, check=True, stdout=subprocess.DEVNULL)
        else:
            subprocess.run(["lha", "a", out] + files, cwd=src, check=True, stdout=subprocess.DEVNULL)
        shutil.rmtree(src)


def main():
    kinds = ["zip", "mixed", "arj-stored", "arj-packed"]
    ap = argparse.ArgumentParser()
    ap.add_argument("--kind", default="zip",
                    help="one of %s, or several with commas: each its own area, all alternated" % kinds)
    ap.add_argument("--archives", type=int, default=500)
    ap.add_argument("--rounds", type=int, default=7)
    ap.add_argument("--comspec", default="own", choices=["own", "foreign"])
    ap.add_argument("bins", nargs="+")
    args = ap.parse_args()
    chosen = args.kind.split(",")
    if any(k not in kinds for k in chosen):
        ap.error("--kind: one or more of %s" % kinds)
    ctypes.CDLL(None).prctl(PR_SET_CHILD_SUBREAPER, 1, 0, 0, 0)
    areas = {}
    for k in chosen:
        areas[k] = tempfile.mkdtemp(prefix="quarvo-ab-area-")
        make_area(areas[k], k, args.archives)
    env = {k: v for k, v in os.environ.items() if k != "COMSPEC"}
    envs = {b: env for b in args.bins}
    links = tempfile.mkdtemp(prefix="quarvo-ab-comspec-")
    if args.comspec == "foreign":
        # A copy in another folder (quarvo follows a symbolic link to its own file, and
        # then uses the worker), with a link to the build's stand-ins beside it, where
        # the command processor looks for them.
        for i, b in enumerate(args.bins):
            folder = os.path.join(links, "%d" % i)
            os.mkdir(folder)
            shutil.copy2(os.path.join(b, "command"), folder)
            os.symlink(os.path.abspath(os.path.join(b, "unpackers")), os.path.join(folder, "unpackers"))
            envs[b] = dict(env, COMSPEC=os.path.join(folder, "command"))
    runs = [(b, k) for k in chosen for b in args.bins]
    walls = {r: [] for r in runs}
    cpus = {r: [] for r in runs}
    print("load average at the start %.1f" % os.getloadavg()[0])
    for _ in range(args.rounds):
        for b, k in runs:
            run = tempfile.mkdtemp(prefix="quarvo-ab-run-")
            for name in os.listdir(areas[k]):
                shutil.copy(os.path.join(areas[k], name), run)
            before = resource.getrusage(resource.RUSAGE_CHILDREN)
            start = time.perf_counter()
            subprocess.run([os.path.join(b, "quarvo"), "*.*", "/O:Y"], cwd=run, env=envs[b],
                           stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, check=False)
            walls[(b, k)].append(time.perf_counter() - start)
            while True:
                try:
                    os.waitpid(-1, 0)
                except ChildProcessError:
                    break
            after = resource.getrusage(resource.RUSAGE_CHILDREN)
            cpus[(b, k)].append(after.ru_utime - before.ru_utime + after.ru_stime - before.ru_stime)
            shutil.rmtree(run)
    print("load average at the end %.1f" % os.getloadavg()[0])
    for b, k in runs:
        print("%s: wall %.3f ms, CPU %.3f ms per archive (medians of %d rounds, %d %s archives, %s COMSPEC)" % (
            b, statistics.median(walls[(b, k)]) * 1000 / args.archives,
            statistics.median(cpus[(b, k)]) * 1000 / args.archives, args.rounds, args.archives, k,
            args.comspec))
    for area in areas.values():
        shutil.rmtree(area)
    shutil.rmtree(links)


if __name__ == "__main__":
    main()
