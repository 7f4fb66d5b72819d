// Tests of IISEditor on a machine root of the test's own: the IIS 6 metabase store and
// the IIS 7 applicationHost.config under QUOVARA_ROOT, the install folder in its registry.
#include "iis/IISEditor.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <vector>

#include "config/QuovaraKey.h"
#include "platform/MachinePaths.h"
#include "platform/Registry.h"
#include "platform/testing/TempFolder.h"
#include "registration/ApplicationHostText.h"
#include "registration/Metabase.h"
#include "registration/testing/AppHostText.h"

namespace quovara {
namespace {

namespace fs = std::filesystem;
using testing::GlobalLists;

const std::string kInstalled = "Quovara ISAPI Filter|Quovara ISAPI Filter has been installed!";
const std::string kRemoved = "Quovara ISAPI Filter|Quovara ISAPI Filter has been removed!";
// The messages of an install that did not take.
const std::string kNumericOrder =
    "Quovara ISAPI Filter|FilterLoadOrder of IIS://localhost/w3svc/Filters is a number, not a "
    "list of filter names.\nQuovara ISAPI Filter has not been installed.";
std::string NotLoaded(const std::string& why) {
  return "Quovara ISAPI Filter|After the edit the web server would not load QuovaraFilter.so: " +
         why + ".\nQuovara ISAPI Filter has not been installed.";
}
const std::string kNoIis =
    "Unable to connect to IIS|Please make sure your machine has IIS installed and running.\n"
    "Quovara ISAPI filter is not compatible with IIS 7.0.";

using Messages = std::vector<std::string>;

// Records each message as "caption|text" and answers OK.
class RecordingMessages : public MessageSink {
 public:
  // Buttons and icon are dropped, so these tests do not notice a change in either.
  Answer Show(const std::string& text, const std::string& caption, Buttons, Icon) override {
    shown.push_back(caption + "|" + text);
    return Answer::kOk;
  }
  Messages shown;
};

// Lowers the file size limit for its lifetime, so that writing a bigger file fails.
class FileSizeLimit {
 public:
  explicit FileSizeLimit(rlim_t bytes) {
    // The default action of SIGXFSZ ends the process. With the signal ignored, an oversized write
    // returns an error instead, which is the path the tests want the editor to take.
    signal(SIGXFSZ, SIG_IGN);
    getrlimit(RLIMIT_FSIZE, &old_);
    rlimit lowered = old_;
    // Only the soft limit goes down. The hard limit stays, so the destructor can raise the soft
    // one again without privileges.
    lowered.rlim_cur = bytes;
    setrlimit(RLIMIT_FSIZE, &lowered);
  }
  ~FileSizeLimit() { setrlimit(RLIMIT_FSIZE, &old_); }

 private:
  rlimit old_{};
};

class IISEditorTest : public ::testing::Test {
 protected:
  // The root must be redirected first: the registry write and the system folder below are both
  // resolved under it. gtest builds a new fixture for each test, so no store carries over from one
  // test to the next.
  void SetUp() override {
    temp_.UseAsRoot();
    SetInstallDir("/opt/quovara");
    configPath_ = MachinePaths::SystemFolder() + "/inetsrv/config/ApplicationHost.config";
  }

  // The folder is given without a closing slash, while the expected filter paths have one:
  // "/opt/quovara" must come out as "/opt/quovara/QuovaraFilter.so". A failed ASSERT here leaves
  // only this helper, not the calling test.
  void SetInstallDir(const std::string& folder) {
    ASSERT_EQ(Registry::SetText(QuovaraKey::kPath, QuovaraKey::kInstallDir, folder), 0);
  }

