// Tests of the applicationHost.config byte-text edits: where the two elements go, what
// removal deletes, and the names that must not match.
#include "registration/ApplicationHostText.h"

#include <gtest/gtest.h>

#include <string>

#include "registration/testing/AppHostText.h"

namespace quovara {
namespace {

using testing::GlobalLists;

// What an edit reports, as Status::ToString gives it.
struct Expect {
  static inline const std::string kDone = "OK";
  static inline const std::string kNotWellFormed =
      Status::Corruption(ApplicationHostText::kNotWellFormed).ToString();
  static inline const std::string kNoFilterList =
      Status::NotFound(ApplicationHostText::kNoFilterList).ToString();
  static inline const std::string kNoRestrictionList =
      Status::NotFound(ApplicationHostText::kNoRestrictionList).ToString();
  static inline const std::string kNoLists =
      "Not found: no <isapiFilters> element in <system.webServer> and no "
      "<isapiCgiRestriction> element in <system.webServer><security>";
  static inline const std::string kNotFound =
      "Not found: no global <filter> element named QuovaraFilter.so";
};

constexpr const char* kName = "QuovaraFilter.so";
constexpr const char* kName64 = "QuovaraFilter_X64.so";
constexpr const char* kFolder = "/opt/quovara/";

TEST(ApplicationHostTextTest, ElementTextsAreExact) {
  EXPECT_EQ(ApplicationHostText::FilterElement(kName, kFolder),
            "<filter name=\"QuovaraFilter.so\" path=\"/opt/quovara/QuovaraFilter.so\" />");
  EXPECT_EQ(ApplicationHostText::RestrictionEntry(kName, kFolder),
            "<add path=\"/opt/quovara/QuovaraFilter.so\" allowed=\"true\" "
            "description=\"QuovaraFilter.so\"/>");
}

// A whole file around the two lists' contents; `filters` and `restrictions` stand between
// the lists' tags as given.
std::string Doc(const std::string& filters, const std::string& restrictions,
                const std::string& before = "", const std::string& after = "") {
  return before + "<configuration>\r\n  <system.webServer>\r\n    <isapiFilters>" + filters +
         "</isapiFilters>\r\n    <security>\r\n      <isapiCgiRestriction>" + restrictions +
         "</isapiCgiRestriction>\r\n    </security>\r\n  </system.webServer>\r\n"
         "</configuration>\r\n" +
         after;
}

TEST(ApplicationHostTextTest, InsertPlacesBothElementsBeforeTheClosingTags) {
  const std::string f = ApplicationHostText::FilterElement(kName, kFolder);
  const std::string r = ApplicationHostText::RestrictionEntry(kName, kFolder);
  const std::string filters = "<isapiFilters></isapiFilters>";
  const std::string restrictions = "<isapiCgiRestriction></isapiCgiRestriction>";
  const struct {
    const char* label;
    std::string before;
    std::string result;
    std::string after;
  } cases[] = {
      {"empty lists with indentation", Doc("\r\n    ", "\r\n  "), Expect::kDone,
       Doc("\r\n    " + f, "\r\n  " + r)},
      {"appends after existing entries",
       Doc("<filter name=\"A\" path=\"a\" />", "<add path=\"a\" allowed=\"true\"/>"), Expect::kDone,
       Doc("<filter name=\"A\" path=\"a\" />" + f, "<add path=\"a\" allowed=\"true\"/>" + r)},
      // A self-closing list is opened where it stands.
      {"self-closing filter list", GlobalLists("<isapiFilters />", restrictions), Expect::kDone,
       GlobalLists("<isapiFilters>" + f + "</isapiFilters>",
                   "<isapiCgiRestriction>" + r + "</isapiCgiRestriction>")},
      {"self-closing restriction list with attributes",
       GlobalLists(filters, "<isapiCgiRestriction notListedIsapisAllowed=\"false\" />"),
       Expect::kDone,
       GlobalLists("<isapiFilters>" + f + "</isapiFilters>",
                   "<isapiCgiRestriction notListedIsapisAllowed=\"false\">" + r +
                       "</isapiCgiRestriction>")},
      {"both self-closing, without a blank and with a line break",
       "<configuration>\r\n  <system.webServer>\r\n    <isapiFilters/>\r\n    <security>\r\n"
       "      <isapiCgiRestriction\r\n        />\r\n    </security>\r\n  </system.webServer>\r\n"
       "</configuration>\r\n",
       Expect::kDone, Doc(f, r)},
      {"the restriction list before the filter list",
       "<configuration><system.webServer><security><isapiCgiRestriction a=\"1\"/></security>"
       "<isapiFilters /></system.webServer></configuration>",
       Expect::kDone,
       "<configuration><system.webServer><security><isapiCgiRestriction a=\"1\">" + r +
           "</isapiCgiRestriction></security><isapiFilters>" + f +
           "</isapiFilters></system.webServer></configuration>"},
      // A missing list is named, and nothing is inserted into the other.
      {"restriction list alone", GlobalLists("", restrictions), Expect::kNoFilterList,
       GlobalLists("", restrictions)},
      {"filter list alone", GlobalLists(filters, ""), Expect::kNoRestrictionList,
       GlobalLists(filters, "")},
      {"self-closing filter list alone", GlobalLists("<isapiFilters />", ""),
       Expect::kNoRestrictionList, GlobalLists("<isapiFilters />", "")},
      {"no lists at all", "<configuration></configuration>", Expect::kNoLists,
       "<configuration></configuration>"},
      {"lists outside the global section",
       "<configuration><location path=\"s\"><system.webServer><isapiFilters></isapiFilters>"
       "</system.webServer></location></configuration>",
       Expect::kNoLists,
       "<configuration><location path=\"s\"><system.webServer><isapiFilters></isapiFilters>"
       "</system.webServer></location></configuration>"},
      {"closing tag before the opening one", "</isapiFilters><isapiFilters>",
       Expect::kNotWellFormed, "</isapiFilters><isapiFilters>"},
      {"restriction closing tag alone", "<a></isapiCgiRestriction>", Expect::kNotWellFormed,
       "<a></isapiCgiRestriction>"},
      {"a filter element cut short", Doc("<filter name=\"A\"", ""), Expect::kNotWellFormed,
       Doc("<filter name=\"A\"", "")},
  };
  for (const auto& c : cases) {
    std::string text = c.before;
    EXPECT_EQ(ApplicationHostText::Insert(text, kName, kFolder).ToString(), c.result) << c.label;
    EXPECT_EQ(text, c.after) << c.label;
  }
}

TEST(ApplicationHostTextTest, RemoveDeletesTheElementAndItsRestrictionEntry) {
  const std::string f = ApplicationHostText::FilterElement(kName, kFolder);
  const std::string r = ApplicationHostText::RestrictionEntry(kName, kFolder);
  const std::string f64 = ApplicationHostText::FilterElement(kName64, kFolder);
  const std::string r64 = ApplicationHostText::RestrictionEntry(kName64, kFolder);
  const std::string other = "<add path=\"/x/A.so\" allowed=\"true\" description=\"A\"/>";
  // Another library's entry that carries our name as its description.
  const std::string foreign =
      "<add path=\"/opt/foreign/other.so\" allowed=\"true\" description=\"QuovaraFilter.so\"/>";
  const std::string foreign64 =
      "<add path=\"/opt/foreign/other.so\" allowed=\"true\" description=\"QuovaraFilter_X64.so\"/>";
  // Entries for our library's path under other descriptions.
  const std::string ourPathA =
      "<add path=\"/opt/quovara/QuovaraFilter.so\" allowed=\"true\" description=\"A\"/>";
  const std::string ourPathB =
      "<add path=\"/opt/quovara/QuovaraFilter.so\" allowed=\"false\" description=\"B\"/>";
  const struct {
    const char* label;
    const char* name;
    std::string before;
    std::string result;
    std::string after;
  } cases[] = {
      {"both present", kName, Doc("  " + f, other + r), Expect::kDone, Doc("  ", other)},
      {"restriction entry missing", kName, Doc(f, other), Expect::kDone, Doc("", other)},
      {"no restriction list", kName,
       "<configuration><system.webServer><isapiFilters>" + f +
           "</isapiFilters></system.webServer></configuration>",
       Expect::kDone,
       "<configuration><system.webServer><isapiFilters></isapiFilters></system.webServer>"
       "</configuration>"},
      // The entry goes by the removed element's path; the description only breaks a tie.
      {"a foreign entry described as ours comes first", kName, Doc(f, foreign + r), Expect::kDone,
       Doc("", foreign)},
      {"a foreign entry described as ours, 64-bit build", kName64, Doc(f64, foreign64 + r64),
       Expect::kDone, Doc("", foreign64)},
      {"a foreign entry described as ours, ours missing", kName, Doc(f, foreign), Expect::kDone,
       Doc("", foreign)},
      {"our path under another description", kName, Doc(f, other + ourPathA), Expect::kDone,
       Doc("", other)},
      {"two entries for our path: the one described as ours", kName, Doc(f, ourPathA + r),
       Expect::kDone, Doc("", ourPathA)},
      {"two entries for our path, neither described as ours: the first", kName,
       Doc(f, ourPathA + ourPathB), Expect::kDone, Doc("", ourPathB)},
      {"a filter element from another folder takes its own path's entry", kName,
       Doc("<filter name=\"QuovaraFilter.so\" path=\"/old/QuovaraFilter.so\"/>",
           r + "<add path=\"/old/QuovaraFilter.so\" allowed=\"true\"/>"),
       Expect::kDone, Doc("", r)},
      {"a filter element without a path takes no entry", kName,
       Doc("<filter name=\"QuovaraFilter.so\"/>", r), Expect::kDone, Doc("", r)},
      {"only the 64-bit build registered", kName, Doc(f64, r64), Expect::kNotFound, Doc(f64, r64)},
      {"a name that merely begins with N", kName,
       Doc("<filter name=\"QuovaraFilter.so.old\" path=\"p\" />", ""), Expect::kNotFound,
       Doc("<filter name=\"QuovaraFilter.so.old\" path=\"p\" />", "")},
      {"element without its end", kName, "<isapiFilters><filter name=\"QuovaraFilter.so\"",
       Expect::kNotWellFormed, "<isapiFilters><filter name=\"QuovaraFilter.so\""},
  };
  for (const auto& c : cases) {
    std::string text = c.before;
    EXPECT_EQ(ApplicationHostText::Remove(text, c.name).ToString(), c.result) << c.label;
    EXPECT_EQ(text, c.after) << c.label;
  }
}

// Valid but unusual files, where a plain text search would cut through what is not the
// filter's: each edit removes or adds exactly the filter's own elements, and every other
// byte stays.
TEST(ApplicationHostTextTest, EditsTouchOnlyTheFiltersOwnElementsInUnusualFiles) {
  const std::string f = ApplicationHostText::FilterElement(kName, kFolder);
  const std::string r = ApplicationHostText::RestrictionEntry(kName, kFolder);
  const std::string other = "<filter name=\"Other\" path=\"/x/Other.so\" />";
  const std::string otherEntry =
      "<add path=\"/x/Other.so\" allowed=\"true\" description=\"Other\"/>";
  const std::string mention = "<!-- <filter name=\"QuovaraFilter.so\" path=\"/old\" /> -->";
  const std::string cdata = "<![CDATA[<filter name=\"QuovaraFilter.so\" path=\"/c\"/>]]>";
  const struct {
    const char* label;
    std::string installed;  // with the filter registered
    std::string removed;    // what Remove leaves
  } cases[] = {
      {"open and close pair followed by another filter",
       Doc("<filter name=\"QuovaraFilter.so\" path=\"/opt/quovara/QuovaraFilter.so\"></filter>" +
               other,
           r + otherEntry),
       Doc(other, otherEntry)},
      {"open and close pair with blanks and a comment inside",
       Doc("<filter name=\"QuovaraFilter.so\" path=\"p\">\r\n <!-- x --> </filter >" + other,
           otherEntry),
       Doc(other, otherEntry)},
      {"comment mentioning the filter before the configuration",
       Doc(f, r, "<?xml version=\"1.0\"?>\r\n" + mention + "\r\n"),
       Doc("", "", "<?xml version=\"1.0\"?>\r\n" + mention + "\r\n")},
      {"comment mentioning the filter inside the list", Doc(mention + f + other, r),
       Doc(mention + other, "")},
      {"CDATA holding the filter's text", Doc(cdata + f, otherEntry + r), Doc(cdata, otherEntry)},
      {"attributes in the other order and single quotes",
       Doc("<filter path='/opt/q/QuovaraFilter.so' name='QuovaraFilter.so'/>" + other,
           "<add description='QuovaraFilter.so' allowed='true' path='/opt/q/QuovaraFilter.so'/>" +
               otherEntry),
       Doc(other, otherEntry)},
      {"blanks and line breaks inside the tag",
       Doc("<filter\r\n   name = \"QuovaraFilter.so\"\tpath=\"p\"\r\n/>", ""), Doc("", "")},
      {"other filters whose names contain ours",
       Doc("<filter name=\"QuovaraFilter.so.old\" path=\"a\"/><filter name=\"MyQuovaraFilter.so\" "
           "path=\"b\"/>" +
               f,
           "<add path=\"a\" description=\"QuovaraFilter.so.old\"/>" + r),
       Doc("<filter name=\"QuovaraFilter.so.old\" path=\"a\"/><filter name=\"MyQuovaraFilter.so\" "
           "path=\"b\"/>",
           "<add path=\"a\" description=\"QuovaraFilter.so.old\"/>")},
      {"a site's copy in a location comes first",
       "<configuration><location path=\"s\"><system.webServer><isapiFilters>" + f +
           "</isapiFilters></system.webServer></location>\r\n" + Doc(f + other, r).substr(17),
       "<configuration><location path=\"s\"><system.webServer><isapiFilters>" + f +
           "</isapiFilters></system.webServer></location>\r\n" + Doc(other, "").substr(17)},
      {"name written with a character reference",
       Doc("<filter name=\"Quovara&#x46;ilter.so\" path=\"p\"/>" + other, ""), Doc(other, "")},
      {"byte-order mark", Doc(f, r, "\xEF\xBB\xBF"), Doc("", "", "\xEF\xBB\xBF")},
  };
  for (const auto& c : cases) {
    std::string text = c.installed;
    EXPECT_EQ(ApplicationHostText::Remove(text, kName).ToString(), Expect::kDone) << c.label;
    EXPECT_EQ(text, c.removed) << c.label;
    // Installing into what is left adds the two elements and nothing else.
    std::string again = text;
    ASSERT_EQ(ApplicationHostText::Insert(again, kName, kFolder).ToString(), Expect::kDone)
        << c.label;
    EXPECT_EQ(again.size(), text.size() + f.size() + r.size()) << c.label;
    std::string back = again;
    EXPECT_EQ(ApplicationHostText::Remove(back, kName).ToString(), Expect::kDone) << c.label;
    EXPECT_EQ(back, text) << c.label;
  }
}

// A file that no XML reader accepts is never edited.
TEST(ApplicationHostTextTest, FilesThatAreNotWellFormedAreLeftUntouched) {
  const std::string f = ApplicationHostText::FilterElement(kName, kFolder);
  const std::string files[] = {
      Doc(f, "") + "</configuration>",
      Doc(f + "<filter name=\"B\"", ""),
      Doc(f, "", "<!-- unterminated comment"),
      Doc(f + "&undefined;", ""),
      Doc(f, "").substr(0, 60),
      "",
  };
  for (const std::string& file : files) {
    std::string removed = file, inserted = file;
    EXPECT_EQ(ApplicationHostText::Remove(removed, kName).ToString(), Expect::kNotWellFormed)
        << file;
    EXPECT_EQ(removed, file);
    EXPECT_EQ(ApplicationHostText::Insert(inserted, kName, kFolder).ToString(),
              Expect::kNotWellFormed)
        << file;
    EXPECT_EQ(inserted, file);
  }
}

TEST(ApplicationHostTextTest, ContainsFilterNeedsTheClosingQuote) {
  EXPECT_TRUE(ApplicationHostText::ContainsFilter("<filter name=\"QuovaraFilter.so\" />", kName));
  EXPECT_FALSE(ApplicationHostText::ContainsFilter("<filter name=\"QuovaraFilter.so2\" />", kName));
  EXPECT_FALSE(ApplicationHostText::ContainsFilter("<filter name=\"QuovaraFilter_X64.so\"", kName));
  EXPECT_TRUE(
      ApplicationHostText::ContainsFilter("<filter name=\"QuovaraFilter_X64.so\"", kName64));
}

TEST(ApplicationHostTextTest, RecognisesUtf16AndUnsafeAttributes) {
  EXPECT_TRUE(ApplicationHostText::IsUtf16("\xFF\xFE<\0"));
  EXPECT_TRUE(ApplicationHostText::IsUtf16("\xFE\xFF\0<"));
  EXPECT_FALSE(ApplicationHostText::IsUtf16("\xEF\xBB\xBF<configuration>"));
  EXPECT_FALSE(ApplicationHostText::IsUtf16("\xFF"));
  for (const char* unsafe : {"/opt/a\"b/", "/opt/<x>/", "/opt/a&b/"})
    EXPECT_FALSE(ApplicationHostText::IsAttributeSafe(unsafe)) << unsafe;
  EXPECT_TRUE(ApplicationHostText::IsAttributeSafe("/opt/quovara 1.0/'x'/"));
}

}  // namespace
}  // namespace quovara
