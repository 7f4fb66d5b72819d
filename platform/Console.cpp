// Console on POSIX: isatty on the standard error descriptor.
#include "platform/Console.h"

#include <unistd.h>

namespace quovara {

bool StandardErrorIsTerminal() { return isatty(STDERR_FILENO) == 1; }

}  // namespace quovara
