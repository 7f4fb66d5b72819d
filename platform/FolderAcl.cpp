// FolderAcl: the grant over libacl.
#include "platform/FolderAcl.h"

#include <acl/libacl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/acl.h>
#include <sys/stat.h>

#include <vector>

namespace quovara {
namespace {

// User and group ids are separate number ranges that may overlap, so an id identifies an account
// only together with its tag.
struct Account {
  acl_tag_t tag = ACL_UNDEFINED_TAG;
  id_t id = 0;
};

// Looks the name up as a user, then as a group.
bool LookUp(const std::string& name, Account& account) {
  // Backs the strings inside the passwd and group records. Only the numeric id is kept, so the
  // buffer may go when the function returns.
  std::vector<char> buffer(16384);
  struct passwd pw {};
  struct passwd* foundUser = nullptr;
  // A name that does not exist can still return 0, with the result pointer left null, so both are
  // checked.
  if (getpwnam_r(name.c_str(), &pw, buffer.data(), buffer.size(), &foundUser) == 0 &&
      foundUser != nullptr) {
    account = {ACL_USER, pw.pw_uid};
    return true;
  }
  struct group gr {};
  struct group* foundGroup = nullptr;
  if (getgrnam_r(name.c_str(), &gr, buffer.data(), buffer.size(), &foundGroup) == 0 &&
      foundGroup != nullptr) {
    account = {ACL_GROUP, gr.gr_gid};
    return true;
  }
  return false;
}

// Owns one acl_t.
class Acl {
 public:
  explicit Acl(acl_t acl) : acl_(acl) {}
  ~Acl() {
    if (acl_ != nullptr) acl_free(acl_);
  }
  // A copy would free the same acl_t twice.
  Acl(const Acl&) = delete;
  Acl& operator=(const Acl&) = delete;
  acl_t get() const { return acl_; }
  // For libacl calls that may move the ACL as it grows and store the new pointer here; a value
  // taken from get() before such a call may be stale.
  acl_t* address() { return &acl_; }

