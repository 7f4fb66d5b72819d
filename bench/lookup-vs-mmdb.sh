#!/usr/bin/env bash
# Batch lookups side by side, run by hand: `quovara lookup --fields countryShort,countryLong`
# against a libmaxminddb loop doing the same work (bench/mmdb-lookup.c: one JSON line per
# address), both over the same country ranges (Debian's tor-geoipdb; the MaxMind DB file
# built from them by Debian's MaxMind DB writer for Perl, bench/tor-to-mmdb.pl), whole
# process, ADDRESSES addresses from standard input, IPv4 and IPv6:
#
#   bash bench/lookup-vs-mmdb.sh [--addresses N] [--rounds N]
#
# IPv4 addresses are random over the whole space, IPv6 ones random inside the file's
# ranges. Each round times both programs, alternating which goes first; the medians of the
# wall times and the throughput ratio (quovara's addresses per second over the loop's) are
# printed. Uses the build in $QUOVARA_BUILD (default ./build), building quovara with -j4.
set -euo pipefail
cd "$(dirname "$0")/.."
REPO=$PWD
BUILD=${QUOVARA_BUILD:-$REPO/build}
ADDRESSES=1000000
ROUNDS=5
while [ $# -gt 0 ]; do
  case $1 in
    --addresses) ADDRESSES=$2; shift 2 ;;
    --rounds) ROUNDS=$2; shift 2 ;;
    *) echo "usage: $0 [--addresses N] [--rounds N]" >&2; exit 2 ;;
  esac
done
WORK=$(mktemp -d /tmp/quovara-mmdb-XXXXXX)
trap 'rm -rf "$WORK"' EXIT

[ -f "$BUILD/CMakeCache.txt" ] || cmake -S "$REPO" -B "$BUILD" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$BUILD" -j4 --target quovara >/dev/null
QUOVARA=$BUILD/tools/quovara
cc -O2 -o "$WORK/mmdb-lookup" "$REPO/bench/mmdb-lookup.c" -lmaxminddb

echo "Preparing the files in $WORK ..."
for v in 4 6; do
  tor=/usr/share/tor/geoip; [ "$v" = 4 ] || tor=/usr/share/tor/geoip6
  flags=(); [ "$v" = 4 ] || flags=(--ipv6)
  "$QUOVARA" build-db --from tor "${flags[@]}" "$tor" "$WORK/country-ipv$v.bin" >/dev/null
  perl "$REPO/bench/tor-to-mmdb.pl" "$QUOVARA" "$WORK/country-ipv$v.bin" "$v" "$tor" "$WORK/country-ipv$v.mmdb"
done
python3 - "$WORK" "$ADDRESSES" <<'PY'
import ipaddress, random, sys
work, count = sys.argv[1], int(sys.argv[2])
random.seed(14)
with open(f"{work}/addresses-ipv4", "w") as out:
    out.writelines("%d.%d.%d.%d\n" % tuple(random.getrandbits(8) for _ in range(4))
                   for _ in range(count))
ranges = [[int(ipaddress.IPv6Address(a)) for a in line.split(",")[:2]]
          for line in open("/usr/share/tor/geoip6") if line.strip() and not line.startswith("#")]
with open(f"{work}/addresses-ipv6", "w") as out:
    out.writelines(str(ipaddress.IPv6Address(random.randint(*random.choice(ranges)))) + "\n"
                   for _ in range(count))
PY

# seconds COMMAND...: the wall time of one run, its output dropped.
seconds() {
  local begin end
  begin=$(date +%s.%N)
  "$@" >/dev/null
  end=$(date +%s.%N)
  awk -v a="$begin" -v b="$end" 'BEGIN { printf "%.3f", b - a }'
}
median() { printf '%s\n' "$@" | sort -g | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }

for v in 4 6; do
  q=() m=()
  for r in $(seq "$ROUNDS"); do
    if [ $((r % 2)) -eq 1 ]; then
      q+=("$(seconds "$QUOVARA" lookup --fields countryShort,countryLong "$WORK/country-ipv$v.bin" <"$WORK/addresses-ipv$v")")
      m+=("$(seconds "$WORK/mmdb-lookup" "$WORK/country-ipv$v.mmdb" <"$WORK/addresses-ipv$v")")
    else
      m+=("$(seconds "$WORK/mmdb-lookup" "$WORK/country-ipv$v.mmdb" <"$WORK/addresses-ipv$v")")
      q+=("$(seconds "$QUOVARA" lookup --fields countryShort,countryLong "$WORK/country-ipv$v.bin" <"$WORK/addresses-ipv$v")")
    fi
  done
  a=$(median "${q[@]}"); b=$(median "${m[@]}")
  echo "IPv$v, $ADDRESSES addresses, median of $ROUNDS: quovara lookup ${a} s, libmaxminddb loop ${b} s:" \
       "quovara $(awk -v a="$a" -v b="$b" 'BEGIN { printf "%.2f", b / a }')x the loop's throughput"
done
