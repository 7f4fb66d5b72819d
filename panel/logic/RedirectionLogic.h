// RedirectionLogic: the behaviour of the "Redirection" page. It edits the Redirection
// switch (1005) and the rules of the Country list, which send visitors from one country
// asking one domain for one original URL to another URL. A rule is stored as
//   key   = country code "@" domain "/" original URL without its outer "/" and "\"
//   value = redirect-to URL without its outer "/" and "\"
// and shown decoded in the four columns of list 1028. RedirectionDialogLogic adds or
// edits one rule through AddRedirection and UpdateRedirection; Remove leaves the other
// rows as they are.
//
// Owned by the page's window; GUI thread only.
#pragma once

#include <string>

#include "config/IniConfig.h"
#include "panel/logic/ControlTable.h"
#include "panel/logic/ListPageLogic.h"
#include "panel/logic/PanelPrompts.h"
#include "panel/logic/PanelView.h"

namespace quovara {

class RedirectionLogic : public ListPageLogic {
 public:
  static constexpr int kIdEnable = 1005;
  static constexpr int kIdList = 1028;

  // The three texts a rule's key holds.
  struct KeyParts {
    std::string countryCode;
    std::string domain;
    std::string originalUrl;
  };

  RedirectionLogic(PageView& view, IniConfig& config, PanelPrompts& prompts);

  static const WindowTable& Table() { return RedirectionPageTable(); }

  // Fills the list from the configuration and sets "Enable Redirection".
  void Initialise();
  // The event of control `id`.
  void OnCommand(int id);

  // `text` without every leading and every trailing "/" or "\".
  static std::string TrimSlashes(const std::string& text);
  // The key of the rule for `countryCode`, `domain` and `originalUrl` (trimmed here).
  static std::string RuleKey(const std::string& countryCode, const std::string& domain,
                             const std::string& originalUrl);
  // The parts of a stored key: the text before the first "/" splits at its first "@"
  // into country code and domain, and the text after that "/" is the original URL. A key
  // without "@" before its first "/" shows no country code, one without "/" no original
  // URL.
  static KeyParts DecodeKey(const std::string& key);

  // Appends the rule, refills the rows, sets `modified`.
  void AddRedirection(const std::string& domain, const std::string& countryCode,
                      const std::string& originalUrl, const std::string& redirectTo);
  // Replaces rule `index` with the rule given, refills the rows, sets `modified`; nothing
  // for an index that names no rule.
  void UpdateRedirection(const std::string& domain, const std::string& countryCode,
                         const std::string& originalUrl, const std::string& redirectTo, int index);
  // Deletes every row, shows the Country list again and enables Edit, Remove and
  // Clear All exactly when some key is non-empty.
  void ReloadRedirectionList();

  // "Enable Redirection" (1005): stores the switch as the check box now shows it.
  void OnClickedEnableRedirection();

  IniConfig& config() { return config_; }
  PanelPrompts& prompts() { return prompts_; }

 private:
  void RunEntryDialog(int row) override;

  PanelPrompts& prompts_;
};

}  // namespace quovara
