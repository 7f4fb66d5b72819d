// PageRedirection: the "Redirection" page of the main window. It edits the Redirection
// switch and the rules of the Country list, which send visitors from one country asking
// one domain for one original URL to another URL. A rule is stored as
//   key   = country code "@" domain "/" original URL without its outer "/" and "\"
//   value = redirect-to URL without its outer "/" and "\"
// and shown decoded in four columns. DialogRedirection adds or edits one rule through
// AddRedirection and UpdateRedirection.
//
// Owned by PageMain; GUI thread only.
#pragma once

#include <string>

#include "panel/PanelContext.h"
#include "panel/PanelPage.h"

class QCheckBox;
class QPushButton;

namespace quovara {

class ReportList;

class PageRedirection : public PanelPage {
  Q_OBJECT

 public:
  // The three texts a rule's key holds.
  struct KeyParts {
    std::string countryCode;
    std::string domain;
    std::string originalUrl;
  };

  explicit PageRedirection(PanelContext& context, QWidget* parent = nullptr);

  QString Caption() const override { return QStringLiteral("Redirection"); }
  // Fills the list from the configuration and sets "Enable Redirection".
  void Initialise() override;

  // The configuration and prompts the page and its dialog work with.
  PanelContext& context() { return context_; }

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
  // Replaces rule `index` with the rule given, refills the rows, sets `modified`.
  void UpdateRedirection(const std::string& domain, const std::string& countryCode,
                         const std::string& originalUrl, const std::string& redirectTo, int index);
  // Deletes every row, shows the Country list again and enables Edit, Remove and
  // Clear All exactly when some key is non-empty.
  void ReloadRedirectionList();

  // The handlers: Enable Redirection (1005), Add (1032), Edit (1033), Remove (1034),
  // Clear All (1035).
  void OnClickedEnableRedirection();
  void OnClickedAdd();
  void OnClickedEdit();
  void OnClickedRemove();
  void OnClickedClearAll();

 private:
  PanelContext& context_;
  QCheckBox* enable_;
  ReportList* list_;
  QPushButton* edit_;
  QPushButton* remove_;
  QPushButton* clearAll_;
};

}  // namespace quovara
