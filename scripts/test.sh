#!/usr/bin/env bash
# Checks that every include points down the layer table, installs what the tests need,
# builds everything with AddressSanitizer and UBSan, runs every test, runs each fuzz
# target (built with clang's libFuzzer) for a short time, then checks the installed
# program and the Debian package (scripts/check-install.sh).
set -euo pipefail
cd "$(dirname "$0")/.."
# Include layering first: it takes a moment and needs no build.
python3 scripts/check-layers.py
bash scripts/install-deps.sh
jobs=$(nproc)

cmake -S . -B build-test -DQUARVO_SANITIZE=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build-test -j"$jobs"
ctest --test-dir build-test --output-on-failure -j"$jobs" --timeout 600 | tee build-test/ctest.log

if ls tests/fuzz/*.cpp >/dev/null 2>&1 && [ "${QUARVO_SKIP_FUZZ:-0}" != 1 ]; then
  cmake -S . -B build-fuzz -DQUARVO_FUZZ=ON -DQUARVO_TESTS=OFF \
        -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo
  cmake --build build-fuzz -j"$jobs"
  fuzzed=0
  for fuzzer in build-fuzz/bin/fuzz_*; do
    name=$(basename "$fuzzer" | sed 's/^fuzz_//')
    corpus=$(mktemp -d)
    cp -r "tests/fuzz/corpus/$name/." "$corpus/" 2>/dev/null || true
    echo "fuzzing $name for ${QUARVO_FUZZ_SECONDS:-20}s"
    (cd "$corpus" && "$OLDPWD/$fuzzer" -max_total_time="${QUARVO_FUZZ_SECONDS:-20}" \
        -max_len=4096 -print_final_stats=0 "$corpus" 2>&1 | tail -3)
    rm -rf "$corpus"
    fuzzed=$((fuzzed + 1))
  done
  echo "fuzz: $fuzzed targets ran without a failure"
fi
# The shipping build as users install it: cmake --install, the Debian package, the manual page.
bash scripts/check-install.sh
# The test runner's verdict, last.
grep -E "tests passed|tests failed" build-test/ctest.log
