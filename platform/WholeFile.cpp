// WholeFile: the C++ form over the C reader.
#include "platform/WholeFile.h"

#include <cstdlib>

namespace quovara {

int ReadWholeFile(const std::string& path, std::string& text, int flags, size_t limit) {
  text.clear();
  char* data = nullptr;
  size_t size = 0;
  int error = quovara_read_whole_file(path.c_str(), flags, limit, &data, &size);
  if (error == 0) text.assign(data, size);
  std::free(data);
  return error;
}

}  // namespace quovara
