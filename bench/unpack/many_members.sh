#!/bin/sh
# One description call of the pkunzip stand-in on zips of 100,000 members, through our
# command processor: one of 100,000 FILE_ID.DIZ members (a name landing 100,000 times
# over), one of 100,000 A.MOD members with one FILE_ID.DIZ last. Needs hyperfine and
# python3; the archives are made here and removed afterwards.
#
#   bench/unpack/many_members.sh [BUILD_DIR]   (default: build-unpack-bench, built Release)
#
# Aim: each call under 1 s.
set -eu
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
build=${1:-$root/build-unpack-bench}
if [ ! -x "$build/bin/command" ] || [ ! -x "$build/bin/unpackers/pkunzip" ]; then
  cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DQUARVO_TESTS=OFF >/dev/null
  cmake --build "$build" -j"$(nproc)" --target quarvo_outside >/dev/null
fi
members=${MEMBERS:-100000}

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
mkdir -p "$scratch/files" "$scratch/work"
python3 - "$scratch/files" "$members" <<'PY'
import sys, warnings, zipfile
warnings.simplefilter("ignore")  # the repeated names are the point
folder, count = sys.argv[1], int(sys.argv[2])
with zipfile.ZipFile(f"{folder}/DIZ.ZIP", "w", zipfile.ZIP_DEFLATED) as z:
    for i in range(count):
        z.writestr("FILE_ID.DIZ", f"Description {i}\r\n")
with zipfile.ZipFile(f"{folder}/MOD.ZIP", "w", zipfile.ZIP_DEFLATED) as z:
    for i in range(count):
        z.writestr("A.MOD", b"M.K." + bytes(80))
    z.writestr("FILE_ID.DIZ", "The one description\r\n")
PY

work_dos="C:$(printf '%s' "$scratch/work" | tr / '\\')\\"
for zip in DIZ MOD; do
  cat > "$scratch/$zip.sh" <<SH
cd "$scratch/files"
W='$work_dos'
"$build/bin/command" "/c pkunzip -d -o $zip.ZIP file_id.diz desc.sdi \$W" >/dev/null 2>&1
rm -f "$scratch/work/"*
SH
done
# The description really lands.
cd "$scratch/files"
"$build/bin/command" "/c pkunzip -d -o MOD.ZIP file_id.diz desc.sdi $work_dos" >/dev/null
test -s "$scratch/work/FILE_ID.DIZ"
rm -f "$scratch/work/"*
ls -l "$scratch/files" >&2

hyperfine --warmup 1 --runs "${RUNS:-5}" -N --export-json "$scratch/result.json" \
  -n "$members FILE_ID.DIZ" "sh $scratch/DIZ.sh" -n "$members A.MOD" "sh $scratch/MOD.sh" >&2
python3 - "$scratch/result.json" <<'PY'
import json, sys
for x in json.load(open(sys.argv[1]))["results"]:
    print(f"{x['command']}: {x['mean']:.3f} s (aim: under 1 s)")
PY
