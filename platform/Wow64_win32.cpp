// Wow64 on Windows: IsWow64Process, Wow64DisableWow64FsRedirection and
// Wow64RevertWow64FsRedirection looked up in kernel32 with GetProcAddress, as Windows
// before XP SP2 has none of them; an absent one answers false.
#include <windows.h>

#include "platform/Wow64.h"

namespace quovara {

namespace {

using IsWow64ProcessFunction = BOOL(WINAPI*)(HANDLE, PBOOL);
using DisableFunction = BOOL(WINAPI*)(PVOID*);
using RevertFunction = BOOL(WINAPI*)(PVOID);

// The kernel32 export `name` as a function of type F, or null.
template <typename F>
F Kernel32Function(const char* name) {
  HMODULE kernel32 = GetModuleHandleA("kernel32");
  if (kernel32 == nullptr) return nullptr;
  // The address goes through a generic function type, as GCC warns on a direct cast.
  return reinterpret_cast<F>(reinterpret_cast<void (*)()>(GetProcAddress(kernel32, name)));
}

}  // namespace

bool Wow64::IsWow64Process(bool& isWow64) {
  isWow64 = false;
  const auto function = Kernel32Function<IsWow64ProcessFunction>("IsWow64Process");
  BOOL answer = FALSE;
  if (function == nullptr || !function(GetCurrentProcess(), &answer)) return false;
  isWow64 = answer != FALSE;
  return true;
}

bool Wow64::DisableFsRedirection(void*& old) {
  old = nullptr;
  const auto function = Kernel32Function<DisableFunction>("Wow64DisableWow64FsRedirection");
  return function != nullptr && function(&old) != FALSE;
}

bool Wow64::RevertFsRedirection(void* old) {
  const auto function = Kernel32Function<RevertFunction>("Wow64RevertWow64FsRedirection");
  return function != nullptr && function(old) != FALSE;
}

}  // namespace quovara
