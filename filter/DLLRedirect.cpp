// DLL: country redirection, the rule a request matches (FindRedirectRule) and the
// "302 Redirect" answer sent for it (see DLL.h).
#include <cstring>
#include <string>

#include "filter/DLL.h"
#include "filter/DLLRequest.h"
#include "filter/FilterText.h"
#include "geodb/GeoDatabase.h"

namespace quovara {

namespace {

// The longest target URL a redirection sends.
constexpr size_t kMaxTargetUrl = 1024;

// The "*"s of a redirect rule, found a vectorised scan at a time (most rules have none).
size_t CountStars(std::string_view rule) {
  size_t stars = 0;
  const char* end = rule.data() + rule.size();
  for (const char* p = rule.data(); p != end; ++p, ++stars) {
    p = static_cast<const char*>(std::memchr(p, '*', static_cast<size_t>(end - p)));
    if (p == nullptr) break;
  }
  return stars;
}

}  // namespace

// The detailed lines of this file ("domainName IS:\r\n", "countryCodeIndex Index is not
// valid !", "L 679 country:", "L 681 Location is : " and the rest) and the five ordinary
// lines of a redirection are fixed texts, byte for byte: their line numbers, names,
// spellings and spacing are what administrators and their tools search the log for. They
// name no line or variable of this code and must not be corrected or renumbered.
bool DLL::Redirect(Request& request, const GeoRecord& record) {
  const std::string page(text::TrimLeft(request.page, '/'));
  const int index = FindRedirectRule(request.countryShort, request.domainName.View(), page);
  Trace({"domainName IS:\r\n", request.domainName.View()});
  if (index < 0 || static_cast<size_t>(index) >= config->countryValues.size()) {
    Trace({"targetUrl IS : ", page});
    Trace({"countryCodeIndex Index is not valid !"});
    return false;
  }
  const std::string& targetUrl = config->countryValues[index];
  Trace({"targetUrl is :", targetUrl});
  // A target that could break the header block counts as no target at all.
  if (targetUrl.empty() || text::HasLineBreak(targetUrl)) return false;
  if (targetUrl.size() > kMaxTargetUrl) {
    Trace({"Redirection failed. The length of URL is too long."});
    return false;
  }

  const std::string block = LocationBlock(request, targetUrl);
  if (request.pfc->ServerSupportFunction != nullptr) {
    request.pfc->ServerSupportFunction(request.pfc, SF_REQ_SEND_RESPONSE_HEADER,
                                       const_cast<char*>("302 Redirect"),
                                       reinterpret_cast<ULONG_PTR>(block.c_str()), 0);
  }
  WriteLog("Starting redirection...");
  WriteLog("Website    : " + text::EscapeLineBreaks(request.domainName.View()));
  WriteLog("IP Address : " + text::EscapeLineBreaks(request.address.View()) + " (" +
           text::EscapeLineBreaks(record.countryLong) + ")");
  WriteLog("Redirect page \"" + text::EscapeLineBreaks(text::Trim(page, '/')) + "\" to page \"" +
           targetUrl + "\".");
  WriteLog("Redirection completed.");
  return true;
}

std::string DLL::LocationBlock(const Request& request, const std::string& targetUrl) const {
  std::string block = "Location: ";
  block.append(targetUrl.c_str(), strnlen(targetUrl.c_str(), targetUrl.size()));
  if (request.urlText.find('?') != std::string_view::npos) {
    HostText<kQuerySize> query;
    ReadServerVariable(request.pfc, "QUERY_STRING", &query);
    block += '?';
    // The query string comes from the client: one with a line break is dropped.
    if (!text::HasLineBreak(query.View())) block += query.View();
  }
  block += "\r\n\r\n";
  return block;
}

int DLL::FindRedirectRule(std::string_view countryCode, std::string_view host,
                          std::string_view page) {
  const size_t dot = page.find('.');
  const std::string_view pageBase =
      dot == std::string_view::npos ? std::string_view() : page.substr(0, dot);
  page = text::TrimLeft(page, '/');
  const size_t keySize = countryCode.size() + host.size() + page.size() + 2;
  // Replacing "gb@" by "uk@" and lower-casing keep a text's length, so a rule whose "*"s
  // expanded give another length than the key cannot match: where no rule has the key's
  // length either way, and the trace is off, the key is not even built.
  const auto fits = [&](const std::string& rule, size_t stars, std::string_view star) {
    return rule.size() - stars + stars * star.size() == keySize;
  };
  bool anyFits = Tracing();
  for (size_t i = 0; i < config->countryKeys.size() && !anyFits; ++i) {
    const std::string& rule = config->countryKeys[i];
    const size_t stars = CountStars(rule);
    anyFits = fits(rule, stars, page) || fits(rule, stars, pageBase);
  }
  if (!anyFits) return -1;

  // "code@host/page", lower case; on the stack where it fits (a request's parts do).
  char onStack[2048];
  std::string large;
  char* keyText = onStack;
  if (keySize > sizeof onStack) {
    large.resize(keySize);
    keyText = large.data();
  }
  char* end = keyText;
  for (std::string_view part :
       {countryCode, std::string_view("@"), host, std::string_view("/"), page}) {
    if (!part.empty()) std::memcpy(end, part.data(), part.size());
    end += part.size();
  }
  text::MakeLower(keyText, keySize);
  // The rules' "gb@" is compared as "uk@", and the importers store the United Kingdom as
  // GB: a visitor's gb is uk too, so that a rule of either spelling matches both codes.
  if (countryCode.size() == 2 && keyText[0] == 'g' && keyText[1] == 'b') {
    keyText[0] = 'u';
    keyText[1] = 'k';
  }
  const std::string_view key(keyText, keySize);
  Trace({"L 679 country:", countryCode, "  Domain:", host, "  Page :", page});
  Trace({"L 681 Location is : ", key});

  for (size_t i = 0; i < config->countryKeys.size(); ++i) {
    const std::string& rule = config->countryKeys[i];
    const size_t stars = CountStars(rule);
    if (fits(rule, stars, page)) {
      std::string first = text::ReplaceAll(text::ReplaceAll(rule, "*", page), "gb@", "uk@");
      text::MakeLower(first);
      if (first == key) return static_cast<int>(i);
    }
    if (fits(rule, stars, pageBase)) {
      std::string second = text::ReplaceAll(text::ReplaceAll(rule, "*", pageBase), "gb@", "uk@");
      text::MakeLower(second);
      if (second == key) return static_cast<int>(i);
    }
  }
  return -1;
}

}  // namespace quovara
