// Tests of FolderAcl on real files and folders of the test's own: entries kept and
// replaced, the default entry and its inheritance, and the grants that must fail.
#include "platform/FolderAcl.h"

#include <acl/libacl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <pwd.h>
#include <stdlib.h>
#include <sys/acl.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>

#include "platform/testing/TempFolder.h"

namespace quovara {
namespace {

namespace fs = std::filesystem;

constexpr unsigned kAll = FolderAcl::kRead | FolderAcl::kWrite | FolderAcl::kSearch;

// The ACL of `path` in short text form ("u::rwx,u:www-data:rwx,..."), "" when empty.
std::string AclText(const std::string& path, acl_type_t type) {
  acl_t acl = acl_get_file(path.c_str(), type);
  if (acl == nullptr) return "<error>";
  char* text = acl_to_any_text(acl, nullptr, ',', TEXT_ABBREVIATE);
  std::string result = text != nullptr ? text : "<error>";
  acl_free(text);
  acl_free(acl);
  return result;
}

// A failed ASSERT here returns from this helper only; the calling test records the failure but
// goes on.
void SetAcl(const std::string& path, acl_type_t type, const char* text) {
  acl_t acl = acl_from_text(text);
  ASSERT_NE(acl, nullptr) << text;
  ASSERT_EQ(acl_set_file(path.c_str(), type, acl), 0) << text;
  acl_free(acl);
}

class FolderAclTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Skipping in SetUp keeps the test body from running.
    if (getpwnam("www-data") == nullptr || getpwnam("nobody") == nullptr)
      GTEST_SKIP() << "needs the accounts www-data and nobody";
    folder_ = root_ + "/logs";
    fs::create_directory(folder_);
    chmod(folder_.c_str(), 0750);
    // Holds a named entry on purpose: an ACL of base entries alone is equivalent to plain mode
    // bits and would prove little about ACL support.
    acl_t probe = acl_from_text("u::rwx,u:nobody:r-x,g::r-x,m::r-x,o::---");
    const bool supported = acl_set_file(folder_.c_str(), ACL_TYPE_ACCESS, probe) == 0;
    acl_free(probe);
    if (!supported) GTEST_SKIP() << "the temporary folder's file system has no POSIX ACLs";
    // Removes the probe's nobody entry, so each test starts from the entries that mode 0750 stands
    // for.
    SetAcl(folder_, ACL_TYPE_ACCESS, "u::rwx,g::r-x,o::---");
  }
  testing::TempFolder temp_{"acl"};
  std::string root_ = temp_.path();
  std::string folder_;
};

TEST_F(FolderAclTest, KeepsOtherEntriesAndReplacesTheAccountsOwn) {
  // The expected text lists www-data before nobody although they are set the other way round:
  // entries come back ordered by numeric id, so www-data's id must be the lower one.
  SetAcl(folder_, ACL_TYPE_ACCESS, "u::rwx,u:nobody:r-x,u:www-data:r--,g::r-x,m::r-x,o::---");
  // The old r-- entry is dropped and rwx added; the mask grows from r-x to rwx.
  ASSERT_TRUE(FolderAcl::Grant(folder_, "www-data", kAll));
  EXPECT_EQ(AclText(folder_, ACL_TYPE_ACCESS),
            "u::rwx,u:www-data:rwx,u:nobody:r-x,g::r-x,m::rwx,o::---");
  // No default ACL before: the default gets the base entries and the account's entry.
  EXPECT_EQ(AclText(folder_, ACL_TYPE_DEFAULT), "u::rwx,u:www-data:rwx,g::r-x,m::rwx,o::---");
}