  // The metabase with the given FilterLoadOrder: a text, or "I:N" for the number N (none:
  // the property is missing).
  void CreateMetabase(std::optional<std::string> loadOrder) {
    MetabaseStore store;
    if (loadOrder && loadOrder->starts_with("I:"))
      store.container.Set("FilterLoadOrder",
                          static_cast<uint32_t>(std::stoul(loadOrder->substr(2))));
    else if (loadOrder)
      store.container.Set("FilterLoadOrder", *loadOrder);
    fs::create_directories(fs::path(MetabaseStore::DefaultPath()).parent_path());
    ASSERT_TRUE(store.Save(MetabaseStore::DefaultPath()).ok());
  }
  void AddChild(const std::string& className, const std::string& name) {
    MetabaseStore store;
    ASSERT_TRUE(store.Load(MetabaseStore::DefaultPath()).ok());
    store.children.push_back({className, name, {{"FilterPath", std::string("/old/" + name)}}});
    ASSERT_TRUE(store.Save(MetabaseStore::DefaultPath()).ok());
  }
  std::optional<std::string> LoadOrder() {
    MetabaseStore store;
    if (!store.Load(MetabaseStore::DefaultPath()).ok()) return "<no store>";
    const MetabaseProperty* p = store.container.Find("FilterLoadOrder");
    if (p == nullptr) return std::nullopt;
    if (auto* number = std::get_if<uint32_t>(&p->value)) return "I:" + std::to_string(*number);
    return std::get<std::string>(p->value);
  }
  // The child's FilterPath|FilterDescription|FilterFlags, or "" when there is no child.
  std::string Child(const std::string& name) {
    MetabaseStore store;
    if (!store.Load(MetabaseStore::DefaultPath()).ok()) return "<no store>";
    const MetabaseNode* child = store.FindChild(name);
    if (child == nullptr) return "";
    std::string result = child->className;
    for (const char* p : {"FilterPath", "FilterDescription", "FilterFlags"}) {
      const MetabaseProperty* property = child->Find(p);
      result += "|";
      if (property == nullptr) continue;
      if (auto* text = std::get_if<std::string>(&property->value))
        result += *text;
      else
        result += std::to_string(std::get<uint32_t>(property->value));
    }
    return result;
  }

  void WriteConfig(const std::string& bytes) {
    fs::create_directories(fs::path(configPath_).parent_path());
    testing::WriteFile(configPath_, bytes);
  }
  std::string ReadConfig() { return testing::ReadFile(configPath_); }
  // Sets the file's modification time an hour back and returns it.
  timespec AgeConfig() {
    // An hour is far more than any rounding of file times, so a later rewrite is sure to show even
    // when it writes the same bytes. The two entries are the access and the modification time.
    timespec times[2] = {{time(nullptr) - 3600, 0}, {time(nullptr) - 3600, 0}};
    utimensat(AT_FDCWD, configPath_.c_str(), times, 0);
    // Read back from the file instead of returning the requested value, so that the comparison
    // uses the time as the file system stored it.
    struct stat st {};
    stat(configPath_.c_str(), &st);
    return st.st_mtim;
  }
  bool ConfigModifiedSince(const timespec& then) {
    struct stat st {};
    stat(configPath_.c_str(), &st);
    // Nanoseconds count too, and a change in either direction is a modification.
    return st.st_mtim.tv_sec != then.tv_sec || st.st_mtim.tv_nsec != then.tv_nsec;
  }

