// ProfileFile on Windows: the profile functions themselves (GetPrivateProfileStringA,
// ...SectionA, ...SectionNamesA) read the file. Load builds its document from what they
// return, section by section, so that a document read here holds what Windows reads:
// for a section that appears twice, only its first occurrence. Only the reads; the
// filter never writes a profile file.
#include <windows.h>

#include <cerrno>
#include <vector>

#include "platform/ProfileFile.h"

namespace quovara {

namespace {

// The zero-separated strings of a list that the profile functions wrote into a buffer
// (each string followed by a zero, the list by one more).
std::vector<std::string> SplitList(const char* buffer, DWORD length) {
  std::vector<std::string> strings;
  DWORD start = 0;
  for (DWORD i = 0; i < length; ++i) {
    if (buffer[i] != '\0') continue;
    strings.emplace_back(buffer + start, i - start);
    start = i + 1;
  }
  if (start < length) strings.emplace_back(buffer + start, length - start);
  return strings;
}

// Calls read(buffer, size) with ever larger buffers until the list fits whole: the
// functions return size - 2 when they had to cut it.
template <typename Reader>
std::vector<std::string> WholeList(Reader read) {
  for (DWORD size = 4096; size <= (1u << 26); size *= 4) {
    std::vector<char> buffer(size);
    const DWORD length = read(buffer.data(), size);
    if (length + 2 < size) return SplitList(buffer.data(), length);
  }
  return {};
}

std::vector<std::string> ReadList(const char* buffer, DWORD length, size_t bufferSize) {
  if (bufferSize == 0) return {};
  return SplitList(buffer, length);
}

}  // namespace

int ProfileFile::Load(const std::string& path, ProfileDocument& document) {
  document = ProfileDocument();
  if (path.empty()) return 0;
  const DWORD attributes = GetFileAttributesA(path.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) {
    const DWORD error = GetLastError();
    if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND) return 0;
    return EACCES;
  }
  if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) return EISDIR;
  const char* file = path.c_str();
  std::string text;
  const std::vector<std::string> names = WholeList(
      [&](char* buffer, DWORD size) { return GetPrivateProfileSectionNamesA(buffer, size, file); });
  for (const std::string& name : names) {
    text += "[" + name + "]\r\n";
    const std::vector<std::string> lines = WholeList([&](char* buffer, DWORD size) {
      return GetPrivateProfileSectionA(name.c_str(), buffer, size, file);
    });
    for (const std::string& line : lines) text += line + "\r\n";
  }
  document = ProfileDocument(text);
  return 0;
}

std::string ProfileFile::GetString(const std::string& path, std::string_view section,
                                   std::string_view key, std::string_view defaultValue,
                                   size_t bufferSize) {
  if (bufferSize == 0) return {};
  std::vector<char> buffer(bufferSize);
  const std::string sectionName(section), keyName(key), fallback(defaultValue);
  const DWORD length =
      GetPrivateProfileStringA(sectionName.c_str(), keyName.c_str(), fallback.c_str(),
                               buffer.data(), static_cast<DWORD>(bufferSize), path.c_str());
  return std::string(buffer.data(), length);
}

std::vector<std::string> ProfileFile::GetSection(const std::string& path, std::string_view section,
                                                 size_t bufferSize) {
  std::vector<char> buffer(bufferSize + 2);
  const std::string name(section);
  const DWORD length = GetPrivateProfileSectionA(name.c_str(), buffer.data(),
                                                 static_cast<DWORD>(bufferSize), path.c_str());
  return ReadList(buffer.data(), length, bufferSize);
}

std::vector<std::string> ProfileFile::GetSectionNames(const std::string& path, size_t bufferSize) {
  std::vector<char> buffer(bufferSize + 2);
  const DWORD length =
      GetPrivateProfileSectionNamesA(buffer.data(), static_cast<DWORD>(bufferSize), path.c_str());
  return ReadList(buffer.data(), length, bufferSize);
}

}  // namespace quovara
