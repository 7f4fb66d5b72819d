# shellcheck shell=bash
# Sourced by the set-up scripts: installs the Debian packages Quovara needs.
# Each package is listed once, with what it is for, in README.md.
QUOVARA_PACKAGES=(
  cmake g++ make pkg-config
  libgtest-dev libgmock-dev libbenchmark-dev
  nlohmann-json3-dev libcli11-dev libcsv-dev libmaxminddb-dev libmaxmind-db-writer-perl
  tor-geoipdb iso-codes
  libacl1-dev acl
  nginx nginx-dev libexpat1-dev curl wrk python3
  dpkg-dev help2man lintian man-db groff-base
  qt6-base-dev libicu-dev xvfb xauth x11-utils openbox xdotool
  libnginx-mod-http-geoip2 valgrind
  clang-14 libclang-rt-14-dev
)

# The Windows DLLs, the Windows control panel and their tests under Wine
# (scripts/windows.sh); wine32 needs the i386 architecture, which scripts/windows.sh adds
# first; dpkg-dev unpacks Debian's expat source package, which scripts/windows.sh
# cross-builds; googletest is GoogleTest's source, built for the Windows test program of
# the panel's machine side; the panel's tests run on a virtual X display (xvfb) with
# openbox, press keys with xdotool, and imagemagick turns their renders into PNG files.
# shellcheck disable=SC2034 # read by scripts/windows.sh
QUOVARA_WINDOWS_PACKAGES=(g++-mingw-w64-x86-64-posix g++-mingw-w64-i686-posix wine wine64 wine32:i386
  dpkg-dev googletest xvfb xauth x11-utils openbox xdotool imagemagick)

# quovara_install_deps [PACKAGE...]: installs whatever of the packages (QUOVARA_PACKAGES
# when none are named) is missing.
quovara_install_deps() {
  local missing=()
  local p
  [ $# -gt 0 ] || set -- "${QUOVARA_PACKAGES[@]}"
  for p in "$@"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  echo "Installing: ${missing[*]}" >&2
  local sudo=""
  [ "$(id -u)" -eq 0 ] || sudo="sudo"
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
}
