#!/usr/bin/env bash
# Installs what Quarvo needs on Debian (run as root; only missing packages are fetched).
#   install-deps.sh        everything: build, run, tests, benchmarks, fuzzing
#   install-deps.sh run    only what building and running Quarvo needs
set -euo pipefail
packages=(
  # build
  cmake g++ make pkg-config
  # the unpacker stand-ins: libarchive reads zip and lzh in-process (linked statically,
  # with the compression libraries beside it); arj archives through 7-Zip; zoo and pak
  # through unar/lsar
  libarchive-dev libzstd-dev liblzma-dev libbz2-dev zlib1g-dev nettle-dev 7zip unar
)
if [ "${1:-all}" != run ]; then
  packages+=(
    # tests, benchmarks, fuzzing
    googletest libgtest-dev libgmock-dev libbenchmark-dev clang libclang-rt-14-dev libvterm-dev
    python3 zip unzip attr hyperfine time
    # archivers that make the tests' archives (arj, jlha) and the benchmarks' baselines
    arj jlha-utils lhasa
    # the manual page's lint (groff) and the Debian package's Depends (dpkg-shlibdeps)
    groff-base dpkg-dev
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
