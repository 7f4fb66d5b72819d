// FolderAcl: grants one account access to a file or folder through POSIX ACLs, the
// stand-in for adding an access-allowed entry to a Windows access control list.
//
// The account's entry goes into the path's access ACL; on a folder the same entry also
// goes into the folder's default ACL, so that files and folders created in it later
// inherit it. Every other entry is kept, an earlier entry for the account is replaced,
// and the mask is recomputed so the entry takes effect. Stateless; any thread may call,
// but nothing guards against a concurrent change of the same path's ACL.
#pragma once

#include <string>

namespace quovara {

class FolderAcl {
 public:
  // Permission bits for Grant's mask.
  static constexpr unsigned kRead = 4;
  static constexpr unsigned kWrite = 2;
  static constexpr unsigned kSearch = 1;  // execute on a file, search on a folder

  // Grants `account` (a user name, else a group name) the permissions in `mask` on `path`.
  // False, with the path's ACLs as they were, when the account or path does not exist,
  // the mask holds other bits or any ACL call fails.
  static bool Grant(const std::string& path, const std::string& account, unsigned mask);
};

}  // namespace quovara
