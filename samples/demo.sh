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
# The list is code page 437 with CR LF line ends: shown decoded, as plain lines, with its
# hard spaces (byte 0xFF, no-break spaces) made visible.
list=$(find "$area" -maxdepth 1 -iname descript.ion)
echo "The file area is $area; its new list $(basename "$list") (hard spaces shown as ⍽):"
iconv -f CP437 -t UTF-8 "$list" | LC_ALL=C sed -e 's/\r$//' -e 's/\xc2\xa0/⍽/g'
