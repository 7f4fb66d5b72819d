#!/usr/bin/env bash
# Builds the ISAPI host module against Debian's nginx-dev, out of nginx's tree:
#   build-module.sh NGINX_SRC BUILD_DIR MODULE_DIR OUTPUT
# copies NGINX_SRC (/usr/share/nginx/src) to BUILD_DIR once, configures it there with
# the package's own flags and --add-dynamic-module=MODULE_DIR (again only when the
# module's description changed), runs "make modules" and copies the module to OUTPUT.
set -euo pipefail

src=$1
build=$2
module=$3
output=$4

if [ ! -x "$build/configure" ]; then
  rm -rf "$build"
  mkdir -p "$build"
  cp -a "$src/." "$build/"
fi

cd "$build"
if [ ! -f objs/Makefile ] || [ "$module/config" -nt objs/Makefile ]; then
  # shellcheck disable=SC1091
  . ./conf_flags
  # The package's hardening flags, as "nginx -V" shows them.
  if ! ./configure "${NGX_CONF_FLAGS[@]}" \
      --with-cc-opt="-O2 -fstack-protector-strong -Wformat -Werror=format-security -fPIC -D_FORTIFY_SOURCE=2" \
      --with-ld-opt="-Wl,-z,relro -Wl,-z,now -fPIC" \
      --add-dynamic-module="$module" >configure.log 2>&1; then
    cat configure.log >&2
    echo "build-module.sh: nginx's configure failed (log above)" >&2
    exit 1
  fi
fi

make -s -f objs/Makefile modules
cp objs/ngx_http_isapi_module.so "$output.tmp"
mv "$output.tmp" "$output"
