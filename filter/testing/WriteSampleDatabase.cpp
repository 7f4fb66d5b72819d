// write_sample_database: writes the filter tests' sample databases, for the Windows filter
// suite (scripts/windows.sh runs it before the suite under Wine).
//
//   write_sample_database OUTPUT.bin
//
// The files are the ones FilterSandbox::WriteSampleDatabase writes for the Linux filter
// tests: SampleRanges() as type 24 IPv4 at OUTPUT.bin and as type 24 IPv6 beside it
// (SampleIPv6Database), so both suites hold their shared request tables (RequestCases.h)
// against the same bytes. Exit status 0 when both were written, 1 when they could not
// be, 2 for a wrong command line.
#include <cstdio>
#include <string>

#include "filter/testing/FilterSandbox.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: write_sample_database OUTPUT.bin\n");
    return 2;
  }
  const quovara::Status status = quovara::testing::WriteSampleDatabaseFile(argv[1]);
  if (!status.ok()) {
    std::fprintf(stderr, "write_sample_database: %s: %s\n", argv[1], status.message().c_str());
    return 1;
  }
  return 0;
}