  // Must stay declared before root_, whose initializer calls temp_.path(); members are initialized
  // in order of declaration.
  testing::TempFolder temp_{"iis"};
  std::string root_ = temp_.path();
  std::string configPath_;
  RecordingMessages messages_;
};

// ---- construction and IIS 6 ----

TEST_F(IISEditorTest, ConfigPathLiesInTheSystemFolder) {
  // No configuration file exists yet: the path is known without one.
  IISEditor editor(messages_);
  EXPECT_EQ(editor.configPath(),
            root_ + "/etc/quovara/system/inetsrv/config/ApplicationHost.config");
  // The chosen name stays in the editor until the next choice. Code that calls a lower step such
  // as InstallIIS6 directly has to choose first.
  editor.ChooseFilterFile(true);
  EXPECT_EQ(editor.filterFile(), "QuovaraFilter_X64.so");
  editor.ChooseFilterFile(false);
  EXPECT_EQ(editor.filterFile(), "QuovaraFilter.so");
}

// One row of the IIS 6 table. In both order fields nullopt means that the property is missing, not
// that the list is empty.
struct Iis6Case {
  const char* label;
  std::optional<std::string> orderBefore;
  bool childBefore;  // an IIsFilter child for the name exists already
  bool install;      // Install, else Uninstall
  bool x64;
  bool result;
  std::optional<std::string> orderAfter;
  bool childAfter;
  // Compared as a whole list, so the number and the order of the messages matter.
  Messages shown;
};

TEST_F(IISEditorTest, Iis6EditsTheLoadOrderAndTheFilterObject) {
  // clang-format off
  const Iis6Case cases[] = {
      {"install appends", "A,B", false, true, false, true, "A,B,QuovaraFilter.so", true, {kInstalled}},
      {"install after a trailing comma", "A,", false, true, false, true, "A,QuovaraFilter.so", true,
       {kInstalled}},
      {"install into an empty list", "", false, true, false, true, "QuovaraFilter.so", true,
       {kInstalled}},
      {"reinstall removes first", "A,QuovaraFilter.so,B", true, true, false, true,
       "A,B,QuovaraFilter.so", true, {kRemoved, kInstalled}},
      // A store without a load order gets one; a numeric one is not replaced.
      {"install without a load order", std::nullopt, false, true, false, true, "QuovaraFilter.so",
       true, {kInstalled}},
      {"install with a numeric load order", "I:7", false, true, false, false, "I:7", false,
       {kNumericOrder}},
      {"reinstall with a numeric load order", "I:7", true, true, false, false, "I:7", true,
       {kNumericOrder}},
      {"install keeps a longer name", "QuovaraFilter.so.old", false, true, false, true,
       "QuovaraFilter.so.old,QuovaraFilter.so", true, {kInstalled}},
      {"remove from the middle", "A,QuovaraFilter.so,B", true, false, false, true, "A,B", false,
       {kRemoved}},
      {"remove from the start", "QuovaraFilter.so,B", true, false, false, true, "B", false, {kRemoved}},
      {"remove from the end", "A,QuovaraFilter.so", true, false, false, true, "A", false, {kRemoved}},
      {"remove the only entry", "QuovaraFilter.so", true, false, false, true, "", false, {kRemoved}},
      {"remove without a child", "A,QuovaraFilter.so", false, false, false, true, "A", false, {}},
      {"remove when not in the load order", "A,B", true, false, false, false, "A,B", true, {}},
      {"remove without a load order", std::nullopt, true, false, false, false, std::nullopt, true, {}},
      {"remove the 32-bit name when only the 64-bit one is there", "A,QuovaraFilter_X64.so", false,
       false, false, false, "A,QuovaraFilter_X64.so", false, {}},
  };
  // clang-format on
  for (const Iis6Case& c : cases) {
    SCOPED_TRACE(c.label);
    CreateMetabase(c.orderBefore);
    if (c.childBefore) AddChild("IIsFilter", "QuovaraFilter.so");
    messages_.shown.clear();
    IISEditor editor(messages_);
    bool result =
        c.install ? editor.Install(false, c.x64).ok() : editor.Uninstall(false, c.x64).ok();
    EXPECT_EQ(result, c.result);
    EXPECT_EQ(LoadOrder(), c.orderAfter);
    EXPECT_EQ(messages_.shown, c.shown);
    if (!c.childAfter) {
      EXPECT_EQ(Child("QuovaraFilter.so"), "");
    } else if (c.install && c.result) {
      EXPECT_EQ(Child("QuovaraFilter.so"),
                "IIsFilter|/opt/quovara/QuovaraFilter.so|QuovaraFilter.so|131072");
    } else {
      EXPECT_NE(Child("QuovaraFilter.so"), "");
    }
    // "has been installed!" only where the web server would load the filter.
    EXPECT_EQ(editor.IsLoaded(false, c.x64), c.install && c.result);
  }
}

TEST_F(IISEditorTest, Iis6X64UsesTheX64NameEverywhere) {
  CreateMetabase("A,QuovaraFilter.so");
  IISEditor editor(messages_);
  ASSERT_TRUE(editor.Install(false, true).ok());
  EXPECT_EQ(LoadOrder(), "A,QuovaraFilter.so,QuovaraFilter_X64.so");
  EXPECT_EQ(Child("QuovaraFilter_X64.so"),
            "IIsFilter|/opt/quovara/QuovaraFilter_X64.so|QuovaraFilter_X64.so|131072");
  EXPECT_TRUE(editor.IsInstalled(false, true));
  EXPECT_TRUE(editor.Uninstall(false, true).ok());
  EXPECT_EQ(LoadOrder(), "A,QuovaraFilter.so");
}

// Install and uninstall touch only the filter's own entries: an operator's comments, blank
// lines and other filters stay, and an uninstall gives back the very bytes.
TEST_F(IISEditorTest, Iis6EditsKeepTheOperatorsCommentsAndBlankLines) {
  const std::string original =
      "; kept by hand: do not reorder\n\nFilterLoadOrder=S:sspifilt\n\n; SSPI\n"
      "[IIsFilter sspifilt]\nFilterPath=S:/opt/sspifilt.so\n; the end\n";
  CreateMetabase(std::nullopt);
  testing::WriteFile(MetabaseStore::DefaultPath(), original);
  IISEditor editor(messages_);
  ASSERT_TRUE(editor.Install(false, false).ok());
  EXPECT_EQ(testing::ReadFile(MetabaseStore::DefaultPath()),
            "; kept by hand: do not reorder\n\nFilterLoadOrder=S:sspifilt,QuovaraFilter.so\n\n"
            "; SSPI\n[IIsFilter sspifilt]\nFilterPath=S:/opt/sspifilt.so\n; the end\n"
            "[IIsFilter QuovaraFilter.so]\nFilterPath=S:/opt/quovara/QuovaraFilter.so\n"
            "FilterDescription=S:QuovaraFilter.so\nFilterFlags=I:131072\n");
  ASSERT_TRUE(editor.Uninstall(false, false).ok());
  EXPECT_EQ(testing::ReadFile(MetabaseStore::DefaultPath()), original);
}

TEST_F(IISEditorTest, IsInstalledIIS6LooksOnlyAtTheLoadOrder) {
  // Created before there is a metabase and kept throughout, so the later answers show that each
  // query reads the store afresh.
  IISEditor editor(messages_);
  EXPECT_FALSE(editor.IsIIS6Available());  // a fresh machine has no metabase
  EXPECT_FALSE(editor.IsInstalled(false, false));
  CreateMetabase("A,QuovaraFilter.so");
  EXPECT_TRUE(editor.IsIIS6Available());
  EXPECT_TRUE(editor.IsInstalled(false, false));  // no child object needed
  EXPECT_FALSE(editor.IsInstalled(false, true));
  // The reverse of the case above: a child with the exact name, but only a longer name in the
  // list. The answer must be no.
  CreateMetabase("A,QuovaraFilter.so.old");
  AddChild("IIsFilter", "QuovaraFilter.so");
  EXPECT_FALSE(editor.IsInstalled(false, false));
  EXPECT_TRUE(messages_.shown.empty());
}

TEST_F(IISEditorTest, Iis6Failures) {
  IISEditor editor(messages_);
  // No metabase: Install reports the connection failure from both of its steps.
  const std::string noStore =
      "IO error: cannot open IIS://localhost/w3svc/Filters in the "
      "metabase " +
      MetabaseStore::DefaultPath();
  EXPECT_EQ(editor.Install(false, false).ToString(), noStore);
  EXPECT_EQ(messages_.shown, (Messages{kNoIis, kNoIis}));
  messages_.shown.clear();
  EXPECT_EQ(editor.Uninstall(false, false).ToString(), noStore);
  EXPECT_EQ(messages_.shown, (Messages{kNoIis}));

  // The name is taken by an object of another class: the child can be neither opened nor
  // created. The load order was already written.
  messages_.shown.clear();
  CreateMetabase("A");
  AddChild("IIsWebService", "QuovaraFilter.so");
  EXPECT_EQ(editor.Install(false, false).ToString(),
            "IO error: cannot create the IIsFilter QuovaraFilter.so in the metabase " +
                MetabaseStore::DefaultPath());
  EXPECT_TRUE(messages_.shown.empty());
  EXPECT_EQ(LoadOrder(), "A,QuovaraFilter.so");
}

TEST_F(IISEditorTest, Iis6FailedCommitIsNotReportedAsInstalled) {
  // The load order's commit fails, or (the name being listed already) the child's.
  for (const char* order : {"A", "A,QuovaraFilter.so"}) {
    SCOPED_TRACE(order);
    CreateMetabase(order);
    const auto size = fs::file_size(MetabaseStore::DefaultPath());
    IISEditor editor(messages_);
    editor.ChooseFilterFile(false);
    {
      FileSizeLimit limit(size + 4);  // any longer store cannot be written
      const Status installed = editor.InstallIIS6();
      EXPECT_TRUE(installed.IsIOError()) << installed.ToString();
      EXPECT_EQ(installed.detail(), std::strerror(EFBIG));
    }
    EXPECT_TRUE(messages_.shown.empty());
    EXPECT_EQ(LoadOrder(), order);
    EXPECT_EQ(Child("QuovaraFilter.so"), "");
  }
}

// ---- IIS 7 ----

const std::string kConfig =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n"
    "<configuration>\r\n"
    "  <system.webServer>\r\n"
    "    <isapiFilters>\r\n"
    "      <filter name=\"Other\" path=\"/x/Other.so\" />\r\n"
    "    </isapiFilters>\r\n"
    "    <security>\r\n"
    "      <isapiCgiRestriction notListedIsapisAllowed=\"false\">\r\n"
    "        <add path=\"/x/Other.so\" allowed=\"true\" description=\"Other\"/>\r\n"
    "      </isapiCgiRestriction>\r\n"
    "    </security>\r\n"
    "  </system.webServer>\r\n"
    "</configuration>\r\n";

std::string Installed(const std::string& config, const std::string& name,
                      const std::string& folder) {
  std::string text = config;
  EXPECT_EQ(ApplicationHostText::Insert(text, name, folder).ToString(), "OK");
  return text;
}

TEST_F(IISEditorTest, Iis7InstallReinstallAndUninstall) {
  WriteConfig(kConfig);
  IISEditor editor(messages_);
  EXPECT_TRUE(editor.IsIIS7Available());
  EXPECT_FALSE(editor.IsInstalled(true, false));
  ASSERT_TRUE(editor.Install(true, false).ok());
  const std::string once = Installed(kConfig, "QuovaraFilter.so", "/opt/quovara/");
  EXPECT_EQ(ReadConfig(), once);
  EXPECT_NE(once.find("<filter name=\"QuovaraFilter.so\" path=\"/opt/quovara/QuovaraFilter.so\" />"
                      "</isapiFilters>"),
            std::string::npos);
  EXPECT_TRUE(editor.IsInstalled(true, false));
  EXPECT_FALSE(editor.IsInstalled(true, true));

  ASSERT_TRUE(editor.Install(true, false).ok());  // removes the old elements first
  EXPECT_EQ(ReadConfig(), once);
  ASSERT_TRUE(editor.Uninstall(true, false).ok());
  EXPECT_EQ(ReadConfig(), kConfig);
  EXPECT_FALSE(editor.Uninstall(true, false).ok());
  EXPECT_TRUE(messages_.shown.empty());  // the IIS 7 side shows no messages
}

TEST_F(IISEditorTest, Iis7WithoutInstallDirUsesTheRootFolder) {
  ASSERT_EQ(Registry::DeleteValue(QuovaraKey::kPath, QuovaraKey::kInstallDir), 0);
  WriteConfig(kConfig);
  IISEditor editor(messages_);
  ASSERT_TRUE(editor.Install(true, true).ok());
  EXPECT_EQ(ReadConfig(), Installed(kConfig, "QuovaraFilter_X64.so", "/"));
}

std::string MissingLists(const std::string& what) {
  return "Quovara ISAPI Filter|" + MachinePaths::ApplicationHostConfig() + " has " + what +
         ".\nQuovara ISAPI Filter has not been installed.";
}

TEST_F(IISEditorTest, Iis7UnchangedFileIsNotRewritten) {
  const std::string noFilters = "no <isapiFilters> element in <system.webServer>";
  const std::string noRestrictions =
      "no <isapiCgiRestriction> element in <system.webServer><security>";
  const std::string ours = Installed(kConfig, "QuovaraFilter.so", "/opt/quovara/");
  const std::string oursFirst =
      "<filter name=\"QuovaraFilter.so\" path=\"/opt/quovara/QuovaraFilter.so\" />"
      "<filter name=\"Other\" path=\"/x/Other.so\" />";
  const struct {
    const char* label;
    std::string text;
    bool install;
    std::string folder;
    Messages shown;
    // clang-format off
  } cases[] = {
      // An install that cannot take names the missing list and writes nothing; one that
      // would remove the old registration first leaves it in place.
      {"install without either list", "<configuration><isapiFilters /></configuration>", true,
       "/opt/quovara", {MissingLists(noFilters + " and " + noRestrictions)}},
      {"install with a filter list only", GlobalLists("<isapiFilters></isapiFilters>", ""), true,
       "/opt/quovara", {MissingLists(noRestrictions)}},
      {"install with a self-closing filter list only", GlobalLists("<isapiFilters />", ""), true,
       "/opt/quovara", {MissingLists(noRestrictions)}},
      {"install with a restriction list only",
       GlobalLists("", "<isapiCgiRestriction></isapiCgiRestriction>"), true, "/opt/quovara",
       {MissingLists(noFilters)}},
      {"reinstall without a restriction list",
       GlobalLists("<isapiFilters>" + oursFirst + "</isapiFilters>", ""), true, "/opt/quovara",
       {MissingLists(noRestrictions)}},
      {"reinstall into an install folder that cannot be written", ours, true, "/opt/a\"b", {}},
      {"remove what is not there", kConfig, false, "/opt/quovara", {}},
      {"remove the 32-bit build when only the 64-bit one is there",
       Installed(kConfig, "QuovaraFilter_X64.so", "/opt/quovara/"), false, "/opt/quovara", {}},
      {"install into a file that is not well-formed", kConfig + "<", true, "/opt/quovara", {}},
      {"remove from a file that is not well-formed", ours + "</configuration>", false,
       "/opt/quovara", {}},
  };
  // clang-format on
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    WriteConfig(c.text);
    SetInstallDir(c.folder);
    const timespec before = AgeConfig();
    messages_.shown.clear();
    IISEditor editor(messages_);
    EXPECT_FALSE(c.install ? editor.Install(true, false).ok() : editor.Uninstall(true, false).ok());
    EXPECT_EQ(ReadConfig(), c.text);
    EXPECT_FALSE(ConfigModifiedSince(before));
    EXPECT_EQ(messages_.shown, c.shown);
  }
}

// Install succeeds only when the web server's reader, applied to the edited file, finds
// the filter listed and allowed; otherwise it says why and writes nothing.
TEST_F(IISEditorTest, Iis7InstallTakesOnlyWhenTheWebServerWouldLoadIt) {
  const std::string f = ApplicationHostText::FilterElement("QuovaraFilter.so", "/opt/quovara/");
  const std::string r = ApplicationHostText::RestrictionEntry("QuovaraFilter.so", "/opt/quovara/");
  const std::string refused = "<add path=\"/opt/quovara/QuovaraFilter.so\" allowed=\"false\"/>";
  const struct {
    const char* label;
    std::string before;
    bool result;
    std::string after;  // "" for unchanged
    Messages shown;
    // clang-format off
  } cases[] = {
      {"self-closing lists are opened",
       GlobalLists("<isapiFilters />", "<isapiCgiRestriction notListedIsapisAllowed=\"false\" />"),
       true,
       GlobalLists("<isapiFilters>" + f + "</isapiFilters>",
                   "<isapiCgiRestriction notListedIsapisAllowed=\"false\">" + r +
                       "</isapiCgiRestriction>"),
       {}},
      {"an open filter list and a self-closing restriction list",
       GlobalLists("<isapiFilters></isapiFilters>", "<isapiCgiRestriction/>"), true,
       GlobalLists("<isapiFilters>" + f + "</isapiFilters>",
                   "<isapiCgiRestriction>" + r + "</isapiCgiRestriction>"),
       {}},
      {"an earlier entry refuses the library",
       GlobalLists("<isapiFilters></isapiFilters>",
                   "<isapiCgiRestriction>" + refused + "</isapiCgiRestriction>"),
       false, "",
       {NotLoaded("<isapiCgiRestriction> does not allow /opt/quovara/QuovaraFilter.so")}},
      {"a later global list clears the filters",
       GlobalLists("<isapiFilters></isapiFilters><isapiFilters><clear/></isapiFilters>",
                   "<isapiCgiRestriction></isapiCgiRestriction>"),
       false, "", {NotLoaded("it is not in the global <isapiFilters> list")}},
  };
  // clang-format on
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    WriteConfig(c.before);
    const timespec before = AgeConfig();
    messages_.shown.clear();
    IISEditor editor(messages_);
    EXPECT_EQ(editor.Install(true, false).ok(), c.result);
    EXPECT_EQ(ReadConfig(), c.after.empty() ? c.before : c.after);
    EXPECT_EQ(ConfigModifiedSince(before), c.result);
    EXPECT_EQ(editor.IsLoaded(true, false), c.result);
    EXPECT_EQ(messages_.shown, c.shown);
  }
}

