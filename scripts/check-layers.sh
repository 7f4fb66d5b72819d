#!/usr/bin/env bash
# Checks which folders may include which: each subsystem includes only itself and the
# layers below it, so that platform/ stays the bottom and nothing includes upwards.
#   platform  <- nothing above it
#   geodb, config  <- platform
#   filter  <- geodb, config, platform
#   host  <- platform (the hosts never include the filters they load)
#   iis  <- config, platform
#   panel  <- iis, config, platform
#   tools  <- host, iis, geodb, config, platform
#   tests, bench, fuzz  <- anything
# Test code (*_test.cpp and testing/ folders) may also include host/, to run a filter
# library in the in-process host. Prints each include that breaks a rule; exit 1 if any.
set -euo pipefail
cd "$(dirname "$0")/.."

declare -A allowed=(
  [platform]="platform"
  [geodb]="geodb platform"
  [config]="config platform"
  [filter]="filter geodb config platform"
  [host]="host platform"
  [iis]="iis config platform"
  [panel]="panel iis config platform"
  [tools]="tools host iis geodb config platform"
)

failures=0
while IFS= read -r file; do
  folder=${file%%/*}
  [ -n "${allowed[$folder]+set}" ] || continue
  layers=" ${allowed[$folder]} "
  case $file in
    *_test.cpp | */testing/*) layers+="host " ;;
  esac
  while IFS= read -r included; do
    target=${included%%/*}
    if [[ $layers != *" $target "* ]]; then
      echo "$file includes \"$included\": $folder may include only${layers% }" >&2
      failures=$((failures + 1))
    fi
  done < <(sed -n 's/^[[:space:]]*#[[:space:]]*include[[:space:]]*"\([a-z0-9_]*\/[^"]*\)".*/\1/p' "$file")
done < <(git ls-files '*.c' '*.cc' '*.cpp' '*.h' '*.def')

if [ "$failures" -ne 0 ]; then
  echo "check-layers: $failures include(s) cross the layers" >&2
  exit 1
fi
echo "check-layers: every include keeps to its layer"
