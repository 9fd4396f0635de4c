#!/usr/bin/env bash
# Builds the libFuzzer targets of tests/fuzz (clang, coverage, address and undefined-behaviour
# sanitizers) and runs each over a fresh copy of its seed corpus for the given seconds.
# Fails on a crash, a leak, a hang, a broken invariant or any sanitizer report; the input
# that did it is kept in $FUZZ_BUILD/runs/<target>/findings/.
#
#   scripts/fuzz.sh [seconds-per-target]      (default 20; FUZZ_BUILD defaults to build-fuzz)
set -euo pipefail

seconds=${1:-20}
root=$(cd "$(dirname "$0")/.." && pwd)
build=${FUZZ_BUILD:-build-fuzz}
case "$build" in /*) ;; *) build=$root/$build ;; esac

cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ -DBRINDLECOURT_FUZZ=ON -DBRINDLECOURT_TESTS=OFF
cmake --build "$build" -j "$(nproc)" --target fuzz_targets

# Every report ends the run: a sanitizer that only printed would let a fault pass.
export ASAN_OPTIONS=detect_leaks=1:check_initialization_order=1:strict_init_order=1
export UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1
# The targets' scratch BBS directories go here, so that one left by a crash is found.
export TMPDIR=$build/tmp
rm -rf "$TMPDIR"
mkdir -p "$TMPDIR"

failed=()
for source in "$root"/tests/fuzz/*_fuzz.cpp; do
  name=$(basename "$source" _fuzz.cpp)
  seeds=$root/tests/fuzz/corpus/$name
  run=$build/runs/$name
  if [ ! -d "$seeds" ]; then
    echo "fuzz $name: no seed corpus in tests/fuzz/corpus/$name" >&2
    failed+=("$name")
    continue
  fi
  rm -rf "$run"
  mkdir -p "$run/corpus" "$run/findings"
  cp "$seeds"/* "$run/corpus/"
  status=0
  (cd "$run" && "$build/${name}_fuzz" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
    -artifact_prefix=findings/ -print_final_stats=1 corpus >log 2>&1) || status=$?
  # A report the run survived still counts.
  if grep -qE 'ERROR: (AddressSanitizer|LeakSanitizer|UndefinedBehaviorSanitizer|libFuzzer)|runtime error:|invariant broken' "$run/log"; then
    [ "$status" -ne 0 ] || status=1
  fi
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$run/log")
  if [ "$status" -ne 0 ]; then
    echo "fuzz $name: FAILED (exit $status); log $run/log, input in $run/findings/" >&2
    grep -E 'ERROR|runtime error|invariant broken|SUMMARY|Test unit written' "$run/log" | head -20 >&2 || true
    failed+=("$name")
  else
    echo "fuzz $name: ${runs:-?} inputs in ${seconds} s, nothing found"
  fi
done

if [ ${#failed[@]} -ne 0 ]; then
  echo "fuzz: failed: ${failed[*]}" >&2
  exit 1
fi
