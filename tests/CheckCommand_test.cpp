// quovara check on a machine root of the test's own: a machine on which the filter starts
// with everything it needs, and one change at a time that the check must name, each
// with its line and exit status.
#include <sys/stat.h>

#include <filesystem>
#include <functional>
#include <ostream>
#include <string>

#include "config/QuovaraKey.h"
#include "filter/testing/FilterSandbox.h"
#include "platform/MachinePaths.h"
#include "platform/Registry.h"
#include "registration/testing/AppHostText.h"
#include "tests/ToolRunner.h"

namespace quovara::testing {
namespace {

namespace fs = std::filesystem;

constexpr const char* kPassive = " (the filter passes requests on unchanged)\n";
constexpr const char* kPassiveNoLog =
    " (the filter passes requests on unchanged and writes no log)\n";
constexpr const char* kNoLog = " (the filter writes no log)\n";
constexpr const char* kIPv6InIPDB = " (the filter looks IPv6 clients up in IPDB)\n";

std::string AppHostPath() {
  return MachinePaths::SystemFolder() + "/inetsrv/config/ApplicationHost.config";
}
std::string MetabasePath() { return MachinePaths::SystemFolder() + "/inetsrv/MetaBase.txt"; }
std::string Q(const std::string& text) { return "\"" + text + "\""; }

// The machine the filter starts on without a problem.
class CheckMachine : public ToolTest {
 public:
  void SetUp() override {
    ToolTest::SetUp();
    config.ipdb = sandbox.WriteSampleDatabase();
    config.logging = sandbox.LogFolder();
    ASSERT_TRUE(sandbox.Configure(config));
    Register(FilterSandbox::FilterLibrary());
  }

  // applicationHost.config with the library at `path` registered and allowed.
  void Register(const std::string& path, bool allowed = true) const {
    fs::create_directories(fs::path(AppHostPath()).parent_path());
    ASSERT_TRUE(testing::WriteFile(
        AppHostPath(), IisConfig(FilterElement("Quovara", path), AllowEntry(path, allowed))));
  }

  // Writes the configuration file anew after a change to `config`.
  void Reconfigure() const { ASSERT_TRUE(sandbox.Configure(config)); }

  std::string Ini() const { return Q(sandbox.Path("quovara.ini")); }

