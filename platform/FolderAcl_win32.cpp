// FolderAcl on Windows: the account's access-allowed entry added to the path's DACL with the
// file-security functions. The account is looked up on the local machine
// (LookupAccountNameA), the path's DACL read (GetFileSecurityA), the new descriptor built
// (GrantedDescriptor: the explicit entries less the account's, the new entry with both
// inheritance flags, the inherited entries) and written back (SetFileSecurityA). Every
// buffer comes zero-filled from the process heap and is freed before Grant returns.
#include <windows.h>

#include "platform/FolderAcl.h"
#include "platform/GrantedDescriptor_win32.h"

namespace quovara {
namespace {

using HeapBlock = GrantedDescriptor::HeapBlock;

// The access mask for FolderAcl's bits: all three are full access (GENERIC_ALL), as the
// log folder's grant gives the web server's account; fewer give the generic rights they
// name.
DWORD AccessMaskOf(unsigned mask) {
  constexpr unsigned kAll = FolderAcl::kRead | FolderAcl::kWrite | FolderAcl::kSearch;
  if (mask == kAll) return GENERIC_ALL;
  DWORD access = 0;
  if ((mask & FolderAcl::kRead) != 0) access |= GENERIC_READ;
  if ((mask & FolderAcl::kWrite) != 0) access |= GENERIC_WRITE;
  if ((mask & FolderAcl::kSearch) != 0) access |= GENERIC_EXECUTE;
  return access;
}

// The account's SID in `sid`: a first call learns the sizes, a second fills the buffers.
bool LookUpAccount(const std::string& account, HeapBlock& sid) {
  DWORD sidSize = 0, domainSize = 0;
  SID_NAME_USE use = SidTypeUnknown;
  if (LookupAccountNameA(nullptr, account.c_str(), nullptr, &sidSize, nullptr, &domainSize, &use) ||
      GetLastError() != ERROR_INSUFFICIENT_BUFFER)
    return false;
  HeapBlock domain;
  return sid.Allocate(sidSize) && domain.Allocate(domainSize + 1) &&
         LookupAccountNameA(nullptr, account.c_str(), sid.get(), &sidSize,
                            static_cast<char*>(domain.get()), &domainSize, &use);
}

// The path's security descriptor, DACL part only: a first call learns the size.
bool ReadDescriptor(const std::string& path, HeapBlock& descriptor) {
  DWORD size = 0;
  if (GetFileSecurityA(path.c_str(), DACL_SECURITY_INFORMATION, nullptr, 0, &size) ||
      GetLastError() != ERROR_INSUFFICIENT_BUFFER)
    return false;
  return descriptor.Allocate(size) &&
         GetFileSecurityA(path.c_str(), DACL_SECURITY_INFORMATION, descriptor.get(), size, &size);
}

}  // namespace

bool FolderAcl::Grant(const std::string& path, const std::string& account, unsigned mask) {
  if ((mask & ~(kRead | kWrite | kSearch)) != 0) return false;
  HeapBlock sid, old;
  GrantedDescriptor fresh;
  return LookUpAccount(account, sid) && ReadDescriptor(path, old) &&
         fresh.Build(old.get(), sid.get(), AccessMaskOf(mask)) &&
         SetFileSecurityA(path.c_str(), DACL_SECURITY_INFORMATION, fresh.get());
}

}  // namespace quovara
