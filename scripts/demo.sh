#!/usr/bin/env bash
# The main job on built-in defaults: installs what is needed, builds the quovara tool,
# turns Debian's country data (tor-geoipdb, names from iso-codes) into IPv4 and IPv6
# databases and looks a few addresses up in them. Then it writes a sample configuration
# (IPDB the IPv4 database, IPDB6 the IPv6 one) and its registry values, registers the
# filter with IIS 7's applicationHost.config and runs nginx with the ISAPI host module on
# 127.0.0.1:8080 in front of a small application that shows the headers it received,
# until Ctrl-C. Everything it makes goes under one folder: $QUOVARA_ROOT when set, else
# ./demo.
set -euo pipefail
cd "$(dirname "$0")/.."
REPO=$PWD
BUILD=$REPO/build
DEMO=${QUOVARA_ROOT:-$REPO/demo}
QUOVARA=$BUILD/tools/quovara
GEOIP4=/usr/share/tor/geoip
GEOIP6=/usr/share/tor/geoip6
NGINX=$(command -v nginx || echo /usr/sbin/nginx)
PORT=8080
UPSTREAM_PORT=8081
export QUOVARA_ROOT=$DEMO
. "$REPO/scripts/servers.sh"

demo_install() {
  . "$REPO/scripts/deps.sh"
  quovara_install_deps
}

demo_build() {
  cmake -S "$REPO" -B "$BUILD" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
  cmake --build "$BUILD" -j"$(nproc)" --target quovara QuovaraFilter ngx_http_isapi_module
}

# demo_databases: $DEMO/db/country-ipv4.bin and country-ipv6.bin, type 1.
demo_databases() {
  mkdir -p "$DEMO/db"
  "$QUOVARA" build-db --from tor "$GEOIP4" "$DEMO/db/country-ipv4.bin"
  "$QUOVARA" build-db --from tor --ipv6 "$GEOIP6" "$DEMO/db/country-ipv6.bin"
}

demo_lookup() {
  echo "== quovara lookup, IPv4"
  # The last address text is not one: its line is printed all the same, and the exit
  # status (1) tells of it.
  local status=0
  "$QUOVARA" lookup --fields countryShort,countryLong "$DEMO/db/country-ipv4.bin" \
    81.2.69.160 8.8.8.8 1.1.1.1 193.0.6.139 127.0.0.1 not-an-address || status=$?
  echo "(exit status $status: an address text was not an address)"
  echo "== quovara lookup, IPv6"
  "$QUOVARA" lookup --fields countryShort,countryLong "$DEMO/db/country-ipv6.bin" \
    2001:4860:4860::8888 2a00:1450:4001:81b::200e 2001:67c:18::1 ::1
  echo "== one whole record"
  "$QUOVARA" lookup "$DEMO/db/country-ipv4.bin" 81.2.69.160
}

# demo_configure: the filter's configuration file and the registry values that point
# at it and at the filter's folder, in the registry stand-in under $DEMO.
demo_configure() {
  mkdir -p "$DEMO/etc/quovara" "$DEMO/log"
  cat >"$DEMO/etc/quovara/quovara.ini" <<INI
[BaseConfig]
IPDB=$DEMO/db/country-ipv4.bin
isServerVar=1
Priority=High
Redirection=1
Logging=$DEMO/log
IPDB6=$DEMO/db/country-ipv6.bin
[ExtendInfo]
LogInfo=false
[Country]
us@localhost:$PORT/index.html=https://www.example.com/welcome-us
[MIMEType]
HTML page=.html
ASP page=.asp
[Domain]
localhost=localhost
[countryCode]
United States=US
United Kingdom=GB
[SearchRobot]
INI
  cat >"$DEMO/etc/quovara/registry.ini" <<REG
[HKEY_LOCAL_MACHINE\software\Quovara]
MyConfig=$DEMO/etc/quovara/quovara.ini
InstallDir=$BUILD/filter
REG
}

# demo_register: the filter in applicationHost.config, as the control panel registers it.
demo_register() {
  local config=$DEMO/etc/quovara/system/inetsrv/config/ApplicationHost.config
  if "$QUOVARA" iis --help >/dev/null 2>&1; then
    [ -f "$config" ] || "$QUOVARA" iis create --flavour iis7 >/dev/null
    "$QUOVARA" iis install --flavour iis7 >/dev/null
  else
    mkdir -p "$(dirname "$config")"
    cat >"$config" <<XML
<?xml version="1.0" encoding="UTF-8"?>
<configuration>
    <system.webServer>
        <isapiFilters>
        <filter name="QuovaraFilter.so" path="$BUILD/filter/QuovaraFilter.so" /></isapiFilters>
        <security>
            <isapiCgiRestriction notListedIsapisAllowed="false" notListedCgisAllowed="false">
            <add path="$BUILD/filter/QuovaraFilter.so" allowed="true" description="QuovaraFilter.so"/></isapiCgiRestriction>
        </security>
    </system.webServer>
</configuration>
XML
  fi
  echo "Filter registered in $config"
}

