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

// Runs `quovara check` against a machine built in a sandbox and compares its output byte for byte
// with text assembled here. The fixture first puts a sound machine on disk: a database, a log
// folder, a configuration file and a registered filter library. A table row then spoils something
// through its `change` function, the tool runs, and its `lines` function builds the expected text
// from the same fixture, so both sides speak of the same paths. The fixture's `config` is only a
// copy in memory, and edits to it reach the tool once Reconfigure has written them out.
constexpr const char* kPassive = " (the filter passes requests on unchanged)";
// Used where the configuration file itself cannot be found or read: neither the database nor the
// log folder is known then, so both effects are named.
constexpr const char* kPassiveNoLog =
    " (the filter passes requests on unchanged and writes no log)";
constexpr const char* kNoLog = " (the filter writes no log)";
constexpr const char* kSkipped = " (the web server skips it)";
constexpr const char* kNotLoaded = " (the web server does not load the filter)";
// Cases with this consequence expect status 0, because the filter goes on working with IPDB alone.
constexpr const char* kIPv6InIPDB = " (the filter looks IPv6 clients up in IPDB)";

// A function and not a constant, so that the path is worked out when a test asks for it and
// follows the machine root in force at that moment.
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
    // The database and log paths have to be in `config` before Configure writes the file from it.
    config.ipdb = sandbox.WriteSampleDatabase();
    config.logging = sandbox.LogFolder();
    ASSERT_TRUE(sandbox.Configure(config));
    Register(FilterSandbox::FilterLibrary());
  }

  // applicationHost.config with the library at `path` registered and allowed.
  void Register(const std::string& path, bool allowed = true) const {
    // The folder may not exist yet on a fresh root, and writing the file needs it. Calling
    // Register again replaces the whole file, which is how a case swaps the good library for a bad
    // one.
    fs::create_directories(fs::path(AppHostPath()).parent_path());
    // The qualifier is needed because ToolTest has a WriteFile member that would hide the free
    // function. Inside quovara, `testing` means quovara::testing and not GoogleTest's namespace.
    ASSERT_TRUE(testing::WriteFile(
        AppHostPath(), IisConfig(FilterElement("Quovara", path), AllowEntry(path, allowed))));
  }

  // Writes the configuration file anew after a change to `config`.
  void Reconfigure() const { ASSERT_TRUE(sandbox.Configure(config)); }

  std::string Ini() const { return Q(sandbox.Path("quovara.ini")); }

  // "build it (`quovara build-db ... IPDB`, for one)": the step for a database to make.
  std::string BuildStep(const std::string& verb) const {
    // `config.ipdb` must hold a value here. The verb is the only part that varies: "build it" for
    // a missing file, "build it again" for a truncated one.
    return verb + " (`quovara build-db --from tor /usr/share/tor/geoip " + *config.ipdb +
           "`, for one)";
  }

  // Defined further down and shared by two table rows, the log folder missing alone and together
  // with the database, so their wording cannot drift apart.
  std::string LogFolderMissing() const;

  FilterSandbox sandbox;
  FilterConfig config;
};

TEST_F(CheckMachine, AllWellIsOneSummaryLine) {
  ToolResult r = Run({"check"});
  EXPECT_EQ(r.status, 0) << r.out;
  // The whole output is compared, so one extra warning on a sound machine fails the test as surely
  // as a wrong summary.
  EXPECT_EQ(r.out, "quovara check: ok: database " + Q(*config.ipdb) +
                       ": type 24, IPv4, 2024-05-01, 13 rows\n");
  EXPECT_EQ(r.err, "");
  // Nothing was written: no log file, no change to the registration.
  EXPECT_FALSE(fs::exists(sandbox.LogFile()));
}

