// What the built filter library holds: the two ISAPI exports and the start-up report
// (GetFilterReport) and nothing else visible, no code
// that writes files (the filter only reads its configuration), and no library beyond the
// C and C++ runtimes, so that it loads on a web server without the panel's dependencies.
#include <gtest/gtest.h>

#include <cstdio>
#include <set>
#include <sstream>
#include <string>

#include "filter/testing/FilterSandbox.h"

namespace quovara::testing {
namespace {

// The standard output of a command, one string; fails the test when it cannot run.
std::string Output(const std::string& command) {
  std::string text;
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) {
    ADD_FAILURE() << "cannot run " << command;
    return text;
  }
  char buffer[4096];
  size_t n;
  while ((n = fread(buffer, 1, sizeof(buffer), pipe)) > 0) text.append(buffer, n);
  EXPECT_EQ(pclose(pipe), 0) << command;
  return text;
}

std::set<std::string> Lines(const std::string& text) {
  std::set<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);)
    if (!line.empty()) lines.insert(line);
  return lines;
}

#ifdef QUOVARA_SANITIZED
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif

const std::string& Library() {
  static const std::string path = FilterSandbox::FilterLibrary();
  return path;
}

TEST(QuovaraFilterLibrary, ExportsTheTwoEntryPointsAndTheStartupReportOnly) {
  EXPECT_EQ(Lines(Output("nm -D --defined-only --format=just-symbols '" + Library() + "'")),
            (std::set<std::string>{"GetFilterVersion", "HttpFilterProc", "GetFilterReport"}));
}

TEST(QuovaraFilterLibrary, NeedsOnlyTheRuntimes) {
  const std::set<std::string> needed =
      Lines(Output("readelf -d '" + Library() + "' | sed -n 's/.*(NEEDED).*\\[\\(.*\\)\\]/\\1/p'"));
  const std::set<std::string> allowed = {"libstdc++.so.6", "libgcc_s.so.1", "libc.so.6",
                                         "libm.so.6"};
  for (const std::string& library : needed) {
    // A sanitized build also needs the sanitizers' runtimes (libasan, libubsan, libtsan).
    if (kSanitized && library.rfind("lib", 0) == 0 && library.find("san.so") != std::string::npos)
      continue;
    EXPECT_TRUE(allowed.count(library)) << library;
  }
  EXPECT_TRUE(needed.count("libc.so.6"));
}

// The write side of the platform and the configuration: neither its code nor the system
// calls it makes may be in the library.
TEST(QuovaraFilterLibrary, HoldsNoWriteCode) {
  const std::string symbols = Output("nm -C '" + Library() + "'");
  ASSERT_NE(symbols.find("HttpFilterProc"), std::string::npos) << "no symbol table";
  for (const char* writer :
       {"AtomicFile::", "ProfileFile::WriteString", "ProfileFile::DeleteSection",
        "ProfileFile::Edit", "ProfileDocument::WriteString", "ProfileDocument::DeleteKey",
        "Registry::SetText", "Registry::DeleteValue", "IniConfig::Save", "IniConfig::Export",
        "IniConfig::WriteValue"}) {
    EXPECT_EQ(symbols.find(writer), std::string::npos) << writer;
  }
  const std::set<std::string> imports =
      Lines(Output("nm -D --undefined-only --format=just-symbols '" + Library() + "'"));
  for (const std::string& import : imports) {
    const std::string name = import.substr(0, import.find('@'));
    for (const char* call :
         {"rename", "renameat", "fsync", "fdatasync", "unlink", "fchmod", "fchown", "mkstemp"}) {
      EXPECT_NE(name, call) << "imports " << import;
    }
    EXPECT_NE(name.rfind("acl_", 0), 0u) << "imports " << import;
  }
}

}  // namespace
}  // namespace quovara::testing
