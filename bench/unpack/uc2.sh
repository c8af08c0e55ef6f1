#!/bin/sh
# The cost of describing a small UC2 archive against a zip of the same members: whole
# runs of quarvo over an area of 200 copies of tests/outside/uc2/diz_root.uc2 (1,008 bytes,
# made by UC.EXE; its three members coded against masters coded against the SuperMaster)
# and over one of 200 zips of its three input files. In a run the unpacker worker reads
# and checks the dictionary once, at its start; each call decodes the central directory
# and FILE_ID.DIZ's master. Beside it, the same call started as a program each time
# (command processor and stand-in, which then reads the dictionary per call), as
# run.sh measures pkunzip. Needs hyperfine and zip.
#
#   bench/unpack/uc2.sh [BUILD_DIR]     (default: build-unpack-bench, built Release)
set -eu
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
build=${1:-$root/build-unpack-bench}
count=${ARCHIVES:-200}
if [ ! -x "$build/bin/quarvo" ] || [ ! -x "$build/bin/unpackers/uc" ]; then
  cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DQUARVO_TESTS=OFF >/dev/null
fi
cmake --build "$build" -j"$(nproc)" --target quarvo quarvo_outside >/dev/null

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
mkdir -p "$scratch/uc2" "$scratch/zip" "$scratch/stage" "$scratch/work"
inputs=$root/tests/outside/uc2/inputs
cp "$inputs/DATA.BIN" "$inputs/FILE_ID.DIZ" "$inputs/README.TXT" "$scratch/stage/"
(cd "$scratch/stage" && zip -q -X ../one.zip FILE_ID.DIZ README.TXT DATA.BIN)
# Quarvo passes over files of 1,000 bytes or less: a zip comment makes up the rest.
size=$(stat -c %s "$scratch/one.zip")
if [ "$size" -le 1000 ]; then
  printf '%*s\n' $((1010 - size)) '' | zip -q -z "$scratch/one.zip"
fi
i=0
while [ $i -lt "$count" ]; do
  n=$(printf '%04d' $i)
  cp "$root/tests/outside/uc2/diz_root.uc2" "$scratch/uc2/A$n.UC2"
  cp "$scratch/one.zip" "$scratch/zip/A$n.ZIP"
  i=$((i + 1))
done
ls -l "$root/tests/outside/uc2/diz_root.uc2" "$scratch/one.zip" >&2

# Each run describes every archive anew.
for kind in uc2 zip; do
  cat > "$scratch/$kind.sh" <<SH
cd "$scratch/$kind" && rm -f descript.ion && env -u COMSPEC "$build/bin/quarvo" '*.*' /O:Y >/dev/null
SH
done
work_dos="C:$(printf '%s' "$scratch/work" | tr / '\\')\\"
cat > "$scratch/started_uc2.sh" <<SH
cd "$scratch/uc2"
W='$work_dos'
for f in A*.UC2; do "$build/bin/command" "/c uc e \$f \$W file_id.diz desc.sdi" || exit 1; done
SH
cat > "$scratch/started_zip.sh" <<SH
cd "$scratch/zip"
W='$work_dos'
for f in A*.ZIP; do "$build/bin/command" "/c pkunzip -d -o \$f file_id.diz desc.sdi \$W" || exit 1; done
SH

# Both describe every archive, with the same entry.
sh "$scratch/uc2.sh" && sh "$scratch/zip.sh"
test "$(grep -c '' "$scratch/uc2/descript.ion")" = "$count"
test "$(sed 's/^[^ ]* //' "$scratch/uc2/descript.ion" | sort -u)" = "$(sed 's/^[^ ]* //' "$scratch/zip/descript.ion" | sort -u)"
grep -q "ROOT FILE_ID.DIZ" "$scratch/uc2/descript.ion"

hyperfine --warmup 1 --runs "${RUNS:-10}" -N --export-json "$scratch/result.json" \
  -n "quarvo, uc2" "sh $scratch/uc2.sh" -n "quarvo, zip" "sh $scratch/zip.sh" \
  -n "started, uc2" "sh $scratch/started_uc2.sh" -n "started, zip" "sh $scratch/started_zip.sh" >&2
python3 - "$scratch/result.json" "$count" <<'PY'
import json, sys
results = {x["command"]: x for x in json.load(open(sys.argv[1]))["results"]}
n = int(sys.argv[2])
# Wall time, and the CPU time of everything the runs started (user + system), which a
# busy machine disturbs less.
for way in ("quarvo", "started"):
    u, z = results[f"{way}, uc2"], results[f"{way}, zip"]
    wall_u, wall_z = u["median"] / n * 1e3, z["median"] / n * 1e3
    cpu_u, cpu_z = (u["user"] + u["system"]) / n * 1e3, (z["user"] + z["system"]) / n * 1e3
    print(f"{way}: uc2 {wall_u:.3f} ms, zip {wall_z:.3f} ms per archive (median wall, ratio {wall_u / wall_z:.2f}); "
          f"CPU uc2 {cpu_u:.3f} ms, zip {cpu_z:.3f} ms (ratio {cpu_u / cpu_z:.2f})")
PY
