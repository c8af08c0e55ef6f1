#!/usr/bin/env bash
# A /S run over a generated file area of 2,000 archives in 20 directories (zip, arj and
# lzh mixed, half with an old entry, /O:Y /MB), against the bare host-tool extractions
# of the same members, with Quarvo's own CPU time as a share of the whole.
#
#   bash bench/pipeline/run.sh [runs]        (QUARVO_BENCH_DIRS, QUARVO_BENCH_PER_DIR)
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build="$root/build-bench"
# As root this installs what is missing; as another user it names it and stops.
bash "$root/scripts/install-deps.sh" bench
cmake -S "$root" -B "$build" -DQUARVO_TESTS=OFF -DCMAKE_BUILD_TYPE=Release >/dev/null
log=$(mktemp)
cmake --build "$build" -j"$(nproc)" >"$log" 2>&1 || { cat "$log"; exit 1; }
rm -f "$log"
exec python3 "$root/bench/pipeline/bench.py" "$build/bin" "${1:-3}"
