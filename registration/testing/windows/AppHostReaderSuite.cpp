// AppHostReaderSuite: the applicationHost.config reader (registration/AppHostReader.c), built
// for Windows with Debian's expat linked in statically, run under Wine on the sample file of
// registration/testing: the elements with their lines and the bytes at their offsets, and
// the filters that stay registered, against the table AppHostReader_test holds the Linux
// build to; and expat built with the features of Debian's own library. The file is read as
// bytes through the Win32 side of WholeFile (WholeFile_win32.c), for reading and writing
// as the editor opens it, so that the reader sees every byte at its offset.
//
//   AppHostReaderSuite.exe NAME FOLDER
//
// reads FOLDER\applicationHost.config (scripts/windows.sh copies the sample there). Prints
// one "PASS case" or "FAIL case: why" line per case and last "NAME: SUITE PASSED" only when
// all passed.
#include <expat.h>

#include <cstdio>
#include <string>

#include "platform/WholeFile.h"
#include "platform/testing/SuiteTally.h"
#include "registration/testing/AppHostSample.h"

namespace {

// "" when expat has the features of Debian's library (XML_DTD, XML_NS), else the missing.
std::string MissingFeatures() {
  bool dtd = false, ns = false;
  for (const XML_Feature* f = XML_GetFeatureList(); f->feature != XML_FEATURE_END; ++f) {
    dtd = dtd || f->feature == XML_FEATURE_DTD;
    ns = ns || f->feature == XML_FEATURE_NS;
  }
  return std::string(dtd ? "" : "no XML_DTD ") + (ns ? "" : "no XML_NS");
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: AppHostReaderSuite.exe NAME FOLDER\n");
    return 2;
  }
  quovara::SuiteTally tally;
  const std::string path = std::string(argv[2]) + "\\applicationHost.config";
  std::string text;
  const int error = quovara::ReadWholeFile(path, text, QUOVARA_WHOLE_FILE_WRITABLE);
  tally.Report("SampleOpens",
               error == 0 ? "" : "cannot read " + path + ": error " + std::to_string(error));
  tally.Report("SampleElements", quovara::testing::SampleElementDifference(text));
  tally.Report("SampleFilters", quovara::testing::SampleFilterDifference(text));
  tally.Report(std::string("ExpatFeatures ") + XML_ExpatVersion(), MissingFeatures());
  return tally.Finish(argv[1]);
}
