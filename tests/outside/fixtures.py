#!/usr/bin/env python3
"""Builds test archives byte by byte, so that any stored name and member type can be
expressed: names that climb out ("../", "..\\", "/abs"), links, directories, sizes.

usage: fixtures.py FORMAT OUTPUT MEMBERS_JSON (or @FILE holding it)
FORMAT: zip, zip-declaring-many, lzh (level 0 headers, method -lh0-), arj (MS-DOS host, stored),
arj4 (as arj, every member packed with arj's method 4), zoo, arc, uc2 (uc2_fixtures.py), hpk
(HPACK, stored members, Unix host), hpk-unified (as hpk, marked unified).
MEMBERS_JSON: a list of {"name": str, "data": str, "repeat": int, "kind": "file" |
"symlink" | "dir" | "fifo" | "chardev" | "blockdev" | "socket" | "label", "target": str,
"entrypos": int, "badcrc": bool, "method": 0 | 4 (arj)}. fifo, chardev, blockdev and socket are entries with
data whose Unix mode bits (zip, lzh, hpk by its attribute tag) say what they are; label is an
arj volume label with data (hpk: a DOS attribute tag saying so). hpk also knows the kinds
"link" (a dependent linked entry), "encrypted" (the extra byte saying so), "comment" (a
text comment entry), and "method" (1: packed), "raw" (the data as stored, in hex) and
"size" (the declared original size) for data of any shape. "repeat" makes the
data that many "x" bytes. Names are taken as bytes (latin-1).
"""
import json
import struct
import sys
import zipfile
import zlib

import uc2_fixtures


def crc16(data):
    """The CRC-16 of ARC, LHA and zoo (polynomial 0xA001, reflected, start 0)."""
    crc = 0
    for b in data:
        crc ^= b
        for _ in range(8):
            crc = (crc >> 1) ^ 0xA001 if crc & 1 else crc >> 1
    return crc


def member_data(m):
    if "repeat" in m:
        return b"x" * m["repeat"]
    return m.get("data", "").encode("latin-1")


def name_bytes(m):
    return m["name"].encode("latin-1")


# The Unix mode of each special kind that keeps data beside its mode bits.
SPECIAL_MODES = {"fifo": 0o010644, "chardev": 0o020644, "blockdev": 0o060644, "socket": 0o140644}

DOS_TIME = 0x5A34  # any fixed time
DOS_DATE = 0x4B7E


def build_zip(members):
    import io
    out = io.BytesIO()
    with zipfile.ZipFile(out, "w") as z:
        for m in members:
            kind = m.get("kind", "file")
            info = zipfile.ZipInfo(m["name"], date_time=(2020, 1, 1, 0, 0, 0))
            info.create_system = 3  # Unix, so the mode bits count
            if kind == "symlink":
                info.external_attr = (0o120777 << 16)
                z.writestr(info, m.get("target", "/etc/passwd"))
            elif kind == "dir":
                info.external_attr = (0o040755 << 16) | 0x10
                z.writestr(info, b"")
            else:
                info.external_attr = SPECIAL_MODES.get(kind, 0o100644) << 16
                stored = not m.get("deflate", True) or m.get("badcrc")
                info.compress_type = zipfile.ZIP_STORED if stored else zipfile.ZIP_DEFLATED
                z.writestr(info, member_data(m))
    data = bytearray(out.getvalue())
    # A damaged member: its stored bytes changed after the checksum was taken.
    for m in members:
        if m.get("badcrc"):
            at = data.find(member_data(m))
            data[at] ^= 0x01
    return bytes(data)


def build_lzh(members):
    out = bytearray()
    for m in members:
        kind = m.get("kind", "file")
        name = name_bytes(m)
        data = member_data(m)
        ext = b""
        if kind == "symlink":
            name = name + b"|" + m.get("target", "/etc/passwd").encode("latin-1")
            data = b""
            ext = b"U\x00" + struct.pack("<IHHH", 0, 0o120777, 0, 0)
        elif kind == "dir":
            ext = b"U\x00" + struct.pack("<IHHH", 0, 0o040755, 0, 0)
        elif kind in SPECIAL_MODES:
            ext = b"U\x00" + struct.pack("<IHHH", 0, SPECIAL_MODES[kind], 0, 0)
        method = b"-lhd-" if kind == "dir" else b"-lh0-"
        crc = crc16(data) ^ (1 if m.get("badcrc") else 0)
        body = (method + struct.pack("<IIHHBB", len(data), len(data), DOS_TIME, DOS_DATE, 0x20, 0)
                + bytes([len(name)]) + name + struct.pack("<H", crc) + ext)
        header = bytes([len(body), sum(body) & 0xFF]) + body
        out += header + data
    out += b"\x00"
    return bytes(out)


def arj_header(first, name, comment=b""):
    basic = bytes([len(first) + 1]) + first + name + b"\x00" + comment + b"\x00"
    return (b"\x60\xea" + struct.pack("<H", len(basic)) + basic
            + struct.pack("<I", zlib.crc32(basic) & 0xFFFFFFFF) + b"\x00\x00")


