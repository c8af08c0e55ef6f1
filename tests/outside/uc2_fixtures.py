"""UltraCompressor II archives written byte by byte, for the tests of our own UC2 reader.

The coder here is the simplest the format allows: every block uses UC2's default code,
bytes go out as literals, and a run of one byte as matches one byte back (unless the
member says "deflate": false). That is enough to express any directory, name, size,
method number, master reference or damage a test needs; real archives made by UC.EXE
are tested beside these.

A spec is a list of members, or {"members": [...], "masters": [...], "needed": N,
"cdir_volume": N, "cdir_master": N, "cut_directory": N}. A member: {"name": "SUB/X.DIZ"
("/" or "\\" between directories), "data": str, "repeat": int, "kind": "file" | "dir",
"badcrc": bool, "deflate": bool, "copies": int (its entry repeated),
"tags": [{"tag": str, "data": str, "size": declared size}], "length": declared length, "method": int,
"master": int, "volume": int, "attrib": int, "parent": int (a directory number of its
own choice, else its path's), "dirs": [{"index": n, "parent": n, "name": str}]}
(directory entries of its own before it). A master: {"index": n, "master": n, "data":
str, "repeat": int, "length": declared length, "method": int}.
"""
import struct

# The default code's lengths, as (count, length) runs over the 344 symbols: 256
# literals, 60 distances, 28 lengths.
DEFAULT_RUNS = [(10, 9), (1, 7), (1, 9), (1, 7), (19, 9), (1, 7), (13, 8), (1, 7), (11, 8), (1, 7), (33, 8),
                (1, 7), (35, 8), (128, 10), (16, 6), (12, 7), (6, 8), (10, 9), (16, 10), (9, 4), (9, 5), (10, 6)]
END_OF_BLOCK = 64001
LONGEST = 35482


def default_lengths():
    lengths = []
    for count, length in DEFAULT_RUNS:
        lengths += [length] * count
    return lengths


def canonical_codes(lengths):
    """Codes by length, then symbol, from the top of a 13-bit space: {symbol: (code, bits)}."""
    codes, nxt = {}, 0
    for length in range(1, 14):
        for s, l in enumerate(lengths):
            if l == length:
                codes[s] = (nxt >> (13 - length), length)
                nxt += 1 << (13 - length)
    return codes


LENGTHS = default_lengths()
MAIN = canonical_codes(LENGTHS[:316])
LENGTH_CODES = canonical_codes(LENGTHS[316:])


def length_bases():
    bases, nxt = [], 3
    for count, bits in [(8, 0), (8, 1), (8, 3), (1, 6), (1, 9), (1, 11), (1, 15)]:
        for _ in range(count):
            bases.append((nxt, bits))
            nxt += 1 << bits
    return bases


LENGTH_BASES = length_bases()


class Bits:
    """Bits, the first most significant, packed in little-endian 16-bit words."""

    def __init__(self):
        self.words = bytearray()
        self.acc = 0
        self.count = 0

    def put(self, value, bits):
        for i in range(bits - 1, -1, -1):
            self.acc = self.acc << 1 | (value >> i & 1)
            self.count += 1
            if self.count == 16:
                self.words += struct.pack("<H", self.acc)
                self.acc = self.count = 0

    def done(self):
        if self.count:
            self.put(0, 16 - self.count)
        # A reader looks 13 bits ahead of the last code.
        self.words += b"\0\0"
        return bytes(self.words)


def put_distance(out, distance):
    for group in range(4):
        j = (distance >> (4 * group)) - 1
        if 0 <= j < 15 and distance - ((j + 1) << (4 * group)) < (1 << (4 * group)):
            code, bits = MAIN[256 + group * 15 + j]
            out.put(code, bits)
            out.put(distance - ((j + 1) << (4 * group)), 4 * group)
            return
    raise ValueError(distance)


def put_length(out, length):
    for s, (base, bits) in enumerate(LENGTH_BASES):
        if base <= length < base + (1 << bits):
            code, n = LENGTH_CODES[s]
            out.put(code, n)
            out.put(length - base, bits)
            return
    raise ValueError(length)


def match_at(data, i, distance):
    """A length that repeats what lies distance bytes back (not always the longest)."""
    if i < distance:
        return 0
    length = min(LONGEST, len(data) - i)
    while length >= 3 and data[i:i + length] != data[i - distance:i - distance + length]:
        length //= 2
    return length if length >= 3 else 0


