// QuovaraFilter.so in the in-process host, started without what it needs: each start-up
// problem is one line on standard error (the web server's error log), once per load, and
// the same sentence in the library's start-up report, while the filter's own log lines and
// its passing requests on stay as they were. The report also names the files start-up
// read, which a host watches.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "config/IniConfig.h"
#include "config/QuovaraKey.h"
#include "filter/testing/FilterSandbox.h"
#include "host/FilterHost.h"
#include "platform/FilterReport.h"
#include "platform/MachinePaths.h"
#include "platform/Registry.h"

namespace quovara::testing {
namespace {

using ::testing::ElementsAreArray;

// These endings name the consequence of a problem. The tests compare whole output, so the leading
// space and the final line feed count.
constexpr const char* kPassive = " (the filter passes requests on unchanged)\n";
// For problems that leave the filter without a configuration, and so without both a database and a
// log folder.
constexpr const char* kPassiveNoLog =
    " (the filter passes requests on unchanged and writes no log)\n";
constexpr const char* kNoLog = " (the filter writes no log)\n";
constexpr const char* kIPv6InIPDB = " (the filter looks IPv6 clients up in IPDB)\n";

// A start-up case: how the machine is set up, and the lines expected on standard error
// (made from the sandbox, which knows the paths).
struct StartupCase {
  // Becomes the last part of the test's name, so it must be unique in the table and hold only
  // letters, digits and underscores.
  const char* label;
  // Runs before the configuration is written, so it can change the fields to be written. An ASSERT
  // failing inside it ends only this function, not the test that calls it.
  std::function<void(FilterSandbox&, FilterConfig&)> prepare;
  std::function<std::string(const FilterSandbox&)> expected;
  // False for the rows about a missing registry, key or value and those that set MyConfig
  // themselves: writing the configuration would undo what they prepare.
  bool configure = true;  // write the configuration and MyConfig after `prepare`
};

// GoogleTest finds this by argument type and prints the label for a failing row; without it the
// message would show the raw bytes of the struct.
void PrintTo(const StartupCase& c, std::ostream* os) { *os << c.label; }

std::string Ini(const FilterSandbox& s) { return "\"" + s.Path("quovara.ini") + "\""; }
std::string Store() { return "\"" + MachinePaths::RegistryStore() + "\""; }

// The table is built before any test runs, when there is no sandbox yet. Paths are therefore made
// inside the functions, which the test body calls once the sandbox exists.
const StartupCase kStartupCases[] = {
    {"EverythingInPlace", [](FilterSandbox&, FilterConfig&) {},
     [](const FilterSandbox&) { return std::string(); }},
    {"NoRegistry", [](FilterSandbox&, FilterConfig&) {},
     [](const FilterSandbox&) {
       // Nothing was prepared or configured, so the store itself does not exist.
       return "quovara filter: cannot read the registry " + Store() +
              ": No such file or directory" + kPassiveNoLog;
     },
     /*configure=*/false},
    {"NoQuovaraKey",
     [](FilterSandbox&, FilterConfig&) {
       // Writing an unrelated key creates the store, so the search gets past the file and fails at
       // the key.
       ASSERT_EQ(Registry::SetText("software\\Other", "MyConfig", "/x.ini"), 0);
     },
     [](const FilterSandbox&) {
       return "quovara filter: the registry " + Store() +
              " has no key HKEY_LOCAL_MACHINE\\software\\Quovara" + kPassiveNoLog;
     },
     false},
    {"NoMyConfigValue",
     [](FilterSandbox&, FilterConfig&) {
       // One step further: the key is there, with another value than the one looked for.
       ASSERT_EQ(Registry::SetText(QuovaraKey::kPath, QuovaraKey::kInstallDir, "/opt"), 0);
     },
     [](const FilterSandbox&) {
       return "quovara filter: the registry " + Store() +
              " has no value MyConfig under HKEY_LOCAL_MACHINE\\software\\Quovara" + kPassiveNoLog;
     },
     false},
    {"ConfigurationFileMissing",
     [](FilterSandbox& s, FilterConfig&) {
       // The registry is complete here, but the file it names is never created.
       ASSERT_EQ(Registry::SetText(QuovaraKey::kPath, QuovaraKey::kMyConfig, s.Path("gone.ini")),
                 0);
     },
     [](const FilterSandbox& s) {
       return "quovara filter: cannot read the configuration file \"" + s.Path("gone.ini") +
              "\": No such file or directory" + kPassiveNoLog;
     },
     false},
    {"ConfigurationFileIsAFolder",
     [](FilterSandbox& s, FilterConfig&) {
       // A folder exists under that name, so the expected reason is a different one from that of
       // the missing file.
       std::filesystem::create_directories(s.Path("folder.ini"));
       ASSERT_EQ(Registry::SetText(QuovaraKey::kPath, QuovaraKey::kMyConfig, s.Path("folder.ini")),
                 0);
     },
     [](const FilterSandbox& s) {
       return "quovara filter: cannot read the configuration file \"" + s.Path("folder.ini") +
              "\": Is a directory" + kPassiveNoLog;
     },
     false},
    {"ConfigurationFileTooLarge",
     [](FilterSandbox& s, FilterConfig&) {
       // The section line and the semicolon take 14 bytes and the last line feed one, so the file
       // is 15 bytes over the limit. The temporary stream closes at the end of this statement, so
       // the file is complete before the library loads.
       std::ofstream(s.Path("huge.ini"))
           << "[BaseConfig]\n;" << std::string(IniConfig::kMaxFileSize, 'x') << "\n";
       ASSERT_EQ(Registry::SetText(QuovaraKey::kPath, QuovaraKey::kMyConfig, s.Path("huge.ini")),
                 0);
     },
     [](const FilterSandbox& s) {
       // The limit is spelled out in the expected text, so a change of IniConfig::kMaxFileSize
       // needs a change here too.
       return "quovara filter: the configuration file \"" + s.Path("huge.ini") +
              "\" is larger than 4194304 bytes, the most the filter reads" + kPassiveNoLog;
     },
     false},
    {"NoIPDB", [](FilterSandbox&, FilterConfig& c) { c.ipdb = ""; },
     [](const FilterSandbox& s) {
       // The log folder is still configured, so the ending speaks only of requests, unlike in the
       // rows above.
       return "quovara filter: the configuration file " + Ini(s) +
              " names no database (IPDB is empty)" + kPassive;
     }},
    {"DatabaseMissing", [](FilterSandbox& s, FilterConfig& c) { c.ipdb = s.Path("none.bin"); },
     [](const FilterSandbox& s) {
       return "quovara filter: cannot open the database \"" + s.Path("none.bin") +
              "\": No such file or directory" + kPassive;
     }},
    {"DatabaseIsAFifo",
     [](FilterSandbox& s, FilterConfig& c) {
       // An ordinary open of a FIFO for reading waits until a writer comes, which would hang the
       // test. The expected line asks for an immediate refusal instead.
       ASSERT_EQ(::mkfifo(s.Path("fifo.bin").c_str(), 0600), 0);
       c.ipdb = s.Path("fifo.bin");
     },
     [](const FilterSandbox& s) {
       return "quovara filter: cannot open the database \"" + s.Path("fifo.bin") +
              "\": Invalid argument" + kPassive;
     }},
    {"DatabaseIsADevice", [](FilterSandbox&, FilterConfig& c) { c.ipdb = "/dev/zero"; },
     [](const FilterSandbox&) {
       // The device never reaches an end of file, so it too must be refused before it is read. The
       // std::string is needed because two character pointers cannot be added.
       return std::string(
                  "quovara filter: cannot open the database \"/dev/zero\": Invalid argument") +
              kPassive;
     }},
    {"DatabaseIsAFolder", [](FilterSandbox& s, FilterConfig& c) { c.ipdb = s.Path("log"); },
     [](const FilterSandbox& s) {
       // The log folder serves as a folder that is sure to exist.
       return "quovara filter: cannot open the database \"" + s.Path("log") + "\": Is a directory" +
              kPassive;
     }},
    {"NotADatabaseFile",
     [](FilterSandbox& s, FilterConfig& c) {
       // The configuration is written to this path after `prepare`, so the file exists by the time
       // the library loads.
       c.ipdb = s.Path("quovara.ini");  // a text file, not a database
     },
     [](const FilterSandbox& s) {
       // This line does not end in kPassive: the filter goes on using the file. 91 is the
       // character code of '[', which opens a section line in an INI file.
       return "quovara filter: the database " + Ini(s) +
              " is not a database file: database type 91 is not one of 1 to 24 (its lookups "
              "find nothing or nonsense)\n";
     }},
    // An IPDB6 that cannot serve leaves IPv6 clients to IPDB; an empty one is no problem.
    {"NoIPDB6", [](FilterSandbox&, FilterConfig& c) { c.ipdb6 = ""; },
     [](const FilterSandbox&) { return std::string(); }},
    {"IPv6DatabaseMissing",
     [](FilterSandbox& s, FilterConfig& c) { c.ipdb6 = s.Path("none6.bin"); },
     [](const FilterSandbox& s) {
       // IPDB still names the sample database, so only IPv6 clients are affected.
       return "quovara filter: cannot open the database \"" + s.Path("none6.bin") +
              "\": No such file or directory" + kIPv6InIPDB;
     }},
    {"IPv6DatabaseHoldingIPv4Ranges", [](FilterSandbox&, FilterConfig& c) { c.ipdb6 = c.ipdb; },
     [](const FilterSandbox& s) {
       // IPDB6 gets the same path as IPDB. The file opens and is a proper database, so the refusal
       // has to come from the kind of ranges it holds.
       return "quovara filter: the database \"" + s.Path("sample.bin") +
              "\" that IPDB6 names holds IPv4 ranges, not IPv6 ones" + kIPv6InIPDB;
     }},
    {"IPv6DatabaseIsNoDatabaseFile",
     [](FilterSandbox& s, FilterConfig& c) { c.ipdb6 = s.Path("quovara.ini"); },
     [](const FilterSandbox& s) {
       // The same finding as for IPDB, but with another consequence: here the file is not used,
       // and IPDB takes over.
       return "quovara filter: the database " + Ini(s) +
              " is not a database file: database type 91 is not one of 1 to 24" + kIPv6InIPDB;
     }},
    {"NoLogging", [](FilterSandbox&, FilterConfig& c) { c.logging = ""; },
     [](const FilterSandbox& s) {
       // The database still loads, so the line says nothing of passing requests on.
       return "quovara filter: the configuration file " + Ini(s) +
              " names no log folder (Logging is empty)" + kNoLog;
     }},
    {"LogFolderMissing",
     [](FilterSandbox& s, FilterConfig& c) { c.logging = s.Path("missing/folder"); },
     [](const FilterSandbox& s) {
       // The message names quovara.log inside the configured folder, and the folder is not created
       // on demand.
       return "quovara filter: cannot open the log file \"" + s.Path("missing/folder/quovara.log") +
              "\": No such file or directory" + kNoLog;
     }},
    {"LogAndDatabaseBothMissing",
     [](FilterSandbox& s, FilterConfig& c) {
       // Two independent problems: the first must not keep the second from being reported.
       c.logging = s.Path("missing");
       c.ipdb = s.Path("none.bin");
     },
     [](const FilterSandbox& s) {
       // The log's line comes before the database's, and each has its own ending instead of the
       // joint kPassiveNoLog.
       return "quovara filter: cannot open the log file \"" + s.Path("missing/quovara.log") +
              "\": No such file or directory" + kNoLog +
              "quovara filter: cannot open the database \"" + s.Path("none.bin") +
              "\": No such file or directory" + kPassive;
     }},
};

// Loads the library on a sandboxed machine with the sample database and a log folder.
class FilterStartup : public ::testing::Test {
 protected:
  // Fills in a working configuration but writes nothing yet, so that a test can still change it
  // before it calls Configure.
  void SetUp() override {
    config_.ipdb = sandbox_.WriteSampleDatabase();
    config_.logging = sandbox_.LogFolder();
    // With an empty path the tests would quietly run as the case without a database.
    ASSERT_FALSE(config_.ipdb->empty());
  }

