// End-to-end tests of `quovara iis ...` and `quovara restart-web-server` on a machine
// root of the test's own. The restarts run against a web service name that does not
// exist, so no real service of this machine is ever stopped or started.
#include <stdlib.h>

#include <filesystem>
#include <string>
#include <vector>

#include "registration/testing/AppHostText.h"
#include "tests/ToolRunner.h"

namespace quovara::testing {
namespace {

namespace fs = std::filesystem;

// Expected twice in a row when an iis6 install meets a root without a store, because install runs
// the uninstall step first and both steps report it.
const std::string kNoIis =
    "[Unable to connect to IIS]\n"
    "Please make sure your machine has IIS installed and running.\n"
    "Quovara ISAPI filter is not compatible with IIS 7.0.\n";
// Follows a registration that took when --yes was not given. The exit status is then 0 and no
// restart is tried, so none of the "Restarting IIS" lines may come after it.
const std::string kQuestionNo =
    "[Restart IIS]\n"
    "IIS requires restart to make the new configurations take effect.\n"
    "Do you want to restart your IIS now?\n"
    "No (no --yes given)\n";

// Gives each test a machine root below the test's own directory and points the tool at it through
// QUOVARA_ROOT. The registry written there decides two things the expectations rest on: the
// directory in the filter's registered path, and a service name that makes any restart fail. No
// store exists at the start, so a test runs `iis create` or writes the file itself before it
// expects a registration to work.
class IisCommandTest : public ToolTest {
 protected:
  void SetUp() override {
    ToolTest::SetUp();
    root_ = Path("root");
    // The last argument overwrites a value the test process may have inherited, so a QUOVARA_ROOT
    // set in the caller's shell cannot lead the tests to another root. It has to be set before the
    // first Run.
    setenv("QUOVARA_ROOT", root_.c_str(), 1);
    fs::create_directories(root_ + "/etc/quovara");
    // InstallDir plus the filter's file name gives the registered path, here
    // /opt/quovara/QuovaraFilter.so. Changing it means changing the expected paths throughout the
    // tests.
    WriteFile("root/etc/quovara/registry.ini",
              "[HKEY_LOCAL_MACHINE\\software\\Quovara]\n"
              "InstallDir=/opt/quovara\n"
              "WebServiceName=quovara-test-no-such-service\n");
  }
  // setenv changes the whole test process, so the variable is removed here, before the base class
  // cleans up, and a later test does not start with the root of this one.
  void TearDown() override {
    unsetenv("QUOVARA_ROOT");
    ToolTest::TearDown();
  }

  // Reads the file anew at each call. A result kept in a variable is therefore a snapshot that can
  // be compared with the file after a later command.
  std::string AppHost() const {
    return ReadFile(root_ + "/etc/quovara/system/inetsrv/config/ApplicationHost.config");
  }

