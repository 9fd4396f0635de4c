#!/usr/bin/env bash
# Runs every benchmark program of a build tree (build/ unless named) and sums up which met
# their targets. Exits non-zero when one missed a target or could not measure.
set -u
build=${1:-build}
shopt -s nullglob
benches=()
for file in "$build"/bench_*; do
  [ -f "$file" ] && [ -x "$file" ] && benches+=("$file")
done
if [ ${#benches[@]} -eq 0 ]; then
  echo "no benchmark programs in $build; build it first (make bench does)" >&2
  exit 2
fi
status=0
summary=()
for bench in "${benches[@]}"; do
  name=$(basename "$bench")
  echo "== $name"
  "$bench"
  rc=$?
  case $rc in
    0) result="targets hold" ;;
    1) result="TARGET MISSED" ;;
    *) result="could not measure (exit $rc)" ;;
  esac
  summary+=("$name: $result")
  [ $rc -eq 0 ] || status=1
  echo
done
echo "== summary"
printf '  %s\n' "${summary[@]}"
exit $status
