// ProfileAgreement: the profile-file engine's agreement table (ProfileCases.h) run through
// the Windows profile functions themselves, GetPrivateProfileStringA, ...SectionA and
// ...SectionNamesA, and through the engine (ProfileDocument), on one file per case.
//
//   ProfileAgreement.exe NAME FOLDER
//
// Prints one "PASS case: read" or "FAIL case: read: ..." line per read: Windows must give
// the table's answer, and so must the engine. Last "NAME: SUITE PASSED" only when all did.
#include <windows.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "platform/ProfileDocument.h"
#include "platform/testing/ProfileCases.h"
#include "platform/testing/SuiteTally.h"

namespace quovara::testing {
namespace {

std::string WindowsRead(const ProfileQuery& read, const std::string& path) {
  std::vector<char> buffer(read.bufferSize + 2, '\x7F');
  const DWORD size = static_cast<DWORD>(read.bufferSize);
  switch (read.kind) {
    case ProfileQuery::Kind::kString: {
      const DWORD n = GetPrivateProfileStringA(read.section.c_str(), read.key.c_str(), "",
                                               buffer.data(), size, path.c_str());
      return std::string(buffer.data(), n);
    }
    case ProfileQuery::Kind::kSection: {
      const DWORD n =
          GetPrivateProfileSectionA(read.section.c_str(), buffer.data(), size, path.c_str());
      return std::string(buffer.data(), n);
    }
    case ProfileQuery::Kind::kSectionNames: {
      const DWORD n = GetPrivateProfileSectionNamesA(buffer.data(), size, path.c_str());
      return std::string(buffer.data(), n);
    }
  }
  return "";
}

}  // namespace
}  // namespace quovara::testing

int main(int argc, char** argv) {
  using namespace quovara::testing;
  if (argc != 3) {
    std::fprintf(stderr, "usage: ProfileAgreement NAME FOLDER\n");
    return 2;
  }
  const std::string name = argv[1];
  quovara::SuiteTally tally;
  int index = 0;
  for (const ProfileCase& c : ProfileCases()) {
    const std::string path = std::string(argv[2]) + "\\case" + std::to_string(index++) + ".ini";
    {
      std::ofstream out(path, std::ios::binary | std::ios::trunc);
      out << c.text;
    }
    const quovara::ProfileDocument document(c.text);
    for (const ProfileQuery& read : c.reads) {
      const std::string windows = WindowsRead(read, path);
      const std::string engine = EngineAnswer(read, document);
      std::string why;
      if (windows != read.expected) why += " Windows gives \"" + Escaped(windows) + "\";";
      if (engine != read.expected) why += " the engine gives \"" + Escaped(engine) + "\";";
      if (!why.empty()) why = "the table says \"" + Escaped(read.expected) + "\";" + why;
      tally.Report(std::string(c.label) + ": " + ReadName(read), why);
    }
  }
  return tally.Finish(name);
}
