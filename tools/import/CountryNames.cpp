// CountryNames: the iso-codes JSON lists read with nlohmann-json.
#include "tools/import/CountryNames.h"

#include <algorithm>
#include <fstream>
#include <nlohmann/json.hpp>
#include <vector>

namespace quovara::tools {
namespace {

// Reads `path` as JSON into `doc`; false when it cannot be read or parsed.
bool ReadJson(const std::string& path, nlohmann::json* doc) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  *doc = nlohmann::json::parse(in, nullptr, false);
  // With exceptions switched off, bad JSON comes back as a discarded value instead of a throw. The
  // object test matters too: looking up a text key with [] in a JSON array would throw.
  return !doc->is_discarded() && doc->is_object();
}

std::string Text(const nlohmann::json& entry, const char* key) {
  auto it = entry.find(key);
  return it != entry.end() && it->is_string() ? it->get<std::string>() : std::string();
}

}  // namespace

Status CountryNames::Load(const std::string& folder) {
  names_.clear();
  nlohmann::json withdrawn;
  // This list is optional: when it cannot be read or has no such array, Load goes on without the
  // withdrawn names.
  if (ReadJson(folder + "/iso_3166-3.json", &withdrawn) && withdrawn["3166-3"].is_array()) {
    std::vector<nlohmann::json> entries(withdrawn["3166-3"].begin(), withdrawn["3166-3"].end());
    // Ascending dates put the latest withdrawal last, and the last write wins: of two entries for
    // one code dated 1977 and 2006, the 2006 name stays. A missing date reads as empty text and
    // sorts first.
    std::stable_sort(entries.begin(), entries.end(), [](const auto& a, const auto& b) {
      return Text(a, "withdrawal_date") < Text(b, "withdrawal_date");
    });
    for (const auto& e : entries)
      if (std::string code = Text(e, "alpha_2"); !code.empty()) names_[code] = Text(e, "name");
  }
  // Codes that the address registries use but ISO 3166-1 does not assign.
  names_["EU"] = "European Union";
  names_["AP"] = "Asia/Pacific Region";
  names_["UK"] = "United Kingdom";
  std::string path = folder + "/iso_3166-1.json";
  nlohmann::json assigned;
  if (!ReadJson(path, &assigned) || !assigned["3166-1"].is_array()) {
    return Status::IOError("cannot read the country names in " + path +
                           " (Debian's iso-codes package)");
  }
  // Written last, so that an assigned code replaces a withdrawn one with the same letters.
  for (const auto& e : assigned["3166-1"])
    if (std::string code = Text(e, "alpha_2"); !code.empty()) names_[code] = Text(e, "name");
  return Status::OK();
}

// The reference points into names_ or to the static "-"; do not keep it across another Load, which
// clears the table.
const std::string& CountryNames::Name(std::string_view code) const {
  static const std::string kUnknown = "-";
  auto it = names_.find(std::string(code));
  return it == names_.end() || it->second.empty() ? kUnknown : it->second;
}

}  // namespace quovara::tools
