// ProfileFile: the profile-file functions on files, the only way Quovara reads and writes
// its configuration file and the registry store.
//
// Each read loads the file afresh (a missing or unreadable file reads as empty, so every
// read gives its default). Each write reads the file, applies the change to a
// ProfileDocument and replaces the file atomically with AtomicFile, so the file is
// always either the old text or the new one; Edit applies several changes in one
// replacement. The text rules are those of ProfileDocument.
//
// Stateless; any thread may read. Writers of one file must not run concurrently.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/AtomicFile.h"
#include "platform/ProfileDocument.h"

namespace quovara {

class ProfileFile {
 public:
  // Loads `path` into `document`: 0, or the system error code when the file exists but
  // cannot be read or is no regular file (a missing file gives an empty document and 0).
  static int Load(const std::string& path, ProfileDocument& document);

  // GetPrivateProfileStringA.
  static std::string GetString(const std::string& path, std::string_view section,
                               std::string_view key, std::string_view defaultValue,
                               size_t bufferSize);

  // GetPrivateProfileSectionA: the section's lines, in file order.
  static std::vector<std::string> GetSection(const std::string& path, std::string_view section,
                                             size_t bufferSize);

  // GetPrivateProfileSectionNamesA.
  static std::vector<std::string> GetSectionNames(const std::string& path, size_t bufferSize);

  // WritePrivateProfileStringA(section, key, value): 0 or a system error code
  // (ProfileDocument::kInvalidText for text that cannot be written; nothing is written).
  static int WriteString(const std::string& path, std::string_view section, std::string_view key,
                         std::string_view value, const AtomicFile& file = AtomicFile());

  // WritePrivateProfileStringA(section, NULL, NULL): deletes the section.
  static int DeleteSection(const std::string& path, std::string_view section,
                           const AtomicFile& file = AtomicFile());

  // Loads `path`, runs `edit` on it and, when `edit` returns 0, replaces the file with
  // the result in one step. Returns the first non-zero code of load, edit or write.
  static int Edit(const std::string& path, const std::function<int(ProfileDocument&)>& edit,
                  const AtomicFile& file = AtomicFile());
};

}  // namespace quovara
