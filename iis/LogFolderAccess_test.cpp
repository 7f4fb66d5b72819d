// Tests of the log-folder access step: when it grants, whom, what it warns about, and its
// run through the configuration's Save.
#include "iis/LogFolderAccess.h"

#include <acl/libacl.h>
#include <gtest/gtest.h>
#include <pwd.h>
#include <stdlib.h>
#include <sys/acl.h>

#include <filesystem>
#include <fstream>
#include <vector>

#include "config/QuovaraKey.h"
#include "platform/Registry.h"
#include "platform/testing/TempFolder.h"

namespace quovara {
namespace {

namespace fs = std::filesystem;

// Checks the grant against real access control lists in a temporary folder. The fixture lays out a
// folder, a file, a link and a configuration file; one test calls Run directly for a table of
// values, the other reaches the step through Save. RecordingMessages takes the place of the
// message box and keeps caption and text for comparison, while HasUserEntry reads the resulting
// list back. Both tests are skipped without POSIX ACLs or the accounts www-data and nobody.
class RecordingMessages : public MessageSink {
 public:
  Answer Show(const std::string& text, const std::string& caption, Buttons buttons,
              Icon icon) override {
    EXPECT_EQ(buttons, Buttons::kOk);
    EXPECT_EQ(icon, Icon::kWarning);
    shown.push_back(caption + "|" + text);
    return Answer::kOk;
  }
  std::vector<std::string> shown;
};

// True when the access ACL of `path` has an entry for user `uid`.
bool HasUserEntry(const std::string& path, uid_t uid) {
  acl_t acl = acl_get_file(path.c_str(), ACL_TYPE_ACCESS);
  if (acl == nullptr) return false;
  bool found = false;
  acl_entry_t entry;
  // acl_get_entry answers 1 for an entry, 0 past the last and -1 on an error, so the loop ends on
  // either of the latter.
  for (int which = ACL_FIRST_ENTRY; !found && acl_get_entry(acl, which, &entry) == 1;
       which = ACL_NEXT_ENTRY) {
    acl_tag_t tag;
    acl_get_tag_type(entry, &tag);
    // ACL_USER marks a named user; the owner's own entry has another tag and no qualifier, so
    // owning the folder does not count as a grant.
    if (tag != ACL_USER) continue;
    void* qualifier = acl_get_qualifier(entry);
    found = *static_cast<uid_t*>(qualifier) == uid;
    acl_free(qualifier);
  }
  acl_free(acl);
  return found;
}

class LogFolderAccessTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const passwd* pw = getpwnam("www-data");
    if (pw == nullptr) GTEST_SKIP() << "needs the account www-data";
    wwwData_ = pw->pw_uid;  // before the next lookup reuses the record
    if (getpwnam("nobody") == nullptr) GTEST_SKIP() << "needs the account nobody";
    temp_.UseAsRoot();
    folder_ = root_ + "/logs";
    fs::create_directory(folder_);
    // An ACL with a named user is valid only with a mask entry, hence the m:: part; without it the
    // call would fail on every file system.
    acl_t probe = acl_from_text("u::rwx,u:nobody:r-x,g::r-x,m::r-x,o::---");
    const bool supported = acl_set_file(folder_.c_str(), ACL_TYPE_ACCESS, probe) == 0;
    acl_free(probe);
    if (!supported) GTEST_SKIP() << "the temporary folder's file system has no POSIX ACLs";
    std::ofstream(root_ + "/file.txt") << "x";
    // The link leads to folder_ itself, so a grant that followed it would show up in the list the
    // table test reads.
    fs::create_directory_symlink(folder_, root_ + "/link");
    ini_ = root_ + "/quovara.ini";
    std::ofstream(ini_) << "[BaseConfig]\nLogging=" << root_ << "/old\n";
  }
  testing::TempFolder temp_{"logaccess"};
  std::string root_ = temp_.path();
  std::string folder_, ini_;
  uid_t wwwData_ = 0;
  RecordingMessages messages_;
};

TEST_F(LogFolderAccessTest, GrantsOnlyForANewExistingPlainFolder) {
  const struct {
    const char* label;
    std::string held;
    const char* account;
    bool granted;
    bool warned;
  } cases[] = {
      {"a new folder", folder_, "www-data", true, false},
      {"the stored folder again", root_ + "/old", "www-data", false, false},
      {"logging switched off", "", "www-data", false, false},
      {"blanks only", "   ", "www-data", false, false},
      {"a file", root_ + "/file.txt", "www-data", false, false},
      {"a missing folder", root_ + "/missing", "www-data", false, false},
      {"a link to a folder", root_ + "/link", "www-data", false, false},
      {"an unknown account", folder_, "no-such-account-quovara", false, true},
      {"surrounding blanks: tested without, granted with them", " " + folder_ + " ", "www-data",
       false, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    // The stored folder has to exist, so that its case is turned down for being unchanged and not
    // for being missing. An existing directory is no error here.
    fs::create_directory(root_ + "/old");
    acl_delete_def_file(folder_.c_str());
    // Removing the folder drops the entries of the case before; otherwise the first case's grant
    // would make the later ones look granted.
    fs::remove_all(folder_);
    fs::create_directory(folder_);
    messages_.shown.clear();
    IniConfig config(ini_);
    config.logging = c.held;
    // Run is called without Save, so the file goes on storing root_ + "/old" and the next case is
    // compared with the same value.
    LogFolderAccess::Run(config, messages_, c.account);
    EXPECT_EQ(HasUserEntry(folder_, wwwData_), c.granted);
    std::vector<std::string> expected;
    // The warning quotes the held value with its blanks. Comparing the whole list also catches a
    // second warning, or one where none is due.
    if (c.warned)
      expected.push_back(
          "Add user access failed|Add user access to:\"" + c.held +
          "\" failed!\r\n\r\nYou must add NTFS Write access for \"IIS_User\" manually!");
    EXPECT_EQ(messages_.shown, expected);
  }
}

// Each of the two Saves must move Logging to a folder other than the stored one, or the step would
// pass it over: first from /old to /logs, then from /logs back to /old.
TEST_F(LogFolderAccessTest, SaveRunsTheStepWithTheRegistrysAccount) {
  ASSERT_EQ(Registry::SetText(QuovaraKey::kPath, QuovaraKey::kWebServerAccount, "nobody"), 0);
  IniConfig config(ini_);
  config.preSaveStep = LogFolderAccess::Step(messages_);
  config.logging = folder_;
  ASSERT_EQ(config.Save().ToString(), "OK");
  EXPECT_TRUE(HasUserEntry(folder_, getpwnam("nobody")->pw_uid));
  EXPECT_FALSE(HasUserEntry(folder_, wwwData_));
  // This shows that Save went on to write the file after the step; it is also what makes /old
  // count as new in the second half.
  EXPECT_EQ(config.ReadValue(IniConfig::kBaseConfig, IniConfig::kLogging), folder_);
  EXPECT_TRUE(messages_.shown.empty());

  // The step attached above stays in place, so expecting the default account next requires the
  // account to be looked up at each run, not fixed when Step was called.
  ASSERT_EQ(Registry::DeleteValue(QuovaraKey::kPath, QuovaraKey::kWebServerAccount), 0);
  config.logging = root_ + "/old";  // back to a folder: the default account is used
  fs::create_directory(root_ + "/old");
  ASSERT_EQ(config.Save().ToString(), "OK");
  EXPECT_TRUE(HasUserEntry(root_ + "/old", wwwData_));
}

}  // namespace
}  // namespace quovara
