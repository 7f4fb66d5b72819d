#include "panel/logic/ListEntryCheck.h"

#include "config/IniConfig.h"
#include "platform/ProfileDocument.h"

namespace quovara {

namespace {

// The most characters the file gives back of one value or one list line.
constexpr size_t kLongest = IniConfig::kValueBufferSize - 1;

bool HasLineBreakOrNul(const std::string& text) {
  return text.find_first_of(std::string("\r\n\0", 3)) != std::string::npos;
}

// The first character that is not a blank; 0 when there is none.
char FirstNonBlank(const std::string& text) {
  size_t at = text.find_first_not_of(" \t");
  return at == std::string::npos ? '\0' : text[at];
}

// `value` as the reader gives back a BaseConfig value written as it is.
std::string ReadBack(const std::string& value) {
  ProfileDocument document;
  document.WriteString(IniConfig::kBaseConfig, "k", value);
  return document.GetString(IniConfig::kBaseConfig, "k", "", IniConfig::kValueBufferSize);
}

}  // namespace

std::string ListEntryCheck::Problem(const std::string& key, const std::string& value) {
  if (HasLineBreakOrNul(key) || HasLineBreakOrNul(value)) return "it holds a line break";
  if (key.find('=') != std::string::npos) return "it holds \"=\"";
  if (FirstNonBlank(key) == '[') return "it begins with \"[\"";
  if (FirstNonBlank(key) == ';') return "it begins with \";\"";
  if (!ProfileDocument::IsWritableKey(key) || !ProfileDocument::IsWritableValue(value)) {
    return "the configuration file cannot hold it";
  }
  if (key.size() + 1 + value.size() > kLongest) {
    return "its line in the configuration file would be longer than " + std::to_string(kLongest) +
           " characters";
  }
  return "";
}

std::string ListEntryCheck::ValueProblem(const std::string& value) {
  if (HasLineBreakOrNul(value)) return "it holds a line break";
  if (value.size() > kLongest) {
    return "it is " + std::to_string(value.size()) +
           " characters long, and the configuration file reads back at most " +
           std::to_string(kLongest);
  }
  if (ReadBack(value) != value)
    return "the configuration file drops the blanks or quotes around it";
  return "";
}

std::string ListEntryCheck::Message(const std::string& what, const std::string& problem) {
  return what + " cannot be stored in the configuration file: " + problem + ".";
}

}  // namespace quovara
