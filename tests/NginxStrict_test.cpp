// isapi_filters_strict in a real nginx with QuovaraFilter.so: on, "nginx -t", start-up and
// a reload fail, with the reason, where a registered filter would not work; off, they go
// on as ever. The filters are loaded for the test in a child running as the workers'
// account, which leaves no log of root's behind.
#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <ostream>
#include <thread>

#include "platform/MachinePaths.h"
#include "tests/QuovaraNginx.h"

namespace quovara::testing {
namespace {

// Runs a real nginx on a sandboxed machine, first over a table of ways to break a registered
// filter, then over single scenarios. The table holds functions instead of strings because the
// sandbox's paths exist only once a fixture does: breakIt alters the fixture, then reason builds
// the text to look for. In each test the registration comes first, Configure then writes the
// filter's configuration and nginx.conf, and only after that does nginx run. This constant goes
// into NginxSettings::http, so the directive lands in the http block.
constexpr const char* kStrict = "  isapi_filters_strict on;\n";

// A machine on which a registered filter would not work, and the reason nginx gives.
struct BrokenCase {
  const char* label;
  std::function<void(QuovaraNginxTest&)> breakIt;
  // Called after breakIt and compared as a substring of nginx's output, so it need not be the
  // whole message.
  std::function<std::string(QuovaraNginxTest&)> reason;
};

// GoogleTest finds this by argument-dependent lookup and prints the label where it would otherwise
// dump the struct's bytes.
void PrintTo(const BrokenCase& c, std::ostream* os) { *os << c.label; }

const BrokenCase kBrokenCases[] = {
    {"MissingDatabase",
     [](QuovaraNginxTest& t) {
       // Changes config_ in memory only; the test's later call of Configure writes it out.
       t.config_.ipdb = t.sandbox_.Path("missing.bin");
       t.Register();
     },
     [](QuovaraNginxTest& t) {
       return "isapi filter \"QuovaraFilter.so\": cannot open the database \"" +
              t.sandbox_.Path("missing.bin") +
              "\": No such file or directory (the filter passes requests on unchanged)";
     }},
    {"MissingLogFolder",
     [](QuovaraNginxTest& t) {
       // The setting names a folder, while the reason below names quovara.log inside it.
       t.config_.logging = t.sandbox_.Path("no/folder");
       t.Register();
     },
     [](QuovaraNginxTest& t) {
       return "isapi filter \"QuovaraFilter.so\": cannot open the log file \"" +
              t.sandbox_.Path("no/folder/quovara.log") + "\": No such file or directory";
     }},
    {"MalformedApplicationHostConfig",
     [](QuovaraNginxTest& t) {
       t.Register();
       // Must follow Register, which creates the parent folder and writes a well-formed file.
       // Opening the stream truncates that file and leaves three elements unclosed; in the other
       // order Register would overwrite the broken text.
       std::ofstream(MachinePaths::ApplicationHostConfig())
           << "<configuration><system.webServer><isapiFilters>";
     },
     [](QuovaraNginxTest&) {
       return "isapi filters: \"" + MachinePaths::ApplicationHostConfig() +
              "\" is not well-formed XML";
     }},
    {"LibraryWithoutTheExports",
     [](QuovaraNginxTest& t) {
       // The working library stays registered beside the bad one, so one bad entry among good ones
       // must be enough to fail the strict test.
       t.Register({QuovaraLibrary(), {"noexports", TestFilterPath("noexports")}});
     },
     [](QuovaraNginxTest&) {
       return "isapi filter \"noexports\" not loaded: \"" + TestFilterPath("noexports") +
              "\" does not export GetFilterVersion and HttpFilterProc";
     }},
    {"LibraryThatCannotLoad",
     [](QuovaraNginxTest& t) {
       t.Register({QuovaraLibrary(), {"missing", t.sandbox_.Path("missing.so")}});
     },
     [](QuovaraNginxTest& t) {
       // Stops after the path: what the message says beyond it is not compared.
       return "isapi filter \"missing\" not loaded: " + t.sandbox_.Path("missing.so");
     }},
    {"FilterThatRefusesToRegister",
     [](QuovaraNginxTest& t) {
       t.Register({QuovaraLibrary(), {"refuse", TestFilterPath("refuse")}});
     },
     [](QuovaraNginxTest&) {
       return std::string(
           "isapi filter \"refuse\" not loaded: its GetFilterVersion returned FALSE");
     }},
};

// WithParamInterface adds only the parameter, since QuovaraNginxTest already derives from
// ::testing::Test.
class NginxStrictBroken : public QuovaraNginxTest,
                          public ::testing::WithParamInterface<BrokenCase> {};

// The same broken machine is tested twice and only the directive differs, so the change of exit
// code from 0 to 1 comes from strictness alone. The start is then tried with the strict
// configuration still in place.
TEST_P(NginxStrictBroken, TestAndStartFailWithTheReasonOnlyWhereStrict) {
  GetParam().breakIt(*this);
  const std::string reason = GetParam().reason(*this);
  NginxSettings settings;
  Configure(settings);
  std::string output;
  EXPECT_EQ(nginx_->Test(&output), 0) << output;
  EXPECT_NE(output.find("test is successful"), std::string::npos) << output;

  settings.http = kStrict;
  Configure(settings);
  EXPECT_EQ(nginx_->Test(&output), 1) << output;
  EXPECT_NE(output.find(reason), std::string::npos) << reason << "\nin\n" << output;
  EXPECT_NE(output.find("test failed"), std::string::npos) << output;

  std::string error;
  EXPECT_FALSE(nginx_->Start(&error));
  EXPECT_NE(nginx_->ErrorLog().find(reason), std::string::npos) << nginx_->ErrorLog();
}

// The label becomes the end of the test's name, as in
// "TestAndStartFailWithTheReasonOnlyWhereStrict/MissingDatabase", so labels must be unique and
// free of spaces and punctuation.
INSTANTIATE_TEST_SUITE_P(Table, NginxStrictBroken, ::testing::ValuesIn(kBrokenCases),
                         [](const auto& info) { return std::string(info.param.label); });

class NginxStrictTest : public QuovaraNginxTest {};

// Both directives of the filters' loading stand at http level, each once, with the values
// they take.
TEST_F(NginxStrictTest, TheLoadingsDirectivesAreCheckedByNginxTest) {
  Register();
  // Each row puts its text into the http or the server block, then expects an exit code and a part
  // of the output. The rows that fill server check that nginx refuses the directive at that level.
  const struct {
    const char* http;
    const char* server;
    int exitCode;
    const char* message;
  } cases[] = {
      {"  isapi_filters_strict off;\n", "", 0, "test is successful"},
      {"  isapi_filters_strict perhaps;\n", "", 1, "invalid value \"perhaps\""},
      {"", "    isapi_filters_strict on;\n", 1,
       "\"isapi_filters_strict\" directive is not allowed here"},
      {"  isapi_filters_auto_reload 30s;\n", "", 0, "test is successful"},
      {"  isapi_filters_auto_reload off;\n", "", 0, "test is successful"},
      {"  isapi_filters_auto_reload soon;\n", "", 1, "invalid value"},
      {"  isapi_filters_auto_reload 30s;\n  isapi_filters_auto_reload off;\n", "", 1,
       "\"isapi_filters_auto_reload\" directive is duplicate"},
      {"", "    isapi_filters_auto_reload 30s;\n", 1,
       "\"isapi_filters_auto_reload\" directive is not allowed here"},
  };
  for (const auto& c : cases) {
    // Fresh settings for each row keep one row's directives out of the next.
    NginxSettings settings;
    settings.http = c.http;
    settings.server = c.server;
    Configure(settings);
    std::string output;
    EXPECT_EQ(nginx_->Test(&output), c.exitCode) << c.http << c.server << output;
    EXPECT_NE(output.find(c.message), std::string::npos) << output;
  }
}

TEST_F(NginxStrictTest, AWorkingFilterPassesAndServesWithoutStartLinesFromTheTest) {
  Register();
  NginxSettings settings;
  settings.http = kStrict;
  Configure(settings);
  std::string output;
  EXPECT_EQ(nginx_->Test(&output), 0) << output;
  EXPECT_NE(output.find("test is successful"), std::string::npos) << output;
  // Counted before nginx starts, while only the configuration test could have written to the log.
  EXPECT_EQ(CountMessages(kStarted), 0) << "the test's loading wrote the filter's start";
  EXPECT_EQ(CountMessages(kStopped), 0);

  StartNginx(settings);
  // A header set by the filter shows that the worker has loaded it, so the count below does not
  // run ahead of the loading. One start line is expected because settings.workers is 1.
  EXPECT_EQ(Echoed("X-Country-Short"), "US");
  EXPECT_EQ(CountMessages(kStarted), 1) << "only the worker's start";
}

// A reload that would break the filter is refused: the master keeps its workers, which go
// on serving with what they loaded.
TEST_F(NginxStrictTest, AReloadThatWouldBreakTheFilterIsRefused) {
  Register();
  NginxSettings settings;
  settings.http = kStrict;
  StartNginx(settings);
  ASSERT_EQ(Echoed("X-Country-Short"), "US");
  // Takes the database away from the path that config_ still names, so a new loading fails there
  // while the file's contents stay untouched.
  std::filesystem::rename(*config_.ipdb, sandbox_.Path("moved.bin"));
  std::string output;
  // Success here means only that the signal was sent. The master reads the configuration
  // afterwards, on its own time, hence the wait on the error log below.
  ASSERT_TRUE(nginx_->Reload(&output)) << output;
  const std::string reason = "cannot open the database \"" + *config_.ipdb + "\"";
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(15);
  while (nginx_->ErrorLog().find(reason) == std::string::npos &&
         std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  // The loop ends on the reason or on the deadline; this tells which.
  EXPECT_NE(nginx_->ErrorLog().find(reason), std::string::npos) << nginx_->ErrorLog();
  EXPECT_EQ(Echoed("X-Country-Short"), "US");
  // A replacement worker would have logged a second start, making the count 2.
  EXPECT_EQ(CountMessages(kStarted), 1) << "no worker was replaced";
}

// Run as root, the test's loading runs as the workers' account: a log it creates is
// theirs, as the one a worker would create.
TEST_F(NginxStrictTest, TheTestsLoadingRunsAsTheWorkersAccount) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root, to run the workers as another account";
  const passwd* nobody = getpwnam("nobody");
  ASSERT_NE(nobody, nullptr);
  Register();
  NginxSettings settings;
  settings.http = kStrict;
  // The account, then its group, as nginx's user directive takes them.
  settings.user = "nobody nogroup";
  Configure(settings);
  // The machine is the workers' to read, the log folder theirs to write.
  for (const auto& entry : std::filesystem::recursive_directory_iterator(sandbox_.Root())) {
    // Adds bits and removes none: a file of mode 0600 becomes 0604, a folder of 0700 becomes 0705.
    // Folders need the execute bit to be entered.
    std::filesystem::permissions(entry.path(),
                                 std::filesystem::perms::others_read |
                                     (entry.is_directory() ? std::filesystem::perms::others_exec
                                                           : std::filesystem::perms::none),
                                 std::filesystem::perm_options::add);
  }
  // The iterator yields only what lies beneath the root, so the root itself needs its own call.
  std::filesystem::permissions(
      sandbox_.Root(), std::filesystem::perms::others_read | std::filesystem::perms::others_exec,
      std::filesystem::perm_options::add);
  ASSERT_EQ(chown(sandbox_.LogFolder().c_str(), nobody->pw_uid, nobody->pw_gid), 0);
  // An earlier log would keep its old owner and spoil the check below; when there is none, remove
  // does nothing.
  std::filesystem::remove(sandbox_.LogFile());

  std::string output;
  EXPECT_EQ(nginx_->Test(&output), 0) << output;
  struct stat st {};
  ASSERT_EQ(stat(sandbox_.LogFile().c_str(), &st), 0) << "the filter opened no log";
  EXPECT_EQ(st.st_uid, nobody->pw_uid) << "the log is not the workers'";
}

}  // namespace
}  // namespace quovara::testing
