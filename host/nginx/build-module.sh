#!/usr/bin/env bash
# Builds the ISAPI host module against Debian's nginx-dev, out of nginx's tree:
#   build-module.sh NGINX_SRC BUILD_DIR MODULE_DIR OUTPUT [CC_OPT [LD_OPT]]
# copies NGINX_SRC (/usr/share/nginx/src) to BUILD_DIR once, configures it there with
# the package's own flags, CC_OPT and LD_OPT added (a sanitized build's flags), and
# --add-dynamic-module=MODULE_DIR (again only when the module's description or the added
# flags changed), runs "make modules" and copies the module to OUTPUT. $MAKE is the make
# to run (the calling make's own, so that the nested build shares its job slots).
set -euo pipefail

src=$1
build=$2
module=$3
output=$4
cc_opt=${5:-}
ld_opt=${6:-}
make=${MAKE:-make}

if [ ! -x "$build/configure" ]; then
  rm -rf "$build"
  mkdir -p "$build"
  cp -a "$src/." "$build/"
fi

cd "$build"
# The package's hardening flags, as "nginx -V" shows them, and the added ones.
cc_flags="-O2 -fstack-protector-strong -Wformat -Werror=format-security -fPIC -D_FORTIFY_SOURCE=2${cc_opt:+ $cc_opt}"
ld_flags="-Wl,-z,relro -Wl,-z,now -fPIC${ld_opt:+ $ld_opt}"
flags=$(printf '%s\n%s\n' "$cc_flags" "$ld_flags")
if [ ! -f objs/Makefile ] || [ "$module/config" -nt objs/Makefile ] ||
    [ "$(cat quovara-flags 2>/dev/null)" != "$flags" ]; then
  rm -f quovara-flags
  # shellcheck disable=SC1091
  . ./conf_flags
  # configure runs the programs it builds: with the flags of a sanitized build they are
  # sanitized too, and they never free what they allocate.
  if ! ASAN_OPTIONS=detect_leaks=0 ./configure "${NGX_CONF_FLAGS[@]}" \
      --with-cc-opt="$cc_flags" --with-ld-opt="$ld_flags" \
      --add-dynamic-module="$module" >configure.log 2>&1; then
    cat configure.log >&2
    echo "build-module.sh: nginx's configure failed (log above)" >&2
    exit 1
  fi
  printf '%s\n' "$flags" >quovara-flags
fi

"$make" -s -f objs/Makefile modules
cp objs/ngx_http_isapi_module.so "$output.tmp"
mv "$output.tmp" "$output"
