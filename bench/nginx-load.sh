#!/usr/bin/env bash
# Load benchmark of the nginx ISAPI host module running QuovaraFilter.so; run by hand:
#
#   bash bench/nginx-load.sh [--duration SECONDS] [--rounds N] [--requests N]
#                            [--connections N] [--workers N] [--instructions N]
#                            [--ipdb6] [--log-variables]
#
# Starts, in a folder of its own under /tmp, a small nginx upstream application and three
# front nginx servers proxying to it, the same configuration with the module, without
# it, and with Debian's geoip2 module instead; the filter (a real country database from
# tor-geoipdb, 20 headers on every request) runs in the first. With --ipdb6 a fourth
# front, "with6", runs the filter on a machine of its own whose configuration also names
# tor-geoipdb's IPv6 database as IPDB6; its visitors are the same IPv4 ones, so that it
# shows what a second database costs the requests of the other family. The geoip2 front
# does the same work: the country's code and name looked up in a MaxMind DB file built from the
# same ranges (bench/tor-to-mmdb.pl), and the same 20 header names with values of the
# same lengths set with proxy_set_header (which also drops a client's own headers of
# those names). With --log-variables each front also writes an access log (buffered)
# whose lines hold the visitor's country code, name and city: the filter's front from
# its $isapi_ variables, geoip2's from its own (no city: "-"), the plain proxy's "-".
# Then:
#   1. side by side, ROUNDS rounds of wrk runs of DURATION seconds against each front, in
#      an order that turns each round: the requests per second with the filter as a share
#      of those without the module and of those with geoip2 (and with IPDB6 as a share of
#      those with the filter alone and of geoip2's);
#   1b. with --instructions N, each front once more as one process under callgrind
#      (valgrind), serving N requests on one connection after a warm-up: the user-space
#      instructions a request, a figure that the machine's load does not move; with
#      --log-variables, also the filter's front logging "-" for the three values, and
#      logging them from nginx's $http_ variables (the same texts: the request headers
#      as the filter left them), so that what the $isapi_ variables add shows;
#   2. REQUESTS requests over CONNECTIONS connections through the filter, one in ten
#      redirected for visitors from the US: no error, no worker crash, and every line of
#      the filter's log whole (several workers write it).
# Uses the build in $QUOVARA_BUILD (default ./build), building what it needs with -j4.
set -euo pipefail
cd "$(dirname "$0")/.."
REPO=$PWD
BUILD=${QUOVARA_BUILD:-$REPO/build}
NGINX=$(command -v nginx || echo /usr/sbin/nginx)
. "$REPO/scripts/servers.sh"
. "$REPO/bench/nginx-bench.sh"
DURATION=5
ROUNDS=5
REQUESTS=1000000
CONNECTIONS=256
WORKERS=2
INSTRUCTIONS=0
IPDB6=""
LOG_VARIABLES=0

while [ $# -gt 0 ]; do
  case $1 in
    --duration) DURATION=$2; shift 2 ;;
    --rounds) ROUNDS=$2; shift 2 ;;
    --requests) REQUESTS=$2; shift 2 ;;
    --connections) CONNECTIONS=$2; shift 2 ;;
    --workers) WORKERS=$2; shift 2 ;;
    --instructions) INSTRUCTIONS=$2; shift 2 ;;
    --ipdb6) IPDB6=yes; shift ;;
    --log-variables) LOG_VARIABLES=1; shift ;;
    *) echo "usage: $0 [--duration S] [--rounds N] [--requests N] [--connections N] [--workers N] [--instructions N] [--ipdb6] [--log-variables]" >&2
       exit 2 ;;
  esac
done

WORK=$(mktemp -d /tmp/quovara-load-XXXXXX)
export QUOVARA_ROOT=$WORK/root
PIDS=()

trap stop_all EXIT
# reuseport: the kernel spreads the connections evenly over the workers.
NGINX_LISTEN="backlog=4096 reuseport"