  // Loads, registers and unloads the library; returns what it wrote on standard error
  // and keeps its start-up report in report_.
  std::string LoadOnce() {
    ::testing::internal::CaptureStderr();
    std::string error;
    // The result is kept and checked further down. Leaving the function here would keep the
    // capture of standard error open, and the next capture would then fail.
    const bool loaded = host_.Load(FilterSandbox::FilterLibrary(), &error);
    if (loaded) {
      EXPECT_TRUE(host_.GetFilterVersion().ok);
      // Taken between registering and unloading. When the load fails, report_ keeps what an
      // earlier load left in it.
      report_ = host_.Report();
      EXPECT_TRUE(host_.Unload());
    }
    // Read after the unload, so a line written while stopping would show up as well.
    std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_TRUE(loaded) << error;
    return err;
  }

  // The report's problems as the lines standard error has for them.
  std::string ReportedLines() const {
    // The report holds bare sentences. With the prefix and the line feed added, they can be
    // compared with the very text expected on standard error.
    std::string lines;
    for (const std::string& problem : report_.problems)
      lines += "quovara filter: " + problem + "\n";
    return lines;
  }

  // Declared first and so destroyed last, after the host that works with its files.
  FilterSandbox sandbox_;
  FilterHost host_;
  FilterConfig config_;
  StartupReport report_;
};

class FilterStartupReport : public FilterStartup,
                            public ::testing::WithParamInterface<StartupCase> {};

TEST_P(FilterStartupReport, OneLinePerProblemOncePerLoad) {
  // The order matters: `prepare` edits config_, Configure writes it, and only then does the
  // library load.
  GetParam().prepare(sandbox_, config_);
  if (GetParam().configure) {
    ASSERT_TRUE(sandbox_.Configure(config_));
  }
  const std::string expected = GetParam().expected(sandbox_);
  // Compares the whole text, so an extra line, a repeated one or another order fails, and a row
  // expecting "" demands silence.
  EXPECT_EQ(LoadOnce(), expected);
  EXPECT_EQ(ReportedLines(), expected) << "the host's report has the same problems";
  // The same host loads the library again in the same process. A report made once per process
  // would be empty here, and one that piled up would hold the lines twice.
  EXPECT_EQ(LoadOnce(), expected) << "a second load reports again, once";
  EXPECT_EQ(ReportedLines(), expected);
}

// Gives names such as Table/FilterStartupReport.OneLinePerProblemOncePerLoad/NoIPDB, by which a
// single row can be run.
INSTANTIATE_TEST_SUITE_P(Table, FilterStartupReport, ::testing::ValuesIn(kStartupCases),
                         [](const auto& info) { return std::string(info.param.label); });

class FilterStartupLog : public FilterStartup {};

// The files start-up read or tried to read, in the order it came to them: the registry's
// store, the configuration file MyConfig names, the database IPDB names, then IPDB6's.
struct FilesCase {
  const char* label;
  std::function<void(FilterSandbox&, FilterConfig&)> prepare;
  // Has no default here, so each row states it; false leaves the registry as `prepare` made it.
  bool configure;
  std::function<std::vector<std::string>(const FilterSandbox&)> files;
};

void PrintTo(const FilesCase& c, std::ostream* os) { *os << c.label; }

const FilesCase kFilesCases[] = {
    {"EverythingInPlace", [](FilterSandbox&, FilterConfig&) {}, true,
     [](const FilterSandbox& s) {
       // Only files that are read belong here, so the log file is not in the list.
       return std::vector<std::string>{MachinePaths::RegistryStore(), s.Path("quovara.ini"),
                                       s.Path("sample.bin")};
     }},
    {"NoDatabase", [](FilterSandbox& s, FilterConfig& c) { c.ipdb = s.Path("none.bin"); }, true,
     [](const FilterSandbox& s) {
       // The missing file is listed too, so that a host watching the list can notice when it
       // appears.
       return std::vector<std::string>{MachinePaths::RegistryStore(), s.Path("quovara.ini"),
                                       s.Path("none.bin")};
     }},
    {"IPv6DatabaseToo", [](FilterSandbox& s, FilterConfig& c) { c.ipdb6 = s.Path("none6.bin"); },
     true,
     [](const FilterSandbox& s) {
       // A missing IPDB6 file is named as well, after IPDB's.
       return std::vector<std::string>{MachinePaths::RegistryStore(), s.Path("quovara.ini"),
                                       s.Path("sample.bin"), s.Path("none6.bin")};
     }},
    {"NoConfigurationFile",
     [](FilterSandbox& s, FilterConfig&) {
       ASSERT_EQ(Registry::SetText(QuovaraKey::kPath, QuovaraKey::kMyConfig, s.Path("gone.ini")),
                 0);
     },
     false,
     [](const FilterSandbox& s) {
       // The list ends here because the database names would have come from the file that could
       // not be read.
       return std::vector<std::string>{MachinePaths::RegistryStore(), s.Path("gone.ini")};
     }},
    {"NoRegistry", [](FilterSandbox&, FilterConfig&) {}, false,
     [](const FilterSandbox&) { return std::vector<std::string>{MachinePaths::RegistryStore()}; }},
};

class FilterStartupFiles : public FilterStartup, public ::testing::WithParamInterface<FilesCase> {};

TEST_P(FilterStartupFiles, TheReportNamesThemEvenWhereOneIsMissing) {
  GetParam().prepare(sandbox_, config_);
  if (GetParam().configure) {
    ASSERT_TRUE(sandbox_.Configure(config_));
  }
  // The returned text is left unused: the rows with a missing file do write problem lines, which
  // the other table checks. The call matters for the report it stores.
  LoadOnce();
  // Vector equality checks the order and rules out duplicates as well as missing names.
  EXPECT_EQ(report_.files, GetParam().files(sandbox_));
}

INSTANTIATE_TEST_SUITE_P(Table, FilterStartupFiles, ::testing::ValuesIn(kFilesCases),
                         [](const auto& info) { return std::string(info.param.label); });

// Loaded only to see whether it starts (a web server's configuration test): the filter
// opens its log, which a worker will write, but writes no start or stop line there.
TEST_F(FilterStartupLog, AProbeLoadOpensTheLogButWritesNoStartOrStopLine) {
  ASSERT_TRUE(sandbox_.Configure(config_));
  // Must be set before the load, as it is start-up that behaves differently.
  ASSERT_EQ(setenv(FILTER_REPORT_PROBE_ENV, "1", 1), 0);
  const std::string err = LoadOnce();
  // The environment belongs to the whole process, so a value left behind would turn the loads of
  // later tests into probes. LoadOnce has no ASSERT that could skip this line.
  unsetenv(FILTER_REPORT_PROBE_ENV);
  EXPECT_EQ(err, "");
  EXPECT_TRUE(std::filesystem::exists(sandbox_.LogFile()));
  // The exact list is compared: the database message is still written, and a start or stop line
  // would fail the test.
  EXPECT_THAT(sandbox_.LogMessages(), ElementsAreArray({"# Quovara database loaded."}));
}

TEST_F(FilterStartupLog, TheLogAndTheReadersMessageStayAsTheyWere) {
  config_.ipdb = sandbox_.Path("none.bin");
  ASSERT_TRUE(sandbox_.Configure(config_));
  ::testing::internal::CaptureStdout();
  // What the line says is checked in the table above; here it is enough that there is one.
  // Standard output is captured separately, so both captures can be open at once.
  EXPECT_NE(LoadOnce(), "");
  // The database reader's own message goes to standard output, apart from the filter's line on
  // standard error.
  EXPECT_EQ(::testing::internal::GetCapturedStdout(),
            "Quovara library error in opening database " + sandbox_.Path("none.bin") + ".\n");
  // The database message precedes the start line. The empty last entry is the rest of the stop
  // message, which ends in a line break of its own.
  EXPECT_THAT(sandbox_.LogMessages(),
              ElementsAreArray({"# Failed to open Quovara database.",
                                "# Quovara ISAPI Filter (Version 6.0) started.",
                                "# Quovara ISAPI Filter stopped.", ""}));
}

TEST_F(FilterStartupLog, AFileThatIsNoDatabaseStillLoadsAndServes) {
  // The configuration file names itself as the database: readable, but of the wrong kind.
  config_.ipdb = sandbox_.Path("quovara.ini");
  ASSERT_TRUE(sandbox_.Configure(config_));
  EXPECT_NE(LoadOnce(), "");
  // Opening succeeded, so the log reports a loaded database although standard error has a problem
  // line. That the load itself works is checked inside LoadOnce.
  EXPECT_EQ(sandbox_.LogMessages()[0], "# Quovara database loaded.");
}

}  // namespace
}  // namespace quovara::testing
