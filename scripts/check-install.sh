#!/usr/bin/env bash
# Checks Quarvo as users get it: the build that ships (no sanitizers, the stand-ins linked
# dynamically, no tests) installed with `cmake --install` into a temporary prefix, and as the
# Debian package (linted by lintian --pedantic, which fails the check on an error and shows
# its warnings; installed with apt-get, which checks its Depends, then removed again; as
# root only). Each installed quarvo runs on a copy of the sample file area while the build
# tree is out of reach, and must make the list the build tree's quarvo makes. Also lints the
# manual page.
#   check-install.sh [BUILD_DIR]   default build-release; a build already configured there
#                                  (with sanitizers off) is reused as it is
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
build=$root/${1:-build-release}
jobs=$(nproc)

fail() { echo "check-install: $*" >&2; exit 1; }
[ ! -e "$build.hidden" ] || fail "$build.hidden is left from a run that was broken off: move it back to $build"

# The manual page: no warning from the formatter.
warnings=$(groff -man -ww -z man/quarvo.1 2>&1)
[ -z "$warnings" ] || fail "man/quarvo.1: $warnings"
echo "check-install: man/quarvo.1 formats without a warning"

if [ ! -f "$build/CMakeCache.txt" ]; then
  cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DQUARVO_TESTS=OFF >/dev/null
fi
grep -q '^QUARVO_SANITIZE:BOOL=ON' "$build/CMakeCache.txt" && fail "$build is a sanitizer build"
grep -q '^QUARVO_STATIC_OUTSIDE:BOOL=ON' "$build/CMakeCache.txt" &&
  fail "$build links the stand-ins statically; the package links them dynamically (configure it with -DQUARVO_STATIC_OUTSIDE=OFF)"
cmake --build "$build" -j"$jobs" >/dev/null

# Runs one quarvo on a fresh copy of the sample area; prints the list it made, or fails.
list_made_by() {
  local quarvo=$1 area list
  area=$(mktemp -d /tmp/quarvo-check-XXXXXX)
  cp samples/files/* "$area"/
  # A UC2 archive, read by our own reader against the dictionary installed beside it.
  cp tests/outside/uc2/diz_root.uc2 "$area"/DIZROOT.UC2
  (cd "$area" && env -u COMSPEC "$quarvo" '*.*' /O:Y /MB) >"$area.log" 2>&1 ||
    fail "$quarvo ended with exit code $? (log: $area.log)"
  grep -q "Could not execute unpacker" "$area.log" && fail "$quarvo ran no unpacker (log: $area.log)"
  list=$(find "$area" -maxdepth 1 -iname descript.ion)
  [ -n "$list" ] || fail "$quarvo made no list in $area"
  cat "$list"
  rm -rf "$area" "$area.log"
}

# Moves the build tree out of reach while an installed quarvo runs, and back afterwards.
hide_build() { mv "$build" "$build.hidden"; trap 'mv "$build.hidden" "$build"' EXIT; }
show_build() { mv "$build.hidden" "$build"; trap - EXIT; }

expected=$(mktemp)
list_made_by "$build/bin/quarvo" >"$expected"
# Every kind of archive the area holds was read: zip, lzh, arj (in-process), zoo (unar),
# uc2 (our own reader and the dictionary).
for name in demo.zip games.lzh tools.arj bbsdoor.zoo dizroot.uc2; do
  grep -q "^$name " "$expected" || fail "the build tree's quarvo gave no entry for $name"
done

# cmake --install into a temporary prefix.
prefix=$(mktemp -d /tmp/quarvo-prefix-XXXXXX)
cmake --install "$build" --prefix "$prefix" >/dev/null
for f in bin/quarvo libexec/quarvo/command libexec/quarvo/unpackers/pkunzip share/man/man1/quarvo.1.gz \
         share/quarvo/uc2/SUPER.DAT share/quarvo/uc2/LGPL-3.0.txt share/doc/quarvo/copyright \
         share/doc/quarvo/changelog.gz; do
  [ -f "$prefix/$f" ] || fail "cmake --install put no $f"
done
cmp -s "$prefix/share/quarvo/uc2/SUPER.DAT" data/uc2/SUPER.DAT || fail "the installed UC2 dictionary differs"
hide_build
cmp -s "$expected" <(list_made_by "$prefix/bin/quarvo") ||
  fail "the quarvo installed in $prefix made another list than the build tree's"
show_build
rm -rf "$prefix"
echo "check-install: cmake --install: the installed quarvo made the same list"

# The Debian package.
(cd "$build" && rm -f quarvo_*.deb && cpack -G DEB >/dev/null)
deb=$(ls "$build"/quarvo_*.deb)
depends=$(dpkg-deb -f "$deb" Depends)
echo "check-install: $(basename "$deb"), Depends: $depends"
for dep in unar libc6; do
  [[ ", $depends," == *", $dep"[\ ,]* ]] || fail "the package does not depend on $dep"
done
# arj is read in-process: 7-Zip is only the tests' reference.
[[ ", $depends," != *", 7zip"[\ ,]* ]] || fail "the package depends on 7zip"
# libarchive comes from dpkg-shlibdeps, through the dynamically linked stand-ins.
[[ ", $depends," == *", libarchive13"[\ ,]* ]] || fail "the package does not depend on libarchive13"
# lintian: every tag fixed or overridden with its reason (packaging/lintian-overrides); an
# error fails the check, the rest is shown.
lint_rc=0
lint=$(lintian --pedantic --display-info --display-experimental --fail-on error "$deb" 2>&1) || lint_rc=$?
lint=$(grep -v '^running with root privileges' <<<"$lint" || true)
if [ "$lint_rc" != 0 ]; then
  echo "$lint" >&2
  fail "lintian reports errors (exit code $lint_rc)"
elif [ -n "$lint" ]; then
  echo "check-install: lintian --pedantic reports:"
  echo "$lint"
else
  echo "check-install: lintian --pedantic: nothing to report"
fi
if [ "$(id -u)" != 0 ]; then
  echo "check-install: not root, so the package is not installed here"
elif dpkg-query -W -f='${Status}' quarvo 2>/dev/null | grep -q "install ok installed"; then
  echo "check-install: a quarvo package is installed already; it is left as it is"
else
  export DEBIAN_FRONTEND=noninteractive
  (cd "$build" && apt-get install -y -qq "./$(basename "$deb")" >/dev/null)
  hide_build
  cmp -s "$expected" <(list_made_by /usr/bin/quarvo) ||
    fail "the packaged /usr/bin/quarvo made another list than the build tree's"
  show_build
  [ -f /usr/share/man/man1/quarvo.1.gz ] || fail "the package installs no manual page"
  apt-get remove -y -qq quarvo >/dev/null
  [ ! -e /usr/bin/quarvo ] || fail "apt-get remove left /usr/bin/quarvo"
  echo "check-install: package: installed, the packaged quarvo made the same list, removed"
fi
rm -f "$expected"
