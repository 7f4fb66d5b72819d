// Tests of the applicationHost.config reader: which filters stay registered and allowed
// (the table the nginx module's end-to-end tests also run, here without a web server,
// and the rules around it), and the elements with their bytes.
#include "registration/AppHostReader.h"

#include <ctype.h>
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "registration/testing/AppHostSample.h"
#include "registration/testing/AppHostText.h"

namespace quovara {
namespace {

using testing::AllowEntry;
using testing::FilterElement;
using testing::IisConfig;

using Filters = std::vector<std::string>;  // "name|path|allowed" or "name|path|refused"

int Collect(const char* name, const char* path, int allowed, void* ctx) {
  static_cast<Filters*>(ctx)->push_back(std::string(name) + "|" + path +
                                        (allowed ? "|allowed" : "|refused"));
  return 0;
}

const std::string kProbe = "/lib/isapi_test_probe.so";
const std::string kHigh = "/lib/isapi_test_high.so";

// The ASCII text in UTF-16 (little-endian) with its byte order mark.
std::string Utf16(const std::string& ascii) {
  std::string out = "\xFF\xFE";
  for (char c : ascii) {
    out += c;
    out += '\0';
  }
  return out;
}

struct ListCase {
  const char* label;
  std::string text;
  Filters filters;
  unsigned long errorLine;  // 0: well-formed
  const char* reason;
};

// clang-format off
const ListCase kCases[] = {
    // The cases of the nginx module's end-to-end table.
    {"filter in a site's location section",
     "<configuration><location path=\"site\"><system.webServer><isapiFilters>" +
         FilterElement("high", kHigh) + "</isapiFilters></system.webServer></location>" +
         "<system.webServer><isapiFilters>" + FilterElement("probe", kProbe) +
         "</isapiFilters><security><isapiCgiRestriction>" + AllowEntry(kProbe) + AllowEntry(kHigh) +
         "</isapiCgiRestriction></security></system.webServer></configuration>",
     {"probe|" + kProbe + "|allowed"}, 0, ""},
    {"commented-out filter",
     IisConfig("<!--" + FilterElement("high", kHigh) + "-->" + FilterElement("probe", kProbe),
               AllowEntry(kProbe) + AllowEntry(kHigh)),
     {"probe|" + kProbe + "|allowed"}, 0, ""},
    {"not listed, not-listed filters refused",
     IisConfig(FilterElement("high", kHigh) + FilterElement("probe", kProbe), AllowEntry(kProbe)),
     {"high|" + kHigh + "|refused", "probe|" + kProbe + "|allowed"}, 0, ""},
    {"not listed, not-listed filters allowed",
     IisConfig(FilterElement("high", kHigh) + FilterElement("probe", kProbe), AllowEntry(kProbe),
               " notListedIsapisAllowed=\"true\""),
     {"high|" + kHigh + "|allowed", "probe|" + kProbe + "|allowed"}, 0, ""},
    {"removed again",
     IisConfig(FilterElement("high", kHigh) + FilterElement("probe", kProbe) +
                   "      <remove name=\"high\" />\n",
               AllowEntry(kProbe) + AllowEntry(kHigh)),
     {"probe|" + kProbe + "|allowed"}, 0, ""},
    {"path written with an XML character reference",
     IisConfig("<filter name=\"probe\" path=\"&#x2F;" + kProbe.substr(1) + "\" />",
               AllowEntry(kProbe)),
     {"probe|" + kProbe + "|allowed"}, 0, ""},
    {"malformed file",
     "<configuration><system.webServer><isapiFilters>" + FilterElement("probe", kProbe), {}, 2,
     "no element found"},
    // The rules around them.
    {"an entry's allowed value counts over notListedIsapisAllowed",
     IisConfig(FilterElement("probe", kProbe), AllowEntry(kProbe, false),
               " notListedIsapisAllowed=\"TRUE\""),
     {"probe|" + kProbe + "|refused"}, 0, ""},
    {"the first restriction entry of a path counts",
     IisConfig(FilterElement("probe", kProbe), AllowEntry(kProbe, false) + AllowEntry(kProbe)),
     {"probe|" + kProbe + "|refused"}, 0, ""},
    {"allowed without case, paths byte for byte",
     IisConfig(FilterElement("probe", kProbe) + FilterElement("high", kHigh),
               "<add path=\"" + kProbe + "\" allowed=\"True\"/><add path=\"/LIB/isapi_test_high.so\" "
               "allowed=\"true\"/>"),
     {"probe|" + kProbe + "|allowed", "high|" + kHigh + "|refused"}, 0, ""},
    {"restriction entries removed and cleared",
     IisConfig(FilterElement("probe", kProbe) + FilterElement("high", kHigh),
               AllowEntry(kProbe) + "<remove path=\"" + kProbe + "\"/>" + AllowEntry(kHigh, false) +
                   "<clear/>" + AllowEntry(kProbe),
               " notListedIsapisAllowed=\"true\""),
     {"probe|" + kProbe + "|allowed", "high|" + kHigh + "|allowed"}, 0, ""},
    {"the last isapiCgiRestriction sets notListedIsapisAllowed",
     "<configuration><system.webServer><isapiFilters>" + FilterElement("probe", kProbe) +
         "</isapiFilters><security><isapiCgiRestriction notListedIsapisAllowed=\"true\"/>"
         "<isapiCgiRestriction notListedIsapisAllowed=\"false\"/></security></system.webServer>"
         "</configuration>",
     {"probe|" + kProbe + "|refused"}, 0, ""},
    {"clear empties the filters before it; remove matches without case, the first only",
     IisConfig(FilterElement("gone", "/lib/gone.so") + "<clear/>" + FilterElement("a", "/lib/1.so") +
                   FilterElement("A", "/lib/2.so") + "<remove name=\"a\"/><remove/>",
               "", " notListedIsapisAllowed=\"true\""),
     {"A|/lib/2.so|allowed"}, 0, ""},
    {"missing attributes",
     IisConfig("<filter/><filter name=\"n\"/>", "<add allowed=\"true\"/>",
               " notListedIsapisAllowed=\"true\""),
     {"||allowed", "n||allowed"}, 0, ""},
    {"lists of two system.webServer sections add up",
     "<configuration><system.webServer><isapiFilters>" + FilterElement("probe", kProbe) +
         "</isapiFilters></system.webServer><system.webServer><isapiFilters>" +
         FilterElement("high", kHigh) + "</isapiFilters></system.webServer></configuration>",
     {"probe|" + kProbe + "|refused", "high|" + kHigh + "|refused"}, 0, ""},
    {"only the root configuration element counts",
     "<root><configuration><system.webServer><isapiFilters>" + FilterElement("probe", kProbe) +
         "</isapiFilters></system.webServer></configuration></root>",
     {}, 0, ""},
    {"elements nested in an entry are not entries",
     IisConfig("<filter name=\"outer\" path=\"/o\"><filter name=\"inner\" path=\"/i\"/></filter>",
               ""),
     {"outer|/o|refused"}, 0, ""},
    {"an empty file", "", {}, 1, "no element found"},
    {"mismatched tag", "<configuration>\n<a></b>\n</configuration>", {}, 2, "mismatched tag"},
    {"UTF-16 with a byte order mark",
     Utf16("<configuration><system.webServer><isapiFilters><filter name=\"u\" path=\"/u\"/>"
           "</isapiFilters></system.webServer></configuration>"),
     {"u|/u|refused"}, 0, ""},
};
// clang-format on

class AppHostListTest : public ::testing::TestWithParam<ListCase> {};

TEST_P(AppHostListTest, RegisteredFiltersAndWhetherTheyMayRun) {
  const ListCase& c = GetParam();
  Filters filters;
  quovara_apphost_result result;
  const quovara_apphost_code code =
      quovara_apphost_list_filters(c.text.data(), c.text.size(), Collect, &filters, &result);
  EXPECT_EQ(code, c.errorLine == 0 ? QUOVARA_APPHOST_OK : QUOVARA_APPHOST_MALFORMED);
  EXPECT_EQ(result.code, code);
  EXPECT_EQ(result.line, c.errorLine);
  EXPECT_STREQ(result.reason, c.reason);
  EXPECT_EQ(filters, c.filters);
}

std::string CaseName(const ::testing::TestParamInfo<ListCase>& info) {
  std::string name;
  for (const char* p = info.param.label; *p != '\0'; ++p)
    name += isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
  return name;
}

INSTANTIATE_TEST_SUITE_P(Configs, AppHostListTest, ::testing::ValuesIn(kCases), CaseName);

// The elements as the walk reports them, one line each, with the bytes they name.
struct Trace {
  std::string text;
  std::vector<std::string> lines;
  int stopAfter = -1;

