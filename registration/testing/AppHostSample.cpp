// AppHostSample: the sample's table and the comparison of the reader's answers with it.
#include "registration/testing/AppHostSample.h"

#include <vector>

#include "registration/AppHostReader.h"

namespace quovara::testing {
namespace {

struct SampleElement {
  quovara_apphost_kind kind;
  unsigned long line;
  const char* bytes;  // the file's bytes [start, end) of the element
};

// clang-format off
const SampleElement kElements[] = {
    {QUOVARA_APPHOST_FILTERS, 13, "<isapiFilters>"},
    {QUOVARA_APPHOST_FILTER_CLEAR, 14, "<clear />"},
    {QUOVARA_APPHOST_FILTER, 15,
     "<filter name=\"ASP.Net_4.0_64bit\" "
     "path=\"C:\\Windows\\Microsoft.NET\\Framework64\\v4.0.30319\\aspnet_filter.dll\" "
     "enableCache=\"true\" preCondition=\"runtimeVersionv4.0,bitness64\" />"},
    {QUOVARA_APPHOST_FILTER, 17,
     "<filter name=\"Rewrite &amp; Co\" path=\"C:\\Program Files\\Rewrite &amp; Co\\rewrite.dll\" />"},
    {QUOVARA_APPHOST_FILTER, 18,
     "<filter name=\"QuovaraFilter_X64.dll\" "
     "path=\"C:\\Program Files\\Quovara\\QuovaraFilter_X64.dll\" />"},
    {QUOVARA_APPHOST_FILTER_REMOVE, 19, "<remove name=\"rewrite &amp; co\" />"},
    {QUOVARA_APPHOST_FILTERS_END, 20, "</isapiFilters>"},
    {QUOVARA_APPHOST_RESTRICTIONS, 22,
     "<isapiCgiRestriction notListedIsapisAllowed=\"false\" notListedCgisAllowed=\"false\">"},
    {QUOVARA_APPHOST_RESTRICTION_CLEAR, 23, "<clear />"},
    {QUOVARA_APPHOST_RESTRICTION, 24,
     "<add path=\"C:\\Windows\\Microsoft.NET\\Framework64\\v4.0.30319\\aspnet_isapi.dll\" "
     "allowed=\"true\" groupId=\"ASP.NET v4.0.30319\" description=\"ASP.NET v4.0.30319\" />"},
    {QUOVARA_APPHOST_RESTRICTION, 25,
     "<add path=\"C:\\Program Files\\Quovara\\QuovaraFilter_X64.dll\" allowed=\"true\" "
     "description=\"Filtre g\xC3\xA9ographique\"/>"},
    {QUOVARA_APPHOST_RESTRICTIONS_END, 26, "</isapiCgiRestriction>"},
};

// "name|path|allowed" or "name|path|refused", in file order: the removed filter is gone, and
// ASP.NET's filter has no restriction entry of its own path.
const char* const kFilters[] = {
    "ASP.Net_4.0_64bit|C:\\Windows\\Microsoft.NET\\Framework64\\v4.0.30319\\aspnet_filter.dll|refused",
    "QuovaraFilter_X64.dll|C:\\Program Files\\Quovara\\QuovaraFilter_X64.dll|allowed",
};
// clang-format on

struct Walk {
  const std::string* text = nullptr;
  size_t index = 0;
  std::string difference;
};

int CompareElement(const quovara_apphost_element* element, void* ctx) {
  Walk& walk = *static_cast<Walk*>(ctx);
  const size_t index = walk.index++;
  const std::string at = "element " + std::to_string(index + 1);
  if (index >= std::size(kElements)) {
    walk.difference =
        at + ": more elements than the sample's " + std::to_string(std::size(kElements));
    return 1;
  }
  const SampleElement& expected = kElements[index];
  std::string bytes = "(offsets out of the text)";
  if (element->start <= element->end && element->end <= walk.text->size()) {
    bytes = walk.text->substr(element->start, element->end - element->start);
  }
  if (element->kind != expected.kind) {
    walk.difference = at + ": kind " + std::to_string(element->kind);
  } else if (element->line != expected.line) {
    walk.difference = at + ": line " + std::to_string(element->line);
  } else if (bytes != expected.bytes) {
    walk.difference = at + ": bytes [" + std::to_string(element->start) + ", " +
                      std::to_string(element->end) + ") are \"" + bytes + "\"";
  }
  return walk.difference.empty() ? 0 : 1;
}

int CollectFilter(const char* name, const char* path, int allowed, void* ctx) {
  static_cast<std::vector<std::string>*>(ctx)->push_back(std::string(name) + "|" + path +
                                                         (allowed ? "|allowed" : "|refused"));
  return 0;
}

std::string ReadFailure(quovara_apphost_code code, const quovara_apphost_result& result) {
  return "the reader refused the text (code " + std::to_string(code) + ", line " +
         std::to_string(result.line) + ": " + result.reason + ")";
}

}  // namespace

std::string SampleElementDifference(const std::string& text) {
  Walk walk;
  walk.text = &text;
  quovara_apphost_result result;
  const quovara_apphost_code code =
      quovara_apphost_read(text.data(), text.size(), CompareElement, &walk, &result);
  if (!walk.difference.empty()) return walk.difference;
  if (code != QUOVARA_APPHOST_OK) return ReadFailure(code, result);
  if (walk.index != std::size(kElements)) {
    return std::to_string(walk.index) + " elements, not the sample's " +
           std::to_string(std::size(kElements));
  }
  return "";
}

std::string SampleFilterDifference(const std::string& text) {
  std::vector<std::string> filters;
  quovara_apphost_result result;
  const quovara_apphost_code code =
      quovara_apphost_list_filters(text.data(), text.size(), CollectFilter, &filters, &result);
  if (code != QUOVARA_APPHOST_OK) return ReadFailure(code, result);
  const std::vector<std::string> expected(std::begin(kFilters), std::end(kFilters));
  if (filters == expected) return "";
  std::string listed;
  for (const std::string& filter : filters) listed += " [" + filter + "]";
  return "listed" + (listed.empty() ? std::string(" nothing") : listed);
}

}  // namespace quovara::testing
