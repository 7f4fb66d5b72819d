#!/usr/bin/env bash
# Installs what is needed, builds everything and runs every test: the ordinary build with
# warnings as errors, then the sanitizer jobs and the fuzzing job, each in a build folder
# of its own, and last the Debian package installed on this machine and purged again.
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/deps.sh
quovara_install_deps

jobs=$(nproc)
started=$SECONDS
# job_done NAME: prints how long the job that just finished took.
job_done() {
  echo "== $1: $((SECONDS - started)) s"
  started=$SECONDS
}

cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUOVARA_WERROR=ON
cmake --build build -j"$jobs"
ctest --test-dir build --output-on-failure -j"$jobs" --timeout 600
job_done "ordinary build and tests"

# The Windows DLLs, cross-built with MinGW-w64, and the filter tests run against each
# under Wine (under two minutes on two cores once the packages are installed).
bash scripts/windows.sh
job_done "Windows DLLs under Wine"

# ThreadSanitizer job: the filter under 16 threads at once, and concurrent lookups on one
# database; it builds only what these tests need.
cmake -S . -B build-tsan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUOVARA_SANITIZE=thread \
  -DQUOVARA_BENCH=OFF
cmake --build build-tsan -j"$jobs" --target FilterConcurrency_test GeoDatabaseRoundTrip_test
TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1" \
  ctest --test-dir build-tsan --output-on-failure -R '^(FilterConcurrency\.|Families/RoundTripTest\.ConcurrentLookups)' --timeout 600
job_done "ThreadSanitizer"

# AddressSanitizer and UndefinedBehaviorSanitizer job: every test, the filter library, the
# nginx module and the test filters sanitized too (nginx preloads the runtime). Any read
# outside an object, leak in a test program or undefined operation stops the test.
# Optimised as the sanitizers advise (-O1), which also builds faster than -O2. The real
# panel's keyboard and window-manager scenarios (PanelUnderX, one X display at a time) run
# in the ordinary job only, and so do the web server restart's (NginxRestartTest): the
# restart runs nginx -t itself, in the tool's environment, which does not preload the
# runtime that the sanitized module needs.
cmake -S . -B build-asan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUOVARA_SANITIZE=address,undefined \
  -DQUOVARA_BENCH=OFF -DCMAKE_C_FLAGS_RELWITHDEBINFO="-O1 -g1 -DNDEBUG" \
  -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O1 -g1 -DNDEBUG"
cmake --build build-asan -j"$jobs"
ASAN_OPTIONS="detect_stack_use_after_return=1:check_initialization_order=1" \
UBSAN_OPTIONS="print_stacktrace=1" \
  ctest --test-dir build-asan --output-on-failure -j"$jobs" --timeout 600 \
    -E '^(PanelUnderX|NginxRestartTest)\.'
job_done "AddressSanitizer and UndefinedBehaviorSanitizer"

# Fuzzing job: the libFuzzer targets of fuzz/, built with clang in build-fuzz (nothing
# else is built there), each run from its seed corpus for 40 s: about five minutes in all.
# A finding fails the job and leaves its input in build-fuzz/findings/.
bash scripts/fuzz.sh all 40
job_done "fuzzing"

# The package installed on this machine, last, alone: apt-get installs the package of the
# ordinary build, the test checks what a first install gives (nginx with the README's one
# line, `quovara check`, the manual page), tor-geoipdb's trigger and the removal, and
# purges it again (well under a minute). It is skipped, saying so, when not run as root.
[ "$(id -u)" -eq 0 ] || echo "== SKIPPED: the package install test needs root" >&2
QUOVARA_PACKAGE_INSTALL=1 ctest --test-dir build --output-on-failure -R '^PackageInstallTest\.' \
  --timeout 300
job_done "package installed"
