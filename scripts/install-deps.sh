#!/usr/bin/env bash
# Installs what Quarvo needs on Debian (run as root; only missing packages are fetched).
#   install-deps.sh        building, running, the tests and fuzzing (what scripts/test.sh needs)
#   install-deps.sh run    only what building and running Quarvo needs
#   install-deps.sh bench  everything, and what the benchmarks need besides
set -euo pipefail
group=${1:-test}
case $group in
  run | test | bench) ;;
  *) echo "usage: install-deps.sh [run|test|bench]" >&2; exit 2 ;;
esac
packages=(
  # build
  cmake g++ make pkg-config nlohmann-json3-dev
  # the unpacker stand-ins: libarchive reads zip and lzh in-process (linked dynamically);
  # arj is read by our own code; zoo and pak through unar/lsar
  libarchive-dev nettle-dev unar
  # the manual page, read from the source with man -l
  man-db
)
if [ "$group" != run ]; then
  packages+=(
    # tests and fuzzing
    googletest libgtest-dev libgmock-dev clang libclang-rt-14-dev libvterm-dev
    python3 zip attr
    # archivers that make the tests' archives; 7-Zip, the reference that the tests and
    # the fuzzer compare our arj decoders with
    arj jlha-utils 7zip
    # the manual page's lint (groff), the Debian package's Depends (dpkg-shlibdeps) and
    # cpack's look at the binaries (file)
    groff-base dpkg-dev file
    # the package's lint (lintian --pedantic, in scripts/check-install.sh)
    lintian
  )
fi
if [ "$group" = bench ]; then
  packages+=(
    # the benchmark programs, the timers, and the host tools they are measured against
    libbenchmark-dev hyperfine time unzip lhasa
    # parting Quarvo's CPU time from the host tools' (bench/shell_loop)
    linux-perf
    # the static libraries beside libarchive's, for the statically linked stand-ins
    # (-DQUARVO_STATIC_OUTSIDE=ON) that bench/unpack measures against the dynamic ones
    libzstd-dev liblzma-dev libbz2-dev zlib1g-dev
  )
fi
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if ((${#missing[@]})) && [ "$(id -u)" != 0 ]; then
  echo "install-deps.sh: missing Debian packages (install them as root): ${missing[*]}" >&2
  exit 1
fi
if ((${#missing[@]})); then
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y -qq "${missing[@]}"
fi
