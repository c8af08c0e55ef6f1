#!/usr/bin/env bash
# Builds Quarvo and runs it on a copy of the sample file area: every file of the area is
# described, old entries are replaced (/O:Y) with a backup (/MB), and each new entry is
# shown as a BBS file list shows it (/T). The copy is left for you to look at.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
if [ "$(id -u)" = 0 ]; then
  bash "$root/scripts/install-deps.sh" run
fi
cmake -S "$root" -B "$root/build" -DQUARVO_TESTS=OFF >/dev/null
cmake --build "$root/build" -j"$(nproc)" >/dev/null
area=$(mktemp -d /tmp/quarvo-files-XXXXXX)
cp "$root"/samples/files/* "$area"/
cd "$area"
"$root/build/bin/quarvo" '*.*' /O:Y /MB /T "$@"
echo
echo "The file area is $area; its new list:"
cat -v "$area/descript.ion" 2>/dev/null || cat -v "$area/DESCRIPT.ION"
