#!/usr/bin/env bash
# Builds the libFuzzer targets of tests/fuzz (clang, coverage, address and undefined-behaviour
# sanitizers) and runs each over a fresh copy of its seed corpus for the given seconds.
# Fails on a crash, a leak, a hang, a broken invariant or any sanitizer report; the input
# that did it is kept in $FUZZ_BUILD/runs/<target>/findings/. Every failure is told on
# standard output as well as standard error, with the target, the report and the input, so
# that a CI log that keeps only one of them still says what went wrong.
#
#   scripts/fuzz.sh [seconds-per-target]      (default 20; FUZZ_BUILD defaults to build-fuzz)
set -euo pipefail

# Said on standard output, and on standard error too when that is somewhere else.
if [ /dev/stdout -ef /dev/stderr ]; then both=0; else both=1; fi
say() {
  printf '%s\n' "$*"
  [ "$both" -eq 0 ] || printf '%s\n' "$*" >&2
}
# What fails outside a target's run (the build, a copy) says so, with the command.
trap 'say "fuzz: FAILED (exit $?) at scripts/fuzz.sh line $LINENO: $BASH_COMMAND"' ERR

seconds=${1:-20}
root=$(cd "$(dirname "$0")/.." && pwd)
build=${FUZZ_BUILD:-build-fuzz}
case "$build" in /*) ;; *) build=$root/$build ;; esac
# One input may take this long before the fuzzer calls it a hang. Generous: on a machine
# loaded by parallel builds a sanitized input was seen to take seconds; a real hang still
# ends here, and is tried once more alone before it counts.
per_input=${FUZZ_INPUT_SECONDS:-60}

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

reports='ERROR: (AddressSanitizer|LeakSanitizer|UndefinedBehaviorSanitizer|libFuzzer)|runtime error:|invariant broken'

# The report of a failed run and the input that caused it, on both streams.
tell_failure() {
  local name=$1 run=$2 status=$3 text
  text=$(
    echo "fuzz $name: FAILED (exit $status); log $run/log, input in $run/findings/"
    echo "--- fuzz $name: report"
    if grep -qE "$reports|SUMMARY|Test unit written|deadly signal" "$run/log"; then
      grep -E "$reports|SUMMARY|Test unit written|deadly signal|^    #[0-9]" "$run/log" | head -40
    else
      # No report: the end of the log says why (a binary missing, a killed run).
      tail -n 20 "$run/log"
    fi
    local input
    for input in "$run"/findings/*; do
      [ -f "$input" ] || continue
      echo "--- fuzz $name: input $input ($(stat -c %s "$input") bytes; first 512 shown)"
      head -c 512 "$input" | od -A x -t x1z -v
      echo "    replay: (cd $run && $build/${name}_fuzz $input)"
    done
    echo "--- fuzz $name: end"
  )
  say "$text"
}

failed=()
for source in "$root"/tests/fuzz/*_fuzz.cpp; do
  name=$(basename "$source" _fuzz.cpp)
  seeds=$root/tests/fuzz/corpus/$name
  run=$build/runs/$name
  if [ ! -d "$seeds" ] || [ -z "$(ls -A "$seeds")" ]; then
    say "fuzz $name: FAILED: no seed corpus in tests/fuzz/corpus/$name"
    failed+=("$name")
    continue
  fi
  rm -rf "$run"
  mkdir -p "$run/corpus" "$run/findings"
  cp "$seeds"/* "$run/corpus/"
  status=0
  # Absolute places: a target that changes directory (into its scratch BBS) would otherwise
  # write the input that failed where nobody finds it.
  (cd "$run" && "$build/${name}_fuzz" -max_total_time="$seconds" -timeout="$per_input" -rss_limit_mb=2048 \
    -artifact_prefix="$run/findings/" -print_final_stats=1 "$run/corpus" >log 2>&1) || status=$?
  # A report the run survived still counts.
  if grep -qE "$reports" "$run/log"; then
    [ "$status" -ne 0 ] || status=1
  fi
  # A time-out alone is tried once more on its own: a load that passes is no hang.
  timeouts=("$run"/findings/timeout-*)
  if [ "$status" -ne 0 ] && [ -f "${timeouts[0]}" ] && ! grep -qE 'ERROR: (AddressSanitizer|LeakSanitizer|UndefinedBehaviorSanitizer)|runtime error:|invariant broken' "$run/log"; then
    again=0
    (cd "$run" && "$build/${name}_fuzz" -timeout="$per_input" -rss_limit_mb=2048 "${timeouts[@]}" >replay.log 2>&1) || again=$?
    if [ "$again" -eq 0 ] && ! grep -qE "$reports" "$run/replay.log"; then
      say "fuzz $name: an input took over ${per_input} s under load but ran through alone; not a hang (kept in $run/findings/)"
      status=0
    fi
  fi
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$run/log")
  if [ "$status" -ne 0 ]; then
    tell_failure "$name" "$run" "$status"
    failed+=("$name")
  else
    echo "fuzz $name: ${runs:-?} inputs in ${seconds} s, nothing found"
  fi
done

if [ ${#failed[@]} -ne 0 ]; then
  say "fuzz: failed: ${failed[*]}"
  exit 1
fi
