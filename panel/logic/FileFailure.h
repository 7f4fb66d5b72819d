// FileFailure: the text of the message that reports a configuration file the control
// panel could not read or write (Save, Backup, Restore): what failed, the file, and why.
// Stateless; any thread may call.
#pragma once

#include <string>

#include "platform/Status.h"

namespace quovara {

class FileFailure {
 public:
  // "<what>\n<path>\n<the system's text for the failure>" (the failure's detail()); for an
  // empty path (the registry names no configuration file), "<what>\n<why the registry
  // names none>".
  static std::string Text(const std::string& what, const std::string& path, const Status& failure);
};

}  // namespace quovara