TEST_F(IISEditorTest, Iis7RefusesUtf16UnsafeFoldersAndMissingFiles) {
  IISEditor editor(messages_);
  EXPECT_FALSE(editor.IsIIS7Available());
  EXPECT_FALSE(editor.IsInstalled(true, false));
  EXPECT_EQ(editor.Install(true, false).detail(), std::strerror(ENOENT));
  EXPECT_EQ(editor.Uninstall(true, false).detail(), std::strerror(ENOENT));
  EXPECT_FALSE(fs::exists(configPath_));

  const std::string utf16 = "\xFF\xFE" + Installed(kConfig, "QuovaraFilter.so", "/opt/quovara/");
  WriteConfig(utf16);
  EXPECT_FALSE(editor.IsIIS7Available());
  EXPECT_EQ(editor.Install(true, false).ToString(),
            "Invalid argument: cannot edit " + configPath_ + ": it is written in UTF-16");
  EXPECT_TRUE(editor.Uninstall(true, false).IsInvalidArgument());
  EXPECT_EQ(ReadConfig(), utf16);

  WriteConfig(kConfig);
  for (const char* folder : {"/opt/a\"b", "/opt/<b>", "/opt/a&amp;b"}) {
    SetInstallDir(folder);
    EXPECT_TRUE(editor.Install(true, false).IsInvalidArgument()) << folder;
    EXPECT_EQ(ReadConfig(), kConfig) << folder;
  }

  WriteConfig("<?xml version=\"1.0\"?>\r\n<other/>\r\n");
  EXPECT_FALSE(editor.IsIIS7Available());
}

