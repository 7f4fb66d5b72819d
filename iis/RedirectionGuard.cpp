// RedirectionGuard: over the run-time looked-up WOW64 functions.
#include "iis/RedirectionGuard.h"

#include "platform/Wow64.h"

namespace quovara {

RedirectionGuard::RedirectionGuard(int isWow64) : active_(isWow64 == 1) {
  if (active_) Wow64::DisableFsRedirection(old_);
}

RedirectionGuard::~RedirectionGuard() {
  if (active_) Wow64::RevertFsRedirection(old_);
}

}  // namespace quovara
