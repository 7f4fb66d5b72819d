#!/usr/bin/env bash
# Builds the filter for IIS, QuovaraFilter.dll (32-bit) and QuovaraFilter_X64.dll
# (64-bit), and its Windows test host with MinGW-w64 into build-windows/, and runs the
# filter tests against each DLL under Wine: the configuration path in Wine's registry (the
# DLL's own view), the sample database that the Linux filter tests read, written by the
# Linux build's write_sample_database. Then checks each DLL's exports and imports with
# objdump -p. Exit status 0 only when both suites printed that they passed; a Wine that
# cannot run a program prints nothing, and that counts as a failure. Last, for each
# architecture, the profile-file engine's agreement table runs through the Windows profile
# functions (platform/testing/ProfileCases), the Win32 file mapping through its cases, the
# Win32 sides of the panel's stand-ins (WOW64 and the redirection guard, where the 32-bit
# build runs under WOW64, the registry's 64-bit view, whole-file reads, atomic replacement,
# the service control manager, the folder access rights, IIS 7's file in system32), IIS 6's
# metabase through ADSI (on test doubles, and Wine's ADSI, which has no IIS provider), and
# the applicationHost.config reader, with Debian's expat cross-built and linked in
# statically, on the sample file of registration/testing. Then the control panel's machine
# side (PanelMachineSuite, on an Xvfb display): both builds in the 64-bit prefix, the 32-bit
# one under WOW64, whose mirrored values `reg query /reg:64` reads back and by whose saved
# configuration the 64-bit filter answers; and the control panel itself, QuovaraPanel.exe
# (32-bit only, beside the 32-bit DLL): a Windows GUI program importing only system DLLs;
# its Win32 view driven in-process (PanelViewSuite), with renders of its pages and dialogs
# made PNG in build-windows/screenshots/; and the program on that display with openbox,
# shown, driven with the keyboard alone, and its restart's progress window kept above it.
# Last, the 32-bit machine side in a 32-bit prefix.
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

# Debian's expat source package, unpacked into $out/expat/source once and kept there (Debian
# ships no MinGW-w64 expat). apt fetches it with its state in $out/expat/apt, from deb-src
# entries made of this machine's own apt sources (each entry's type made deb-src), so the
# system's apt state is not touched. Needs dpkg-source (dpkg-dev); only expat's library is
# built from it.
expat_source=$out/expat/source
fetch_expat_source() {
  local apt=$out/expat/apt fetch=$out/expat/fetch file options
  [ -f "$expat_source/expat/lib/xmlparse.c" ] && return 0
  rm -rf "$apt" "$fetch" "$expat_source"
  mkdir -p "$apt/sources.list.d" "$apt/lists/partial" "$apt/cache/archives/partial" "$fetch"
  for file in /etc/apt/sources.list.d/*.sources; do
    [ -f "$file" ] || continue
    sed -E 's/^Types:.*/Types: deb-src/' "$file" >"$apt/sources.list.d/${file##*/}"
  done
  for file in /etc/apt/sources.list /etc/apt/sources.list.d/*.list; do
    [ -f "$file" ] || continue
    sed -nE 's/^[[:space:]]*deb([[:space:]])/deb-src\1/p' "$file" >"$apt/sources.list.d/${file##*/}"
  done
  options=(-o Dir::Etc::SourceList=/dev/null -o Dir::Etc::SourceParts="$apt/sources.list.d"
    -o Dir::State::Lists="$apt/lists" -o Dir::Cache="$apt/cache" -o APT::Sandbox::User="$(id -un)")
  apt-get "${options[@]}" -qq update
  (cd "$fetch" && apt-get "${options[@]}" -qq source expat >/dev/null)
  mv "$fetch"/expat-*/ "$expat_source"
  rm -rf "$apt" "$fetch"
}
fetch_expat_source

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
    -DCMAKE_TOOLCHAIN_FILE="$top/cmake/$toolchain.cmake" -DQUOVARA_EXPAT_SOURCE="$expat_source" \
    >/dev/null
  cmake --build "$out/$arch" -j"$jobs"