TEST_F(CheckMachine, AnIPv6DatabaseJoinsTheSummary) {
  // The IPv6 sample is made from the IPv4 database's path, so SetUp must have written that
  // database first. Until Reconfigure runs, the configuration file still names no IPv6 database.
  config.ipdb6 = SampleIPv6Database(*config.ipdb);
  Reconfigure();
  ToolResult r = Run({"check"});
  EXPECT_EQ(r.status, 0) << r.out;
  EXPECT_EQ(r.out, "quovara check: ok: database " + Q(*config.ipdb) +
                       ": type 24, IPv4, 2024-05-01, 13 rows; IPv6 database " + Q(*config.ipdb6) +
                       ": type 24, IPv6, 2024-05-01, 13 rows\n");
}

TEST_F(CheckMachine, TheIis6StoreAloneIsEnough) {
  // Without applicationHost.config the metabase text is the only store left that registers the
  // filter. A single output line shows that the absent store is not reported as long as the other
  // one does the job.
  fs::remove(AppHostPath());
  ASSERT_TRUE(testing::WriteFile(MetabasePath(),
                                 "FilterLoadOrder=S:QuovaraFilter.so\n"
                                 "[IIsFilter QuovaraFilter.so]\nFilterPath=S:" +
                                     FilterSandbox::FilterLibrary() + "\n"));
  ToolResult r = Run({"check"});
  EXPECT_EQ(r.status, 0) << r.out;
  EXPECT_EQ(Lines(r.out).size(), 1u) << r.out;
}

std::string CheckMachine::LogFolderMissing() const {
  // Two steps are expected because creating the folder does not yet let the web server's account
  // write in it. The account name is literal text, so this holds only while the tool reports
  // www-data for the test machine.
  return "quovara check: the log folder " + Q(*config.logging) +
         ": No such file or directory (the filter writes no log): create it (`mkdir -p " +
         *config.logging + "`), then let www-data (registry value WebServerAccount) write in " +
         Q(*config.logging) + " (the control panel's Save grants it)\n";
}

const std::string kInstallThere =
    "install the library there, or run `quovara iis install --flavour iis7` to register the one "
    "in the registry's InstallDir";

// One change to the good machine and the lines it gives.
struct CheckCase {
  const char* label;
  // Runs after SetUp, on the fixture of the running test, so one row's damage does not carry over
  // to the next.
  std::function<void(CheckMachine&)> change;
  // A function because the expected text contains sandbox paths, which do not exist yet when the
  // table is built.
  std::function<std::string(const CheckMachine&)> lines;
  // 1 is for problems that impair the filter itself. Rows that set 0 describe something the filter
  // can work around, or a fault in another filter.
  int status = 1;
};

// GoogleTest finds this by argument-dependent lookup and prints the label for a failing row.
// Without it the parameter would be shown as raw bytes.
void PrintTo(const CheckCase& c, std::ostream* os) { *os << c.label; }

// The leading `::` is required: a plain `testing` would resolve to quovara::testing here.
class CheckProblems : public CheckMachine, public ::testing::WithParamInterface<CheckCase> {};

// One problem's line: what and why, what it leaves the filter doing, and the next step.
std::string Line(const std::string& text, const char* consequence, const std::string& step) {
  // No space is put between text and consequence, so a consequence has to bring its own leading
  // space and parentheses, as the constants at the top do.
  return "quovara check: " + text + consequence + ": " + step + "\n";
}

// The line of a machine on which neither store registers the filter, the first with
// applicationHost.config present.
std::string NotRegistered(bool appHostPresent) {
  // Also follows the more specific line when a registration exists but is unusable, since the
  // machine then has no loadable filter either. With applicationHost.config absent the step starts
  // with `iis create`, because there is no file to install into.
  return Line("neither " + Q(AppHostPath()) + " nor " + Q(MetabasePath()) +
                  " registers QuovaraFilter.so as a filter the web server can load",
              kNotLoaded,
              appHostPresent ? "run `quovara iis install --flavour iis7`"
                             : "run `quovara iis create --flavour iis7`, then `quovara iis "
                               "install --flavour iis7`");
}

const std::string kSetMyConfig =
    " to the configuration file's path (MyConfig=/etc/quovara/quovara.ini)";