def arj_method4(data):
    """arj's method 4 with literals only: each byte is a 0 bit and its 8 bits, the
    most significant first; the last byte is padded with zero bits."""
    out = bytearray()
    acc, bits = 0, 0
    for b in data:
        acc = (acc << 9) | b
        bits += 9
        while bits >= 8:
            bits -= 8
            out.append((acc >> bits) & 0xFF)
        acc &= (1 << bits) - 1
    if bits:
        out.append((acc << (8 - bits)) & 0xFF)
    return bytes(out)


def build_arj(members, method=0):
    # Main header: archiver 11, needs 1, MS-DOS, no flags, file type 2 (main).
    main_first = struct.pack("<BBBBBBBIIIIHHBB", 11, 1, 0, 0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0)
    out = bytearray(arj_header(main_first, b"TEST.ARJ"))
    for m in members:
        kind = m.get("kind", "file")
        data = b"" if kind == "dir" else member_data(m)
        crc = zlib.crc32(data) & 0xFFFFFFFF
        if m.get("badcrc"):
            crc ^= 1
        # arj keeps a file type of its own: 3 a directory, 4 a volume label.
        file_type = {"dir": 3, "label": 4}.get(kind, 0)
        name = name_bytes(m)
        entrypos = m.get("entrypos")
        if entrypos is None:
            cut = max(name.rfind(b"/"), name.rfind(b"\\"))
            entrypos = cut + 1
        packing = m.get("method", method) if data else 0
        packed = arj_method4(data) if packing == 4 else data
        first = struct.pack("<BBBBBBBIIIIHHH", 11, 1, 0, 0, packing, file_type, 0,
                            (DOS_DATE << 16) | DOS_TIME, len(packed), len(data), crc, entrypos,
                            0x10 if kind == "dir" else 0x20, 0)
        out += arj_header(first, name) + packed
    out += b"\x60\xea\x00\x00"
    return bytes(out)


ZOO_TAG = 0xFDC4A7DC


def build_zoo(members):
    head = b"ZOO 2.10 Archive.\x1a\x00\x00"
    start = 42
    out = bytearray(head + struct.pack("<IIiBBBIHB", ZOO_TAG, start, -start, 2, 0, 1, 0, 0, 3))
    assert len(out) == start
    for m in members:
        data = member_data(m)
        full = m["name"].replace("\\", "/")
        # zoo keeps the directory apart from the name; the short name holds 12 bytes.
        cut = full.rfind("/")
        dirname = full[:cut].encode("latin-1") if cut >= 0 else b""
        lname = full[cut + 1:].encode("latin-1")
        raw_dir = m.get("zoodir")
        if raw_dir is not None:
            dirname = raw_dir.encode("latin-1")
        raw_name = m.get("zooname")
        if raw_name is not None:
            lname = raw_name.encode("latin-1")
        short = lname[:12]
        var = struct.pack("<BHBB", 0xFC, 0, len(lname), len(dirname)) + lname + dirname + struct.pack("<H", 0) + b"\xa4\x01\x40"
        fixed_len = 4 + 1 + 1 + 4 + 4 + 2 + 2 + 2 + 4 + 4 + 1 + 1 + 1 + 1 + 4 + 2 + 13 + 2
        entry_len = fixed_len + len(var) + 4  # vflag, version
        here = len(out)
        data_at = here + entry_len + 5  # after the "@)#(" leader
        nxt = data_at + len(data)
        crc = crc16(data) ^ (1 if m.get("badcrc") else 0)
        entry = (struct.pack("<IBBIIHHHIIBBBBIH", ZOO_TAG, 2, 0, nxt, data_at, DOS_DATE, DOS_TIME,
                             crc, len(data), len(data), 1, 0, 0, 0, 0, 0)
                 + short.ljust(13, b"\x00") + struct.pack("<H", len(var) - 0) + var + b"\x00\x00\x00\x00")
        assert len(entry) == entry_len, (len(entry), entry_len)
        out += entry + b"@)#(\x00" + data
    # The closing entry: a tag with nothing after it.
    out += struct.pack("<IBBII", ZOO_TAG, 2, 0, 0, 0) + b"\x00" * 46
    return bytes(out)


def build_arc(members):
    out = bytearray()
    for m in members:
        data = member_data(m)
        name = name_bytes(m)[:12].ljust(13, b"\x00")
        crc = crc16(data) ^ (1 if m.get("badcrc") else 0)
        out += b"\x1a\x02" + name + struct.pack("<IHHHI", len(data), DOS_DATE, DOS_TIME, crc, len(data)) + data
    out += b"\x1a\x00"
    return bytes(out)


