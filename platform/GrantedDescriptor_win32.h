// GrantedDescriptor: the security descriptor that FolderAcl's grant writes on Windows, built
// in memory from the path's old one: a fresh absolute descriptor whose DACL holds the old
// DACL's explicit entries less any for the account, then the account's access-allowed
// entry, then the old DACL's inherited entries (those from the first entry marked
// INHERITED_ACE on, the account's kept). The entry carries CONTAINER_INHERIT_ACE and
// OBJECT_INHERIT_ACE where advapi32 has AddAccessAllowedAceEx (looked up at run time), and
// the old descriptor's automatic-inheritance or protection bit is carried over where it
// has SetSecurityDescriptorControl. Windows only.
//
// The object owns the descriptor and its DACL (zero-filled from the process heap) until it
// is destroyed; one thread uses it.
#pragma once

#include <windows.h>

namespace quovara {

class GrantedDescriptor {
 public:
  // One zero-filled block of the process heap, freed with the object.
  class HeapBlock {
   public:
    HeapBlock() = default;
    ~HeapBlock();
    HeapBlock(const HeapBlock&) = delete;
    HeapBlock& operator=(const HeapBlock&) = delete;
    bool Allocate(DWORD size);
    void* get() const { return data_; }

   private:
    void* data_ = nullptr;
  };

  GrantedDescriptor() = default;
  GrantedDescriptor(const GrantedDescriptor&) = delete;
  GrantedDescriptor& operator=(const GrantedDescriptor&) = delete;

  // Builds the descriptor from `old` (one read with DACL_SECURITY_INFORMATION, a missing or
  // null DACL counting as none) for `account` and `access`; false when a call fails.
  bool Build(PSECURITY_DESCRIPTOR old, PSID account, DWORD access);

  // The descriptor Build made, for SetFileSecurityA.
  PSECURITY_DESCRIPTOR get() { return &descriptor_; }

 private:
  bool BuildAcl(PACL old, PSID account, DWORD access);

  HeapBlock acl_;
  SECURITY_DESCRIPTOR descriptor_{};
};

}  // namespace quovara
