// Tests of the IIS 6 store's one parser: the editor's MetabaseStore and the web server
// host's filter listing read one table of stores and must agree on each, and the walk
// reports each element at its own bytes.
#include "registration/MetabaseReader.h"
#include "platform/AsciiText.h"

#include <ctype.h>
#include <errno.h>
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "registration/Iis6FilterList.h"
#include "registration/MetabaseStore.h"

namespace quovara {
namespace {

using namespace std::string_literals;
using Listed = std::vector<std::pair<std::string, std::string>>;

int Collect(const char* name, const char* path, void* ctx) {
  static_cast<Listed*>(ctx)->emplace_back(name, path);
  return 0;
}

struct StoreCase {
  const char* label;
  std::string text;
  size_t errorLine;    // 0: well-formed
  const char* reason;  // the malformed store's reason
  Listed listed;       // well-formed: what the web server host loads
};

const std::string kHead = "FilterLoadOrder=S:f.so\n[IIsFilter f.so]\n";

// clang-format off
const StoreCase kCases[] = {
    {"well-formed", kHead + "FilterPath=S:/x.so\nFilterFlags=I:131072\n", 0, "",
     {{"f.so", "/x.so"}}},
    {"comments, blank lines, CRLF and no final line break",
     "; the store\r\n\r\nFilterLoadOrder=S:f.so\r\n;[IIsFilter f.so]\r\n[IIsFilter f.so]\r\n"
     "FilterPath=S:/x.so",
     0, "", {{"f.so", "/x.so"}}},
    {"an empty store", "", 0, "", {}},
    {"escapes", kHead + "FilterPath=S:/a\\\\b\\nc\\rd\n", 0, "", {{"f.so", "/a\\b\nc\rd"}}},
    {"blank before the equals sign", kHead + "FilterPath =S:/x.so\n", 3,
     "blank at the end of the property name \"FilterPath \"", {}},
    {"blank before the property name", kHead + " FilterPath=S:/x.so\n", 3,
     "blank at the start of the property name \" FilterPath\"", {}},
    {"tab before the equals sign", kHead + "FilterPath\t=S:/x.so\n", 3,
     "blank at the end of the property name \"FilterPath\t\"", {}},
    {"two blanks in the section", "FilterLoadOrder=S:f.so\n[IIsFilter  f.so]\nFilterPath=S:/x\n",
     2, "blank at the start of the child name \" f.so\"", {}},
    {"blank at the end of the child name", "[IIsFilter f.so ]\n", 1,
     "blank at the end of the child name \"f.so \"", {}},
    {"tab in the class", "[IIs\tFilter f.so]\n", 1, "blank in the class name \"IIs\tFilter\"", {}},
    {"a line of blanks", kHead + "   \n", 3,
     "line is neither a section, a property nor a comment (no \"=\")", {}},
    {"unknown escape", kHead + "FilterPath=S:/a\\q\n", 3,
     "unknown escape \"\\q\" in the text (only \\\\, \\n and \\r)", {}},
    {"lone backslash", kHead + "FilterPath=S:/a\\\n", 3, "text ends in a lone \"\\\"", {}},
    {"zero byte in a text", "FilterLoadOrder=S:f\0g\n"s, 1, "zero byte in the line", {}},
    {"zero byte in a comment", "FilterLoadOrder=S:f\n;\0\n"s, 2, "zero byte in the line", {}},
    {"lower-case type", kHead + "FilterPath=s:/x.so\n", 3,
     "value of \"FilterPath\" does not start with \"S:\" or \"I:\"", {}},
    {"no type", kHead + "FilterPath=/x.so\n", 3,
     "value of \"FilterPath\" does not start with \"S:\" or \"I:\"", {}},
    {"empty property name", "=S:x\n", 1, "empty property name \"\"", {}},
    {"empty number", "FilterFlags=I:\n", 1, "empty number", {}},
    {"number with a letter", "FilterFlags=I:12x\n", 1, "number \"12x\" is not decimal digits", {}},
    {"negative number", "FilterFlags=I:-1\n", 1, "number \"-1\" is not decimal digits", {}},
    {"number too big", "FilterFlags=I:4294967296\n", 1, "number \"4294967296\" exceeds 4294967295",
     {}},
    {"biggest number", "FilterFlags=I:0004294967295\n", 0, "", {}},
    {"section without its closing bracket", "[IIsFilter f.so\n", 1, "section line does not end in \"]\"", {}},
    {"blank after the bracket", "[IIsFilter f.so] \n", 1, "section line does not end in \"]\"", {}},
    {"section without a name", "[IIsFilter]\n", 1,
     "section line has no blank between the class and the name", {}},
    {"section without a class", "[ f.so]\n", 1, "empty class name \"\"", {}},
    {"bracket in the child name", "[IIsFilter a]b]\n", 1, "\"]\" in the child name \"a]b\"", {}},
    {"equals sign in the child name", "[IIsFilter a=b]\n", 1, "\"=\" in the child name \"a=b\"", {}},
    {"bracket at the start of the class", "[[IIsFilter f.so]\n", 1,
     "\"[\" at the start of the class name \"[IIsFilter\"", {}},
    {"semicolon at the start of the class", "[;IIsFilter f.so]\n", 1,
     "\";\" at the start of the class name \";IIsFilter\"", {}},
    {"missing FilterPath", kHead + "FilterDescription=S:d\n", 0, "", {}},
    {"number FilterPath", kHead + "FilterPath=I:7\n", 0, "", {}},
    {"text, then number FilterPath: the last counts", kHead + "FilterPath=S:/x\nFilterPath=I:7\n", 0,
     "", {}},
    {"number, then text FilterPath: the last counts", kHead + "FilterPath=I:7\nfilterpath=S:/y\n", 0,
     "", {{"f.so", "/y"}}},
    {"number FilterLoadOrder", "FilterLoadOrder=I:1\n[IIsFilter f.so]\nFilterPath=S:/x\n", 0, "", {}},
    {"FilterLoadOrder given twice: the last counts",
     "FilterLoadOrder=S:f.so\nFilterLoadOrder=S:g.so\n[IIsFilter f.so]\nFilterPath=S:/f\n"
     "[IIsFilter g.so]\nFilterPath=S:/g\n",
     0, "", {{"g.so", "/g"}}},
    {"a FilterLoadOrder of a child is not the container's",
     "[IIsFilter f.so]\nFilterLoadOrder=S:f.so\nFilterPath=S:/f\n", 0, "", {}},
    {"two children of one name: the first counts",
     kHead + "FilterPath=S:/first\n[IIsFilter F.SO]\nFilterPath=S:/second\n", 0, "",
     {{"f.so", "/first"}}},
    {"the first child of the name is of another class",
     "FilterLoadOrder=S:f.so\n[IIsWebService f.so]\nFilterPath=S:/w\n[IIsFilter f.so]\n"
     "FilterPath=S:/f\n",
     0, "", {}},
    {"names and classes without case",
     "filterloadorder=S:F.SO\n[iisfilter f.so]\nfilterpath=S:/x\n", 0, "", {{"f.so", "/x"}}},
    {"load order: blanks, empty and repeated entries, unknown names",
     "FilterLoadOrder=S: b.so ,,a.so,none.so,A.SO, b.so\n[IIsFilter a.so]\nFilterPath=S:/a\n"
     "[IIsFilter b.so]\nFilterPath=S:/b\n",
     0, "", {{"b.so", "/b"}, {"a.so", "/a"}}},
};
// clang-format on

class StoreTableTest : public ::testing::TestWithParam<StoreCase> {};

TEST_P(StoreTableTest, EditorAndWebServerHostAgree) {
  const StoreCase& c = GetParam();
  quovara_metabase_result walked;
  const quovara_metabase_code code =
      quovara_metabase_read(c.text.data(), c.text.size(), nullptr, nullptr, &walked);
  EXPECT_EQ(walked.line, c.errorLine);
  EXPECT_STREQ(walked.reason, c.reason);
  EXPECT_EQ(code, c.errorLine == 0 ? QUOVARA_METABASE_OK : QUOVARA_METABASE_MALFORMED);

  // The editor's side.
  MetabaseStore store;
  const Status parsed = store.Parse(c.text);
  EXPECT_EQ(parsed.ok(), c.errorLine == 0);
  if (c.errorLine != 0) {
    EXPECT_EQ(parsed.ToString(),
              "Corruption: line " + std::to_string(c.errorLine) + ": " + c.reason);
  }

  // The web server host's side: the same verdict, and on a well-formed store the filters.
  Listed listed;
  quovara_metabase_result result;
  const int count = quovara_iis6_list_text(c.text.data(), c.text.size(), Collect, &listed, &result);
  EXPECT_EQ(count, c.errorLine == 0 ? static_cast<int>(c.listed.size()) : -1);
  EXPECT_EQ(result.code, code);
  EXPECT_EQ(result.line, c.errorLine);
  EXPECT_STREQ(result.reason, c.reason);
  EXPECT_EQ(listed, c.listed);
}

std::string CaseName(const ::testing::TestParamInfo<StoreCase>& info) {
  std::string name;
  for (const char* p = info.param.label; *p != '\0'; ++p)
    name += isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
  return name;
}

INSTANTIATE_TEST_SUITE_P(Stores, StoreTableTest, ::testing::ValuesIn(kCases), CaseName);

// What the walk reports, one line per callback, with the bytes it names.
struct Trace {
  std::string text;
  std::vector<std::string> lines;
  int stopAfter = -1;  // the callback that asks to stop, counting from 0

