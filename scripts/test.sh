#!/usr/bin/env bash
# Installs what is needed, builds everything and runs every test.
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/deps.sh
quovara_install_deps

jobs=$(nproc)
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build -j"$jobs"
ctest --test-dir build --output-on-failure -j"$jobs" --timeout 600

# ThreadSanitizer job: the filter under 16 threads at once, and concurrent lookups on one
# database, in a build folder of its own that builds only what these tests need.
cmake -S . -B build-tsan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUOVARA_TSAN=ON -DQUOVARA_BENCH=OFF
cmake --build build-tsan -j"$jobs" --target FilterConcurrency_test GeoDatabaseRoundTrip_test
TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1" \
  ctest --test-dir build-tsan --output-on-failure -R '^(FilterConcurrency\.|Families/RoundTripTest\.ConcurrentLookups)' --timeout 600

# AddressSanitizer job: the database reader's tests on damaged, truncated and random
# files, where any read outside the file stops the test.
cmake -S . -B build-asan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUOVARA_BENCH=OFF \
  -DCMAKE_CXX_FLAGS="-fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer" \
  -DCMAKE_EXE_LINKER_FLAGS="-fsanitize=address,undefined"
cmake --build build-asan -j"$jobs" \
  --target GeoDatabase_test GeoDatabaseRoundTrip_test AddressText_test UInt128_test MappedFile_test
ctest --test-dir build-asan --output-on-failure --timeout 600 \
  -R '^(GeoDatabaseTest|Families/RoundTripTest|IsValidIPv4Test|IsValidIPv6Test|IPv6ToNumberTest|SplitTextTest|UInt128Test|MappedAndPositional/MappedFileTest)\.'
