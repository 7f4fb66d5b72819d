#!/usr/bin/env bash
# Soak of the nginx ISAPI host module running QuovaraFilter.so; run by hand, not in CI:
#
#   bash bench/soak.sh [--minutes N] [--workers N] [--connections N]
#
# Starts, in a folder of its own under /tmp, a small nginx upstream application and a
# front nginx with the module and the filter (a real country database from tor-geoipdb,
# 20 headers on every request, visitors from the US redirected on /index.html), then runs
# wrk at full speed against the front for N minutes (default 10) while, every 30 s, a new
# database file is renamed over the one the configuration names and nginx is reloaded.
# It samples the workers' resident memory every 5 s and at the end checks:
#   - no error answer: no status 5xx and no request that timed out; requests on
#     connections that a graceful reload closed are counted and reported, not failures;
#   - no worker crash and no alert in nginx's error log;
#   - worker memory flat: the workers of the last generation no larger than those of the
#     first (at the same age) by more than 10% and 4 MiB;
#   - every line of the filter's log whole, and every redirect answered logged.
# Uses the build in $QUOVARA_BUILD (default ./build), building what it needs with -j4.
set -euo pipefail
cd "$(dirname "$0")/.."
REPO=$PWD
BUILD=${QUOVARA_BUILD:-$REPO/build}
NGINX=$(command -v nginx || echo /usr/sbin/nginx)
. "$REPO/scripts/servers.sh"
. "$REPO/bench/nginx-bench.sh"
MINUTES=10
WORKERS=4
CONNECTIONS=128
RELOAD_EVERY=30
SAMPLE_EVERY=5

while [ $# -gt 0 ]; do
  case $1 in
    --minutes) MINUTES=$2; shift 2 ;;
    --workers) WORKERS=$2; shift 2 ;;
    --connections) CONNECTIONS=$2; shift 2 ;;
    *) echo "usage: $0 [--minutes N] [--workers N] [--connections N]" >&2; exit 2 ;;
  esac
done

WORK=$(mktemp -d /tmp/quovara-soak-XXXXXX)
export QUOVARA_ROOT=$WORK/root
PIDS=()

trap stop_all EXIT

# The filter's machine: two database files to take turns, configuration, registry values,
# registration.
prepare_filter() {
  mkdir -p "$WORK/db"
  "$BUILD/tools/quovara" build-db --from tor --date 2026-01-01 /usr/share/tor/geoip "$WORK/a.bin" >/dev/null
  "$BUILD/tools/quovara" build-db --from tor --date 2026-01-02 /usr/share/tor/geoip "$WORK/b.bin" >/dev/null
  cp "$WORK/a.bin" "$WORK/db/country-ipv4.bin"
  write_filter_machine "$WORK/db/country-ipv4.bin"
}



# sample_rss ELAPSED: one line per serving worker of the front: "ELAPSED PID RSS_KB".
sample_rss() {
  local master pid
  master=$(cat "$WORK/front/nginx.pid")
  for pid in $(pgrep -P "$master"); do
    tr '\0' ' ' <"/proc/$pid/cmdline" 2>/dev/null | grep -q 'worker process *$' || continue
    echo "$1 $pid $(awk '/^VmRSS:/ { print $2 }' "/proc/$pid/status" 2>/dev/null || echo 0)"
  done >>"$WORK/rss.txt"
}

# The next database: the other file of the two, copied beside the one in use and renamed
# over it, then a graceful reload, whose new workers open the new file.
replace_database() {
  local next=$WORK/a.bin
  [ $(($1 % 2)) -eq 1 ] && next=$WORK/b.bin
  cp "$next" "$WORK/db/country-ipv4.bin.new"
  mv "$WORK/db/country-ipv4.bin.new" "$WORK/db/country-ipv4.bin"
  kill -HUP "$(cat "$WORK/front/nginx.pid")"
}

