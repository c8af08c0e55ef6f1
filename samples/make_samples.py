#!/usr/bin/env python3
"""Makes the small sample file area in files/: archives of the formats Quarvo unpacks on
this host, loose music modules, a file it does not support, and an old DESCRIPT.ION.

Run from anywhere: python3 samples/make_samples.py. Needs zip support in python, `arj`
(package arj) and `jlha` (package jlha-utils); zoo archives come from the tests' own builder. The files are committed; rerun only to
change them."""
import importlib.util
import os
import random
import shutil
import subprocess
import tempfile
import zipfile

HERE = os.path.dirname(os.path.abspath(__file__))
OUT = os.path.join(HERE, "files")
rng = random.Random(1995)


def filler(n):
    """Incompressible bytes, so every archive is well over the 1000-byte floor."""
    return bytes(rng.randrange(256) for _ in range(n))


def crlf(*lines):
    return "".join(line + "\r\n" for line in lines).encode("cp437")


def make_zip(name, members):
    with zipfile.ZipFile(os.path.join(OUT, name), "w", zipfile.ZIP_DEFLATED) as z:
        for member, data in members:
            info = zipfile.ZipInfo(member, date_time=(1995, 12, 25, 12, 0, 0))
            info.compress_type = zipfile.ZIP_DEFLATED
            z.writestr(info, data)


def make_with_tool(name, members, command):
    work = tempfile.mkdtemp()
    try:
        for member, data in members:
            with open(os.path.join(work, member), "wb") as f:
                f.write(data)
        target = os.path.join(OUT, name)
        if os.path.exists(target):
            os.remove(target)
        subprocess.run(command(target, [m for m, _ in members]), cwd=work, check=True,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    finally:
        shutil.rmtree(work)


def make_zoo(name, members):
    """Nothing on Debian writes zoo archives: the tests' byte-level builder does."""
    path = os.path.join(HERE, "..", "tests", "outside", "fixtures.py")
    spec = importlib.util.spec_from_file_location("fixtures", path)
    fixtures = importlib.util.module_from_spec(spec)
    spec.loader.exec_module(fixtures)
    data = fixtures.build_zoo([{"name": m, "data": d.decode("latin-1")} for m, d in members])
    with open(os.path.join(OUT, name), "wb") as f:
        f.write(data)


def mod(title, tag, sample_name=b""):
    data = bytearray(1084 + 1200)
    data[0:len(title)] = title
    data[20:20 + len(sample_name)] = sample_name
    data[1080:1084] = tag
    data[1084:] = filler(1200)
    return bytes(data)


def s3m(title):
    data = bytearray(1400)
    data[0:len(title)] = title
    data[0x1C] = 0x1A
    data[0x1D] = 16
    data[44:48] = b"SCRM"
    data[96:] = filler(1400 - 96)
    return bytes(data)


def xm(title):
    head = b"Extended Module: " + title.ljust(20, b"\0") + b"\x1a" + b"FastTracker v2.00   "
    return head + filler(1500)


def main():
    if os.path.isdir(OUT):
        shutil.rmtree(OUT)
    os.makedirs(OUT)

    make_zip("DEMO.ZIP", [
        ("FILE_ID.DIZ", crlf("DemoMaker 2.1 - makes demos", "for your BBS.", "",
                             "  * fast", "  * small")),
        ("DEMO.EXE", filler(3000)),
    ])
    make_zip("UPDATE.ZIP", [
        ("file_id.diz", crlf("Update pack 3 - replaces the old entry")),
        ("PATCH.BIN", filler(2000)),
    ])
    make_zip("MUSIC.ZIP", [
        ("SONG.MOD", mod(b"Deep Blue", b"M.K.")),
        ("DANCE.S3M", s3m(b"Dance Floor")),
        ("README.TXT", filler(1500)),
    ])
    make_with_tool("TOOLS.ARJ", [
        ("FILE_ID.DIZ", crlf("Sysop Tools 4.0", "Nodelist and log utilities")),
        ("TOOLS.EXE", filler(2500)),
    ], lambda target, names: ["arj", "a", "-y", target] + names)
    make_with_tool("GAMES.LZH", [
        ("DESC.SDI", crlf("Door games collection, volume 7")),
        ("GAMES.DAT", filler(2500)),
    ], lambda target, names: ["jlha", "a", target] + names)

    make_zoo("BBSDOOR.ZOO", [
        ("FILE_ID.DIZ", crlf("BBS door kit 1.5 (zoo archive)")),
        ("DOOR.EXE", filler(2200)),
    ])

    with open(os.path.join(OUT, "AMBIENT.MOD"), "wb") as f:
        f.write(mod(b"Ambient\0Waves", b"8CHN", b"Bass"))
    with open(os.path.join(OUT, "TRANCE.XM"), "wb") as f:
        f.write(xm(b"Trance Gate"))
    with open(os.path.join(OUT, "NOTES.TXT"), "wb") as f:
        f.write(crlf(*["Sysop notes, line %d" % i for i in range(60)]))
    with open(os.path.join(OUT, "TINY.ZIP"), "wb") as f:
        f.write(b"PK" + bytes(200))

    # An old list: UPDATE.ZIP has an entry with codes that a replacement carries over;
    # TOOLS.ARJ has one that the default policy keeps.
    with open(os.path.join(OUT, "DESCRIPT.ION"), "wb") as f:
        f.write(b"update.zip Update pack 2 @d12 @f @wxjohn.smith\r\n"
                b"tools.arj Sysop Tools 3.9 (old)@nkept by the default policy @d7\r\n")


if __name__ == "__main__":
    main()
