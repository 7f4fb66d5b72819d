// Tests of the applicationHost.config byte-text edits: where the two elements go, what
// removal deletes, and the names that must not match.
#include "iis/ApplicationHostText.h"

#include <gtest/gtest.h>

namespace quovara {
namespace {

// The two library names share their first 13 characters and then part at "." and "_", so neither
// is the start of the other. The tests use the pair to show that an edit for one build does not
// match the other build's elements.
constexpr const char* kName = "QuovaraFilter.so";
constexpr const char* kName64 = "QuovaraFilter_X64.so";
// The final "/" belongs to the value: the element texts join folder and name with nothing between
// them.
constexpr const char* kFolder = "/opt/quovara/";

// The later tests build both their input and their expected text with these two functions, so a
// changed format would pass there unnoticed. Only these literals pin it, including the blank
// before "/>" in the filter element and its absence in the restriction entry.
TEST(ApplicationHostTextTest, ElementTextsAreExact) {
  EXPECT_EQ(ApplicationHostText::FilterElement(kName, kFolder),
            "<filter name=\"QuovaraFilter.so\" path=\"/opt/quovara/QuovaraFilter.so\" />");
  EXPECT_EQ(ApplicationHostText::RestrictionEntry(kName, kFolder),
            "<add path=\"/opt/quovara/QuovaraFilter.so\" allowed=\"true\" "
            "description=\"QuovaraFilter.so\"/>");
}

TEST(ApplicationHostTextTest, InsertPlacesBothElementsBeforeTheClosingTags) {
  const std::string f = ApplicationHostText::FilterElement(kName, kFolder);
  const std::string r = ApplicationHostText::RestrictionEntry(kName, kFolder);
  const struct {
    const char* label;
    std::string before;
    std::string after;
  } cases[] = {
      {"empty filter list with indentation",
       "<isapiFilters>\r\n    </isapiFilters>\r\n<isapiCgiRestriction>\r\n  </isapiCgiRestriction>",
       "<isapiFilters>\r\n    " + f + "</isapiFilters>\r\n<isapiCgiRestriction>\r\n  " + r +
           "</isapiCgiRestriction>"},
      {"appends after existing entries",
       "<isapiFilters><filter name=\"A\" path=\"a\" /></isapiFilters>"
       "<isapiCgiRestriction><add path=\"a\" allowed=\"true\"/></isapiCgiRestriction>",
       "<isapiFilters><filter name=\"A\" path=\"a\" />" + f +
           "</isapiFilters>"
           "<isapiCgiRestriction><add path=\"a\" allowed=\"true\"/>" +
           r + "</isapiCgiRestriction>"},
      {"self-closing filter list gets nothing", "<isapiFilters />", "<isapiFilters />"},
      {"closing tag before the opening one", "</isapiFilters><isapiFilters>",
       "</isapiFilters><isapiFilters>"},
      {"restriction list alone", "<a></isapiCgiRestriction>", "<a>" + r + "</isapiCgiRestriction>"},
      {"restriction closing tag at the very start", "</isapiCgiRestriction>",
       "</isapiCgiRestriction>"},
      {"no lists at all", "<configuration></configuration>", "<configuration></configuration>"},
  };
  for (const auto& c : cases) {
    std::string text = c.before;
    ApplicationHostText::Insert(text, kName, kFolder);
    EXPECT_EQ(text, c.after) << c.label;
  }
}

TEST(ApplicationHostTextTest, RemoveDeletesTheElementAndItsRestrictionEntry) {
  const std::string f = ApplicationHostText::FilterElement(kName, kFolder);
  const std::string r = ApplicationHostText::RestrictionEntry(kName, kFolder);
  const std::string f64 = ApplicationHostText::FilterElement(kName64, kFolder);
  const std::string r64 = ApplicationHostText::RestrictionEntry(kName64, kFolder);
  const std::string other = "<add path=\"/x/A.so\" allowed=\"true\" description=\"A\"/>";
  const struct {
    const char* label;
    std::string before;
    bool found;
    std::string after;
  } cases[] = {
      {"both present",
       "<isapiFilters>  " + f + "</isapiFilters><isapiCgiRestriction>" + other + r +
           "</isapiCgiRestriction>",
       true,
       "<isapiFilters>  </isapiFilters><isapiCgiRestriction>" + other + "</isapiCgiRestriction>"},
      {"restriction entry missing",
       "<isapiFilters>" + f + "</isapiFilters><isapiCgiRestriction>" + other +
           "</isapiCgiRestriction>",
       true,
       "<isapiFilters></isapiFilters><isapiCgiRestriction>" + other + "</isapiCgiRestriction>"},
      {"no restriction list", "<isapiFilters>" + f + "</isapiFilters>", true,
       "<isapiFilters></isapiFilters>"},
      {"only the 64-bit build registered", "<isapiFilters>" + f64 + "</isapiFilters>" + r64, false,
       "<isapiFilters>" + f64 + "</isapiFilters>" + r64},
      {"a name that merely begins with N",
       "<isapiFilters><filter name=\"QuovaraFilter.so.old\" path=\"p\" /></isapiFilters>", false,
       "<isapiFilters><filter name=\"QuovaraFilter.so.old\" path=\"p\" /></isapiFilters>"},
      {"element without its end", "<isapiFilters><filter name=\"QuovaraFilter.so\"", false,
       "<isapiFilters><filter name=\"QuovaraFilter.so\""},
  };
  for (const auto& c : cases) {
    std::string text = c.before;
    EXPECT_EQ(ApplicationHostText::Remove(text, kName), c.found) << c.label;
    EXPECT_EQ(text, c.after) << c.label;
  }
}

// This check is a plain text search and needs no well-formed file: the last text stops right after
// the closing quote and still matches. That quote is what keeps "QuovaraFilter.so2" from counting
// as "QuovaraFilter.so".
TEST(ApplicationHostTextTest, ContainsFilterNeedsTheClosingQuote) {
  EXPECT_TRUE(ApplicationHostText::ContainsFilter("<filter name=\"QuovaraFilter.so\" />", kName));
  EXPECT_FALSE(ApplicationHostText::ContainsFilter("<filter name=\"QuovaraFilter.so2\" />", kName));
  EXPECT_FALSE(ApplicationHostText::ContainsFilter("<filter name=\"QuovaraFilter_X64.so\"", kName));
  EXPECT_TRUE(
      ApplicationHostText::ContainsFilter("<filter name=\"QuovaraFilter_X64.so\"", kName64));
}

TEST(ApplicationHostTextTest, RecognisesUtf16AndUnsafeAttributes) {
  // The literals become std::string at their first zero byte, so IsUtf16 sees FF FE "<" here and
  // just FE FF in the next line. The mark alone is therefore enough, while the UTF-8 mark and half
  // a mark are not.
  EXPECT_TRUE(ApplicationHostText::IsUtf16("\xFF\xFE<\0"));
  EXPECT_TRUE(ApplicationHostText::IsUtf16("\xFE\xFF\0<"));
  EXPECT_FALSE(ApplicationHostText::IsUtf16("\xEF\xBB\xBF<configuration>"));
  EXPECT_FALSE(ApplicationHostText::IsUtf16("\xFF"));
  // One value for each forbidden character: the double quote, "<" and "&".
  for (const char* unsafe : {"/opt/a\"b/", "/opt/<x>/", "/opt/a&b/"})
    EXPECT_FALSE(ApplicationHostText::IsAttributeSafe(unsafe)) << unsafe;
  // Blanks and single quotes may stand as they are, because the attributes are written in double
  // quotes.
  EXPECT_TRUE(ApplicationHostText::IsAttributeSafe("/opt/quovara 1.0/'x'/"));
}

}  // namespace
}  // namespace quovara