done

# The Wine prefix, made once the 32-bit Wine is installed (a prefix made without it
# cannot run 32-bit programs); no Mono or Gecko dialogs.
export WINEPREFIX=$out/wine WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="

# A virtual display for the programs that make windows (the panel's), up before Wine's
# first program of the run: Wine's desktop process starts with that program and keeps the
# display it found. A server of this prefix left from a run without one is ended first.
wineserver -k >/dev/null 2>&1 || true
wineserver -w
display_file=$out/display
rm -f "$display_file"
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$display_file" 2>/dev/null &
xvfb_pid=$!
trap 'kill "$xvfb_pid" 2>/dev/null || true' EXIT
for _ in $(seq 100); do
  [ -s "$display_file" ] && break
  sleep 0.1
done
if [ ! -s "$display_file" ]; then
  echo "windows: Xvfb did not start" >&2
  exit 1
fi
DISPLAY=:$(head -n1 "$display_file")
export DISPLAY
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
  check_imports "$name" "$dump" 'KERNEL32|ADVAPI32|WS2_32|USER32|MSVCRT'
}

# check_imports NAME DUMP ALLOWED: the program or DLL whose objdump -p is DUMP imports some
# DLLs, each one of ALLOWED (names without ".DLL", joined by "|").
check_imports() {
  local name=$1 dump=$2 allowed=$3 imports bad
  imports=$(sed -n 's/^[[:space:]]*DLL Name: //p' <<<"$dump" | tr '[:lower:]' '[:upper:]' | sort)
  bad=$(grep -vxE "($allowed)\\.DLL" <<<"$imports" || true)
  if [ -z "$bad" ] && [ -n "$imports" ]; then
    echo "PASS $name/imports: $(tr '\n' ' ' <<<"$imports")"
  else
    echo "FAIL $name/imports: $(tr '\n' ' ' <<<"$imports")"
    failures=$((failures + 1))
  fi
}

