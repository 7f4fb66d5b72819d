#!/usr/bin/env bash
# Builds the libFuzzer targets of fuzz/ with clang in build-fuzz and runs one of them (or
# each, for "all") for SECONDS, starting from its committed seed corpus. New inputs go to
# a scratch folder, never into fuzz/corpus; a finding is written to build-fuzz/findings/
# and ends the script with status 1. Prints the executions of each run.
#
#   bash scripts/fuzz.sh TARGET|all SECONDS [-- LIBFUZZER-OPTION...]
set -euo pipefail
cd "$(dirname "$0")/.."

if [ $# -lt 2 ]; then
  echo "usage: scripts/fuzz.sh TARGET|all SECONDS [-- LIBFUZZER-OPTION...]" >&2
  echo "targets: $(cd fuzz/corpus && echo fuzz_*)" >&2
  exit 2
fi
target=$1
seconds=$2
shift 2
[ "${1:-}" = "--" ] && shift

. scripts/deps.sh
quovara_install_deps clang-14 libclang-rt-14-dev

if [ "$target" = all ]; then
  targets=(fuzz/corpus/fuzz_*)
  targets=("${targets[@]#fuzz/corpus/}")
else
  targets=("$target")
fi
for t in "${targets[@]}"; do
  if [ ! -d "fuzz/corpus/$t" ]; then
    echo "scripts/fuzz.sh: no fuzz target $t" >&2
    exit 2
  fi
done

jobs=$(nproc)
[ "$jobs" -gt 4 ] && jobs=4
if [ ! -f build-fuzz/CMakeCache.txt ]; then
  CC=clang-14 CXX=clang++-14 cmake -S . -B build-fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DQUOVARA_FUZZ=ON -DQUOVARA_BENCH=OFF >/dev/null
fi
cmake --build build-fuzz -j"$jobs" --target "${targets[@]}" >/dev/null

findings=$PWD/build-fuzz/findings
mkdir -p "$findings"
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
failed=0
for t in "${targets[@]}"; do
  mkdir -p "$scratch/$t"
  log=$scratch/$t.log
  status=0
  (cd "$scratch" && "$OLDPWD/build-fuzz/fuzz/$t" -max_total_time="$seconds" -timeout=10 \
    -rss_limit_mb=2048 -print_final_stats=1 -artifact_prefix="$findings/$t-" "$@" \
    "$scratch/$t" "$OLDPWD/fuzz/corpus/$t") >"$log" 2>&1 || status=$?
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1)
  if [ "$status" -ne 0 ]; then
    failed=1
    echo "$t: FINDING after ${runs:-?} executions (exit $status); the input is in $findings/"
    grep -E 'fuzz finding|ERROR:|SUMMARY:' "$log" | head -5 || true
  else
    echo "$t: ${runs:-?} executions in $seconds s, no finding"
  fi
done
exit "$failed"