  static int OnElement(const quovara_apphost_element* e, void* ctx) {
    static const char* const kKinds[] = {"filters",          "filters-end",  "filter",
                                         "filter-remove",    "filter-clear", "restrictions",
                                         "restrictions-end", "restriction",  "restriction-remove",
                                         "restriction-clear"};
    Trace* t = static_cast<Trace*>(ctx);
    t->lines.push_back(std::string(kKinds[e->kind]) + " line " + std::to_string(e->line) +
                       " name " + (e->name != nullptr ? e->name : "-") + " path " +
                       (e->path != nullptr ? e->path : "-") +
                       (e->description != nullptr ? std::string(" description ") + e->description
                                                  : std::string()) +
                       " allowed " + std::to_string(e->allowed) + " [" +
                       t->text.substr(e->start, e->end - e->start) + "]");
    return static_cast<int>(t->lines.size()) - 1 == t->stopAfter;
  }
};

TEST(AppHostReaderTest, EachElementComesWithItsBytes) {
  Trace trace;
  trace.text =
      "<?xml version=\"1.0\"?>\r\n"
      "<configuration>\r\n"
      " <system.webServer>\r\n"
      "  <isapiFilters>\r\n"
      "   <filter name=\"a\" path=\"/a.so\" />\r\n"
      "   <filter name=\"b\" path=\"/b.so\"></filter>\r\n"
      "   <remove name=\"a\"/><clear/><other/>\r\n"
      "  </isapiFilters>\r\n"
      "  <security><isapiCgiRestriction notListedIsapisAllowed=\"true\">"
      "<add path=\"/a.so\" allowed=\"false\" description=\"A\"/>"
      "<remove path=\"/a.so\"/><clear></clear></isapiCgiRestriction></security>\r\n"
      "  <isapiFilters/>\r\n"
      " </system.webServer>\r\n"
      "</configuration>\r\n";
  quovara_apphost_result result;
  ASSERT_EQ(
      quovara_apphost_read(trace.text.data(), trace.text.size(), Trace::OnElement, &trace, &result),
      QUOVARA_APPHOST_OK);
  EXPECT_EQ(trace.lines,
            (std::vector<std::string>{
                "filters line 4 name - path - allowed 0 [<isapiFilters>]",
                "filter line 5 name a path /a.so allowed 0 [<filter name=\"a\" path=\"/a.so\" />]",
                "filter line 6 name b path /b.so allowed 0 [<filter name=\"b\" path=\"/b.so\">"
                "</filter>]",
                "filter-remove line 7 name a path - allowed 0 [<remove name=\"a\"/>]",
                "filter-clear line 7 name - path - allowed 0 [<clear/>]",
                "filters-end line 8 name - path - allowed 0 [</isapiFilters>]",
                "restrictions line 9 name - path - allowed 1 [<isapiCgiRestriction "
                "notListedIsapisAllowed=\"true\">]",
                "restriction line 9 name - path /a.so description A allowed 0 [<add path=\"/a.so\" "
                "allowed=\"false\" description=\"A\"/>]",
                "restriction-remove line 9 name - path /a.so allowed 0 [<remove path=\"/a.so\"/>]",
                "restriction-clear line 9 name - path - allowed 0 [<clear></clear>]",
                "restrictions-end line 9 name - path - allowed 0 [</isapiCgiRestriction>]",
                "filters line 10 name - path - allowed 0 [<isapiFilters/>]",
                "filters-end line 10 name - path - allowed 0 []",
            }));
}

// The sample file as Windows writes it (byte order mark, CR LF), held to the table that
// AppHostReaderSuite.exe holds the Windows build to.
TEST(AppHostReaderTest, TheSampleFileGivesTheSampleTable) {
  std::ifstream file(QUOVARA_APPHOST_SAMPLE, std::ios::binary);
  ASSERT_TRUE(file) << QUOVARA_APPHOST_SAMPLE;
  const std::string text{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
  EXPECT_EQ(testing::SampleElementDifference(text), "");
  EXPECT_EQ(testing::SampleFilterDifference(text), "");
}

TEST(AppHostReaderTest, ACallbackStopsTheWalkAndTheListing) {
  const std::string text = IisConfig(FilterElement("a", "/a") + FilterElement("b", "/b"), "");
  for (int stop = 0; stop < 3; ++stop) {
    Trace trace;
    trace.text = text;
    trace.stopAfter = stop;
    quovara_apphost_result result;
    EXPECT_EQ(quovara_apphost_read(text.data(), text.size(), Trace::OnElement, &trace, &result),
              QUOVARA_APPHOST_STOPPED);
    EXPECT_EQ(trace.lines.size(), static_cast<size_t>(stop + 1));
  }
  int calls = 0;
  auto first = [](const char*, const char*, int, void* ctx) { return ++*static_cast<int*>(ctx); };
  EXPECT_EQ(quovara_apphost_list_filters(text.data(), text.size(), first, &calls, nullptr),
            QUOVARA_APPHOST_STOPPED);
  EXPECT_EQ(calls, 1);
}

}  // namespace
}  // namespace quovara
