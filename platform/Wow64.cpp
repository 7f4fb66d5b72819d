// Wow64: absent on POSIX.
#include "platform/Wow64.h"

namespace quovara {

bool Wow64::IsWow64Process(bool& isWow64) {
  isWow64 = false;
  return false;
}

bool Wow64::DisableFsRedirection(void*& old) {
  old = nullptr;
  return false;
}

bool Wow64::RevertFsRedirection(void*) { return false; }

}  // namespace quovara