// ---- whether the web server would load the filter ----

// A configuration with these isapiFilters and isapiCgiRestriction bodies.
std::string Iis7Lists(
    const std::string& filters, const std::string& restrictions,
    const std::string& restrictionAttributes = " notListedIsapisAllowed=\"false\"") {
  // The attributes are pasted directly behind the tag name, so a caller's text must begin with a
  // blank. The default refuses libraries that the list does not name.
  return "<configuration><system.webServer><isapiFilters>" + filters +
         "</isapiFilters><security><isapiCgiRestriction" + restrictionAttributes + ">" +
         restrictions + "</isapiCgiRestriction></security></system.webServer></configuration>";
}

const std::string kQuovaraFilter =
    "<filter name=\"QuovaraFilter.so\" path=\"/opt/quovara/QuovaraFilter.so\" />";
const std::string kQuovaraAllowed =
    "<add path=\"/opt/quovara/QuovaraFilter.so\" allowed=\"true\"/>";

TEST_F(IISEditorTest, Iis7LoadedMeansListedGloballyAndAllowed) {
  // IsInstalled searches the text for the name, so it also says yes for an entry in a comment, in
  // a location section or removed again further down. IsLoaded follows the structure and goes by
  // the path: a filter called "geo" with this build's path is loaded but not installed. The row
  // with the ".old" path allows unlisted libraries, so only the differing path can make it fail.
  const struct {
    const char* label;
    std::string text;
    bool installed;  // the text search of IsInstalled
    bool loaded;
    // clang-format off
  } cases[] = {
      {"registered and allowed", Iis7Lists(kQuovaraFilter, kQuovaraAllowed), true, true},
      {"as the editor installs it", Installed(kConfig, "QuovaraFilter.so", "/opt/quovara/"), true,
       true},
      {"refused by its restriction entry",
       Iis7Lists(kQuovaraFilter, "<add path=\"/opt/quovara/QuovaraFilter.so\" allowed=\"false\"/>"),
       true, false},
      {"not listed, not-listed libraries refused", Iis7Lists(kQuovaraFilter, ""), true, false},
      {"not listed, not-listed libraries allowed",
       Iis7Lists(kQuovaraFilter, "", " notListedIsapisAllowed=\"true\""), true, true},
      {"only in a site's location section",
       "<configuration><location path=\"site\"><system.webServer><isapiFilters>" + kQuovaraFilter +
           "</isapiFilters></system.webServer></location></configuration>",
       true, false},
      {"commented out", Iis7Lists("<!--" + kQuovaraFilter + "-->", kQuovaraAllowed), true, false},
      {"removed again", Iis7Lists(kQuovaraFilter + "<remove name=\"QuovaraFilter.so\"/>",
                                  kQuovaraAllowed),
       true, false},
      {"registered under another name",
       Iis7Lists("<filter name=\"geo\" path=\"/opt/quovara/QuovaraFilter.so\"/>", kQuovaraAllowed),
       false, true},
      {"another file under the name",
       Iis7Lists("<filter name=\"QuovaraFilter.so\" path=\"/opt/quovara/QuovaraFilter.so.old\"/>",
                 "", " notListedIsapisAllowed=\"true\""),
       true, false},
      {"not well-formed", Iis7Lists(kQuovaraFilter, kQuovaraAllowed) + "</configuration>", true,
       false},
      {"only the 64-bit build",
       Installed(kConfig, "QuovaraFilter_X64.so", "/opt/quovara/"), false, false},
  };
  // clang-format on
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    WriteConfig(c.text);
    IISEditor editor(messages_);
    EXPECT_EQ(editor.IsInstalled(true, false), c.installed);
    EXPECT_EQ(editor.IsLoaded(true, false), c.loaded);
    EXPECT_EQ(editor.filterFile(), "QuovaraFilter.so");
  }
  // Without the file the answer is a silent no.
  fs::remove(configPath_);
  IISEditor editor(messages_);
  EXPECT_FALSE(editor.IsLoaded(true, false));
  EXPECT_TRUE(messages_.shown.empty());
}

