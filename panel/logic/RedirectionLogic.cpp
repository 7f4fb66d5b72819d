#include "panel/logic/RedirectionLogic.h"

#include "panel/logic/FileText.h"
#include "panel/logic/ListEntries.h"
#include "panel/logic/RedirectionDialogLogic.h"

namespace quovara {

RedirectionLogic::RedirectionLogic(PageView& view, IniConfig& config, PanelPrompts& prompts)
    : ListPageLogic(view, config, kIdList, config.countryKeys, config.countryValues),
      prompts_(prompts) {}

void RedirectionLogic::Initialise() {
  ReloadRedirectionList();
  view_.SetChecked(kIdEnable, config_.redirection == "1");
}

void RedirectionLogic::OnCommand(int id) {
  if (id == kIdEnable) {
    OnClickedEnableRedirection();
    return;
  }
  OnListCommand(id);
}

std::string RedirectionLogic::TrimSlashes(const std::string& text) {
  const size_t first = text.find_first_not_of("/\\");
  if (first == std::string::npos) return "";
  const size_t last = text.find_last_not_of("/\\");
  return text.substr(first, last - first + 1);
}

std::string RedirectionLogic::RuleKey(const std::string& countryCode, const std::string& domain,
                                      const std::string& originalUrl) {
  return countryCode + "@" + domain + "/" + TrimSlashes(originalUrl);
}

RedirectionLogic::KeyParts RedirectionLogic::DecodeKey(const std::string& key) {
  KeyParts parts;
  const size_t slash = key.find('/');
  const std::string head = key.substr(0, slash);
  if (slash != std::string::npos) parts.originalUrl = key.substr(slash + 1);
  const size_t at = head.find('@');
  if (at == std::string::npos) {
    parts.domain = head;
  } else {
    parts.countryCode = head.substr(0, at);
    parts.domain = head.substr(at + 1);
  }
  return parts;
}

void RedirectionLogic::AddRedirection(const std::string& domain, const std::string& countryCode,
                                      const std::string& originalUrl,
                                      const std::string& redirectTo) {
  config_.countryKeys.push_back(RuleKey(countryCode, domain, originalUrl));
  config_.countryValues.push_back(TrimSlashes(redirectTo));
  ReloadRedirectionList();
  config_.modified = true;
}

void RedirectionLogic::UpdateRedirection(const std::string& domain, const std::string& countryCode,
                                         const std::string& originalUrl,
                                         const std::string& redirectTo, int index) {
  if (!HasEntry(config_.countryKeys, config_.countryValues, index)) return;
  const size_t i = static_cast<size_t>(index);
  config_.countryKeys[i] = RuleKey(countryCode, domain, originalUrl);
  config_.countryValues[i] = TrimSlashes(redirectTo);
  ReloadRedirectionList();
  config_.modified = true;
}

void RedirectionLogic::ReloadRedirectionList() {
  view_.ClearRows(kIdList);
  for (size_t i = 0; i < config_.countryValues.size(); ++i) {
    const KeyParts parts = DecodeKey(i < config_.countryKeys.size() ? config_.countryKeys[i] : "");
    view_.AppendRow(
        kIdList, {FileText::Shown(parts.domain), FileText::Shown(parts.countryCode),
                  FileText::Shown(parts.originalUrl), FileText::Shown(config_.countryValues[i])});
  }
  bool anyKey = false;
  for (const std::string& key : config_.countryKeys) anyKey = anyKey || !key.empty();
  for (int id : {kIdEdit, kIdRemove, kIdClearAll}) view_.SetEnabled(id, anyKey);
}

void RedirectionLogic::OnClickedEnableRedirection() {
  config_.redirection = view_.Checked(kIdEnable) ? "1" : "0";
  config_.modified = true;
}

void RedirectionLogic::RunEntryDialog(int row) {
  if (row < 0) {
    RedirectionDialogLogic dialog(*this, false, -1, -1, -1, "", "");
    view_.RunDialog(dialog);
    return;
  }
  // The row's texts as the file holds them, so that the dialog keeps their bytes.
  const size_t i = static_cast<size_t>(row);
  const KeyParts parts = DecodeKey(i < config_.countryKeys.size() ? config_.countryKeys[i] : "");
  // A domain that is no longer listed selects nothing (the index after the last one).
  int domain = FileText::FindIgnoringCase(config_.domainValues, parts.domain);
  if (domain < 0) domain = static_cast<int>(config_.domainValues.size());
  const int country = FileText::FindIgnoringCase(config_.countryCodeValues, parts.countryCode);
  RedirectionDialogLogic dialog(*this, true, row, country, domain, parts.originalUrl,
                                config_.countryValues[i]);
  view_.RunDialog(dialog);
}

}  // namespace quovara
