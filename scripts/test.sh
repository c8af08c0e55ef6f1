#!/usr/bin/env bash
# Checks that every include points down the layer table, installs what the tests need,
# then builds and tests two configurations with warnings as errors: one with
# AddressSanitizer and UBSan, and the one that ships (Release, stand-ins linked
# dynamically, no sanitizers). Runs each fuzz target (built with clang's libFuzzer) for a
# short time, then checks the installed program and the Debian package
# (scripts/check-install.sh, on the shipping build). The last lines are the test
# runner's verdicts.
set -euo pipefail
cd "$(dirname "$0")/.."
# The packages first: everything after this needs some of them (python3 included), and as
# another user this is what names the missing ones.
bash scripts/install-deps.sh
# Include layering next: it takes a moment and needs no build.
python3 scripts/check-layers.py
jobs=$(nproc)

# Builds one configuration in the folder $1 (cmake options after it) and runs every test.
build_and_test() {
  local dir=$1
  shift
  cmake -S . -B "$dir" -DQUARVO_WERROR=ON "$@"
  cmake --build "$dir" -j"$jobs"
  ctest --test-dir "$dir" --output-on-failure -j"$jobs" --timeout 600 | tee "$dir/ctest.log"
}
build_and_test build-test -DQUARVO_SANITIZE=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo
build_and_test build-release -DQUARVO_SANITIZE=OFF -DCMAKE_BUILD_TYPE=Release

if ls tests/fuzz/*.cpp >/dev/null 2>&1 && [ "${QUARVO_SKIP_FUZZ:-0}" != 1 ]; then
  cmake -S . -B build-fuzz -DQUARVO_FUZZ=ON -DQUARVO_TESTS=OFF -DQUARVO_WERROR=ON \
        -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo
  cmake --build build-fuzz -j"$jobs"
  fuzzed=0
  for fuzzer in build-fuzz/bin/fuzz_*; do
    name=$(basename "$fuzzer" | sed 's/^fuzz_//')
    corpus=$(mktemp -d)
    cp -r "tests/fuzz/corpus/$name/." "$corpus/" 2>/dev/null || true
    artifacts=$PWD/build-fuzz/artifacts/$name
    rm -rf "$artifacts" && mkdir -p "$artifacts"
    log=$PWD/build-fuzz/fuzz_$name.log
    echo "fuzzing $name for ${QUARVO_FUZZ_SECONDS:-20}s"
    # A run that ends well shows its coverage and its count of runs; a failing one shows all
    # of its log (the fault, its stack) and the input that caused it, which also stays in
    # $artifacts.
    if (cd "$corpus" && "$OLDPWD/$fuzzer" -max_total_time="${QUARVO_FUZZ_SECONDS:-20}" -max_len=4096 \
          -print_final_stats=0 -artifact_prefix="$artifacts/" "$corpus" >"$log" 2>&1); then
      grep -E "^#[0-9]+[[:space:]]+DONE|^Done " "$log" || tail -n 2 "$log"
    else
      cat "$log"
      for input in "$artifacts"/*; do
        [ -f "$input" ] || continue
        echo "input $input ($(stat -c %s "$input") bytes):"
        od -A d -c "$input"
      done
      echo "fuzz: $name failed"
      rm -rf "$corpus"
      exit 1
    fi
    rm -rf "$corpus"
    fuzzed=$((fuzzed + 1))
  done
  echo "fuzz: $fuzzed targets ran without a failure"
fi
# The shipping build as users install it: cmake --install, the Debian package, the manual page.
bash scripts/check-install.sh build-release
# The test runner's verdicts, last.
for dir in build-test build-release; do
  grep -E "tests passed|tests failed" "$dir/ctest.log"
done
