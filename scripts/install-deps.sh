#!/usr/bin/env bash
# Installs what Quarvo needs to build, run and be tested on Debian (run as root).
set -euo pipefail
packages=(
  # build
  cmake g++ make pkg-config
  # tests, benchmarks, fuzzing
  googletest libgtest-dev libgmock-dev libbenchmark-dev clang libclang-rt-14-dev libvterm-dev
  python3 zip unzip attr hyperfine time
  # the unpacker stand-ins: libarchive reads zip and lzh in-process; arj archives through
  # 7-Zip or arj; zoo and pak through unar/lsar. jlha makes lzh archives for the tests.
  libarchive-dev 7zip arj unar jlha-utils lhasa
  # the static libraries beside libarchive's readers, for the statically linked stand-ins
  libzstd-dev liblzma-dev libbz2-dev zlib1g-dev nettle-dev
)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if ((${#missing[@]})); then
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y -qq "${missing[@]}"
fi
