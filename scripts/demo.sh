#!/usr/bin/env bash
# The main job on built-in defaults: installs what is needed, builds the quovara tool,
# turns Debian's country data (tor-geoipdb, names from iso-codes) into IPv4 and IPv6
# databases and looks a few addresses up in them. Everything it makes goes under one
# folder: $QUOVARA_ROOT when set, else ./demo.
set -euo pipefail
cd "$(dirname "$0")/.."
REPO=$PWD
BUILD=$REPO/build
DEMO=${QUOVARA_ROOT:-$REPO/demo}
QUOVARA=$BUILD/tools/quovara
GEOIP4=/usr/share/tor/geoip
GEOIP6=/usr/share/tor/geoip6

demo_install() {
  . "$REPO/scripts/deps.sh"
  quovara_install_deps
}

demo_build() {
  cmake -S "$REPO" -B "$BUILD" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
  cmake --build "$BUILD" -j"$(nproc)" --target quovara
}

# demo_databases: $DEMO/db/country-ipv4.bin and country-ipv6.bin, type 1.
demo_databases() {
  mkdir -p "$DEMO/db"
  python3 "$REPO/scripts/geoip-to-csv.py" "$GEOIP4" "$DEMO/db/country-ipv4.csv"
  python3 "$REPO/scripts/geoip-to-csv.py" "$GEOIP6" "$DEMO/db/country-ipv6.csv"
  "$QUOVARA" build-db --type 1 "$DEMO/db/country-ipv4.csv" "$DEMO/db/country-ipv4.bin"
  "$QUOVARA" build-db --type 1 --ipv6 "$DEMO/db/country-ipv6.csv" "$DEMO/db/country-ipv6.bin"
}

demo_lookup() {
  echo "== quovara lookup, IPv4"
  "$QUOVARA" lookup --fields countryShort,countryLong "$DEMO/db/country-ipv4.bin" \
    81.2.69.160 8.8.8.8 1.1.1.1 193.0.6.139 127.0.0.1 not-an-address
  echo "== quovara lookup, IPv6"
  "$QUOVARA" lookup --fields countryShort,countryLong "$DEMO/db/country-ipv6.bin" \
    2001:4860:4860::8888 2a00:1450:4001:81b::200e 2001:67c:18::1 ::1
  echo "== one whole record"
  "$QUOVARA" lookup "$DEMO/db/country-ipv4.bin" 81.2.69.160
}

main() {
  demo_install
  demo_build
  demo_databases
  demo_lookup
  echo "Databases and CSV files are in $DEMO/db"
}

main "$@"