TEST_F(IISEditorTest, Iis6LoadedMeansInTheLoadOrderWithAFilterPath) {
  const struct {
    const char* label;
    std::string store;
    bool installed;  // IsInstalled looks only at the load order
    bool loaded;
    // clang-format off
  } cases[] = {
      {"registered", "FilterLoadOrder=S:A,QuovaraFilter.so\n[IIsFilter QuovaraFilter.so]\n"
                     "FilterPath=S:/opt/quovara/QuovaraFilter.so\n",
       true, true},
      {"in the load order without a child", "FilterLoadOrder=S:QuovaraFilter.so\n", true, false},
      {"a child without a FilterPath",
       "FilterLoadOrder=S:QuovaraFilter.so\n[IIsFilter QuovaraFilter.so]\nFilterFlags=I:131072\n",
       true, false},
      {"a child not in the load order",
       "FilterLoadOrder=S:A\n[IIsFilter QuovaraFilter.so]\nFilterPath=S:/opt/quovara/QuovaraFilter.so\n",
       false, false},
      {"a child under another name",
       "FilterLoadOrder=S:geo\n[IIsFilter geo]\nFilterPath=S:/opt/quovara/QuovaraFilter.so\n", false,
       true},
      {"a store the editor refuses",
       "FilterLoadOrder=S:QuovaraFilter.so\n[IIsFilter QuovaraFilter.so]\n"
       "FilterPath =S:/opt/quovara/QuovaraFilter.so\n",
       false, false},
  };
  // clang-format on
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    fs::create_directories(fs::path(MetabaseStore::DefaultPath()).parent_path());
    testing::WriteFile(MetabaseStore::DefaultPath(), c.store);
    IISEditor editor(messages_);
    EXPECT_EQ(editor.IsInstalled(false, false), c.installed);
    EXPECT_EQ(editor.IsLoaded(false, false), c.loaded);
  }
  // After the editor's own install, under either build's name.
  CreateMetabase("A");
  IISEditor editor(messages_);
  ASSERT_TRUE(editor.Install(false, true).ok());
  EXPECT_TRUE(editor.IsLoaded(false, true));
  EXPECT_FALSE(editor.IsLoaded(false, false));
  EXPECT_EQ(editor.filterFile(), "QuovaraFilter.so");
}

TEST_F(IISEditorTest, Iis7RewriteKeepsOwnerAndModeAndFailsWhole) {
  WriteConfig(kConfig);
  chmod(configPath_.c_str(), 0640);
  const bool root = geteuid() == 0;
  if (root) {
    ASSERT_EQ(chown(configPath_.c_str(), 33, 33), 0);
  }
  IISEditor editor(messages_);
  ASSERT_TRUE(editor.Install(true, false).ok());
  struct stat st {};
  ASSERT_EQ(stat(configPath_.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0640u);
  if (root) {
    EXPECT_EQ(st.st_uid, 33u);
  }

  // A write that fails leaves the old file whole, and the operation says so.
  WriteConfig(kConfig);
  {
    FileSizeLimit limit(kConfig.size() + 10);
    EXPECT_FALSE(editor.Install(true, false).ok());
  }
  EXPECT_EQ(ReadConfig(), kConfig);
  for (const auto& entry : fs::directory_iterator(fs::path(configPath_).parent_path()))
    EXPECT_EQ(entry.path().filename(), "ApplicationHost.config");  // no temporary left
}

}  // namespace
}  // namespace quovara