# The filter's machine: database, configuration, registry values, registration. With
# --ipdb6, the with6 front's machine beside it under $ROOT6, with the IPv6 database too
# (both log into the one log folder).
ROOT6=$WORK/root6
prepare_filter() {
  "$BUILD/tools/quovara" build-db --from tor /usr/share/tor/geoip "$WORK/country-ipv4.bin"
  write_filter_machine "$WORK/country-ipv4.bin"
  [ -n "$IPDB6" ] || return 0
  "$BUILD/tools/quovara" build-db --from tor --ipv6 /usr/share/tor/geoip6 "$WORK/country-ipv6.bin"
  QUOVARA_ROOT=$ROOT6 write_filter_machine "$WORK/country-ipv4.bin" "$WORK/country-ipv6.bin"
}

# The MaxMind DB file of the geoip2 front, from the same tor ranges as the filter's file
# and with its texts (after prepare_filter).
prepare_geoip2() {
  perl "$REPO/bench/tor-to-mmdb.pl" "$BUILD/tools/quovara" "$WORK/country-ipv4.bin" \
    4 /usr/share/tor/geoip "$WORK/country-ipv4.mmdb"
}

# The geoip2 front's http-level lookups, and its location: the 20 headers of the filter's
# type-1 answer, the code and name from the lookup, the other values as long as the
# filter's (its "unavailable" text, 0.00 for a number).
geoip2_http() {
  cat <<CONF
  geoip2 $WORK/country-ipv4.mmdb {
    \$geoip2_code source=\$remote_addr country iso_code;
    \$geoip2_name source=\$remote_addr country names en;
  }
CONF
}
geoip2_location() {
  local na="THIS PARAMETER IS UNAVAILABLE FOR SELECTED DATA FILE. PLEASE UPGRADE THE DATA FILE." h
  echo '    location / {'
  echo '      proxy_pass http://app; proxy_http_version 1.1; proxy_set_header Connection "";'
  echo "      proxy_set_header X-Country-Short \$geoip2_code;"
  echo "      proxy_set_header X-Country-Long \$geoip2_name;"
  for h in Region City Isp Domain Zipcode Timezone Netspeed IDD-Code Area-Code Weather-Code \
           Weather-Name MCC MNC Mobile-Brand Usage-Type; do
    echo "      proxy_set_header X-Country-$h \"$na\";"
  done
  for h in Latitude Longitude Elevation; do echo "      proxy_set_header X-Country-$h 0.00;"; done
  echo '    }'
}



# With --log-variables, the access log of front NAME, whose lines give VALUES after the
# visitor's address: log_format_of VALUES is the http-level format, access_log_of NAME the
# server-level log (buffered, as a busy server writes it). Empty otherwise.
log_format_of() {
  [ "$LOG_VARIABLES" -eq 0 ] || echo "  log_format bench '\$remote_addr $1';"
}
access_log_of() {
  [ "$LOG_VARIABLES" -eq 0 ] || echo "    access_log $WORK/$1/access.log bench buffer=64k;"
}

# worker_ticks NAME: CPU time (clock ticks) the front's workers have used so far.
worker_ticks() {
  local master pid total=0
  master=$(cat "$WORK/$1/nginx.pid")
  for pid in $(pgrep -P "$master"); do
    total=$((total + $(awk '{ print $14 + $15 }' "/proc/$pid/stat")))
  done
  echo "$total"
}

# measure NAME PORT: "RPS US" of one wrk run against the front NAME at PORT: requests
# per second, and the workers' CPU time per request in microseconds (less sensitive
# than the rate to other programs on a shared machine).
measure() {
  local before after out requests
  before=$(worker_ticks "$1")
  out=$(wrk -t2 -c64 -d"${DURATION}s" -s "$REPO/bench/nginx-load.lua" "http://127.0.0.1:$2/" \
        -- 0 plain localhost)
  after=$(worker_ticks "$1")
  requests=$(echo "$out" | awk '/ requests in / { print $1 }')
  echo "$(echo "$out" | awk '/^Requests\/sec:/ { print $2 }')" \
       "$(awk -v t=$((after - before)) -v n="$requests" -v hz="$(getconf CLK_TCK)" \
            'BEGIN { printf "%.2f", t * 1e6 / hz / n }')"
}

