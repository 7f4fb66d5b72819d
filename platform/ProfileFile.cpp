// ProfileFile: loading a profile file and the reads on it. The writes are in
// ProfileFileWrite.cpp, so that a program that only reads links no write code.
#include "platform/ProfileFile.h"

#include <cerrno>
#include <fstream>
#include <sstream>
#include <filesystem>
#include <system_error>

namespace quovara {

int ProfileFile::Load(const std::string& path, ProfileDocument& document) {
  document = ProfileDocument();
  if (path.empty()) return 0;
  std::error_code ec;
  if (!std::filesystem::exists(path, ec)) return ec ? ec.value() : 0;
  if (std::filesystem::is_directory(path, ec)) return EISDIR;
  // A device or a pipe could be read without end; only regular files are profiles.
  if (!std::filesystem::is_regular_file(path, ec)) return EINVAL;
  errno = 0;
  std::ifstream in(path, std::ios::binary);
  if (!in) return errno != 0 ? errno : EACCES;
  std::ostringstream text;
  text << in.rdbuf();
  if (in.bad()) return EIO;
  document = ProfileDocument(text.str());
  return 0;
}

std::string ProfileFile::GetString(const std::string& path, std::string_view section,
                                   std::string_view key, std::string_view defaultValue,
                                   size_t bufferSize) {
  ProfileDocument document;
  Load(path, document);
  return document.GetString(section, key, defaultValue, bufferSize);
}

std::vector<std::string> ProfileFile::GetSection(const std::string& path,
                                                 std::string_view section,
                                                 size_t bufferSize) {
  ProfileDocument document;
  Load(path, document);
  return document.GetSection(section, bufferSize);
}

std::vector<std::string> ProfileFile::GetSectionNames(const std::string& path,
                                                      size_t bufferSize) {
  ProfileDocument document;
  Load(path, document);
  return document.GetSectionNames(bufferSize);
}

}  // namespace quovara
