#!/bin/sh
# Times the list lookup (a name that is not there) against grep -c over the same file,
# and the removal against grep -v of the same file into another and an fsync of it, on
# lists of 10,000 and 1,000,000 entries; the peak memory of both for both sizes; one
# append on the larger list; and the cost of the list's lock per file.
#
#   bench/desclist/run.sh [BUILD_DIR] [WORK_DIR]
#
# BUILD_DIR (default build-bench) is configured with -DQUARVO_BENCH=ON if needed;
# WORK_DIR (default a new directory under /tmp) holds the lists.
set -eu
src=$(cd "$(dirname "$0")/../.." && pwd)
build=${1:-$src/build-bench}
work=${2:-$(mktemp -d /tmp/desclist-bench-XXXXXX)}
mkdir -p "$work"
# As root this installs what is missing; as another user it names it and stops.
bash "$src/scripts/install-deps.sh" bench

cmake -S "$src" -B "$build" -DQUARVO_BENCH=ON -DQUARVO_TESTS=OFF -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build" -j6 --target desclist_bench bench_list_lock >/dev/null 2>&1
bench=$build/bin/desclist_bench

dos() { printf 'C:%s\\' "$(printf '%s' "$1" | tr / '\\')"; }

for n in 10000 1000000; do
  dir=$work/list$n
  mkdir -p "$dir"
  python3 "$src/bench/desclist/make_list.py" "$n" "$dir/master.ion"
  cp "$dir/master.ion" "$dir/descript.ion"
  d=$(dos "$dir")
  echo "== $n entries, $(stat -c %s "$dir/descript.ion") bytes, on $(df -T "$dir" | awk 'NR==2{print $2}')"

  # hyperfine -N splits at spaces and takes a backslash as an escape: quote the DOS path.
  # grep -c ends with 1 when nothing matched (-i).
  hyperfine -N -i --warmup 3 --style basic \
    -n "lookup (not found)" "$bench lookup '$d' nothere.zip" \
    -n "grep -c" "grep -c nothere.zip $dir/descript.ion" 2>&1 | grep -v -e '^ *$' -e Warning

  # Each removal drops one entry of a fresh copy of the list (made before each run, not
  # timed) and puts the new list in place synced, as grep -v into a file and an fsync
  # of it do.
  hyperfine --warmup 2 --style basic \
    --prepare "cp $dir/master.ion $dir/descript.ion" \
    -n "removal" "$bench remove '$d' f0000007.zip" \
    -n "grep -v + fsync" "grep -v f0000007.zip $dir/master.ion > $dir/copy.ion; sync $dir/copy.ion" \
    2>&1 | grep -v -e '^ *$'

  for op in lookup remove; do
    rss=$(/usr/bin/time -f %M "$bench" $op "$d" nothere.zip 2>&1 >/dev/null | tail -1)
    echo "peak memory, $op: ${rss} KiB"
  done
done

# One append on the 1,000,000-entry list (append and fsync of the list, and whatever
# else an append costs), timed inside the program over 200 appends; the list is put
# back afterwards.
dir=$work/list1000000
cp "$dir/master.ion" "$dir/descript.ion"
sync
"$bench" append "$(dos "$dir")" 200
cp "$dir/master.ion" "$dir/descript.ion"

"$build/bin/bench_list_lock" --benchmark_min_time=0.5