port_of() { case $1 in with) echo "$WITH_PORT" ;; without) echo "$WITHOUT_PORT" ;; geoip2) echo "$GEOIP2_PORT" ;; with6) echo "$WITH6_PORT" ;; esac; }
# root_of NAME: the machine root that the front NAME's filter reads.
root_of() { if [ "$1" = with6 ]; then echo "$ROOT6"; else echo "$QUOVARA_ROOT"; fi; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.3f", a / b }'; }

# requests PORT N: N requests on one keep-alive connection, each from a random visitor.
requests() {
  python3 - "$1" "$2" <<'PY'
import http.client, random, sys
port, n = int(sys.argv[1]), int(sys.argv[2])
random.seed(14)
c = http.client.HTTPConnection("127.0.0.1", port)
for _ in range(n):
    visitor = "%d.%d.%d.%d" % (random.randint(1, 223), random.randint(0, 255),
                               random.randint(0, 255), random.randint(1, 254))
    c.request("GET", "/page.html", headers={"Host": "localhost", "X-Forwarded-For": visitor})
    c.getresponse().read()
PY
}

# instructions NAME: the user-space instructions a request of front NAME, run as one
# process under callgrind, counted over $INSTRUCTIONS requests after 300 to warm up.
instructions() {
  local d=$WORK/$1 port pid total
  port=$(free_port)
  sed -e "s/^worker_processes .*/worker_processes 1;\nmaster_process off;/" \
      -e "s/listen 127.0.0.1:[0-9]*/listen 127.0.0.1:$port/" -e "s#^pid .*#pid $d/cg.pid;#" \
      "$d/nginx.conf" >"$d/cg.conf"
  QUOVARA_ROOT=$(root_of "$1") valgrind --tool=callgrind --callgrind-out-file="$d/callgrind.out" \
    "$NGINX" -p "$d/" -c "$d/cg.conf" -e "$d/error.log" >"$d/callgrind.log" 2>&1 &
  pid=$!
  quovara_wait_port "$port"
  requests "$port" 300
  callgrind_control --zero "$pid" >/dev/null 2>&1
  requests "$port" "$INSTRUCTIONS"
  callgrind_control --dump "$pid" >/dev/null 2>&1
  kill -QUIT "$pid"; wait "$pid" || true
  total=$(callgrind_annotate "$d/callgrind.out.1" 2>/dev/null | awk '/PROGRAM TOTALS/ { gsub(",", "", $1); print $1 }')
  awk -v t="$total" -v n="$INSTRUCTIONS" 'BEGIN { printf "%.0f", t / n }'
}

median() { printf '%s\n' "$@" | sort -g | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }

main() {
  echo "Building and preparing in $WORK ..."
  build
  prepare_filter
  prepare_geoip2
  APP_PORT=$(free_port); WITH_PORT=$(free_port); WITHOUT_PORT=$(free_port); GEOIP2_PORT=$(free_port)
  WITH6_PORT=$(free_port)
  local -a fronts=(with without geoip2)
  [ -z "$IPDB6" ] || fronts+=(with6)
  local proxy='    location / { proxy_pass http://app; proxy_http_version 1.1; proxy_set_header Connection ""; }'
  # The application gets four times the workers, so that the fronts are what is measured.
  nginx_conf app "$APP_PORT" $((4 * WORKERS)) '    location / { return 200 "application\n"; }'
  # The log formats name nginx variables, for nginx to read.
  # shellcheck disable=SC2016
  local module=$BUILD/host/nginx/ngx_http_isapi_module.so none='- "-" "-"' \
    isapi='$isapi_x_country_short "$isapi_x_country_long" "$isapi_x_country_city"' \
    geoip2='$geoip2_code "$geoip2_name" "-"'
  nginx_conf with "$WITH_PORT" "$WORKERS" "$(access_log_of with)"$'\n'"$proxy" "$module" \
    "$(log_format_of "$isapi")"
  [ -z "$IPDB6" ] ||
    nginx_conf with6 "$WITH6_PORT" "$WORKERS" "$(access_log_of with6)"$'\n'"$proxy" "$module" \
      "$(log_format_of "$isapi")"
  nginx_conf without "$WITHOUT_PORT" "$WORKERS" "$(access_log_of without)"$'\n'"$proxy" "" \
    "$(log_format_of "$none")"
  nginx_conf geoip2 "$GEOIP2_PORT" "$WORKERS" "$(access_log_of geoip2)"$'\n'"$(geoip2_location)" \
    /usr/lib/nginx/modules/ngx_http_geoip2_module.so \
    "$(geoip2_http)"$'\n'"$(log_format_of "$geoip2")"
  # Only counted by --instructions: the filter's front logging no values, and logging
  # them from nginx's own variables of the request headers (which hold the filter's
  # values once it has run, the client's where it did not).
  nginx_conf with-none "$WITH_PORT" "$WORKERS" "$(access_log_of with-none)"$'\n'"$proxy" \
    "$module" "$(log_format_of "$none")"
  nginx_conf with-http "$WITH_PORT" "$WORKERS" "$(access_log_of with-http)"$'\n'"$proxy" \
    "$module" "$(log_format_of "${isapi//\$isapi_/\$http_}")"
  start_nginx app "$APP_PORT"
  start_nginx with "$WITH_PORT"
  start_nginx without "$WITHOUT_PORT"
  start_nginx geoip2 "$GEOIP2_PORT"
  [ -z "$IPDB6" ] || QUOVARA_ROOT=$ROOT6 start_nginx with6 "$WITH6_PORT"

  # The filter answers: a visitor's country reaches the application.
  local name
  for name in with ${IPDB6:+with6}; do
    curl -s -o /dev/null -w '%{http_code}\n' -H 'X-Forwarded-For: 8.8.8.8' \
         "http://127.0.0.1:$(port_of "$name")/index.html" -H 'Host: localhost' | grep -qx 302 ||
      { echo "the filter of $name did not redirect the sample visitor" >&2; exit 1; }
  done

  echo "== 1. requests per second, $ROUNDS rounds of ${DURATION}s, 64 connections, $WORKERS workers"
  for name in "${fronts[@]}"; do wrk -t2 -c64 -d2s "http://127.0.0.1:$(port_of "$name")/" >/dev/null; done
  local rates_with=() rates_without=() rates_geoip2=() rates_with6=() r k m
  local us_with=() us_without=() us_geoip2=() us_with6=()
  local n=${#fronts[@]}
  for r in $(seq "$ROUNDS"); do
    # Turn the order every round, so that a drift of the machine's load hits every front.
    local line="round $r:"
    for k in $(seq 0 $((n - 1))); do
      name=${fronts[$(((r + k) % n))]}
      m=$(measure "$name" "$(port_of "$name")")
      eval "rates_$name+=(\"\${m% *}\"); us_$name+=(\"\${m#* }\")"
      line+=" $name ${m% *}/s (${m#* } us),"
    done
    echo "${line%,} (us: worker CPU a request)"
  done
  local a b g
  a=$(median "${rates_with[@]}"); b=$(median "${rates_without[@]}"); g=$(median "${rates_geoip2[@]}")
  echo "median rate: with the filter $a/s, without the module $b/s, geoip2 $g/s:" \
       "quovara/plain $(ratio "$a" "$b"), quovara/geoip2 $(ratio "$a" "$g"), geoip2/plain $(ratio "$g" "$b")"
  local rate6
  if [ -n "$IPDB6" ]; then
    rate6=$(median "${rates_with6[@]}")
    echo "median rate with IPDB6 set $rate6/s: with6/quovara $(ratio "$rate6" "$a")," \
         "with6/geoip2 $(ratio "$rate6" "$g")"
  fi
  a=$(median "${us_with[@]}"); b=$(median "${us_without[@]}"); g=$(median "${us_geoip2[@]}")
  echo "median worker CPU a request: with the filter $a us, without the module $b us, geoip2 $g us:" \
       "capacity quovara/plain $(ratio "$b" "$a"), quovara/geoip2 $(ratio "$g" "$a")"
  if [ -n "$IPDB6" ]; then
    rate6=$(median "${us_with6[@]}")
    echo "median worker CPU a request with IPDB6 set $rate6 us: capacity with6/quovara" \
         "$(ratio "$a" "$rate6"), with6/geoip2 $(ratio "$g" "$rate6")"
  fi

  if [ "$INSTRUCTIONS" -gt 0 ]; then
    echo "== 1b. user-space instructions a request (callgrind, one process, $INSTRUCTIONS requests)"
    local iw io ig
    iw=$(instructions with); io=$(instructions without); ig=$(instructions geoip2)
    echo "with the filter $iw, without the module $io, geoip2 $ig:" \
         "quovara/plain $(ratio "$iw" "$io"), quovara/geoip2 $(ratio "$iw" "$ig")," \
         "the module's own $((iw - io)), geoip2's own $((ig - io))"
    if [ -n "$IPDB6" ]; then
      local i6
      i6=$(instructions with6)
      echo "with IPDB6 set $i6: with6/quovara $(ratio "$i6" "$iw"), with6/geoip2 $(ratio "$i6" "$ig")," \
           "IPDB6's own $((i6 - iw))"
    fi
    if [ "$LOG_VARIABLES" -eq 1 ]; then
      local in ih
      in=$(instructions with-none); ih=$(instructions with-http)
      echo "the filter's front logging the three values from \$isapi_ variables $iw," \
           "\"-\" instead $in, the same values from \$http_ variables $ih:" \
           "logging the values adds $((iw - in)) ($(ratio "$((iw - in))" "$in") of a request)," \
           "\$isapi_ over \$http_ $((iw - ih)) ($(ratio "$((iw - ih))" "$ih"))"
    fi
  fi

  echo "== 2. $REQUESTS requests over $CONNECTIONS connections through the filter"
  local threads=4 out wrk_pid
  mkdir -p "$WORK/wrk"
  wrk -t"$threads" -c"$CONNECTIONS" -d3600s --timeout 10s -s "$REPO/bench/nginx-load.lua" \
      "http://127.0.0.1:$WITH_PORT/" -- $(( (REQUESTS + threads - 1) / threads )) mixed localhost \
      "$WORK/wrk" >"$WORK/wrk/output" &
  wrk_pid=$!
  while [ "$(find "$WORK/wrk" -name 'done-*' | wc -l)" -lt "$threads" ] && kill -0 "$wrk_pid" 2>/dev/null; do
    sleep 0.5
  done
  kill -INT "$wrk_pid" 2>/dev/null || true
  wait "$wrk_pid" || true
  out=$(cat "$WORK/wrk/output")
  echo "$out"
  stop_all
  local log=$WORK/log/quovara.log errors=$WORK/with/error.log
  echo "== checks"
  if echo "$out" | grep -q -E 'Socket errors|Non-2xx'; then echo "FAIL: wrk saw errors"; else echo "ok: no request failed"; fi
  if grep -q -E 'exited on signal|\[alert\]|\[crit\]|\[emerg\]' "$errors"; then
    echo "FAIL: a worker crashed or nginx raised an alert:"; grep -E 'exited on signal|\[alert\]|\[crit\]|\[emerg\]' "$errors" | head
  else
    echo "ok: no worker crash"
  fi
  # The callgrind runs of --instructions started each filter once more (three times
  # with --log-variables); the with6 front's workers log into the same folder.
  local started=$((WORKERS + (INSTRUCTIONS > 0) * (1 + 2 * LOG_VARIABLES)))
  [ -z "$IPDB6" ] || started=$((started + WORKERS + (INSTRUCTIONS > 0)))
  python3 - "$log" "$started" "$(echo "$out" | awk '/^redirects:/ { print $2 }')" "$CONNECTIONS" <<'PY'
import re, sys
path, workers, redirects = sys.argv[1], int(sys.argv[2]), int(sys.argv[3] or 0)
in_flight = int(sys.argv[4])
whole = re.compile(r"^(\[\d{4}-\d\d-\d\d \d\d:\d\d:\d\d\] [^\[]*)?$")
lines = open(path, "rb").read().decode("latin-1").split("\n")
if lines and lines[-1] == "":
    lines.pop()
broken = [l for l in lines if not whole.match(l)]
done = sum(1 for l in lines if l.endswith("] Redirection completed."))
stopped = sum(1 for l in lines if l.endswith("] # Quovara ISAPI Filter stopped."))
print("%s: %d log lines, %d broken%s" % ("ok" if not broken else "FAIL", len(lines), len(broken),
      (", first: %r" % broken[0][:120]) if broken else ""))
# A wrk thread that has its count stops reading: the requests it still had on its
# connections are served (and logged) without being counted.
print("%s: %d redirections logged, %d redirect responses counted" % (
      "ok" if redirects <= done <= redirects + in_flight else "FAIL", done, redirects))
print("%s: %d stopped lines for %d worker processes" % ("ok" if stopped == workers else "FAIL", stopped, workers))
PY
  echo "Files: $WORK"
}

main "$@"
