#include "panel/logic/RedirectionDialogLogic.h"

#include <utility>
#include <vector>

#include "panel/logic/FileText.h"
#include "panel/logic/ListEntryCheck.h"
#include "panel/logic/RedirectionLogic.h"

namespace quovara {

namespace {

// A line break, or a NUL, which the file cannot hold either.
bool HoldsLineBreak(const std::string& text) {
  return text.find_first_of(std::string("\r\n\0", 3)) != std::string::npos;
}

// Why a rule cannot use `domain`: a "/" or "@" in it would move the rule's key apart
// (country code "@" domain "/" original URL) at the wrong place. Empty when it can.
std::string DomainProblem(const std::string& domain) {
  const size_t at = domain.find_first_of("/@");
  if (at == std::string::npos) return "";
  const bool slash = domain[at] == '/';
  return std::string("This domain cannot be used in a redirection rule: it holds \"") + domain[at] +
         "\", which marks the " + (slash ? "end" : "start") +
         " of the domain in the rule.\nChoose another domain, or change it in the Domain Filter "
         "tab.";
}

// True when `index` names an item of `items`.
bool Names(const std::vector<std::string>& items, int index) {
  return index >= 0 && static_cast<size_t>(index) < items.size();
}

}  // namespace

RedirectionDialogLogic::RedirectionDialogLogic(RedirectionLogic& page, bool edit, int index,
                                               int country, int domain, std::string originalUrl,
                                               std::string redirectTo)
    : page_(page),
      edit_(edit),
      index_(index),
      country_(country),
      domain_(domain),
      openedOriginalUrl_(std::move(originalUrl)),
      openedRedirectTo_(std::move(redirectTo)),
      originalUrl_(FileText::Shown(openedOriginalUrl_)),
      redirectTo_(FileText::Shown(openedRedirectTo_)) {}

bool RedirectionDialogLogic::Initialise(DialogView& view) {
  const IniConfig& config = page_.config();
  if (config.domainValues.empty()) {
    page_.prompts().Show(
        "Your domain list is empty.\nPlease add your Website domain in Domain Filter tab.",
        "No domain found");
    view.EndDialog(kRejected);
    return false;
  }
  std::vector<std::string> countries;
  for (size_t i = 0; i < config.countryCodeValues.size(); ++i) {
    const std::string name = i < config.countryCodeKeys.size() ? config.countryCodeKeys[i] : "";
    countries.push_back("[" + FileText::Shown(config.countryCodeValues[i]) + "] " +
                        FileText::Shown(name));
  }
  view.SetItems(kIdCountry, countries);
  std::vector<std::string> domains;
  for (const std::string& domain : config.domainValues) domains.push_back(FileText::Shown(domain));
  view.SetItems(kIdDomain, domains);
  view.Select(kIdCountry, country_);
  view.Select(kIdDomain, domain_);
  view.SetText(kIdOriginalUrl, originalUrl_);
  view.SetText(kIdRedirectTo, redirectTo_);
  return true;
}

void RedirectionDialogLogic::OnCommand(DialogView& view, int id) {
  if (id == kIdOk) OnClickedApply(view);
  if (id == kIdCancel) view.EndDialog(kRejected);
}

void RedirectionDialogLogic::OnClickedApply(DialogView& view) {
  originalUrl_ = view.Text(kIdOriginalUrl);
  redirectTo_ = view.Text(kIdRedirectTo);
  country_ = view.Selection(kIdCountry);
  domain_ = view.Selection(kIdDomain);
  if (redirectTo_.empty()) {
    view.EndDialog(kAccepted);
    return;
  }
  const IniConfig& config = page_.config();
  if (!Names(config.domainValues, domain_)) {
    page_.prompts().Show("Please select a domain name.", "Warning");
    return;
  }
  if (!Names(config.countryCodeValues, country_)) {
    page_.prompts().Show("Please select a country.", "Warning");
    return;
  }
  const std::string domain = config.domainValues[static_cast<size_t>(domain_)];
  const std::string countryCode = config.countryCodeValues[static_cast<size_t>(country_)];
  const std::string domainProblem = DomainProblem(domain);
  if (!domainProblem.empty()) {
    page_.prompts().Show(domainProblem, "Warning", MessageSink::Buttons::kOk,
                         MessageSink::Icon::kWarning);
    return;
  }
  const std::string originalUrl = FileText::Edited(openedOriginalUrl_, originalUrl_);
  const std::string redirectTo = FileText::Edited(openedRedirectTo_, redirectTo_);

  // What the configuration file would be given: the rule's key and its trimmed target.
  const std::string key = RedirectionLogic::RuleKey(countryCode, domain, originalUrl);
  const std::string value = RedirectionLogic::TrimSlashes(redirectTo);
  if (HoldsLineBreak(originalUrl) || originalUrl.find('=') != std::string::npos) {
    Refuse("The original URL", ListEntryCheck::Problem(key, ""));
    return;
  }
  if (HoldsLineBreak(redirectTo)) {
    Refuse("The redirect target", ListEntryCheck::Problem(key, value));
    return;
  }
  const std::string problem = ListEntryCheck::Problem(key, value);
  if (!problem.empty()) {
    Refuse("The rule", problem);
    return;
  }

  if (edit_) {
    if (index_ >= 0) page_.UpdateRedirection(domain, countryCode, originalUrl, redirectTo, index_);
  } else {
    page_.AddRedirection(domain, countryCode, originalUrl, redirectTo);
  }
  view.SetText(kIdOriginalUrl, originalUrl_);
  view.SetText(kIdRedirectTo, redirectTo_);
  view.EndDialog(kAccepted);
}

void RedirectionDialogLogic::Refuse(const char* what, const std::string& problem) {
  page_.prompts().Show(ListEntryCheck::Message(what, problem), ListEntryCheck::kCaption,
                       MessageSink::Buttons::kOk, MessageSink::Icon::kWarning);
}

}  // namespace quovara
