// GrantedDescriptor: the new DACL and descriptor with the ACL functions of advapi32.
#include "platform/GrantedDescriptor_win32.h"

#include <cstdio>

namespace quovara {
namespace {

using AddAceExFunction = BOOL(WINAPI*)(PACL, DWORD, DWORD, DWORD, PSID);
using SetControlFunction = BOOL(WINAPI*)(PSECURITY_DESCRIPTOR, SECURITY_DESCRIPTOR_CONTROL,
                                         SECURITY_DESCRIPTOR_CONTROL);

// The advapi32 export `name` as a function of type F, or null.
template <typename F>
F Advapi32Function(const char* name) {
  HMODULE advapi32 = GetModuleHandleA("advapi32.dll");
  if (advapi32 == nullptr) return nullptr;
  // The address goes through a generic function type, as GCC warns on a direct cast.
  return reinterpret_cast<F>(reinterpret_cast<void (*)()>(GetProcAddress(advapi32, name)));
}

// The SID of an entry of the four kinds that hold one right after their mask (allowed,
// denied, audit, alarm); null for the others, whose layout differs.
PSID SidOf(const ACE_HEADER* ace) {
  if (ace->AceType > SYSTEM_ALARM_ACE_TYPE) return nullptr;
  return const_cast<DWORD*>(&reinterpret_cast<const ACCESS_ALLOWED_ACE*>(ace)->SidStart);
}

// Appends the old entries from `first` on to `acl`. With `account`, stops at the first
// inherited entry (its index in `*stop`) and drops the entries for the account.
bool CopyEntries(PACL old, DWORD count, DWORD first, PACL acl, PSID account, DWORD* stop) {
  DWORD index = first;
  for (; index < count; ++index) {
    void* entry = nullptr;
    if (!GetAce(old, index, &entry)) return false;
    const auto* header = static_cast<const ACE_HEADER*>(entry);
    if (account != nullptr && (header->AceFlags & INHERITED_ACE) != 0) break;
    const PSID sid = account != nullptr ? SidOf(header) : nullptr;
    if (sid != nullptr && EqualSid(sid, account)) continue;
    if (!AddAce(acl, ACL_REVISION, MAXDWORD, entry, header->AceSize)) return false;
  }
  if (stop != nullptr) *stop = index;
  return true;
}

bool AddEntry(PACL acl, DWORD access, PSID account) {
  const auto addEx = Advapi32Function<AddAceExFunction>("AddAccessAllowedAceEx");
  if (addEx != nullptr)
    return addEx(acl, ACL_REVISION, CONTAINER_INHERIT_ACE | OBJECT_INHERIT_ACE, access, account);
  return AddAccessAllowedAce(acl, ACL_REVISION, access, account);
}

// The old descriptor's automatic-inheritance or else protection bit, set on `fresh`.
bool CarryControlBits(PSECURITY_DESCRIPTOR old, PSECURITY_DESCRIPTOR fresh) {
  const auto setControl = Advapi32Function<SetControlFunction>("SetSecurityDescriptorControl");
  if (setControl == nullptr) return true;
  SECURITY_DESCRIPTOR_CONTROL control = 0;
  DWORD revision = 0;
  if (!GetSecurityDescriptorControl(old, &control, &revision)) return false;
  if ((control & SE_DACL_AUTO_INHERITED) != 0) {
    constexpr SECURITY_DESCRIPTOR_CONTROL bits = SE_DACL_AUTO_INHERIT_REQ | SE_DACL_AUTO_INHERITED;
    return setControl(fresh, bits, bits);
  }
  if ((control & SE_DACL_PROTECTED) != 0)
    return setControl(fresh, SE_DACL_PROTECTED, SE_DACL_PROTECTED);
  return true;
}

}  // namespace

GrantedDescriptor::HeapBlock::~HeapBlock() {
  if (data_ != nullptr) HeapFree(GetProcessHeap(), 0, data_);
}

bool GrantedDescriptor::HeapBlock::Allocate(DWORD size) {
  data_ = HeapAlloc(GetProcessHeap(), HEAP_ZERO_MEMORY, size);
  return data_ != nullptr;
}

bool GrantedDescriptor::Build(PSECURITY_DESCRIPTOR old, PSID account, DWORD access) {
  BOOL present = FALSE, defaulted = FALSE;
  PACL oldAcl = nullptr;
  if (!InitializeSecurityDescriptor(&descriptor_, SECURITY_DESCRIPTOR_REVISION) ||
      !GetSecurityDescriptorDacl(old, &present, &oldAcl, &defaulted))
    return false;
  if (!present) oldAcl = nullptr;
  return BuildAcl(oldAcl, account, access) &&
         SetSecurityDescriptorDacl(&descriptor_, TRUE, static_cast<PACL>(acl_.get()), FALSE) &&
         CarryControlBits(old, &descriptor_);
}

// Sized for the old DACL's bytes in use (the header alone when there is none) and one
// access-allowed entry for the account.
bool GrantedDescriptor::BuildAcl(PACL old, PSID account, DWORD access) {
  ACL_SIZE_INFORMATION info{};
  info.AclBytesInUse = sizeof(ACL);
  if (old != nullptr && !GetAclInformation(old, &info, sizeof(info), AclSizeInformation))
    return false;
  const DWORD size =
      info.AclBytesInUse + sizeof(ACCESS_ALLOWED_ACE) + GetLengthSid(account) - sizeof(DWORD);
  if (!acl_.Allocate(size)) return false;
  const auto acl = static_cast<PACL>(acl_.get());
  if (!InitializeAcl(acl, size, ACL_REVISION)) {
    std::printf("InitializeAcl() failed. Error %lu\n", GetLastError());
    return false;
  }
  DWORD inherited = 0;
  return CopyEntries(old, info.AceCount, 0, acl, account, &inherited) &&
         AddEntry(acl, access, account) &&
         CopyEntries(old, info.AceCount, inherited, acl, nullptr, nullptr);
}

}  // namespace quovara
