#!/usr/bin/env bash
# Builds the filter for IIS, QuovaraFilter.dll (32-bit) and QuovaraFilter_X64.dll
# (64-bit), and its Windows test host with MinGW-w64 into build-windows/, and runs the
# filter tests against each DLL under Wine: the configuration path in Wine's registry (the
# DLL's own view), the sample database that the Linux filter tests read, written by the
# Linux build's write_sample_database. Then checks each DLL's exports and imports with
# objdump -p. Exit status 0 only when both suites printed that they passed; a Wine that
# cannot run a program prints nothing, and that counts as a failure. Last, for each
# architecture, the profile-file engine's agreement table runs through the Windows profile
# functions (platform/testing/ProfileCases) and the Win32 file mapping through its cases.
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/deps.sh

# Installs what is missing: the i386 architecture first, for wine32.
if ! dpkg --print-foreign-architectures | grep -qx i386; then
  sudo=""
  [ "$(id -u)" -eq 0 ] || sudo="sudo"
  $sudo dpkg --add-architecture i386
fi
quovara_install_deps "${QUOVARA_WINDOWS_PACKAGES[@]}"

jobs=$(nproc)
top=$PWD
out=$top/build-windows

# The Linux writer of the filter tests' sample database.
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUOVARA_WERROR=ON >/dev/null
cmake --build build -j"$jobs" --target write_sample_database
write_sample_database=$top/build/filter/write_sample_database

# Both DLLs and hosts.
for arch in x64 x86; do
  case $arch in
    x64) toolchain=mingw-x86_64 ;;
    x86) toolchain=mingw-i686 ;;
  esac
  cmake -S platform/windows -B "$out/$arch" -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_TOOLCHAIN_FILE="$top/cmake/$toolchain.cmake" >/dev/null
  cmake --build "$out/$arch" -j"$jobs"
done

# The Wine prefix, made once the 32-bit Wine is installed (a prefix made without it
# cannot run 32-bit programs); no Mono or Gecko dialogs.
export WINEPREFIX=$out/wine WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
if [ ! -f "$WINEPREFIX/.quovara-wow64" ]; then
  rm -rf "$WINEPREFIX"
  wineboot -i >/dev/null 2>&1
  wineserver -w
  touch "$WINEPREFIX/.quovara-wow64"
fi

failures=0

# check_pe NAME DLL OBJDUMP: the DLL exports exactly the two entry points and imports only
# DLLs that every Windows has.
check_pe() {
  local name=$1 dll=$2 objdump=$3 dump exports imports bad
  dump=$("$objdump" -p "$dll")
  exports=$(sed -n '/^\[Ordinal\/Name Pointer\] Table/,/^$/p' <<<"$dump" |
    sed -n 's/^[[:space:]]*\[ *[0-9]*\] \(.*\)$/\1/p' | sort | tr '\n' ' ')
  if [ "$exports" = "GetFilterVersion HttpFilterProc " ]; then
    echo "PASS $name/exports: $exports"
  else
    echo "FAIL $name/exports: '$exports'"
    failures=$((failures + 1))
  fi
  imports=$(sed -n 's/^[[:space:]]*DLL Name: //p' <<<"$dump" | tr '[:lower:]' '[:upper:]' | sort)
  bad=$(grep -vxE 'KERNEL32\.DLL|ADVAPI32\.DLL|WS2_32\.DLL|USER32\.DLL|MSVCRT\.DLL' <<<"$imports" ||
    true)
  if [ -z "$bad" ] && [ -n "$imports" ]; then
    echo "PASS $name/imports: $(tr '\n' ' ' <<<"$imports")"
  else
    echo "FAIL $name/imports: $(tr '\n' ' ' <<<"$imports")"
    failures=$((failures + 1))
  fi
}

# run_suite NAME DLL VIEW OTHERVIEW: the test host on the DLL, with MyConfig written only
# in the DLL's own registry view.
run_suite() {
  local name=$1 dll=$2 view=$3 other=$4 run winrun log
  run=$out/$name/run
  rm -rf "$run"
  mkdir -p "$run/log"
  "$write_sample_database" "$run/sample.bin"
  winrun=$(winepath -w "$run")
  wine reg delete 'HKLM\software\Quovara' /f "/reg:$other" >/dev/null 2>&1 || true
  wine reg add 'HKLM\software\Quovara' /v MyConfig /t REG_SZ /d "$winrun\\quovara.ini" /f \
    "/reg:$view" >/dev/null
  log=$run/suite.txt
  wine "$out/$name/FilterSuite.exe" "$name" "$(winepath -w "$dll")" "$winrun\\quovara.ini" \
    "$winrun\\sample.bin" "$winrun\\log" >"$log" 2>"$run/stderr.txt" || true
  if suite_passed "$name" "$log"; then
    echo "PASS $name: $(grep -c '^PASS ' "$log.lf") cases under Wine"
  else
    echo "FAIL $name: the host did not report a passing suite (output in $log)"
    failures=$((failures + 1))
  fi
}

# suite_passed NAME LOG: true when the test program's output LOG ends its PASS lines with
# "NAME: N passed, 0 failed" (N the number of PASS lines, more than none) and
# "NAME: SUITE PASSED"; prints its FAIL lines.
suite_passed() {
  local name=$1 log=$2 passed
  tr -d '\r' <"$log" >"$log.lf"
  grep '^FAIL ' "$log.lf" || true
  passed=$(grep -c '^PASS ' "$log.lf" || true)
  grep -qx "$name: $passed passed, 0 failed" "$log.lf" &&
    grep -qx "$name: SUITE PASSED" "$log.lf" && [ "$passed" -gt 0 ]
}

# run_folder_suite ARCH PROGRAM NAME: a test program that takes its name and a folder of
# its own (the profile-file agreement table, the file mapping).
run_folder_suite() {
  local arch=$1 program=$2 name=$3 run log
  run=$out/$arch/$program
  rm -rf "$run"
  mkdir -p "$run"
  log=$run/suite.txt
  wine "$out/$arch/$program.exe" "$name" "$(winepath -w "$run")" >"$log" 2>&1 || true
  if suite_passed "$name" "$log"; then
    echo "PASS $name: $(grep -c '^PASS ' "$log.lf") cases under Wine"
  else
    echo "FAIL $name: the program did not report a passing suite (output in $log)"
    failures=$((failures + 1))
  fi
}

check_pe x64 "$out/x64/QuovaraFilter_X64.dll" x86_64-w64-mingw32-objdump
check_pe x86 "$out/x86/QuovaraFilter.dll" i686-w64-mingw32-objdump
run_suite x64 "$out/x64/QuovaraFilter_X64.dll" 64 32
run_suite x86 "$out/x86/QuovaraFilter.dll" 32 64
for arch in x64 x86; do
  run_folder_suite $arch ProfileAgreement "profiles-$arch"
  run_folder_suite $arch MappedFileSuite "mapped-file-$arch"
done
wineserver -w

if [ "$failures" -ne 0 ]; then
  echo "windows: $failures check(s) failed" >&2
  exit 1
fi
echo "windows: both DLLs pass"