# demo_nginx_conf: nginx with the module, realip trusting loopback, proxying to the
# application; its files under $DEMO/nginx.
demo_nginx_conf() {
  local n=$DEMO/nginx user=""
  mkdir -p "$n/tmp"
  # Workers run as the user running the demo (root when it is root).
  [ "$(id -u)" -ne 0 ] || user="user root;"
  cat >"$n/nginx.conf" <<CONF
load_module $BUILD/host/nginx/ngx_http_isapi_module.so;
$user
daemon off;
worker_processes 2;
pid $n/nginx.pid;
error_log $n/error.log notice;
events { worker_connections 1024; }
http {
  access_log $n/access.log;
  client_body_temp_path $n/tmp/body;
  proxy_temp_path $n/tmp/proxy;
  fastcgi_temp_path $n/tmp/fastcgi;
  uwsgi_temp_path $n/tmp/uwsgi;
  scgi_temp_path $n/tmp/scgi;

  isapi_filters on;
  set_real_ip_from 127.0.0.1;
  set_real_ip_from ::1;
  real_ip_header X-Forwarded-For;

  server {
    listen 127.0.0.1:$PORT;
    server_name localhost;
    location / {
      proxy_pass http://127.0.0.1:$UPSTREAM_PORT;
    }
  }
}
CONF
}

demo_stop() {
  trap - INT TERM EXIT
  echo
  echo "Stopping nginx and the application..."
  # nginx finishes its requests, its workers unload the filter (its stopped line).
  if [ -n "${NGINX_PID:-}" ]; then
    kill -QUIT "$NGINX_PID" 2>/dev/null || true
    wait "$NGINX_PID" 2>/dev/null || true
  fi
  if [ -n "${UPSTREAM_PID:-}" ]; then
    kill "$UPSTREAM_PID" 2>/dev/null || true
    wait "$UPSTREAM_PID" 2>/dev/null || true
  fi
  echo "Stopped. The filter's log: $DEMO/log/quovara.log"
  exit 0
}

demo_serve() {
  trap demo_stop INT TERM EXIT
  python3 "$REPO/tests/echo_upstream.py" "$UPSTREAM_PORT" >/dev/null &
  UPSTREAM_PID=$!
  quovara_wait_port "$UPSTREAM_PORT"
  "$NGINX" -p "$DEMO/nginx/" -c "$DEMO/nginx/nginx.conf" -e "$DEMO/nginx/error.log" &
  NGINX_PID=$!
  quovara_wait_port "$PORT" || { cat "$DEMO/nginx/error.log" >&2; exit 1; }

  local examples=(
    "curl -H 'X-Forwarded-For: 81.2.69.160' http://localhost:$PORT/index.html"
    "curl -i -H 'X-Forwarded-For: 8.8.8.8' 'http://localhost:$PORT/index.html?from=demo'"
    "curl -H 'X-Forwarded-For: 8.8.8.8' -H 'X-Country-Short: XX' http://localhost:$PORT/page.html"
    "curl -H 'X-Forwarded-For: 2001:67c:18::1' http://localhost:$PORT/page.html"
  )
  local e
  echo "== nginx on http://localhost:$PORT with the Quovara filter in front of the application"
  for e in "${examples[@]}"; do
    echo "\$ $e"
    eval "${e/curl/curl -sS}" || true
    echo
  done
  echo "The first shows that visitor's country as the application received it; the second,"
  echo "a visitor from the US asking for index.html, is redirected by the sample rule; the"
  echo "third shows a header sent by the client replaced by the filter's; the fourth, an IPv6"
  echo "visitor, is looked up in the IPv6 database (IPDB6). Try them again:"
  for e in "${examples[@]}"; do echo "  $e"; done
  echo "Configuration: $DEMO/etc/quovara/quovara.ini; filter log: $DEMO/log/quovara.log;"
  echo "nginx: $DEMO/nginx. Press Ctrl-C to stop."
  wait "$NGINX_PID"
}

main() {
  demo_install
  demo_build
  demo_databases
  demo_lookup
  echo "Databases are in $DEMO/db"
  demo_configure
  demo_register
  demo_nginx_conf
  demo_serve
}

main "$@"