main() {
  echo "Building and preparing in $WORK ..."
  build
  prepare_filter
  APP_PORT=$(free_port); FRONT_PORT=$(free_port)
  nginx_conf app "$APP_PORT" $((2 * WORKERS)) '    location / { return 200 "application\n"; }'
  nginx_conf front "$FRONT_PORT" "$WORKERS" \
    '    location / { proxy_pass http://app; proxy_http_version 1.1; proxy_set_header Connection ""; }' \
    "$BUILD/host/nginx/ngx_http_isapi_module.so"
  start_nginx app "$APP_PORT"
  start_nginx front "$FRONT_PORT"
  curl -s -o /dev/null -w '%{http_code}\n' -H 'X-Forwarded-For: 8.8.8.8' -H 'Host: localhost' \
       "http://127.0.0.1:$FRONT_PORT/index.html" | grep -qx 302 ||
    { echo "the filter did not redirect the sample visitor" >&2; exit 1; }

  local seconds=$((MINUTES * 60)) start wrk_pid elapsed reloads=0 next_reload=$RELOAD_EVERY
  echo "== wrk for $MINUTES min, $CONNECTIONS connections, $WORKERS workers; database replaced and nginx reloaded every ${RELOAD_EVERY}s"
  : >"$WORK/rss.txt"
  wrk -t4 -c"$CONNECTIONS" -d"${seconds}s" --timeout 5s -s "$REPO/bench/soak.lua" \
      "http://127.0.0.1:$FRONT_PORT/" -- localhost >"$WORK/wrk.txt" 2>&1 &
  wrk_pid=$!
  start=$SECONDS
  while kill -0 "$wrk_pid" 2>/dev/null; do
    sleep "$SAMPLE_EVERY"
    elapsed=$((SECONDS - start))
    sample_rss "$elapsed"
    if [ "$elapsed" -ge "$next_reload" ] && [ "$elapsed" -lt $((seconds - 5)) ]; then
      reloads=$((reloads + 1))
      replace_database "$reloads"
      next_reload=$((next_reload + RELOAD_EVERY))
    fi
  done
  wait "$wrk_pid" || true
  cat "$WORK/wrk.txt"
  stop_all

  echo "== checks"
  local status=0
  python3 - "$WORK" "$reloads" "$RELOAD_EVERY" "$CONNECTIONS" <<'PY' || status=$?
import re, sys
work, reloads, period, connections = sys.argv[1], int(sys.argv[2]), int(sys.argv[3]), int(sys.argv[4])
failed = False
def report(ok, text):
    global failed
    failed |= not ok
    print("%s: %s" % ("ok" if ok else "FAIL", text))

wrk = open(work + "/wrk.txt").read()
total = int(re.search(r"(\d+) requests in", wrk).group(1))
ok2, redirects, errors, other = map(int, re.search(
    r"answers: (\d+) 2xx (\d+) 302 (\d+) 5xx (\d+) other", wrk).groups())
sock = dict(connect=0, read=0, write=0, timeout=0)
m = re.search(r"Socket errors: connect (\d+), read (\d+), write (\d+), timeout (\d+)", wrk)
if m:
    sock = dict(zip(("connect", "read", "write", "timeout"), map(int, m.groups())))
closed = sock["connect"] + sock["read"] + sock["write"]
print("requests: %d answered (%d 2xx, %d redirects, %d 5xx, %d other), %.0f/s" % (
    total, ok2, redirects, errors, other, float(re.search(r"Requests/sec:\s+([\d.]+)", wrk).group(1))))
report(errors == 0 and other == 0, "%d error answers (5xx or other)" % (errors + other))
report(sock["timeout"] == 0, "%d requests without an answer (timeouts)" % sock["timeout"])
print("info: %d reloads; %d connection errors (connect %d, read %d, write %d) on connections "
      "that the graceful reloads closed" % (reloads, closed, sock["connect"], sock["read"], sock["write"]))

log = open(work + "/front/error.log", errors="replace").read()
bad = [l for l in log.splitlines() if re.search(r"exited on signal|\[alert\]|\[crit\]|\[emerg\]", l)]
report(not bad, "no worker crash or alert in nginx's error log" + (": " + bad[0] if bad else ""))

# Memory: each worker's RSS at the sample nearest to 20 s of its generation's life.
samples = [tuple(map(int, l.split())) for l in open(work + "/rss.txt") if l.strip()]
generations = {}
for t, pid, rss in samples:
    generations.setdefault(t // period, {}).setdefault(pid, []).append((t, rss))
ages = []
for g in sorted(generations):
    at = g * period + 20
    values = []
    for pid, points in generations[g].items():
        best = min(points, key=lambda p: abs(p[0] - at))
        if abs(best[0] - at) <= 5:
            values.append(best[1])
    if values:
        ages.append((g, sum(values) / len(values)))
if len(ages) >= 2:
    first, last = ages[0][1], ages[-1][1]
    print("info: worker RSS at 20 s of each generation (KiB): " +
          ", ".join("%.0f" % v for _, v in ages))
    report(last <= first * 1.10 + 4096, "worker memory flat: first %.0f KiB, last %.0f KiB, peak %d KiB"
           % (first, last, max(s[2] for s in samples)))
else:
    report(False, "too few memory samples")

lines = open(work + "/log/quovara.log", "rb").read().decode("latin-1").split("\n")
if lines and lines[-1] == "":
    lines.pop()
whole = re.compile(r"^(\[\d{4}-\d\d-\d\d \d\d:\d\d:\d\d\] [^\[]*)?$")
broken = [l for l in lines if not whole.match(l)]
report(not broken, "%d log lines, %d broken%s" % (len(lines), len(broken),
       (", first: %r" % broken[0][:120]) if broken else ""))
logged = sum(1 for l in lines if l.endswith("] Redirection completed."))
# A redirect answered is logged; a redirect logged may have gone out on a connection
# that a reload closed, or still been in flight when wrk stopped.
report(redirects <= logged <= redirects + closed + connections,
       "%d redirects logged, %d redirect answers counted" % (logged, redirects))
started = sum(1 for l in lines if "] # Quovara ISAPI Filter (" in l and l.endswith(") started."))
stopped = sum(1 for l in lines if l.endswith("] # Quovara ISAPI Filter stopped."))
print("info: %d filter starts and %d stops logged" % (started, stopped))
sys.exit(1 if failed else 0)
PY
  echo "Files: $WORK"
  return "$status"
}

main "$@"
