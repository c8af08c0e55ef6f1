#!/bin/sh
# The per-archive cost of the description call through our command processor and the
# pkunzip stand-in, against Info-ZIP's unzip called directly, over 1,000 small zips
# with a FILE_ID.DIZ. Needs hyperfine, python3 and unzip.
#
#   bench/unpack/run.sh [BUILD_DIR]     (default: build-unpack-bench, built Release)
#
# Both loops run from the same shell, one child start per archive for unzip and one
# start (the command processor, which replaces itself with the stand-in) for ours: the
# cost of a call with a foreign COMSPEC, which the aim below is for. It holds for the
# static option (-DQUARVO_STATIC_OUTSIDE=ON) only; quarvo's own COMSPEC starts neither
# program (the unpacker worker runs both). outside/README.md has the figures.
set -eu
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
build=${1:-$root/build-unpack-bench}
# As root this installs what is missing; as another user it names it and stops.
bash "$root/scripts/install-deps.sh" bench
if [ ! -x "$build/bin/command" ] || [ ! -x "$build/bin/unpackers/pkunzip" ]; then
  cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DQUARVO_TESTS=OFF >/dev/null
  cmake --build "$build" -j"$(nproc)" --target quarvo_outside >/dev/null
fi

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
mkdir -p "$scratch/files" "$scratch/work"
python3 - "$scratch/files" <<'PY'
import sys, zipfile
folder = sys.argv[1]
for i in range(1000):
    with zipfile.ZipFile(f"{folder}/A{i:04d}.ZIP", "w", zipfile.ZIP_DEFLATED) as z:
        z.writestr("FILE_ID.DIZ", f"Archive number {i}\r\nA small test description.\r\n")
        z.writestr("README.TXT", "some text " * 200)
        z.writestr("PROGRAM.EXE", bytes(range(256)) * 8)
PY

work_dos="C:$(printf '%s' "$scratch/work" | tr / '\\')\\"
cat > "$scratch/ours.sh" <<SH
cd "$scratch/files"
W='$work_dos'
for f in A*.ZIP; do
  "$build/bin/command" "/c pkunzip -d -o \$f file_id.diz desc.sdi \$W" || exit 1
done
SH
cat > "$scratch/unzip.sh" <<SH
cd "$scratch/files"
for f in A*.ZIP; do
  unzip -qq -o -j -C "\$f" file_id.diz desc.sdi -d "$scratch/work"
done
true
SH

# The description really lands, both ways.
sh "$scratch/ours.sh"
test -s "$scratch/work/FILE_ID.DIZ"
rm -f "$scratch/work/"*
sh "$scratch/unzip.sh" 2>/dev/null
test -s "$scratch/work/FILE_ID.DIZ"

hyperfine --warmup 1 --runs "${RUNS:-10}" -N --export-json "$scratch/result.json" \
  -n ours "sh $scratch/ours.sh" -n unzip "sh $scratch/unzip.sh" >&2
python3 - "$scratch/result.json" <<'PY'
import json, sys
results = json.load(open(sys.argv[1]))["results"]
r = {x["command"]: x["mean"] for x in results}
cpu = {x["command"]: x["user"] + x["system"] for x in results}
print(f"ours:  {r['ours'] / 1000 * 1e3:.3f} ms per archive ({cpu['ours'] / 1000 * 1e3:.3f} ms CPU)")
print(f"unzip: {r['unzip'] / 1000 * 1e3:.3f} ms per archive ({cpu['unzip'] / 1000 * 1e3:.3f} ms CPU)")
# On a busy machine the CPU ratio is the steadier one.
print(f"ratio: {r['ours'] / r['unzip']:.2f}, of CPU {cpu['ours'] / cpu['unzip']:.2f} "
      "(aim, for a static build: at most 1.30)")
PY
