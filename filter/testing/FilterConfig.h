// FilterConfig: the configuration file a filter test gives the filter, as values to vary
// and the file's text. Shared by the filter tests of every platform (the Windows test host
// writes the same text with CR LF line ends). A plain value type.
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace quovara::testing {

using KeyValues = std::vector<std::pair<std::string, std::string>>;

// The configuration file the filter reads; an unset value leaves its key out.
struct FilterConfig {
  std::optional<std::string> ipdb;
  std::optional<std::string> isServerVar = "1";
  std::optional<std::string> priority = "Low";
  std::optional<std::string> redirection = "0";
  std::optional<std::string> logging;
  std::optional<std::string> ipdb6;
  std::optional<std::string> upperCaseValues;
  std::optional<std::string> logInfo;
  KeyValues country;
  KeyValues mimeType = {{"ASP page", ".asp"}};
  KeyValues domain = {{"example.com", "example.com"}};

  // The file's text.
  std::string ToIni() const;
};

// The file `name` in the folder of `path` (a path with "/" or "\"). The tests write the
// configuration file "quovara.ini" beside the sample database.
std::string FileBeside(const std::string& path, const std::string& name);
// The IPv6 sample database that the tests write beside the IPv4 sample at `path`:
// "sample-ipv6.bin" in the same folder.
std::string SampleIPv6Database(const std::string& path);

}  // namespace quovara::testing
