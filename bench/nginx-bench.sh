# shellcheck shell=bash
# What the nginx benchmarks (bench/nginx-load.sh, bench/soak.sh) share; sourced, not run.
# The sourcing script sets REPO, BUILD, NGINX, WORK, QUOVARA_ROOT, APP_PORT (before it
# writes a configuration) and PIDS=(), and may set NGINX_LISTEN (the listen options).

# stop_all: ends every nginx and application started, gracefully.
stop_all() {
  local pid
  for pid in "${PIDS[@]}"; do kill -QUIT "$pid" 2>/dev/null || true; done
  for pid in "${PIDS[@]}"; do wait "$pid" 2>/dev/null || true; done
  PIDS=()
}

# free_port: a TCP port on 127.0.0.1 that nothing listens on now.
free_port() {
  python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])'
}

# build: the tool, the filter and the nginx module, in $BUILD.
build() {
  [ -f "$BUILD/CMakeCache.txt" ] || cmake -S "$REPO" -B "$BUILD" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
  cmake --build "$BUILD" -j4 --target quovara QuovaraFilter ngx_http_isapi_module >/dev/null
}

# write_filter_machine DATABASE [IPV6DATABASE]: the filter's configuration on DATABASE
# (and IPV6DATABASE as IPDB6, when given; the served domain localhost, .html pages, one
# redirection rule for visitors from the US asking for index.html, logging into
# $WORK/log), the registry values that point at it, and its registration in
# applicationHost.config.
write_filter_machine() {
  mkdir -p "$QUOVARA_ROOT/etc/quovara/system/inetsrv/config" "$WORK/log"
  cat >"$QUOVARA_ROOT/etc/quovara/quovara.ini" <<INI
[BaseConfig]
IPDB=$1
isServerVar=1
Priority=High
Redirection=1
Logging=$WORK/log
${2:+IPDB6=$2}
[ExtendInfo]
LogInfo=false
[Country]
us@localhost/index.html=https://www.example.com/welcome-us
[MIMEType]
HTML page=.html
[Domain]
localhost=localhost
[countryCode]
[SearchRobot]
INI
  cat >"$QUOVARA_ROOT/etc/quovara/registry.ini" <<REG
[HKEY_LOCAL_MACHINE\\software\\Quovara]
MyConfig=$QUOVARA_ROOT/etc/quovara/quovara.ini
InstallDir=$BUILD/filter
REG
  local lib=$BUILD/filter/QuovaraFilter.so
  cat >"$QUOVARA_ROOT/etc/quovara/system/inetsrv/config/ApplicationHost.config" <<XML
<?xml version="1.0" encoding="UTF-8"?>
<configuration><system.webServer>
<isapiFilters><filter name="QuovaraFilter.so" path="$lib" /></isapiFilters>
<security><isapiCgiRestriction><add path="$lib" allowed="true" description="QuovaraFilter.so"/></isapiCgiRestriction></security>
</system.webServer></configuration>
XML
}

# nginx_conf NAME PORT WORKERS BODY [MODULE [HTTP]]: writes $WORK/NAME/nginx.conf, with
# the dynamic module MODULE loaded (the ISAPI host module is also switched on) and HTTP
# added to the http-level directives.
nginx_conf() {
  local port=$2 workers=$3 body=$4 module=${5:-} http=${6:-} d=$WORK/$1 user="" isapi=""
  mkdir -p "$d/tmp"
  [ "$(id -u)" -ne 0 ] || user="user root;"
  [ "${module##*/}" != ngx_http_isapi_module.so ] || isapi="isapi_filters on;"
  cat >"$d/nginx.conf" <<CONF
${module:+load_module $module;}
$user
daemon off;
worker_processes $workers;
pid $d/nginx.pid;
error_log $d/error.log notice;
events { worker_connections 8192; }
http {
  access_log off;
  keepalive_requests 1000000;
  client_body_temp_path $d/tmp/body;
  proxy_temp_path $d/tmp/proxy;
  fastcgi_temp_path $d/tmp/fastcgi;
  uwsgi_temp_path $d/tmp/uwsgi;
  scgi_temp_path $d/tmp/scgi;
  $isapi
$http
  set_real_ip_from 127.0.0.1;
  real_ip_header X-Forwarded-For;
  upstream app { server 127.0.0.1:$APP_PORT; keepalive 256; }
  server {
    listen 127.0.0.1:$port ${NGINX_LISTEN:-backlog=4096};
    server_name localhost;
$body
  }
}
CONF
}

# start_nginx NAME PORT: starts the nginx of $WORK/NAME and waits until PORT answers.
start_nginx() {
  "$NGINX" -p "$WORK/$1/" -c "$WORK/$1/nginx.conf" -e "$WORK/$1/error.log" &
  PIDS+=($!)
  quovara_wait_port "$2"
}