def encode(data, runs=True, period=None):
    """One block with the default code: literals, and runs as matches one byte back (or
    period bytes back)."""
    out = Bits()
    out.put(1, 1)  # a block follows
    out.put(0, 1)  # with the default code
    i = 0
    while i < len(data):
        distance, run = 1, 0
        if runs and i > 0:
            run = match_at(data, i, 1)
            if period and not run:
                distance, run = period, match_at(data, i, period)
        if run >= 3:
            put_distance(out, distance)
            put_length(out, run)
            i += run
        else:
            code, bits = MAIN[data[i]]
            out.put(code, bits)
            i += 1
    put_distance(out, END_OF_BLOCK)
    code, bits = LENGTH_CODES[0]
    out.put(code, bits)
    out.put(0, 1)  # no more blocks
    return out.done()


def fletcher(data):
    value = 0xA55A
    for i, b in enumerate(data):
        value ^= b << 8 if i & 1 else b
    return value


def dos_name(name):
    base, dot, ext = name.rpartition(".")
    if not dot or not base:
        base, ext = name, ""
    return base.encode("latin-1")[:8].ljust(8, b" ") + ext.encode("latin-1")[:3].ljust(3, b" ")


def os_meta(parent, attrib, name, tagged=False):
    # 1996-06-01 12:00:00
    return struct.pack("<IBHH", parent, attrib, 12 << 11, (16 << 9) | (6 << 5) | 1) + dos_name(name) + bytes(
        [0, 1 if tagged else 0])


def data_of(m):
    if "repeat" in m:
        return b"x" * m["repeat"]
    return m.get("data", "").encode("latin-1")


def build(spec):
    if isinstance(spec, list):
        spec = {"members": spec}
    body = bytearray()  # what follows the two headers
    entries = bytearray()
    dirs = {}  # path prefix -> index
    next_dir = [100]

    def stream(data, deflate=True):
        at = 29 + len(body)
        coded = encode(data, deflate)
        body.extend(coded)
        return at, len(coded)

    for m in spec.get("masters", []):
        data = data_of(m)
        at, size = stream(data, m.get("deflate", True))
        entries.extend(bytes([3]) + struct.pack("<IIIIHH", m["index"], 0, len(data), 1, m.get("length", len(data)),
                                                0xDEDE))
        entries.extend(struct.pack("<IHI", size, m.get("method", 3), m.get("master", 0xDEDEDEDE)))
        entries.extend(struct.pack("<II", 1, at))

    for m in spec["members"]:
        for d in m.get("dirs", []):
            entries.extend(bytes([1]) + os_meta(d["parent"], 0x10, d["name"]) + struct.pack("<I", d["index"]))
        parts = [p for p in m["name"].replace("\\", "/").split("/") if p != ""]
        parent = 0
        for i in range(len(parts) - 1):
            key = "/".join(parts[:i + 1])
            if key not in dirs:
                dirs[key] = next_dir[0]
                next_dir[0] += 1
                entries.extend(bytes([1]) + os_meta(parent, 0x10, parts[i]) + struct.pack("<I", dirs[key]))
            parent = dirs[key]
        parent = m.get("parent", parent)
        name = parts[-1] if parts else ""
        if m.get("kind", "file") == "dir":
            entries.extend(bytes([1]) + os_meta(parent, 0x10, name) + struct.pack("<I", next_dir[0]))
            next_dir[0] += 1
            continue
        data = data_of(m)
        at, size = stream(data, m.get("deflate", True))
        check = fletcher(data) ^ (0x0101 if m.get("badcrc") else 0)
        tags = m.get("tags", [])
        entries.extend(bytes([2]) + os_meta(parent, m.get("attrib", 0x20), name, bool(tags)))
        entries.extend(struct.pack("<IH", m.get("length", len(data)), check))
        entries.extend(struct.pack("<IHI", size, m.get("method", 3), m.get("master", 1)))
        entries.extend(struct.pack("<II", m.get("volume", 1), at))
        for i, t in enumerate(tags):
            tag = t["tag"].encode("latin-1")[:15].ljust(16, b"\0")
            value = t["data"].encode("latin-1")
            entries.extend(tag + struct.pack("<IB", t.get("size", len(value)), 1 if i + 1 < len(tags) else 0) + value)
        if m.get("copies", 1) > 1:  # the same entry again and again (revisions)
            entries.extend(entries[-47:] * (m["copies"] - 1))

    entries.extend(bytes([4]) + bytes(17) + bytes(4))
    if "cut_directory" in spec:
        entries = entries[:spec["cut_directory"]]
    cdir_at = 29 + len(body)
    coded = encode(bytes(entries), True, 47)
    body.extend(struct.pack("<IHI", len(coded), 3, spec.get("cdir_master", 1)) + coded)
    component = 16 + len(body)
    fhead = struct.pack("<III", 0x1A324355, component, (component + 0x01B2C3D4) & 0xFFFFFFFF) + b"\0"
    xhead = struct.pack("<IIHBHHB", spec.get("cdir_volume", 1), cdir_at, fletcher(bytes(entries)), 0, 203,
                        spec.get("needed", 200), 0)
    return fhead + xhead + bytes(body) + fhead
