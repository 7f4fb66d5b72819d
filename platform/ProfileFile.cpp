// ProfileFile: loading a profile file and the reads on it. The writes are in
// ProfileFileWrite.cpp, so that a program that only reads links no write code.
#include "platform/ProfileFile.h"

#include <cerrno>

#include "platform/WholeFile.h"

namespace quovara {

int ProfileFile::Load(const std::string& path, ProfileDocument& document) {
  document = ProfileDocument();
  if (path.empty()) return 0;
  std::string text;
  const int error = ReadWholeFile(path, text);
  if (error == ENOENT || error == ENOTDIR) return 0;  // a missing file reads as empty
  if (error != 0) return error;
  document = ProfileDocument(text);
  return 0;
}

std::string ProfileFile::GetString(const std::string& path, std::string_view section,
                                   std::string_view key, std::string_view defaultValue,
                                   size_t bufferSize) {
  ProfileDocument document;
  Load(path, document);
  return document.GetString(section, key, defaultValue, bufferSize);
}

std::vector<std::string> ProfileFile::GetSection(const std::string& path, std::string_view section,
                                                 size_t bufferSize) {
  ProfileDocument document;
  Load(path, document);
  return document.GetSection(section, bufferSize);
}

std::vector<std::string> ProfileFile::GetSectionNames(const std::string& path, size_t bufferSize) {
  ProfileDocument document;
  Load(path, document);
  return document.GetSectionNames(bufferSize);
}

}  // namespace quovara