std::string SetMyConfig() {
  // Common to a missing registry and a registry without the value, as the remedy is the same for
  // both.
  return "set MyConfig under HKEY_LOCAL_MACHINE\\software\\Quovara in " +
         Q(MachinePaths::RegistryStore()) + kSetMyConfig;
}

// The next step for an IPv6 database the filter cannot use.
std::string RebuildIPv6(const CheckMachine& m) {
  // `config.ipdb6` must hold a value, so only rows that set it may call this.
  return "build an IPv6 database there (`quovara build-db --from tor --ipv6 "
         "/usr/share/tor/geoip6 " +
         *m.config.ipdb6 + "`, for one), or set IPDB6 in " + m.Ini() + " to one";
}

const CheckCase kCheckCases[] = {
    {"NoRegistry", [](CheckMachine&) { fs::remove(MachinePaths::RegistryStore()); },
     [](const CheckMachine&) {
       return Line("cannot read the registry " + Q(MachinePaths::RegistryStore()) +
                       ": No such file or directory",
                   kPassiveNoLog, SetMyConfig());
     }},
    {"NoMyConfig",
     [](CheckMachine&) {
       // The store stays readable and its key still holds InstallDir, so the expected complaint is
       // about the missing value and not about the registry file.
       ASSERT_EQ(Registry::DeleteValue(QuovaraKey::kPath, QuovaraKey::kMyConfig), 0);
       ASSERT_EQ(Registry::SetText(QuovaraKey::kPath, QuovaraKey::kInstallDir, "/opt"), 0);
     },
     [](const CheckMachine&) {
       return Line("the registry " + Q(MachinePaths::RegistryStore()) +
                       " has no value MyConfig under HKEY_LOCAL_MACHINE\\software\\Quovara",
                   kPassiveNoLog, SetMyConfig());
     }},
    {"ConfigurationFileMissing", [](CheckMachine& m) { fs::remove(m.sandbox.Path("quovara.ini")); },
     [](const CheckMachine& m) {
       return Line("cannot read the configuration file " + m.Ini() + ": No such file or directory",
                   kPassiveNoLog,
                   "write it (the control panel's Save writes one), or set MyConfig in " +
                       Q(MachinePaths::RegistryStore()) + " to the file that holds it");
     }},
    {"NoIPDB",
     [](CheckMachine& m) {
       // An empty string, not an absent file: the configuration names no path at all, so the
       // message speaks of IPDB and the step suggests no particular file to build.
       m.config.ipdb = "";
       m.Reconfigure();
     },
     [](const CheckMachine& m) {
       return Line("the configuration file " + m.Ini() + " names no database (IPDB is empty)",
                   kPassive,
                   "set IPDB in " + m.Ini() + " to a database file (`quovara build-db` makes one)");
     }},
    {"DatabaseMissing", [](CheckMachine& m) { fs::remove(*m.config.ipdb); },
     [](const CheckMachine& m) {
       return Line("cannot open the database " + Q(*m.config.ipdb) + ": No such file or directory",
                   kPassive,
                   m.BuildStep("build it") + ", or set IPDB in " + m.Ini() +
                       " to a database file that exists");
     }},
    {"DatabaseTruncated", [](CheckMachine& m) { fs::resize_file(*m.config.ipdb, 100); },
     [](const CheckMachine& m) {
       // The end follows from the header's figures: 13 rows of 80 bytes are 1040, which from
       // position 65 fill the bytes up to 1104, and 4 more, the width of an IPv4 address, give
       // 1108. The file was cut to 100 bytes, so it falls short.
       return Line(
           "the database " + Q(*m.config.ipdb) +
               " is not a database file: 13 rows of 80 bytes from position 65 end at "
               "byte 1108, past the file's 100",
           " (its lookups find nothing or nonsense)",
           m.BuildStep("build it again") + ", or set IPDB in " + m.Ini() + " to a database file");
     }},
    // An IPDB6 the filter cannot use leaves IPv6 clients to IPDB: named, not fatal.
    {"IPv6DatabaseMissing",
     [](CheckMachine& m) {
       m.config.ipdb6 = m.sandbox.Path("none6.bin");
       m.Reconfigure();
     },
     [](const CheckMachine& m) {
       return Line("cannot open the database " + Q(*m.config.ipdb6) + ": No such file or directory",
                   kIPv6InIPDB, RebuildIPv6(m));
     },
     /*status=*/0},
    {"IPv6DatabaseHoldingIPv4Ranges",
     [](CheckMachine& m) {
       // Both keys name the same file. It opens and reads properly, so only a check of the address
       // family can tell that it does not belong under IPDB6.
       m.config.ipdb6 = m.config.ipdb;
       m.Reconfigure();
     },
     [](const CheckMachine& m) {
       return Line("the database " + Q(*m.config.ipdb) +
                       " that IPDB6 names holds IPv4 ranges, not IPv6 ones",
                   kIPv6InIPDB, RebuildIPv6(m));
     },
     /*status=*/0},
    {"IPv6DatabaseTruncated",
     [](CheckMachine& m) {
       m.config.ipdb6 = SampleIPv6Database(*m.config.ipdb);
       m.Reconfigure();
       // Cut after the file has been built and configured, so that only its length is wrong.
       fs::resize_file(*m.config.ipdb6, 100);
     },
     [](const CheckMachine& m) {
       // 13 rows of 92 bytes are 1196, which from position 65 end at byte 1260, and 16 more, the
       // width of an IPv6 address, give 1276.
       return Line("the database " + Q(*m.config.ipdb6) +
                       " is not a database file: 13 rows of 92 bytes from position 65 end at "
                       "byte 1276, past the file's 100",
                   kIPv6InIPDB, RebuildIPv6(m));
     },
     /*status=*/0},
    {"NoLogging",
     [](CheckMachine& m) {
       m.config.logging = "";
       m.Reconfigure();
     },
     [](const CheckMachine& m) {
       return Line(
           "the configuration file " + m.Ini() + " names no log folder (Logging is empty)", kNoLog,
           "set Logging in " + m.Ini() +
               " to a folder the web server's workers may write (Logging=/var/log/quovara)");
     }},
    {"LogFolderMissing", [](CheckMachine& m) { fs::remove_all(*m.config.logging); },
     [](const CheckMachine& m) { return m.LogFolderMissing(); }},
    {"LogFolderIsAFile",
     [](CheckMachine& m) {
       // The folder has to go first, since a file cannot be written under a name that a directory
       // holds.
       fs::remove_all(*m.config.logging);
       ASSERT_TRUE(WriteFile(*m.config.logging, "x"));
     },
     [](const CheckMachine& m) {
       return Line("the log folder " + Q(*m.config.logging) + " is not a folder", kNoLog,
                   "set Logging in " + m.Ini() + " to a folder, or move " + Q(*m.config.logging) +
                       " aside");
     }},
    {"LogFileIsAFolder", [](CheckMachine& m) { fs::create_directories(m.sandbox.LogFile()); },
     [](const CheckMachine& m) {
       return Line("the log file " + Q(m.sandbox.LogFile()) + " is not a file", kNoLog,
                   "move " + Q(m.sandbox.LogFile()) + " aside: the filter creates its log file");
     }},
    {"NotRegistered", [](CheckMachine&) { fs::remove(AppHostPath()); },
     [](const CheckMachine&) { return NotRegistered(false); }},
    {"LibraryMissing", [](CheckMachine& m) { m.Register(m.sandbox.Path("gone/QuovaraFilter.so")); },
     [](const CheckMachine& m) {
       // One cause gives two lines: the entry that fails to load, then the fact that no usable
       // registration remains.
       return Line("the filter \"Quovara\" registered in " + Q(AppHostPath()) +
                       " cannot be loaded: " + Q(m.sandbox.Path("gone/QuovaraFilter.so")) +
                       ": No such file or directory",
                   kSkipped, kInstallThere) +
              NotRegistered(true);
     }},
    {"LibraryIsNoLibrary",
     [](CheckMachine& m) {
       // The file exists, so the test for a missing library passes, but it starts with `#!` and
       // not with the ELF magic bytes.
       ASSERT_TRUE(WriteFile(m.sandbox.Path("QuovaraFilter.so"), "#!/bin/sh\n"));
       m.Register(m.sandbox.Path("QuovaraFilter.so"));
     },
     [](const CheckMachine& m) {
       return Line("the filter \"Quovara\" registered in " + Q(AppHostPath()) +
                       " cannot be loaded: " + Q(m.sandbox.Path("QuovaraFilter.so")) +
                       ": not a shared library (no ELF header)",
                   kSkipped, kInstallThere) +
              NotRegistered(true);
     }},
    {"LibraryNotAllowed",
     [](CheckMachine& m) { m.Register(FilterSandbox::FilterLibrary(), /*allowed=*/false); },
     [](const CheckMachine&) {
       return Line("the filter \"Quovara\" registered in " + Q(AppHostPath()) +
                       " is not allowed by its isapiCgiRestriction list: " +
                       Q(FilterSandbox::FilterLibrary()),
                   kSkipped, "run `quovara iis install --flavour iis7`, which allows it") +
              NotRegistered(true);
     }},
    {"AnotherFiltersLibraryMissing",
     [](CheckMachine&) {
       // Our own filter stays registered and allowed beside the broken one. Hence no NotRegistered
       // line follows, the status is 0, and the step offers to remove the other entry instead of
       // running `iis install`.
       const std::string ours = FilterSandbox::FilterLibrary();
       ASSERT_TRUE(WriteFile(
           AppHostPath(),
           IisConfig(FilterElement("Quovara", ours) + FilterElement("Other", "/nowhere/other.so"),
                     AllowEntry(ours) + AllowEntry("/nowhere/other.so"))));
     },
     [](const CheckMachine&) {
       return Line("the filter \"Other\" registered in " + Q(AppHostPath()) +
                       " cannot be loaded: \"/nowhere/other.so\": No such file or directory",
                   kSkipped,
                   "install the library there, or remove the filter from " + Q(AppHostPath()));
     },
     /*status=*/0},
    {"MalformedApplicationHost",
     [](CheckMachine&) { ASSERT_TRUE(WriteFile(AppHostPath(), "<a>")); },
     [](const CheckMachine&) {
       return Line(Q(AppHostPath()) + " is not well-formed: line 1: no element found",
                   " (the web server loads no filter from it)", "mend it at that line") +
              NotRegistered(true);
     }},
    {"DatabaseAndLogBothMissing",
     [](CheckMachine& m) {
       fs::remove(*m.config.ipdb);
       fs::remove_all(*m.config.logging);
     },
     [](const CheckMachine& m) {
       // The order counts, because the output is compared as one string: the log folder's line
       // comes before the database's.
       return m.LogFolderMissing() +
              Line("cannot open the database " + Q(*m.config.ipdb) + ": No such file or directory",
                   kPassive,
                   m.BuildStep("build it") + ", or set IPDB in " + m.Ini() +
                       " to a database file that exists");
     }},
};

TEST_P(CheckProblems, NamesWhatWhereAndWhy) {
  GetParam().change(*this);
  ToolResult r = Run({"check"});
  EXPECT_EQ(r.status, GetParam().status);
  // Built from the fixture after `change` has edited it, so rows that altered `config` see their
  // new values.
  std::string expected = GetParam().lines(*this);
  // With status 0 the summary still follows the warnings. It names only the IPDB database, even
  // where IPDB6 is set, because an unusable IPv6 database is left out.
  if (GetParam().status == 0) {
    expected +=
        "quovara check: ok: database " + Q(*config.ipdb) + ": type 24, IPv4, 2024-05-01, 13 rows\n";
  }
  EXPECT_EQ(r.out, expected);
  EXPECT_EQ(r.err, "");
}

// GoogleTest adds the label to the test's name, so a new row needs a label of its own made of
// letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(Table, CheckProblems, ::testing::ValuesIn(kCheckCases),
                         [](const auto& info) { return std::string(info.param.label); });

}  // namespace
}  // namespace quovara::testing
