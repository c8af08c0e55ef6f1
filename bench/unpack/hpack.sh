#!/bin/sh
# The cost of a description call on a small HPACK archive against the same call on a zip
# of the same members, both through our command processor and stand-ins: 1,000 copies
# of tests/outside/fixtures/hpack/diz_root.hpk (made by HPACK 0.79: FILE_ID.DIZ and
# README.TXT packed, DATA.BIN stored) against 1,000 zips of its three members. Then one
# unified archive whose wanted member follows 128 KiB of packed data (method_unified.hpk
# of ../shared/archives, when it is there). Needs hyperfine and zip.
#
#   bench/unpack/hpack.sh [BUILD_DIR]     (default: build-unpack-bench, built Release)
set -eu
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
build=${1:-$root/build-unpack-bench}
bash "$root/scripts/install-deps.sh" bench
if [ ! -x "$build/bin/command" ] || [ ! -x "$build/bin/unpackers/hpack" ]; then
  cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DQUARVO_TESTS=OFF >/dev/null
  cmake --build "$build" -j"$(nproc)" --target quarvo_outside >/dev/null
fi
fixtures=$root/tests/outside/fixtures/hpack

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
mkdir -p "$scratch/files" "$scratch/stage" "$scratch/work"
cp "$fixtures/inputs/FILE_ID.DIZ" "$fixtures/inputs/README.TXT" "$fixtures/inputs/DATA.BIN" "$scratch/stage/"
(cd "$scratch/stage" && zip -q -X "$scratch/one.zip" README.TXT FILE_ID.DIZ DATA.BIN)
i=0
while [ $i -lt 1000 ]; do
  n=$(printf '%04d' $i)
  cp "$fixtures/diz_root.hpk" "$scratch/files/H$n.HPK"
  cp "$scratch/one.zip" "$scratch/files/Z$n.ZIP"
  i=$((i + 1))
done

work_dos="C:$(printf '%s' "$scratch/work" | tr / '\\')\\"
cat > "$scratch/hpack.sh" <<SH
cd "$scratch/files"
W='$work_dos'
for f in H*.HPK; do
  "$build/bin/command" "/c hpack x -oa -zs \$f \$W file_id.diz desc.sdi" || exit 1
done
SH
cat > "$scratch/zip.sh" <<SH
cd "$scratch/files"
W='$work_dos'
for f in Z*.ZIP; do
  "$build/bin/command" "/c pkunzip -d -o \$f file_id.diz desc.sdi \$W" || exit 1
done
SH
# The description really lands, both ways, and is the same.
sh "$scratch/hpack.sh"
cmp "$scratch/work/FILE_ID.DIZ" "$fixtures/inputs/FILE_ID.DIZ"
rm -f "$scratch/work/"*
sh "$scratch/zip.sh"
cmp "$scratch/work/FILE_ID.DIZ" "$fixtures/inputs/FILE_ID.DIZ"

hyperfine --warmup 1 --runs "${RUNS:-10}" -N --export-json "$scratch/result.json" \
  -n hpack "sh $scratch/hpack.sh" -n zip "sh $scratch/zip.sh" >&2
python3 - "$scratch/result.json" <<'PY'
import json, sys
# Wall time, and the CPU time (user and system), which a busy machine disturbs less.
res = {x["command"]: x for x in json.load(open(sys.argv[1]))["results"]}
for name in ("hpack", "zip"):
    x = res[name]
    print(f"{name + ':':6} {x['mean']:.3f} ms per archive, CPU {x['user'] + x['system']:.3f} ms")
print(f"ratio: {res['hpack']['mean'] / res['zip']['mean']:.2f} (wall), "
      f"{(res['hpack']['user'] + res['hpack']['system']) / (res['zip']['user'] + res['zip']['system']):.2f} (CPU)")
PY

# One call each, many times over: the CPU time and page faults of a call, which a busy
# machine disturbs less than the wall time of a loop.
if perf stat -e task-clock true >/dev/null 2>&1; then
  for kind in hpack zip; do
    if [ $kind = hpack ]; then call="/c hpack x -oa -zs H0000.HPK $work_dos file_id.diz desc.sdi"
    else call="/c pkunzip -d -o Z0000.ZIP file_id.diz desc.sdi $work_dos"; fi
    (cd "$scratch/files" && perf stat -r "${CALLS:-300}" -x, -e task-clock,page-faults "$build/bin/command" "$call" \
      2>"$scratch/perf.$kind" >/dev/null)
    awk -F, -v k=$kind '$3 == "task-clock" { t = $1 } $3 == "page-faults" { f = $1 }
      END { printf "%s: %.3f ms CPU, %d page faults per call\n", k, t, f }' "$scratch/perf.$kind"
  done
fi

unified=$root/../shared/archives/hpack/method_unified.hpk
if [ -f "$unified" ]; then
  # RANDOM.BIN comes after FILE_ID.DIZ and BIGTEXT.TXT, 64 KiB each unpacked: all
  # three decode.
  unified_dos="C:$(printf '%s' "$(cd "$(dirname "$unified")" && pwd)/method_unified.hpk" | tr / '\\')"
  cat > "$scratch/unified.sh" <<SH
W='$work_dos'
"$build/bin/command" "/c hpack x -oa -zs $unified_dos \$W random.bin"
SH
  sh "$scratch/unified.sh"
  test -s "$scratch/work/RANDOM.BIN"
  hyperfine --warmup 2 --runs "${RUNS:-10}" -N -n unified "sh $scratch/unified.sh" --export-json "$scratch/u.json" >&2
  python3 - "$scratch/u.json" <<'PY'
import json, sys
r = json.load(open(sys.argv[1]))["results"][0]
print(f"unified, the third of three 64 KiB members: {r['mean'] * 1e3:.2f} ms per call")
PY
fi