# check_panel EXE: the control panel is a 32-bit program of the Windows GUI subsystem that
# imports only the system DLLs every Windows has.
check_panel() {
  local exe=$1 dump
  dump=$(i686-w64-mingw32-objdump -p "$exe")
  if grep -q 'file format pei-i386' <<<"$dump" &&
    grep -qE '^Subsystem[[:space:]]+0+2[[:space:]]+\(Windows GUI\)' <<<"$dump"; then
    echo "PASS panel/program: a 32-bit Windows GUI program"
  else
    echo "FAIL panel/program: not a 32-bit Windows GUI program"
    failures=$((failures + 1))
  fi
  check_imports panel "$dump" \
    'KERNEL32|USER32|GDI32|COMCTL32|COMDLG32|SHELL32|ADVAPI32|OLE32|OLEAUT32|ACTIVEDS|MSVCRT'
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
# "NAME: SUITE PASSED"; prints its FAIL lines and its SKIP lines (cases this machine
# cannot run, with the reason).
suite_passed() {
  local name=$1 log=$2 passed
  tr -d '\r' <"$log" >"$log.lf"
  grep -E '^(FAIL|SKIP) ' "$log.lf" || true
  passed=$(grep -c '^PASS ' "$log.lf" || true)
  grep -qx "$name: $passed passed, 0 failed" "$log.lf" &&
    grep -qx "$name: SUITE PASSED" "$log.lf" && [ "$passed" -gt 0 ]
}

# run_folder_suite ARCH PROGRAM NAME [FILE]: a test program that takes its name and a folder
# of its own (the profile-file agreement table, the file mapping, the panel's stand-ins, IIS
# 6 through ADSI, the applicationHost.config reader, the panel's view), FILE copied into
# the folder first; the program runs under the command of suite_runner, when there is one.
suite_runner=()
run_folder_suite() {
  local arch=$1 program=$2 name=$3 file=${4:-} run log
  run=$out/$arch/$program
  rm -rf "$run"
  mkdir -p "$run"
  [ -z "$file" ] || cp "$file" "$run/"
  log=$run/suite.txt
  "${suite_runner[@]}" wine "$out/$arch/$program.exe" "$name" "$(winepath -w "$run")" >"$log" 2>&1 ||
    true
  if suite_passed "$name" "$log"; then
    echo "PASS $name: $(grep -c '^PASS ' "$log.lf") cases under Wine"
  else
    echo "FAIL $name: the program did not report a passing suite (output in $log)"
    failures=$((failures + 1))
  fi
}

# run_panel_suite ARCH DLL [--read-saved [GoogleTest flags]]: the panel's machine side on
# the filter DLL of ARCH, in a folder of its own (kept with --read-saved, whose run reads
# what the 32-bit run saved).
run_panel_suite() {
  local arch=$1 dll=$2 name="panel-$1" run log
  shift 2
  run=$out/$arch/PanelMachineSuite
  if [ $# -eq 0 ]; then
    rm -rf "$run"
    mkdir -p "$run"
    "$write_sample_database" "$run/sample.bin"
  else
    name="$name-read-saved"
  fi
  log=$run/$name.txt
  wine "$out/$arch/PanelMachineSuite.exe" "$name" "$(winepath -w "$run")" \
    "$(winepath -w "$run/sample.bin")" "$(winepath -w "$dll")" "$@" >"$log" 2>&1 || true
  if suite_passed "$name" "$log"; then
    echo "PASS $name: $(grep -c '^PASS ' "$log.lf") cases under Wine"
  else
    echo "FAIL $name: the program did not report a passing suite (output in $log)"
    failures=$((failures + 1))
  fi
}

# check_64bit_value NAME EXPECTED: the value NAME of Quovara's key in the 64-bit view, as
# the registry itself reports it, is EXPECTED.
check_64bit_value() {
  local name=$1 expected=$2 value
  value=$({ wine reg query 'HKLM\software\Quovara' /v "$name" /reg:64 2>/dev/null || true; } |
    tr -d '\r' | sed -n "s/^ *$name *REG_SZ *//p")
  if [ "$value" = "$expected" ]; then
    echo "PASS registry/$name in the 64-bit view: $value"
  else
    echo "FAIL registry/$name in the 64-bit view: '$value', expected '$expected'"
    failures=$((failures + 1))
  fi
}

check_pe x64 "$out/x64/QuovaraFilter_X64.dll" x86_64-w64-mingw32-objdump
check_pe x86 "$out/x86/QuovaraFilter.dll" i686-w64-mingw32-objdump
check_panel "$out/x86/QuovaraPanel.exe"
run_suite x64 "$out/x64/QuovaraFilter_X64.dll" 64 32
run_suite x86 "$out/x86/QuovaraFilter.dll" 32 64
for arch in x64 x86; do
  run_folder_suite $arch ProfileAgreement "profiles-$arch"
  run_folder_suite $arch MappedFileSuite "mapped-file-$arch"
  run_folder_suite $arch PlatformSuite "platform-$arch"
  run_folder_suite $arch AdsiSuite "adsi-$arch"
  run_folder_suite $arch AppHostReaderSuite "apphost-$arch" \
    "$top/registration/testing/applicationHost.config"
done
# The panel: the 64-bit build first, then the 32-bit one under WOW64, which leaves its
# configuration saved and its two values mirrored into the 64-bit view; there the 64-bit
# filter finds them.
run_panel_suite x64 "$out/x64/QuovaraFilter_X64.dll"
run_panel_suite x86 "$out/x86/QuovaraFilter.dll"
panel32=$(winepath -w "$out/x86/PanelMachineSuite")
check_64bit_value InstallDir "$panel32"
check_64bit_value MyConfig "$panel32\\quovara.ini"
run_panel_suite x64 "$out/x64/QuovaraFilter_X64.dll" --read-saved --gtest_filter='EndToEnd*'
wineserver -w

# The control panel on the virtual X display with openbox as its window manager: the Win32
# view driven in-process (PanelViewSuite, with its renders of every page and dialog, made
# PNG in $out/screenshots), then the real QuovaraPanel.exe (panel/testing/panel-under-x.sh):
# its window shows with its caption and stays up, the keyboard alone puts a domain in the
# configuration file that MyConfig names in the panel's own (32-bit) registry view, Escape
# with an unsaved edit asks first, and Save's restart shows its progress window above the
# main window.
run_panel() {
  local run=$out/x86/QuovaraPanel-run winrun picture scenario
  rm -rf "$run" "$out/screenshots"
  mkdir -p "$run" "$out/screenshots"
  suite_runner=(bash "$top/panel/win32/testing/with-openbox.sh")
  run_folder_suite x86 PanelViewSuite panel-view
  suite_runner=()
  for picture in "$out/x86/PanelViewSuite/screenshots"/*.bmp; do
    [ -f "$picture" ] || continue
    convert "$picture" "$out/screenshots/$(basename "${picture%.bmp}").png"
  done

  winrun=$(winepath -w "$run")
  printf '[BaseConfig]\r\nPriority=Low\r\n[Domain]\r\nold.example=old.example\r\n' >"$run/quovara.ini"
  wine reg add 'HKLM\software\Quovara' /v MyConfig /t REG_SZ /d "$winrun\\quovara.ini" /f \
    /reg:32 >/dev/null
  for scenario in shows add-domain=keyboard.example escape-unsaved restart-stacking; do
    if bash "$top/panel/testing/panel-under-x.sh" "$scenario" wine "$out/x86/QuovaraPanel.exe" \
      >"$run/${scenario%%=*}.txt" 2>&1; then
      echo "PASS panel/${scenario%%=*}: $(tail -n 1 "$run/${scenario%%=*}.txt")"
    else
      echo "FAIL panel/${scenario%%=*}: output in $run/${scenario%%=*}.txt"
      failures=$((failures + 1))
    fi
  done
  # The restart's progress window (there is no w3svc under Wine, so the restart fails after
  # its fixed waits) stays above the main window it disables.
  if grep -q 'progress above main' "$run/restart-stacking.txt" &&
    ! grep -q 'progress below main' "$run/restart-stacking.txt"; then
    echo "PASS panel/progress-window-above-main"
  else
    echo "FAIL panel/progress-window-above-main: output in $run/restart-stacking.txt"
    failures=$((failures + 1))
  fi
  if tr -d '\r' <"$run/quovara.ini" | grep -qx 'keyboard.example=keyboard.example'; then
    echo "PASS panel/keyboard-domain-saved"
  else
    echo "FAIL panel/keyboard-domain-saved: the file holds $(tr '\r\n' '  ' <"$run/quovara.ini")"
    failures=$((failures + 1))
  fi
}
run_panel
wineserver -w

# The 32-bit panel on 32-bit Windows, in a 32-bit prefix of its own (made once): no WOW64,
# so "Use X64 IIS" is hidden and the 32-bit filter is registered.
WINEPREFIX=$out/wine32
if [ ! -f "$WINEPREFIX/.quovara-win32" ]; then
  rm -rf "$WINEPREFIX"
  WINEARCH=win32 wineboot -i >/dev/null 2>&1
  wineserver -w
  touch "$WINEPREFIX/.quovara-win32"
fi
# From a folder whose name holds a space, so that the relaunch passes its path in quotes.
out_panel32="$out/x86 win32"
mkdir -p "$out_panel32"
cp "$out/x86/PanelMachineSuite.exe" "$out/x86/QuovaraFilter.dll" "$out_panel32/"
run_panel_suite "x86 win32" "$out_panel32/QuovaraFilter.dll"
wineserver -w

if [ "$failures" -ne 0 ]; then
  echo "windows: $failures check(s) failed" >&2
  exit 1
fi
echo "windows: both DLLs and the control panel pass"
