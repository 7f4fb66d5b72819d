// GrantFolderAccess: gives one account access to a file or folder, so that the web
// server's worker processes can write the filter's log there.
//
// The new ACL holds the path's entries less any for the account, then the account's new
// entry; on a folder the entry is also the default entry, so that what is created in
// the folder later inherits it. Stateless; the panel calls it on its GUI thread during
// Save (through the log-folder access step).
#pragma once

#include <cstdint>
#include <string>

#include "platform/FolderAcl.h"

namespace quovara {

// Read, write and search: what the web server's account needs in the log folder.
inline constexpr uint32_t kLogFolderAccessMask =
    FolderAcl::kRead | FolderAcl::kWrite | FolderAcl::kSearch;

// Grants `account` the permissions in `accessMask` (FolderAcl bits) on `path`; true on
// success, false (the path's access rights as they were) otherwise.
bool GrantFolderAccess(const std::string& path, const std::string& account, uint32_t accessMask);

}  // namespace quovara