TEST_F(FolderAclTest, AddsToAnExistingDefaultAcl) {
  SetAcl(folder_, ACL_TYPE_DEFAULT, "u::rwx,u:nobody:r--,u:www-data:--x,g::---,m::r-x,o::---");
  // In the default ACL the old --x is replaced, not merged, so the mask is the union of rw-, r--
  // and ---, which is rw-. In the access ACL the owning group's r-x joins rw-, giving rwx.
  ASSERT_TRUE(FolderAcl::Grant(folder_, "www-data", FolderAcl::kRead | FolderAcl::kWrite));
  EXPECT_EQ(AclText(folder_, ACL_TYPE_DEFAULT),
            "u::rwx,u:www-data:rw-,u:nobody:r--,g::---,m::rw-,o::---");
  EXPECT_EQ(AclText(folder_, ACL_TYPE_ACCESS), "u::rwx,u:www-data:rw-,g::r-x,m::rwx,o::---");
}

TEST_F(FolderAclTest, FilesAndFoldersCreatedLaterInheritTheEntry) {
  ASSERT_TRUE(FolderAcl::Grant(folder_, "www-data", kAll));
  const std::string file = folder_ + "/quovara.log";
  std::ofstream(file) << "line\n";
  // The match is on the entry itself. A new file's creation mode usually lacks execute, which
  // narrows the inherited mask and leaves the named entry's text at rwx.
  EXPECT_NE(AclText(file, ACL_TYPE_ACCESS).find("u:www-data:rwx"), std::string::npos)
      << AclText(file, ACL_TYPE_ACCESS);
  const std::string sub = folder_ + "/old";
  fs::create_directory(sub);
  // A subfolder also takes over the default ACL itself, so the entry carries on to what is created
  // further down.
  EXPECT_NE(AclText(sub, ACL_TYPE_DEFAULT).find("u:www-data:rwx"), std::string::npos);
}

TEST_F(FolderAclTest, AFileGetsOnlyTheAccessEntry) {
  const std::string file = root_ + "/plain.txt";
  std::ofstream(file) << "x";
  // Fixes the base entries at rw-, r-- and --- whatever the umask was.
  chmod(file.c_str(), 0640);
  ASSERT_TRUE(FolderAcl::Grant(file, "www-data", FolderAcl::kRead));
  EXPECT_EQ(AclText(file, ACL_TYPE_ACCESS), "u::rw-,u:www-data:r--,g::r--,m::r--,o::---");
}

TEST_F(FolderAclTest, AGroupNameGetsAGroupEntry) {
  // Grant looks for a user first, so a user named staff would get a user entry and hide the group
  // case.
  if (getgrnam("staff") == nullptr || getpwnam("staff") != nullptr)
    GTEST_SKIP() << "needs a group staff that is no user";
  ASSERT_TRUE(FolderAcl::Grant(folder_, "staff", kAll));
  // Named groups sort after the owning group, and the mask is the union of r-x and rwx.
  EXPECT_EQ(AclText(folder_, ACL_TYPE_ACCESS), "u::rwx,g::r-x,g:staff:rwx,m::rwx,o::---");
}

TEST_F(FolderAclTest, FailedGrantsChangeNothing) {
  SetAcl(folder_, ACL_TYPE_ACCESS, "u::rwx,u:nobody:r-x,g::r-x,m::r-x,o::---");
  const std::string before = AclText(folder_, ACL_TYPE_ACCESS);
  EXPECT_FALSE(FolderAcl::Grant(folder_, "no-such-account-quovara", kAll));
  // The permission bits add up to 4 + 2 + 1 = 7, so 8 lies outside them and is refused before the
  // account is looked up.
  EXPECT_FALSE(FolderAcl::Grant(folder_, "www-data", 8));  // not a permission bit
  EXPECT_FALSE(FolderAcl::Grant(root_ + "/missing", "www-data", kAll));
  EXPECT_EQ(AclText(folder_, ACL_TYPE_ACCESS), before);
  // An empty text shows that no default ACL was created by a grant that failed.
  EXPECT_EQ(AclText(folder_, ACL_TYPE_DEFAULT), "");
}

}  // namespace
}  // namespace quovara
