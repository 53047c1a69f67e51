#!/usr/bin/env bash
# Builds the fuzz targets of the strict PDF reader and runs each under afl-fuzz.
#   scripts/fuzz.sh --quick     a bounded number of executions per target (CI)
#   scripts/fuzz.sh [SECONDS]   each target for SECONDS (default 600)
# Fails when a target crashes or hangs; the inputs that did are listed. Afterwards every input
# the runs kept is replayed through the same entry points in the AddressSanitizer + UBSan build
# of the unit tests (the "asan" preset), which fails on any sanitizer report or leak.
# FUZZ_BUILD_DIR and ASAN_BUILD_DIR override the build folders of the two presets.
set -euo pipefail
cd "$(dirname "$0")/.."

quick=0
seconds=600
case "${1:-}" in
  --quick) quick=1 ;;
  "") ;;
  *) seconds="$1" ;;
esac

build_dir="${FUZZ_BUILD_DIR:-build/fuzz}"
targets=(tokenizer object_parser document_open object_fetch content_scan)
seeds=libs/tunsel-grommet/fuzz/seeds

cmake --preset fuzz -B "$build_dir" >/dev/null
binaries=()
for target in "${targets[@]}"; do binaries+=("strict_${target}_fuzz"); done
cmake --build "$build_dir" -j "$(nproc)" --target "${binaries[@]}"

export AFL_SKIP_CPUFREQ=1 AFL_I_DONT_CARE_ABOUT_MISSING_CRASHES=1 AFL_NO_UI=1 AFL_NO_AFFINITY=1
export AFL_QUIET=1
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

failed=0
for target in "${targets[@]}"; do
  binary="$build_dir/libs/tunsel-grommet/strict_${target}_fuzz"
  out="$work/$target"
  if [ "$quick" = 1 ]; then
    limits=(-E 4000 -V 20)
  else
    limits=(-V "$seconds")
  fi
  echo "fuzz: $target"
  if ! afl-fuzz -i "$seeds/$target" -o "$out" -m none -t 2000 "${limits[@]}" -- "$binary" \
      >"$work/$target.log" 2>&1; then
    echo "fuzz: afl-fuzz failed for $target" >&2
    tail -n 20 "$work/$target.log" >&2
    failed=1
    continue
  fi
  stats="$out/default/fuzzer_stats"
  [ -f "$stats" ] && grep -E '^(execs_done|corpus_count)' "$stats" | sed 's/^/  /'
  for kind in crashes hangs; do
    found=$(find "$out/default/$kind" -name 'id:*' 2>/dev/null | head -n 20)
    if [ -n "$found" ]; then
      echo "fuzz: $target has $kind:" >&2
      mkdir -p "$build_dir/fuzz-findings/$target/$kind"
      for f in $found; do
        cp "$f" "$build_dir/fuzz-findings/$target/$kind/"
        echo "  $build_dir/fuzz-findings/$target/$kind/$(basename "$f")" >&2
      done
      failed=1
    fi
  done
done
# Sanitizer replay of everything the runs kept (the afl-instrumented targets have no sanitizer).
asan_dir="${ASAN_BUILD_DIR:-build/asan}"
replay="$work/replay"
for target in "${targets[@]}"; do
  mkdir -p "$replay/$target"
  cp "$seeds/$target"/* "$replay/$target/"
  for kind in queue crashes hangs; do
    find "$work/$target/default/$kind" -maxdepth 1 -name 'id:*' -type f -exec cp {} "$replay/$target/" \; 2>/dev/null || true
  done
done
[ -f "$asan_dir/build.ninja" ] || cmake --preset asan -B "$asan_dir" >/dev/null
cmake --build "$asan_dir" -j "$(nproc)" --target tunsel-grommet_tests
echo "fuzz: replaying $(find "$replay" -type f | wc -l) inputs under AddressSanitizer + UBSan"
if ! TUNSEL_FUZZ_REPLAY_DIR="$replay" ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 \
    UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
    "$asan_dir/libs/tunsel-grommet/tunsel-grommet_tests" --gtest_filter='FuzzSeeds.*' >"$work/replay.log" 2>&1; then
  echo "fuzz: sanitizer replay failed" >&2
  tail -n 40 "$work/replay.log" >&2
  failed=1
fi
exit "$failed"