  FilterSandbox sandbox;
  FilterConfig config;
};

TEST_F(CheckMachine, AllWellIsOneSummaryLine) {
  ToolResult r = Run({"check"});
  EXPECT_EQ(r.status, 0) << r.out;
  EXPECT_EQ(r.out, "quovara check: ok: database " + Q(*config.ipdb) +
                       ": type 24, IPv4, 2024-05-01, 13 rows\n");
  EXPECT_EQ(r.err, "");
  // Nothing was written: no log file, no change to the registration.
  EXPECT_FALSE(fs::exists(sandbox.LogFile()));
}

TEST_F(CheckMachine, AnIPv6DatabaseJoinsTheSummary) {
  config.ipdb6 = SampleIPv6Database(*config.ipdb);
  Reconfigure();
  ToolResult r = Run({"check"});
  EXPECT_EQ(r.status, 0) << r.out;
  EXPECT_EQ(r.out, "quovara check: ok: database " + Q(*config.ipdb) +
                       ": type 24, IPv4, 2024-05-01, 13 rows; IPv6 database " + Q(*config.ipdb6) +
                       ": type 24, IPv6, 2024-05-01, 13 rows\n");
}

TEST_F(CheckMachine, TheIis6StoreAloneIsEnough) {
  fs::remove(AppHostPath());
  ASSERT_TRUE(testing::WriteFile(MetabasePath(),
                                 "FilterLoadOrder=S:QuovaraFilter.so\n"
                                 "[IIsFilter QuovaraFilter.so]\nFilterPath=S:" +
                                     FilterSandbox::FilterLibrary() + "\n"));
  ToolResult r = Run({"check"});
  EXPECT_EQ(r.status, 0) << r.out;
  EXPECT_EQ(Lines(r.out).size(), 1u) << r.out;
}

// One change to the good machine and the lines it gives.
struct CheckCase {
  const char* label;
  std::function<void(CheckMachine&)> change;
  std::function<std::string(const CheckMachine&)> lines;
  int status = 1;
};

void PrintTo(const CheckCase& c, std::ostream* os) { *os << c.label; }

class CheckProblems : public CheckMachine, public ::testing::WithParamInterface<CheckCase> {};

std::string Line(const std::string& text, const char* consequence) {
  return "quovara check: " + text + consequence;
}

const CheckCase kCheckCases[] = {
    {"NoRegistry", [](CheckMachine&) { fs::remove(MachinePaths::RegistryStore()); },
     [](const CheckMachine&) {
       return Line("cannot read the registry " + Q(MachinePaths::RegistryStore()) +
                       ": No such file or directory",
                   kPassiveNoLog);
     }},
    {"NoMyConfig",
     [](CheckMachine&) {
       ASSERT_EQ(Registry::DeleteValue(QuovaraKey::kPath, QuovaraKey::kMyConfig), 0);
       ASSERT_EQ(Registry::SetText(QuovaraKey::kPath, QuovaraKey::kInstallDir, "/opt"), 0);
     },
     [](const CheckMachine&) {
       return Line("the registry " + Q(MachinePaths::RegistryStore()) +
                       " has no value MyConfig under HKEY_LOCAL_MACHINE\\software\\Quovara",
                   kPassiveNoLog);
     }},
    {"ConfigurationFileMissing", [](CheckMachine& m) { fs::remove(m.sandbox.Path("quovara.ini")); },
     [](const CheckMachine& m) {
       return Line("cannot read the configuration file " + m.Ini() + ": No such file or directory",
                   kPassiveNoLog);
     }},
    {"NoIPDB",
     [](CheckMachine& m) {
       m.config.ipdb = "";
       m.Reconfigure();
     },
     [](const CheckMachine& m) {
       return Line("the configuration file " + m.Ini() + " names no database (IPDB is empty)",
                   kPassive);
     }},
    {"DatabaseMissing", [](CheckMachine& m) { fs::remove(*m.config.ipdb); },
     [](const CheckMachine& m) {
       return Line("cannot open the database " + Q(*m.config.ipdb) + ": No such file or directory",
                   kPassive);
     }},
    {"DatabaseTruncated", [](CheckMachine& m) { fs::resize_file(*m.config.ipdb, 100); },
     [](const CheckMachine& m) {
       return Line("the database " + Q(*m.config.ipdb) +
                       " is not a database file: 13 rows of 80 bytes from position 65 end at "
                       "byte 1108, past the file's 100",
                   " (its lookups find nothing or nonsense)\n");
     }},
    // An IPDB6 the filter cannot use leaves IPv6 clients to IPDB: named, not fatal.
    {"IPv6DatabaseMissing",
     [](CheckMachine& m) {
       m.config.ipdb6 = m.sandbox.Path("none6.bin");
       m.Reconfigure();
     },
     [](const CheckMachine& m) {
       return Line("cannot open the database " + Q(*m.config.ipdb6) + ": No such file or directory",
                   kIPv6InIPDB);
     },
     /*status=*/0},
    {"IPv6DatabaseHoldingIPv4Ranges",
     [](CheckMachine& m) {
       m.config.ipdb6 = m.config.ipdb;
       m.Reconfigure();
     },
     [](const CheckMachine& m) {
       return Line("the database " + Q(*m.config.ipdb) +
                       " that IPDB6 names holds IPv4 ranges, not IPv6 ones",
                   kIPv6InIPDB);
     },
     /*status=*/0},
    {"IPv6DatabaseTruncated",
     [](CheckMachine& m) {
       m.config.ipdb6 = SampleIPv6Database(*m.config.ipdb);
       m.Reconfigure();
       fs::resize_file(*m.config.ipdb6, 100);
     },
     [](const CheckMachine& m) {
       return Line("the database " + Q(*m.config.ipdb6) +
                       " is not a database file: 13 rows of 92 bytes from position 65 end at "
                       "byte 1276, past the file's 100",
                   kIPv6InIPDB);
     },
     /*status=*/0},
    {"NoLogging",
     [](CheckMachine& m) {
       m.config.logging = "";
       m.Reconfigure();
     },
     [](const CheckMachine& m) {
       return Line("the configuration file " + m.Ini() + " names no log folder (Logging is empty)",
                   kNoLog);
     }},
    {"LogFolderMissing", [](CheckMachine& m) { fs::remove_all(*m.config.logging); },
     [](const CheckMachine& m) {
       return Line("the log folder " + Q(*m.config.logging) + ": No such file or directory",
                   kNoLog);
     }},
    {"LogFolderIsAFile",
     [](CheckMachine& m) {
       fs::remove_all(*m.config.logging);
       ASSERT_TRUE(WriteFile(*m.config.logging, "x"));
     },
     [](const CheckMachine& m) {
       return Line("the log folder " + Q(*m.config.logging) + " is not a folder", kNoLog);
     }},
    {"LogFileIsAFolder", [](CheckMachine& m) { fs::create_directories(m.sandbox.LogFile()); },
     [](const CheckMachine& m) {
       return Line("the log file " + Q(m.sandbox.LogFile()) + " is not a file", kNoLog);
     }},
    {"NotRegistered", [](CheckMachine&) { fs::remove(AppHostPath()); },
     [](const CheckMachine&) {
       return Line("neither " + Q(AppHostPath()) + " nor " + Q(MetabasePath()) +
                       " registers QuovaraFilter.so as a filter the web server can load",
                   " (the web server does not load the filter)\n");
     }},
    {"LibraryMissing", [](CheckMachine& m) { m.Register(m.sandbox.Path("gone/QuovaraFilter.so")); },
     [](const CheckMachine& m) {
       return Line("the filter \"Quovara\" registered in " + Q(AppHostPath()) +
                       " cannot be loaded: " + Q(m.sandbox.Path("gone/QuovaraFilter.so")) +
                       ": No such file or directory",
                   " (the web server skips it)\n") +
              Line("neither " + Q(AppHostPath()) + " nor " + Q(MetabasePath()) +
                       " registers QuovaraFilter.so as a filter the web server can load",
                   " (the web server does not load the filter)\n");
     }},
    {"LibraryIsNoLibrary",
     [](CheckMachine& m) {
       ASSERT_TRUE(WriteFile(m.sandbox.Path("QuovaraFilter.so"), "#!/bin/sh\n"));
       m.Register(m.sandbox.Path("QuovaraFilter.so"));
     },
     [](const CheckMachine& m) {
       return Line("the filter \"Quovara\" registered in " + Q(AppHostPath()) +
                       " cannot be loaded: " + Q(m.sandbox.Path("QuovaraFilter.so")) +
                       ": not a shared library (no ELF header)",
                   " (the web server skips it)\n") +
              Line("neither " + Q(AppHostPath()) + " nor " + Q(MetabasePath()) +
                       " registers QuovaraFilter.so as a filter the web server can load",
                   " (the web server does not load the filter)\n");
     }},
    {"LibraryNotAllowed",
     [](CheckMachine& m) { m.Register(FilterSandbox::FilterLibrary(), /*allowed=*/false); },
     [](const CheckMachine&) {
       return Line("the filter \"Quovara\" registered in " + Q(AppHostPath()) +
                       " is not allowed by its isapiCgiRestriction list: " +
                       Q(FilterSandbox::FilterLibrary()),
                   " (the web server skips it)\n") +
              Line("neither " + Q(AppHostPath()) + " nor " + Q(MetabasePath()) +
                       " registers QuovaraFilter.so as a filter the web server can load",
                   " (the web server does not load the filter)\n");
     }},
    {"AnotherFiltersLibraryMissing",
     [](CheckMachine&) {
       const std::string ours = FilterSandbox::FilterLibrary();
       ASSERT_TRUE(WriteFile(
           AppHostPath(),
           IisConfig(FilterElement("Quovara", ours) + FilterElement("Other", "/nowhere/other.so"),
                     AllowEntry(ours) + AllowEntry("/nowhere/other.so"))));
     },
     [](const CheckMachine&) {
       return Line("the filter \"Other\" registered in " + Q(AppHostPath()) +
                       " cannot be loaded: \"/nowhere/other.so\": No such file or directory",
                   " (the web server skips it)\n");
     },
     /*status=*/0},
    {"MalformedApplicationHost",
     [](CheckMachine&) { ASSERT_TRUE(WriteFile(AppHostPath(), "<a>")); },
     [](const CheckMachine&) {
       return Line(Q(AppHostPath()) + " is not well-formed: line 1: no element found",
                   " (the web server loads no filter from it)\n") +
              Line("neither " + Q(AppHostPath()) + " nor " + Q(MetabasePath()) +
                       " registers QuovaraFilter.so as a filter the web server can load",
                   " (the web server does not load the filter)\n");
     }},
    {"DatabaseAndLogBothMissing",
     [](CheckMachine& m) {
       fs::remove(*m.config.ipdb);
       fs::remove_all(*m.config.logging);
     },
     [](const CheckMachine& m) {
       return Line("the log folder " + Q(*m.config.logging) + ": No such file or directory",
                   kNoLog) +
              Line("cannot open the database " + Q(*m.config.ipdb) + ": No such file or directory",
                   kPassive);
     }},
};

TEST_P(CheckProblems, NamesWhatWhereAndWhy) {
  GetParam().change(*this);
  ToolResult r = Run({"check"});
  EXPECT_EQ(r.status, GetParam().status);
  std::string expected = GetParam().lines(*this);
  if (GetParam().status == 0) {
    expected +=
        "quovara check: ok: database " + Q(*config.ipdb) + ": type 24, IPv4, 2024-05-01, 13 rows\n";
  }
  EXPECT_EQ(r.out, expected);
  EXPECT_EQ(r.err, "");
}

INSTANTIATE_TEST_SUITE_P(Table, CheckProblems, ::testing::ValuesIn(kCheckCases),
                         [](const auto& info) { return std::string(info.param.label); });

}  // namespace
}  // namespace quovara::testing