  // The full path of the root, without a slash at the end. WriteFile is given names such as
  // "root/etc/..." instead, and both forms have to lead to the same files.
  std::string root_;
};

// Status treats a missing store as an answer: it prints a line for each flavour, iis6 first, and
// exits 0. Install on the same root is a failure.
TEST_F(IisCommandTest, FreshMachineHasNeitherFlavour) {
  ToolResult r = Run({"iis", "status"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out,
            "{\"flavour\":\"iis6\",\"available\":false,\"filterFile\":\"QuovaraFilter.so\","
            "\"installed\":false,"
            "\"loaded\":false}\n"
            "{\"flavour\":\"iis7\",\"available\":false,\"filterFile\":\"QuovaraFilter.so\","
            "\"installed\":false,"
            "\"loaded\":false}\n");
  r = Run({"iis", "install", "--flavour", "iis6"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, kNoIis + kNoIis +
                       "[Error int Web Server]\nFailed to Install Quovara to Web server.\n"
                       "Please check you configuration.\n");
}

// Takes one 64-bit registration through its whole life. --x64 changes the file name to
// QuovaraFilter_X64.so, and that name tells the two builds apart in every later step.
TEST_F(IisCommandTest, Iis7InstallStatusUninstall) {
  ASSERT_EQ(Run({"iis", "create", "--flavour", "iis7"}).status, 0);
  // The file as create leaves it, kept as the baseline: the second create must not bring it back,
  // and uninstall must.
  const std::string empty = AppHost();
  // Stops the test if create made no filter list, since the comparisons with the baseline would
  // then prove little.
  ASSERT_NE(empty.find("<isapiFilters>"), std::string::npos);

  ToolResult r = Run({"iis", "install", "--flavour", "iis7", "--x64"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, kQuestionNo);
  // The closing tag is part of the searched text, which proves that the element stands inside the
  // list and at its end, not merely somewhere in the file.
  EXPECT_NE(
      AppHost().find(
          "<filter name=\"QuovaraFilter_X64.so\" path=\"/opt/quovara/QuovaraFilter_X64.so\" />"
          "</isapiFilters>"),
      std::string::npos);
  // Registration has two halves. Besides the filter element, the library needs an allowed entry in
  // the restriction list, again checked as the last one before the closing tag.
  EXPECT_NE(AppHost().find("<add path=\"/opt/quovara/QuovaraFilter_X64.so\" allowed=\"true\" "
                           "description=\"QuovaraFilter_X64.so\"/></isapiCgiRestriction>"),
            std::string::npos);

  r = Run({"iis", "status", "--flavour", "iis7", "--x64"});
  EXPECT_EQ(r.out,
            "{\"flavour\":\"iis7\",\"available\":true,\"filterFile\":\"QuovaraFilter_X64.so\","
            "\"installed\":true,\"loaded\":true}\n");
  // A registration counts for one file name. The store is available, yet the 64-bit element must
  // not make the 32-bit build look installed.
  r = Run({"iis", "status", "--flavour", "iis7"});  // the 32-bit build is neither
  EXPECT_EQ(r.out,
            "{\"flavour\":\"iis7\",\"available\":true,\"filterFile\":\"QuovaraFilter.so\","
            "\"installed\":false,\"loaded\":false}\n");
  ASSERT_EQ(Run({"iis", "create", "--flavour", "iis7"}).status, 0);  // keeps the file
  EXPECT_NE(AppHost(), empty);

  EXPECT_EQ(Run({"iis", "uninstall", "--flavour", "iis7", "--x64"}).status, 0);
  // Equal byte for byte, so uninstall has to take out both the element and the restriction entry
  // and leave no blank or line break behind.
  EXPECT_EQ(AppHost(), empty);
  // A second uninstall finds nothing to remove. That is a failure with status 1, not a silent
  // success, and scripts that repeat the command will see it.
  r = Run({"iis", "uninstall", "--flavour", "iis7", "--x64"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out,
            "[Error int Web Server]\nFailed to UnInstall Quovara to Web server.\n"
            "Please check you configuration.\n");
}

// The two files on which a plain text search once cut through what was not the filter's:
// an open and close pair followed by another filter's element, and a comment that
// mentions the filter before the section.
TEST_F(IisCommandTest, Iis7EditsLeaveWhatIsNotTheFiltersOwn) {
  const std::string other = "<filter name=\"Other\" path=\"/x/Other.so\" />";
  // The rest of the file from the restriction list on. It holds no entry of the filter's own, so
  // the uninstall case also shows that a missing entry does not make the command fail once the
  // filter element was found.
  const std::string lists =
      "<security><isapiCgiRestriction><add path=\"/x/Other.so\" allowed=\"true\"/>"
      "</isapiCgiRestriction></security></system.webServer></configuration>\n";
  // The element in this comment names our file but is never closed. A search that took it for a
  // real element would run on into the configuration after it. Install removes an old registration
  // first, so it too must pass over this text.
  const std::string comment = "<!-- <filter name=\"QuovaraFilter.so\" path=\"/old\"> -->\n";
  const std::string ours =
      "<filter name=\"QuovaraFilter.so\" path=\"/opt/quovara/QuovaraFilter.so\" />";
  // Written without a blank before "/>", unlike the filter element above. The files are compared
  // as whole strings, so such details count.
  const std::string entry =
      "<add path=\"/opt/quovara/QuovaraFilter.so\" allowed=\"true\" "
      "description=\"QuovaraFilter.so\"/>";
  const struct {
    const char* label;
    const char* command;
    std::string before;
    std::string after;
  } cases[] = {
      {"uninstall an open and close pair before another filter", "uninstall",
       "<configuration><system.webServer><isapiFilters>"
       "<filter name=\"QuovaraFilter.so\" path=\"/opt/quovara/QuovaraFilter.so\"></filter>" +
           other + "</isapiFilters>" + lists,
       "<configuration><system.webServer><isapiFilters>" + other + "</isapiFilters>" + lists},
      {"install with a comment that mentions the filter", "install",
       comment + "<configuration><system.webServer><isapiFilters>" + other + "</isapiFilters>" +
           lists,
       comment + "<configuration><system.webServer><isapiFilters>" + other + ours +
           "</isapiFilters><security><isapiCgiRestriction><add path=\"/x/Other.so\" "
           "allowed=\"true\"/>" +
           entry + "</isapiCgiRestriction></security></system.webServer></configuration>\n"},
  };
  // These cases do not run `iis create`, so the directory has to be made before the file is
  // written.
  fs::create_directories(root_ + "/etc/quovara/system/inetsrv/config");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    // Replaces the whole file, so a case does not start from what the one before it left.
    WriteFile("root/etc/quovara/system/inetsrv/config/ApplicationHost.config", c.before);
    ToolResult r = Run({"iis", c.command, "--flavour", "iis7"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(AppHost(), c.after);
  }
}

const std::string kInstallFailed =
    "[Error int Web Server]\nFailed to Install Quovara to Web server.\n"
    "Please check you configuration.\n";
// Begins with a line break because it is appended to the sentence that gives the reason, which
// ends in a full stop and no line break of its own.
const std::string kNotInstalled = "\nQuovara ISAPI Filter has not been installed.\n";
const std::string kOurs =
    "<filter name=\"QuovaraFilter.so\" path=\"/opt/quovara/QuovaraFilter.so\" />";
const std::string kOurEntry =
    "<add path=\"/opt/quovara/QuovaraFilter.so\" allowed=\"true\" "
    "description=\"QuovaraFilter.so\"/>";

// `iis install` exits 0 only when the registration took: self-closing lists are opened, a
// store without a load order gets one; a missing list or a numeric load order fails with
// a message naming it and leaves the file as it was.
TEST_F(IisCommandTest, InstallSucceedsOnlyWhenTheFilterWouldBeLoaded) {
  // Name relative to the test's directory, as WriteFile and Path take it. appHostPath below is the
  // full path, which is how the tool's messages print it.
  const std::string appHost = "root/etc/quovara/system/inetsrv/config/ApplicationHost.config";
  const std::string metabase = "root/etc/quovara/system/inetsrv/MetaBase.txt";
  const std::string appHostPath =
      root_ + "/etc/quovara/system/inetsrv/config/ApplicationHost.config";
  // One row for each store text. In the iis6 row without a load order, the new FilterLoadOrder
  // line is expected above the first section, while the filter's own section goes to the end of
  // the file.
  const struct {
    const char* label;
    const char* flavour;
    std::string before;
    int status;
    std::string out;
    std::string after;  // "" for unchanged
    // clang-format off
  } cases[] = {
      {"iis7, self-closing lists", "iis7",
       GlobalLists("<isapiFilters />", "<isapiCgiRestriction notListedIsapisAllowed=\"false\" />"), 0,
       kQuestionNo,
       GlobalLists("<isapiFilters>" + kOurs + "</isapiFilters>",
               "<isapiCgiRestriction notListedIsapisAllowed=\"false\">" + kOurEntry +
                   "</isapiCgiRestriction>")},
      {"iis7, a self-closing restriction list", "iis7",
       GlobalLists("<isapiFilters></isapiFilters>", "<isapiCgiRestriction />"), 0, kQuestionNo,
       GlobalLists("<isapiFilters>" + kOurs + "</isapiFilters>",
               "<isapiCgiRestriction>" + kOurEntry + "</isapiCgiRestriction>")},
      {"iis7, no lists", "iis7", GlobalLists("", ""), 1,
       "[Quovara ISAPI Filter]\n" + appHostPath +
           " has no <isapiFilters> element in <system.webServer> and no <isapiCgiRestriction> "
           "element in <system.webServer><security>." + kNotInstalled + kInstallFailed,
       ""},
      {"iis7, no restriction list", "iis7", GlobalLists("<isapiFilters />", ""), 1,
       "[Quovara ISAPI Filter]\n" + appHostPath +
           " has no <isapiCgiRestriction> element in <system.webServer><security>." +
           kNotInstalled + kInstallFailed,
       ""},
      {"iis6, no load order", "iis6", "[IIsFilter sspifilt]\nFilterPath=S:/opt/sspifilt.so\n", 0,
       "[Quovara ISAPI Filter]\nQuovara ISAPI Filter has been installed!\n" + kQuestionNo,
       "FilterLoadOrder=S:QuovaraFilter.so\n[IIsFilter sspifilt]\nFilterPath=S:/opt/sspifilt.so\n"
       "[IIsFilter QuovaraFilter.so]\nFilterPath=S:/opt/quovara/QuovaraFilter.so\n"
       "FilterDescription=S:QuovaraFilter.so\nFilterFlags=I:131072\n"},
      {"iis6, a numeric load order", "iis6", "FilterLoadOrder=I:3\n", 1,
       "[Quovara ISAPI Filter]\nFilterLoadOrder of IIS://localhost/w3svc/Filters is a number, "
       "not a list of filter names." + kNotInstalled + kInstallFailed,
       ""},
  };
  // clang-format on
  fs::create_directories(root_ + "/etc/quovara/system/inetsrv/config");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    const bool iis7 = std::string(c.flavour) == "iis7";
    const std::string file = iis7 ? appHost : metabase;
    // Both stores are removed, whatever the flavour of the case, so that a store of an earlier
    // case cannot answer for this one. Removing a file that does not exist is no error here.
    fs::remove(Path(appHost));
    fs::remove(Path(metabase));
    WriteFile(file, c.before);
    ToolResult r = Run({"iis", "install", "--flavour", c.flavour});
    EXPECT_EQ(r.status, c.status) << r.err;
    EXPECT_EQ(r.out, c.out);
    // An empty `after` stands for "unchanged" and selects `before`. An expected empty file can
    // therefore not be written in this table.
    EXPECT_EQ(ReadFile(Path(file)), c.after.empty() ? c.before : c.after);
    // Asks status for a second opinion on the exit status of install: after 0 both flags must be
    // true, after 1 both must be false. A registration that is installed but not loaded fits
    // neither.
    r = Run({"iis", "status", "--flavour", c.flavour});
    const std::string state = c.status == 0 ? "true" : "false";
    EXPECT_NE(r.out.find("\"installed\":" + state + ",\"loaded\":" + state), std::string::npos)
        << r.out;
  }
}

// Uninstall, and install, which uninstalls first, take the restriction entry of the
// removed filter element's path: a foreign library's entry that carries our file name as
// its description stays.
TEST_F(IisCommandTest, Iis7EditsKeepAForeignEntryDescribedAsOurs) {
  // Shares only the description with our entry; the path is another library's. An edit that
  // matched entries by description would delete it.
  const std::string foreign =
      "<add path=\"/opt/foreign/other.so\" allowed=\"true\" description=\"QuovaraFilter.so\"/>";
  // Starting text of both cases and also the expected result of install. Our element and entry
  // come last in their lists, so removing them and appending them again gives the same bytes.
  const std::string registered =
      GlobalLists("<isapiFilters>" + kOurs + "</isapiFilters>",
                  "<isapiCgiRestriction>" + foreign + kOurEntry + "</isapiCgiRestriction>");
  const struct {
    const char* command;
    std::string after;
  } cases[] = {
      {"uninstall", GlobalLists("<isapiFilters></isapiFilters>",
                                "<isapiCgiRestriction>" + foreign + "</isapiCgiRestriction>")},
      {"install", registered},
  };
  fs::create_directories(root_ + "/etc/quovara/system/inetsrv/config");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.command);
    // Written again for each case, since the uninstall case takes our registration out.
    WriteFile("root/etc/quovara/system/inetsrv/config/ApplicationHost.config", registered);
    ToolResult r = Run({"iis", c.command, "--flavour", "iis7"});
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_EQ(AppHost(), c.after);
  }
}

// For iis6 the operation prints a message of its own before the restart question; a successful
// iis7 install prints the question alone.
TEST_F(IisCommandTest, Iis6InstallShowsTheOperationsMessages) {
  ASSERT_EQ(Run({"iis", "create", "--flavour", "iis6"}).status, 0);
  ToolResult r = Run({"iis", "install", "--flavour", "iis6"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out,
            "[Quovara ISAPI Filter]\nQuovara ISAPI Filter has been installed!\n" + kQuestionNo);
  // Installing over an existing registration removes it first, which shows as a "removed" message
  // followed by an "installed" one.
  r = Run({"iis", "install", "--flavour", "iis6"});
  EXPECT_EQ(r.out,
            "[Quovara ISAPI Filter]\nQuovara ISAPI Filter has been removed!\n"
            "[Quovara ISAPI Filter]\nQuovara ISAPI Filter has been installed!\n" +
                kQuestionNo);
  // After two installs the filter is named once in the load order and has one section, so
  // repeating the command adds no duplicates. The comment line at the top survives the edits.
  EXPECT_EQ(ReadFile(root_ + "/etc/quovara/system/inetsrv/MetaBase.txt"),
            "; IIS 6 metabase: IIS://localhost/w3svc/Filters and its filters.\n"
            "FilterLoadOrder=S:QuovaraFilter.so\n"
            "[IIsFilter QuovaraFilter.so]\n"
            "FilterPath=S:/opt/quovara/QuovaraFilter.so\n"
            "FilterDescription=S:QuovaraFilter.so\n"
            "FilterFlags=I:131072\n");
  r = Run({"iis", "status", "--flavour", "iis6"});
  EXPECT_EQ(r.out,
            "{\"flavour\":\"iis6\",\"available\":true,\"filterFile\":\"QuovaraFilter.so\","
            "\"installed\":true,\"loaded\":true}\n");
}

// "installed" says that the filter is registered, "loaded" that nothing in the store keeps it from
// being used. Each store here is written so that the first is true and the second false: iis7
// through allowed="false", iis6 through a missing FilterPath.
TEST_F(IisCommandTest, StatusTellsARegistrationFromWhatTheWorkersWouldLoad) {
  ASSERT_EQ(Run({"iis", "create", "--flavour", "iis6"}).status, 0);
  ASSERT_EQ(Run({"iis", "create", "--flavour", "iis7"}).status, 0);
  // Registered as the control panel searches for it, but refused by the restriction list.
  WriteFile("root/etc/quovara/system/inetsrv/config/ApplicationHost.config",
            "<configuration><system.webServer><isapiFilters>"
            "<filter name=\"QuovaraFilter.so\" path=\"/opt/quovara/QuovaraFilter.so\" />"
            "</isapiFilters><security><isapiCgiRestriction notListedIsapisAllowed=\"false\">"
            "<add path=\"/opt/quovara/QuovaraFilter.so\" allowed=\"false\"/>"
            "</isapiCgiRestriction></security></system.webServer></configuration>");
  // Named in the load order, without a FilterPath.
  WriteFile("root/etc/quovara/system/inetsrv/MetaBase.txt",
            "FilterLoadOrder=S:QuovaraFilter.so\n[IIsFilter QuovaraFilter.so]\n");
  // Without --flavour both stores are reported. The exit status stays 0 although neither filter
  // would be loaded, so a caller has to read the flags.
  ToolResult r = Run({"iis", "status"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out,
            "{\"flavour\":\"iis6\",\"available\":true,\"filterFile\":\"QuovaraFilter.so\","
            "\"installed\":true,"
            "\"loaded\":false}\n"
            "{\"flavour\":\"iis7\",\"available\":true,\"filterFile\":\"QuovaraFilter.so\","
            "\"installed\":true,"
            "\"loaded\":false}\n");
}

TEST_F(IisCommandTest, FailedRestartIsReported) {
  // The progress runs to 100% even when the restart fails; the outcome is told by the status block
  // after it.
  const std::string failed =
      "[Restarting IIS]\nIIS is restarting. Please wait...\n0%\n25%\n50%\n100%\n"
      "[Web Server Status]\nFailed to restart Web server.\nPlease restart manually.\n";
  ToolResult r = Run({"restart-web-server"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, failed);

  ASSERT_EQ(Run({"iis", "create", "--flavour", "iis7"}).status, 0);
  // With --yes the question is answered and the restart follows at once. The registration itself
  // succeeds, but the failed restart makes the whole command exit with 1.
  r = Run({"iis", "install", "--flavour", "iis7", "--yes"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out,
            "[Restart IIS]\nIIS requires restart to make the new configurations take effect.\n"
            "Do you want to restart your IIS now?\nYes (--yes)\n" +
                failed);
}

// Each failure keeps the operation's messages on standard output and says on standard
// error, in one line, why and what to do next.
TEST_F(IisCommandTest, FailuresSayWhyAndWhatToDoNext) {
  const std::string appHost = root_ + "/etc/quovara/system/inetsrv/config/ApplicationHost.config";
  const std::string metabase = root_ + "/etc/quovara/system/inetsrv/MetaBase.txt";
  // A null text means that the file is not created at all, which is a different case from a file
  // with unusable contents. `err` is the complete standard error, with the full paths of this
  // test's root in it.
  const struct {
    const char* label;
    std::vector<std::string> args;
    const char* appHostText;   // nullptr: no file
    const char* metabaseText;  // nullptr: no store
    std::string err;
  } cases[] = {
      {"no applicationHost.config",
       {"iis", "install", "--flavour", "iis7"},
       nullptr,
       nullptr,
       "quovara iis install: the registration file \"" + appHost +
           "\" does not exist: run `quovara iis create --flavour iis7`\n"},
      {"no IIS 6 store",
       {"iis", "uninstall", "--flavour", "iis6", "--x64"},
       nullptr,
       nullptr,
       "quovara iis uninstall: the IIS 6 store \"" + metabase +
           "\" does not exist: run `quovara iis create --flavour iis6`\n"},
      {"nothing to remove",
       {"iis", "uninstall", "--flavour", "iis7", "--x64"},
       "<configuration><system.webServer><isapiFilters></isapiFilters></system.webServer>"
       "</configuration>",
       nullptr,
       "quovara iis uninstall: " + appHost +
           " has no global <filter> element named QuovaraFilter_X64.so: there is nothing to "
           "remove; `quovara iis status --flavour iis7 --x64` shows what is registered\n"},
      {"no lists",
       {"iis", "install", "--flavour", "iis7"},
       "<configuration></configuration>",
       nullptr,
       "quovara iis install: " + appHost +
           " has no <isapiFilters> element in <system.webServer> and no <isapiCgiRestriction> "
           "element in <system.webServer><security>: add the missing element to \"" +
           appHost +
           "\" (an empty <isapiFilters></isapiFilters> in <system.webServer>, "
           "<isapiCgiRestriction></isapiCgiRestriction> in its <security>), then run `quovara "
           "iis install --flavour iis7` again\n"},
      {"a numeric load order",
       {"iis", "install", "--flavour", "iis6"},
       nullptr,
       "FilterLoadOrder=I:3\n",
       "quovara iis install: FilterLoadOrder of IIS://localhost/w3svc/Filters is a number, not "
       "a list of filter names: make FilterLoadOrder in \"" +
           metabase +
           "\" a list of filter names (FilterLoadOrder=S:NAME,NAME), then run `quovara iis "
           "install --flavour iis6` again\n"},
      {"a store that is not well-formed",
       {"iis", "install", "--flavour", "iis6"},
       nullptr,
       "[IIsFilter\n",
       "quovara iis install: cannot open IIS://localhost/w3svc/Filters in the metabase " +
           metabase + ": mend \"" + metabase +
           "\" (`quovara check` names the line where it is not well-formed), then run `quovara "
           "iis install --flavour iis6` again\n"},
      {"a failed restart",
       {"restart-web-server"},
       nullptr,
       nullptr,
       "quovara restart-web-server: the web service \"quovara-test-no-such-service\" (registry "
       "value WebServiceName) did not restart: see why with `systemctl status "
       "quovara-test-no-such-service` (`service quovara-test-no-such-service status` without "
       "systemd), then run `sudo systemctl restart quovara-test-no-such-service`\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    fs::remove(appHost);
    fs::remove(metabase);
    // The directory exists even in the cases without a file, so the missing file alone is what the
    // command complains about.
    fs::create_directories(fs::path(appHost).parent_path());
    if (c.appHostText != nullptr) {
      // The qualified name picks the free function, which takes a full path. Inside the fixture a
      // plain WriteFile would find the member, which takes a name below the test's directory.
      ASSERT_TRUE(testing::WriteFile(appHost, c.appHostText));
    }
    if (c.metabaseText != nullptr) {
      ASSERT_TRUE(testing::WriteFile(metabase, c.metabaseText));
    }
    ToolResult r = Run(c.args);
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.out, "");  // the operation's own messages stay on standard output
    // Compared whole, so any extra line on standard error fails the case as well.
    EXPECT_EQ(r.err, c.err);
  }
}

TEST_F(IisCommandTest, RefusesAnUnknownFlavour) {
  ToolResult r = Run({"iis", "install", "--flavour", "iis8"});
  // Asks for a non-zero status without fixing the number; the message must name the option at
  // fault.
  EXPECT_NE(r.status, 0);
  EXPECT_NE(r.err.find("--flavour"), std::string::npos) << r.err;
  EXPECT_NE(Run({"iis", "install"}).status, 0);  // the flavour is required
}

}  // namespace
}  // namespace quovara::testing
