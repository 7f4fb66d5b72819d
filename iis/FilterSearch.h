// FilterSearch: what IISEditor looks for among the filters a web server's reader lists
// (registration/AppHostReader for IIS 7, registration/Iis6FilterList for this platform's
// IIS 6 store): whether a library path it accepts is listed, and whether one listed is
// allowed to run (IIS 6 has no restriction list). Private to iis/; one search lives on
// the stack of one call.
#pragma once

#include <cstring>
#include <string>

namespace quovara {

// True when the path's last component is `file` (after the last "/", or on Windows the
// last "/" or "\").
inline bool HasFileName(const char* path, const std::string& file) {
  const char* slash = std::strrchr(path, '/');
#ifdef _WIN32
  const char* backslash = std::strrchr(path, '\\');
  if (slash == nullptr || (backslash != nullptr && backslash > slash)) slash = backslash;
#endif
  return file == (slash != nullptr ? slash + 1 : path);
}

inline bool IsPath(const char* path, const std::string& wanted) { return wanted == path; }

struct FilterSearch {
  bool (*matches)(const char* path, const std::string& wanted);
  const std::string& wanted;
  bool listed = false;
  bool allowed = false;

  static int OnIis6(const char*, const char* path, void* ctx) {
    FilterSearch* search = static_cast<FilterSearch*>(ctx);
    if (search->matches(path, search->wanted)) search->listed = search->allowed = true;
    return search->allowed ? 1 : 0;
  }
  static int OnIis7(const char*, const char* path, int allowed, void* ctx) {
    FilterSearch* search = static_cast<FilterSearch*>(ctx);
    if (search->matches(path, search->wanted)) {
      search->listed = true;
      search->allowed = search->allowed || allowed != 0;
    }
    return search->allowed ? 1 : 0;
  }
};

}  // namespace quovara