  std::string At(quovara_metabase_span span) const {
    return text.substr(span.start, span.end - span.start);
  }
  int Next() { return static_cast<int>(lines.size()) - 1 == stopAfter ? 1 : 0; }

  static int OnProperty(const quovara_metabase_property* p, void* ctx) {
    Trace* t = static_cast<Trace*>(ctx);
    std::string value = p->type == QUOVARA_METABASE_TEXT ? "text " + std::string(p->text)
                                                         : "number " + std::to_string(p->number);
    t->lines.push_back("property " + std::to_string(p->child) + " line " +
                       std::to_string(p->line.number) + " [" + t->At(p->line.text) + "] name [" +
                       t->At(p->name_at) + "] value [" + t->At(p->value_at) + "] " + value +
                       " next " + std::to_string(p->line.next));
    return t->Next();
  }
  static int OnChild(const quovara_metabase_child* c, void* ctx) {
    Trace* t = static_cast<Trace*>(ctx);
    t->lines.push_back("child " + std::to_string(c->number) + " " + c->class_name + "|" + c->name +
                       " line " + std::to_string(c->line.number) + " [" + t->At(c->line.text) +
                       "] class [" + t->At(c->class_at) + "] name [" + t->At(c->name_at) + "]");
    return t->Next();
  }
  static int OnChildEnd(const quovara_metabase_child* c, void* ctx) {
    Trace* t = static_cast<Trace*>(ctx);
    t->lines.push_back("end " + std::to_string(c->number) + " [" + t->At(c->whole) + "]");
    return t->Next();
  }
};

const quovara_metabase_callbacks kTraceCallbacks = {Trace::OnProperty, Trace::OnChild,
                                                    Trace::OnChildEnd};

TEST(MetabaseReaderTest, EachElementComesWithItsBytes) {
  Trace trace;
  trace.text =
      "A=S:x\\ny\r\n"
      "; comment\n"
      "[IIsFilter My Filter.so]\r\n"
      "FilterFlags=I:131072\n"
      "\n"
      "[Other b]\n"
      "P=S:";
  quovara_metabase_result result;
  ASSERT_EQ(quovara_metabase_read(trace.text.data(), trace.text.size(), &kTraceCallbacks, &trace,
                                  &result),
            QUOVARA_METABASE_OK);
  EXPECT_EQ(trace.lines,
            (std::vector<std::string>{
                "property 0 line 1 [A=S:x\\ny] name [A] value [x\\ny] text x\ny next 10",
                "child 1 IIsFilter|My Filter.so line 3 [[IIsFilter My Filter.so]] class "
                "[IIsFilter] name [My Filter.so]",
                "property 1 line 4 [FilterFlags=I:131072] name [FilterFlags] value [131072] "
                "number 131072 next 67",
                "end 1 [[IIsFilter My Filter.so]\r\nFilterFlags=I:131072\n\n]",
                "child 2 Other|b line 6 [[Other b]] class [Other] name [b]",
                "property 2 line 7 [P=S:] name [P] value [] text  next 82",
                "end 2 [[Other b]\nP=S:]",
            }));
  EXPECT_EQ(result.reason, std::string());
}

TEST(MetabaseReaderTest, ACallbackStopsTheWalkAndAMalformedLineEndsIt) {
  const std::string text = "A=I:1\n[C n]\nB=I:2\n[C m]\nbad\nD=I:3\n";
  for (int stop = 0; stop < 4; ++stop) {
    Trace trace;
    trace.text = text;
    trace.stopAfter = stop;
    quovara_metabase_result result;
    EXPECT_EQ(quovara_metabase_read(text.data(), text.size(), &kTraceCallbacks, &trace, &result),
              QUOVARA_METABASE_STOPPED);
    EXPECT_EQ(trace.lines.size(), static_cast<size_t>(stop + 1));
  }
  Trace trace;
  trace.text = text;
  quovara_metabase_result result;
  EXPECT_EQ(quovara_metabase_read(text.data(), text.size(), &kTraceCallbacks, &trace, &result),
            QUOVARA_METABASE_MALFORMED);
  EXPECT_EQ(result.line, 5u);
  // The lines before the malformed one were reported; the open child was never ended.
  EXPECT_EQ(trace.lines.size(), 5u);
  EXPECT_EQ(trace.lines.back().rfind("child 2", 0), 0u) << trace.lines.back();
}

TEST(MetabaseReaderTest, AMissingFileIsUnreadableWithItsErrno) {
  quovara_metabase_result result;
  EXPECT_EQ(quovara_metabase_read_file("/nonexistent/MetaBase.txt", nullptr, nullptr, &result),
            QUOVARA_METABASE_UNREADABLE);
  EXPECT_EQ(result.error_number, ENOENT);
  EXPECT_EQ(quovara_iis6_list_filters("/nonexistent/MetaBase.txt", Collect, nullptr, &result), -1);
  EXPECT_EQ(result.code, QUOVARA_METABASE_UNREADABLE);
  EXPECT_EQ(result.error_number, ENOENT);
}

TEST(MetabaseReaderTest, NamesFollowOneRule) {
  for (const char* good : {"a", "My Filter.so", "x;y", "a[b"})
    EXPECT_TRUE(MetabaseStore::IsValidName(good)) << good;
  for (const std::string& bad : std::vector<std::string>{"", " a", "a ", "\ta", "a\t", ";a", "[a",
                                                         "a]b", "a=b", "a\nb", "a\rb", "a\0b"s})
    EXPECT_FALSE(MetabaseStore::IsValidName(bad)) << bad;
  EXPECT_TRUE(MetabaseStore::IsValidClass("IIsFilter"));
  EXPECT_FALSE(MetabaseStore::IsValidClass("IIs Filter"));
  EXPECT_FALSE(MetabaseStore::IsValidClass("IIs\tFilter"));
  EXPECT_TRUE(quovara_ascii_equal_nocase("IIsFilter", 9, "iisFILTER", 9));
  EXPECT_FALSE(quovara_ascii_equal_nocase("IIsFilter", 9, "IIsFilters", 10));
}

}  // namespace
}  // namespace quovara