def build_zip_declaring_many(members):
    """A zip whose zip64 end record declares 1,000,001 members; those given are there."""
    data = build_zip(members)
    end = data.rfind(b"PK\x05\x06")
    entries, cd_size, cd_offset = struct.unpack("<HII", data[end + 10:end + 20])
    zip64_end = (b"PK\x06\x06" + struct.pack("<QHHIIQQQQ", 44, 45, 45, 0, 0, 1000001, 1000001, cd_size,
                                              cd_offset))
    locator = b"PK\x06\x07" + struct.pack("<IQI", 0, end, 1)
    end_record = b"PK\x05\x06" + struct.pack("<HHHHIIH", 0, 0, 0xFFFF, 0xFFFF, cd_size, cd_offset, 0)
    return data[:end] + zip64_end + locator + end_record


HPACK_TIME = 0x31B030C0  # 1996-06-01 12:00:00 UTC


def build_hpk(members, unified=False):
    """HPACK: "HPAK", each member's data and aux data, the directory (folder headers,
    member headers, folder names, member names) and the trailer, big-endian. A "/" in a
    name makes folders; a "\\" stays in the bare name."""
    folders = []      # (parent, name), numbered from 1
    folder_of = {}    # path -> number
    def folder(path):
        if not path:
            return 0
        if path not in folder_of:
            cut = path.rfind("/")
            parent = folder(path[:cut] if cut >= 0 else "")
            folders.append((parent, path[cut + 1:]))
            folder_of[path] = len(folders)
        return folder_of[path]

    data_area = bytearray()
    headers = bytearray()
    names = []
    for m in members:
        kind = {"symlink": "link"}.get(m.get("kind", "file"), m.get("kind", "file"))
        full = m["name"]
        cut = full.rfind("/")
        where = folder(full[:cut]) if cut >= 0 else 0
        if kind == "dir":
            folder(full)
            continue
        data = member_data(m)
        if "raw" in m:
            stored = bytes.fromhex(m["raw"])
        elif data:
            crc = crc16(data) ^ (1 if m.get("badcrc") else 0)
            stored = data + struct.pack(">H", crc)
        else:
            stored = b""
        size = m.get("size", len(data))
        aux = b""
        if kind in SPECIAL_MODES:
            aux = struct.pack(">HH", (1 << 6) | 2, SPECIAL_MODES[kind])  # the Unix attribute tag
        elif kind == "label":
            aux = struct.pack(">HB", (0 << 6) | 1, 0x08)  # the DOS attribute tag
        flags = 1 | (m.get("method", 0) << 6)  # Unix host
        if size > 0xFFFF:
            flags |= 0x8000
        if len(stored) > 0xFFFF:
            flags |= 0x4000
        if where == 0 and not aux:
            other = b""
        elif where <= 0xFF and len(aux) <= 0xFF:
            flags |= 0x1000
            other = struct.pack(">BB", where, len(aux))
        else:
            flags |= 0x3000
            other = struct.pack(">HI", where, len(aux))
        tail = b""
        if kind == "comment":
            flags |= 0x0800
            tail += struct.pack(">H", 2)
        if kind in ("link", "encrypted"):
            flags |= 0x0400
            tail += bytes([0x20 if kind == "link" else 0x40])
            if kind == "link":
                tail += struct.pack(">H", 7)  # a dependent entry of link 7
        headers += (struct.pack(">H", flags) + other + struct.pack(">I", HPACK_TIME)
                    + struct.pack(">I" if size > 0xFFFF else ">H", size)
                    + struct.pack(">I" if len(stored) > 0xFFFF else ">H", len(stored)) + tail)
        names.append(full[cut + 1:].encode("latin-1") + b"\x00")
        data_area += stored + aux
    folder_headers = bytearray()
    for parent, _ in folders:
        if parent == 0:
            folder_headers += b"\x00" + struct.pack(">I", HPACK_TIME)
        else:
            folder_headers += b"\xc0" + struct.pack(">HII", parent, 0, HPACK_TIME)
    directory = (bytes(folder_headers) + bytes(headers) + b"".join(n.encode("latin-1") + b"\x00" for _, n in folders)
                 + b"".join(names))
    counts = struct.pack(">HHI", len(folders), len(names), len(directory))
    crc = crc16(directory + counts)
    special = 0x70 if unified else 0x60
    return b"HPAK" + bytes(data_area) + directory + counts + struct.pack(">HB", crc, special) + b"HPAK"


BUILDERS = {"zip": build_zip, "zip-declaring-many": build_zip_declaring_many, "lzh": build_lzh, "arj": build_arj,
            "arj4": lambda members: build_arj(members, 4), "zoo": build_zoo, "arc": build_arc,
            "uc2": uc2_fixtures.build, "hpk": build_hpk,
            "hpk-unified": lambda members: build_hpk(members, True)}


def main():
    fmt, output, spec = sys.argv[1], sys.argv[2], sys.argv[3]
    if spec.startswith("@"):
        with open(spec[1:]) as f:
            spec = f.read()
    spec = json.loads(spec)
    with open(output, "wb") as f:
        f.write(BUILDERS[fmt](spec))


if __name__ == "__main__":
    main()
