// CountryNames: English country names by ISO 3166 two-letter code, from Debian's
// iso-codes data (/usr/share/iso-codes/json): the assigned codes of ISO 3166-1, the
// withdrawn ones of ISO 3166-3 (a code withdrawn twice keeps its latest meaning) and the
// registries' own EU, AP and UK. Loaded once by an importer that needs names; read-only
// after Load, so any thread may call Name then.
#pragma once

#include <string>
#include <string_view>
#include <unordered_map>

#include "platform/Status.h"

namespace quovara::tools {

class CountryNames {
 public:
  // Reads the lists from `folder`: OK, or the IOError "cannot read the country names in
  // P (Debian's iso-codes package)" when ISO 3166-1 cannot be read.
  Status Load(const std::string& folder = "/usr/share/iso-codes/json");

  // The name of the upper-case `code`, or "-" when no list names it.
  const std::string& Name(std::string_view code) const;

 private:
  std::unordered_map<std::string, std::string> names_;
};

}  // namespace quovara::tools