 private:
  acl_t acl_;
};

bool IsEntryFor(acl_entry_t entry, const Account& account) {
  acl_tag_t tag = ACL_UNDEFINED_TAG;
  // The tag is compared first because only user and group entries carry a qualifier.
  if (acl_get_tag_type(entry, &tag) != 0 || tag != account.tag) return false;
  void* qualifier = acl_get_qualifier(entry);
  if (qualifier == nullptr) return false;
  bool same = *static_cast<id_t*>(qualifier) == account.id;
  // The qualifier is a copy that the caller must free.
  acl_free(qualifier);
  return same;
}

// Accepts the three entries every valid ACL must have, those matching the ordinary permission
// bits.
bool IsBaseEntry(acl_entry_t entry) {
  acl_tag_t tag = ACL_UNDEFINED_TAG;
  return acl_get_tag_type(entry, &tag) == 0 &&
         (tag == ACL_USER_OBJ || tag == ACL_GROUP_OBJ || tag == ACL_OTHER);
}

// Copies the entries of `from` that `keep` accepts, in order, to the end of `*to`.
template <typename Keep>
bool CopyEntries(acl_t from, acl_t* to, Keep keep) {
  acl_entry_t entry;
  for (int which = ACL_FIRST_ENTRY; acl_get_entry(from, which, &entry) == 1;
       which = ACL_NEXT_ENTRY) {
    if (!keep(entry)) continue;
    acl_entry_t copy;
    if (acl_create_entry(to, &copy) != 0 || acl_copy_entry(copy, entry) != 0) return false;
  }
  return true;
}

// A mask of 0 adds an entry with no permissions. The tag has to be set before the qualifier, whose
// meaning depends on it.
bool AddEntry(acl_t* acl, const Account& account, unsigned mask) {
  acl_entry_t entry;
  acl_permset_t permset;
  if (acl_create_entry(acl, &entry) != 0 || acl_set_tag_type(entry, account.tag) != 0 ||
      acl_set_qualifier(entry, &account.id) != 0 || acl_get_permset(entry, &permset) != 0 ||
      acl_clear_perms(permset) != 0)
    return false;
  if ((mask & FolderAcl::kRead) != 0 && acl_add_perm(permset, ACL_READ) != 0) return false;
  if ((mask & FolderAcl::kWrite) != 0 && acl_add_perm(permset, ACL_WRITE) != 0) return false;
  if ((mask & FolderAcl::kSearch) != 0 && acl_add_perm(permset, ACL_EXECUTE) != 0) return false;
  return acl_set_permset(entry, permset) == 0;
}

// `old` with the account's entries (and the mask) left out, then the new entry, then a
// recomputed mask. `baseOnly` keeps only the owner, owning group and other entries.
bool BuildAcl(acl_t old, const Account& account, unsigned mask, bool baseOnly, Acl& built) {
  *built.address() = acl_init(8);
  // The 8 is only an initial size; the ACL grows as entries are added. `built` must come in empty,
  // since its old pointer is overwritten without being freed.
  if (built.get() == nullptr) return false;
  bool copied = CopyEntries(old, built.address(), [&](acl_entry_t entry) {
    acl_tag_t tag = ACL_UNDEFINED_TAG;
    if (acl_get_tag_type(entry, &tag) != 0 || tag == ACL_MASK) return false;
    return baseOnly ? IsBaseEntry(entry) : !IsEntryFor(entry, account);
  });
  // The mask is computed after the new entry is in, because it is the union of the named entries
  // and the owning group: g::r-x with a new rwx entry gives m::rwx. An ACL with named entries is
  // not valid without a mask.
  return copied && AddEntry(built.address(), account, mask) &&
         acl_calc_mask(built.address()) == 0 && acl_valid(built.get()) == 0;
}

}  // namespace

// Both new ACLs are built in memory before either is set, so a failure up to that point leaves the
// path untouched.
bool FolderAcl::Grant(const std::string& path, const std::string& account, unsigned mask) {
  Account who;
  struct stat st {};
  if ((mask & ~(kRead | kWrite | kSearch)) != 0 || !LookUp(account, who) ||
      stat(path.c_str(), &st) != 0)
    return false;
  Acl oldAccess(acl_get_file(path.c_str(), ACL_TYPE_ACCESS));
  Acl newAccess(nullptr);
  if (oldAccess.get() == nullptr || !BuildAcl(oldAccess.get(), who, mask, false, newAccess))
    return false;
  Acl newDefault(nullptr);
  // Only folders can have a default ACL; for a file newDefault stays null and the second set is
  // skipped.
  if (S_ISDIR(st.st_mode)) {
    Acl oldDefault(acl_get_file(path.c_str(), ACL_TYPE_DEFAULT));
    if (oldDefault.get() == nullptr) return false;
    // A folder without a default ACL yields an ACL with no entries, not null.
    bool hasDefault = acl_entries(oldDefault.get()) > 0;
    // Without a default ACL the base entries come from the access ACL, but its named entries are
    // left out, so other accounts' access to the folder is not passed on to new files.
    acl_t base = hasDefault ? oldDefault.get() : oldAccess.get();
    if (!BuildAcl(base, who, mask, !hasDefault, newDefault)) return false;
  }
  // The access ACL goes first; oldAccess is kept until the end so it can be restored if setting
  // the default fails.
  if (acl_set_file(path.c_str(), ACL_TYPE_ACCESS, newAccess.get()) != 0) return false;
  if (newDefault.get() != nullptr &&
      acl_set_file(path.c_str(), ACL_TYPE_DEFAULT, newDefault.get()) != 0) {
    acl_set_file(path.c_str(), ACL_TYPE_ACCESS, oldAccess.get());  // leave it as it was
    return false;
  }
  return true;
}

}  // namespace quovara
