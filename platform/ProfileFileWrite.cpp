// ProfileFile: the writes, each one load, one edit and one atomic replacement. Kept apart
// from the reads (ProfileFile.cpp) so that a read-only program links none of this.
#include <cerrno>

#include "platform/ProfileFile.h"

namespace quovara {

int ProfileFile::WriteString(const std::string& path, std::string_view section,
                             std::string_view key, std::string_view value, const AtomicFile& file) {
  return Edit(
      path, [&](ProfileDocument& document) { return document.WriteString(section, key, value); },
      file);
}

int ProfileFile::DeleteSection(const std::string& path, std::string_view section,
                               const AtomicFile& file) {
  return Edit(
      path, [&](ProfileDocument& document) { return document.DeleteSection(section); }, file);
}

int ProfileFile::Edit(const std::string& path, const std::function<int(ProfileDocument&)>& edit,
                      const AtomicFile& file) {
  if (path.empty()) return ENOENT;
  ProfileDocument document;
  if (int rc = Load(path, document)) return rc;
  const std::string before = document.Text();
  if (int rc = edit(document)) return rc;
  std::string after = document.Text();
  // An edit that changes nothing writes nothing (and creates no file).
  if (after == before) return 0;
  return file.Replace(path, after);
}

}  // namespace quovara
