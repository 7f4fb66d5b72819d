// What the Advanced page's tests share, for its logic and for its Qt window alike: the
// MIMEType lists set from "name|extension" rows, and prompts whose file picker moves the
// process into another folder, as a picker that browses may.
//
// Test code only; GUI thread.
#pragma once

#include <cstddef>
#include <filesystem>
#include <string>
#include <vector>

#include "config/IniConfig.h"
#include "panel/logic/PanelPrompts.h"

namespace quovara::testing {

// Sets the MIMEType lists of `config` from "name|extension" rows.
inline void SetMimeTypes(IniConfig& config, const std::vector<std::string>& rows) {
  config.mimeTypeKeys.clear();
  config.mimeTypeValues.clear();
  for (const std::string& row : rows) {
    const std::size_t bar = row.find('|');
    config.mimeTypeKeys.push_back(row.substr(0, bar));
    config.mimeTypeValues.push_back(row.substr(bar + 1));
  }
}

// Scripted prompts (Prompts: the scripted answers, or the Qt tests' scripted prompts) that
// move the process into wanderTo, when set, while the file picker is open; the page must
// come back to where it was.
template <typename Prompts>
class WanderingPrompts : public Prompts {
 public:
  bool ChooseFile(const PanelPrompts::FileChoice& choice, std::string& path) override {
    if (!wanderTo.empty()) std::filesystem::current_path(wanderTo);
    return Prompts::ChooseFile(choice, path);
  }
  std::string wanderTo;
};

}  // namespace quovara::testing
