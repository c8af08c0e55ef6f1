#!/usr/bin/env bash
# Tries the README's commands as a new user would on a fresh Debian 12: makes a Debian 12 root
# with debootstrap (from this machine's own apt sources), puts a clean clone of this repository's
# committed HEAD into it, and there
#   1. runs `bash scripts/test.sh` as an ordinary user, which must stop at once and name the
#      missing packages;
#   2. runs `bash samples/demo.sh` as root, then `bash scripts/test.sh` as root, as written,
#      and prints the wall time of each.
# Needs root (debootstrap, mounts, chroot). Not part of CI: run it whenever the scripts or the
# dependencies change.
#   fresh-root.sh [--cpus LIST] [--keep] [--with-shared] [DIR]
#     --cpus LIST    run the two commands under `taskset -c LIST` (say 0,1 for two cores)
#     --keep         leave the root in DIR afterwards (it is removed otherwise)
#     --with-shared  copy ../shared beside the clone, as a developer's checkout has it
#     DIR            where the root is made (default: a new folder under /var/tmp)
set -euo pipefail
cd "$(dirname "$0")/.."
project=$PWD

cpus= keep=0 with_shared=0 dir=
while (($#)); do
  case $1 in
    --cpus) cpus=$2; shift 2 ;;
    --keep) keep=1; shift ;;
    --with-shared) with_shared=1; shift ;;
    -*) echo "usage: fresh-root.sh [--cpus LIST] [--keep] [--with-shared] [DIR]" >&2; exit 2 ;;
    *) dir=$1; shift ;;
  esac
done
if [ "$(id -u)" != 0 ]; then
  echo "fresh-root.sh: needs root (it runs debootstrap, mounts /proc, /sys and /dev in the new" >&2
  echo "root and chroots into it); run it as root, e.g. with sudo" >&2
  exit 1
fi
if ! command -v debootstrap >/dev/null; then
  DEBIAN_FRONTEND=noninteractive apt-get install -y -qq debootstrap
fi

# The first Debian mirror this machine's apt uses (deb822 or one-line sources).
mirror=$(cat /etc/apt/sources.list.d/*.sources 2>/dev/null | awk '/^URIs:/ && $2 !~ /security/ {print $2; exit}')
if [ -z "$mirror" ]; then
  mirror=$(grep -hE '^deb ' /etc/apt/sources.list 2>/dev/null | grep -v security | awk '{print $2; exit}')
fi
mirror=${mirror:-http://deb.debian.org/debian}

[ -n "$dir" ] || dir=$(mktemp -d /var/tmp/quarvo-fresh-root-XXXXXX)
mkdir -p "$dir"
mounted=()
cleanup() {
  local i
  for ((i = ${#mounted[@]} - 1; i >= 0; i--)); do umount -l "${mounted[i]}" 2>/dev/null || true; done
  if [ "$keep" = 0 ]; then rm -rf "$dir"; else echo "fresh-root.sh: the root stays in $dir"; fi
}
trap cleanup EXIT

seconds_since() { echo $(($(date +%s) - $1)); }

start=$(date +%s)
echo "fresh-root.sh: debootstrap bookworm into $dir from $mirror"
debootstrap bookworm "$dir" "$mirror" >"$dir.debootstrap.log" 2>&1 ||
  { tail -n 20 "$dir.debootstrap.log"; exit 1; }
rm -f "$dir.debootstrap.log"
echo "fresh-root.sh: root made in $(seconds_since "$start") s"
# The machine's own sources (its mirror, its security suite), not debootstrap's one line.
cp -a /etc/apt/sources.list.d/*.sources "$dir/etc/apt/sources.list.d/" 2>/dev/null || true
[ ! -f /etc/apt/sources.list ] || cp /etc/apt/sources.list "$dir/etc/apt/sources.list"
cp /etc/resolv.conf "$dir/etc/resolv.conf" 2>/dev/null || true
for m in proc sys dev dev/pts; do
  mkdir -p "$dir/$m"
  case $m in
    proc) mount -t proc proc "$dir/proc" ;;
    *) mount --bind "/$m" "$dir/$m" ;;
  esac
  mounted+=("$dir/$m")
done

# A clean clone of what is committed, as CI takes it (no build trees, nothing uncommitted).
git clone -q --no-hardlinks "$project" "$dir/root/quarvo"
if [ "$with_shared" = 1 ] && [ -d "$project/../shared" ]; then
  cp -a "$project/../shared" "$dir/root/shared"
fi
# An ordinary user with a copy of its own.
chroot "$dir" useradd -m sysop
cp -a "$dir/root/quarvo" "$dir/home/sysop/quarvo"
chroot "$dir" chown -R sysop: /home/sysop/quarvo

run_in_root() { chroot "$dir" /usr/bin/env -i HOME=/root PATH=/usr/sbin:/usr/bin:/sbin:/bin TERM=dumb "$@"; }
pin=()
[ -z "$cpus" ] || pin=(taskset -c "$cpus")

echo "fresh-root.sh: 1. bash scripts/test.sh as the user sysop (must name what is missing)"
set +e
out=$(run_in_root su sysop -c 'cd ~/quarvo && bash scripts/test.sh' 2>&1)
rc=$?
set -e
echo "$out" | tail -n 3
if [ "$rc" = 0 ] || ! grep -q "missing Debian packages" <<<"$out"; then
  echo "fresh-root.sh: FAILED: as another user the tests did not stop with the missing packages" >&2
  exit 1
fi

status=0
for cmd in "bash samples/demo.sh" "bash scripts/test.sh"; do
  echo "fresh-root.sh: ${cmd} as root${cpus:+ on CPUs $cpus}"
  log=$dir/root/$(echo "$cmd" | tr ' /' '__').log
  start=$(date +%s)
  if run_in_root "${pin[@]}" bash -c "cd /root/quarvo && $cmd" >"$log" 2>&1; then
    echo "fresh-root.sh: passed in $(seconds_since "$start") s: $cmd"
    tail -n 2 "$log"
  else
    echo "fresh-root.sh: FAILED after $(seconds_since "$start") s: $cmd (its last lines:)"
    tail -n 30 "$log"
    status=1
    keep=1
  fi
done
exit $status
