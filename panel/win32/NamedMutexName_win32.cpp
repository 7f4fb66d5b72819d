// The name NamedMutex::LockFile gives on Windows: a named mutex there is a kernel object,
// not a file, so the restart lock is named by the mutex's own name.
#include "platform/NamedMutex.h"

namespace quovara {

std::string NamedMutex::LockFile(const std::string& name) { return name; }

}  // namespace quovara
