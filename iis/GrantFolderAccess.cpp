// GrantFolderAccess: over the platform's folder access rights.
#include "iis/GrantFolderAccess.h"

namespace quovara {

bool GrantFolderAccess(const std::string& path, const std::string& account, uint32_t accessMask) {
  return FolderAcl::Grant(path, account, accessMask);
}

}  // namespace quovara
