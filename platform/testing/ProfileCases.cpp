// ProfileCases: the agreement table (see ProfileCases.h).
#include "platform/testing/ProfileCases.h"

#include <cstdio>

namespace quovara::testing {

namespace {

using Kind = ProfileQuery::Kind;

// The buffer sizes the configuration reads with (IniConfig.h).
constexpr size_t kValue = 260;
constexpr size_t kSection = 204800;
constexpr size_t kNames = 2048;

// Builds a read of one key. The default buffer is the one the configuration uses; a case passes
// its own size only to show what a larger buffer changes.
ProfileQuery String(std::string section, std::string key, std::string expected,
                    size_t bufferSize = kValue) {
  return {Kind::kString, std::move(section), std::move(key), bufferSize, std::move(expected)};
}

// The list as the functions lay it out: each entry followed by a zero byte.
std::string List(const std::vector<std::string>& entries) {
  // Appending '\0' as a char keeps the zero byte inside the string. {"k=1", "m=2"} gives the eight
  // bytes k=1, zero, m=2, zero. An empty list gives an empty string, and the further zero byte
  // that ends the Windows list is not part of it, because the functions leave it out of the length
  // they return.
  std::string list;
  for (const std::string& entry : entries) list += entry + '\0';
  return list;
}

// Builds a read of a whole section. The key stays empty, since neither EngineAnswer nor ReadName
// looks at it for this kind.
ProfileQuery Section(std::string section, const std::vector<std::string>& entries,
                     size_t bufferSize = kSection) {
  return {Kind::kSection, std::move(section), "", bufferSize, List(entries)};
}

ProfileQuery Names(const std::vector<std::string>& names, size_t bufferSize = kNames) {
  return {Kind::kSectionNames, "", "", bufferSize, List(names)};
}

// Each row is a label, a file's text and the reads on it, and the engine and Windows are both held
// to the same answers. A key read and a section read may differ on one text: with k=1 and K=2
// under [A], String finds "1" but Section lists both lines, and for s='v' String drops the quotes
// while Section keeps them. Likewise [A] and [a] are one section to a key read, which stops at the
// first, yet Names lists both.
std::vector<ProfileCase> BuildCases() {
  // 2000 bytes lie between the two buffers used on it: a 260-byte buffer returns 259 of them,
  // leaving room for the closing zero, and a 4096-byte one returns the value whole.
  const std::string longValue(2000, 'v');
  return {
      {"DuplicateSectionReadsItsFirstOccurrence",
       "[A]\r\nk=1\r\n[B]\r\nx=2\r\n[a]\r\nk=3\r\nm=4\r\n",
       {String("A", "k", "1"), String("A", "m", ""), String("B", "x", "2"), Section("A", {"k=1"}),
        Names({"A", "B", "a"})}},
      {"DuplicateKeyReadsItsFirstLine",
       "[A]\r\nk=1\r\nK=2\r\n",
       {String("A", "k", "1"), Section("A", {"k=1", "K=2"})}},
      {"BlanksAroundNamesAndValues",
       "[ A ]\r\n  k  =  v v  \r\n\tt\t=\tw\t\r\nbare\r\n  =x\r\n",
       {String("A", "k", "v v"), String("A", "t", "w"), String("A", "bare", ""),
        String("A", "", "x"), Section("A", {"k=v v", "t=w", "bare", "=x"}), Names({"A"})}},
      {"Quotes",
       "[Q]\r\nd=\"v\"\r\ns='v'\r\nopen=\"v\r\nmixed=\"v'\r\nin=\" v \"\r\nempty=\"\"\r\n"
       "inner=\"a\"b\"\r\none=\"\r\nblanks = \" y \" \r\n\"key\"=1\r\n",
       {String("Q", "d", "v"), String("Q", "s", "v"), String("Q", "open", "\"v"),
        String("Q", "mixed", "\"v'"), String("Q", "in", " v "), String("Q", "empty", ""),
        String("Q", "inner", "a\"b"), String("Q", "one", "\""), String("Q", "blanks", " y "),
        String("Q", "\"key\"", "1"), String("Q", "key", ""),
        Section("Q", {"d=\"v\"", "s='v'", "open=\"v", "mixed=\"v'", "in=\" v \"", "empty=\"\"",
                      "inner=\"a\"b\"", "one=\"", "blanks=\" y \"", "\"key\"=1"})}},
      {"CommentsAreSkippedBySectionsButFoundByKey",
       ";k=0\r\n[A]\r\n;k=1\r\n  ; k=2\r\nk=3\r\n#c=4\r\n",
       {String("A", "k", "3"), String("A", ";k", "1"), String("A", "; k", "2"),
        String("A", "#c", "4"), Section("A", {"k=3", "#c=4"}), Names({"A"})}},
      {"LinesBeforeTheFirstSectionAreTheEmptyName",
       "k=0\r\n;c=1\r\n[A\r\n[A]\r\nk=1\r\n",
       {String("", "k", "0"), String("", ";c", "1"), Section("", {"k=0", "[A"}),
        String("A", "k", "1"), Names({"A"})}},
      {"EmptySectionNameIsNeverRead",
       "[]\r\nk=1\r\n[A]\r\nk=2\r\n",
       {String("", "k", ""), Section("", {}), String("A", "k", "2"), Names({"A"})}},
      {"HeaderWithoutClosingBracketIsAnEntry",
       "[B]\r\n[A\r\nk=1\r\n",
       {String("A", "k", ""), String("B", "k", "1"), String("B", "[A", ""),
        Section("B", {"[A", "k=1"}), Names({"B"})}},
      {"SectionNameRunsToTheLastBracket",
       "[ B ] junk\r\nq=1\r\n[c]d]\r\nr=1\r\n",
       {String("B", "q", "1"), String("c", "r", ""), String("c]d", "r", "1"), Names({"B", "c]d"})}},
      {"NamesCompareWithoutCase",
       "[Base]\r\nIPDB=x\r\n",
       {String("BASE", "ipdb", "x"), Section("base", {"IPDB=x"})}},
      {"LongLineIsCutToTheBuffer",
       "[A]\r\nk=" + longValue + "\r\nm=2\r\n",
       {String("A", "k", longValue.substr(0, kValue - 1)), String("A", "m", "2"),
        String("A", "k", longValue, 4096), Section("A", {"k=" + longValue, "m=2"})}},
      {"LineFeedLineEnds",
       "[A]\nk=1\nm=2\n[B]\nx=3\n",
       {String("A", "k", "1"), String("A", "m", "2"), String("B", "x", "3"),
        Section("A", {"k=1", "m=2"}), Names({"A", "B"})}},
      {"CarriageReturnLineEnds",
       "[A]\rk=1\rm=2\r[B]\rx=3\r",
       {String("A", "k", "1"), String("A", "m", "2"), String("B", "x", "3"),
        Section("A", {"k=1", "m=2"}), Names({"A", "B"})}},
      {"MixedLineEnds",
       "[A]\r\nk=1\nm=2\r[B]\r\nx=3",
       {String("A", "k", "1"), String("A", "m", "2"), String("B", "x", "3"),
        Section("A", {"k=1", "m=2"}), Names({"A", "B"})}},
      {"NoFinalLineEnd",
       "[A]\r\nk=1\r\nm=2",
       {String("A", "k", "1"), String("A", "m", "2"), Section("A", {"k=1", "m=2"})}},
      {"NoFinalLineEndAfterAnEmptyValue",
       "[A]\r\nk=",
       {String("A", "k", ""), Section("A", {"k="})}},
      {"SectionHeaderLastWithoutLineEnd",
       "[A]\r\nk=1\r\n[B]",
       {String("A", "k", "1"), Section("B", {}), Names({"A", "B"})}},
  };
}

}  // namespace

const std::vector<ProfileCase>& ProfileCases() {
  // Built on the first call and kept until the program ends, so callers may hold references to the
  // cases.
  static const std::vector<ProfileCase> cases = BuildCases();
  return cases;
}

// GoogleTest finds this function by its name and argument type, and then prints the label instead
// of the bytes of the struct.
void PrintTo(const ProfileCase& c, std::ostream* os) { *os << c.label; }

std::string EngineAnswer(const ProfileQuery& read, const ProfileDocument& document) {
  switch (read.kind) {
    case Kind::kString:
      // The empty default makes a missing key and an empty value give the same answer, so the
      // table cannot tell them apart. The Windows side of the comparison passes the same default.
      return document.GetString(read.section, read.key, "", read.bufferSize);
    case Kind::kSection:
      // The engine returns a vector; List gives it the layout of `expected`, so that whole strings
      // can be compared.
      return List(document.GetSection(read.section, read.bufferSize));
    case Kind::kSectionNames:
      return List(document.GetSectionNames(read.bufferSize));
  }
  // Reached only by a value outside the enumeration, as each kind returns above.
  return "";
}

std::string ReadName(const ProfileQuery& read) {
  switch (read.kind) {
    case Kind::kString:
      // The buffer size is part of the name because one case may read the same key twice: "String
      // [A] k (260)" and "String [A] k (4096)".
      return "String [" + read.section + "] " + read.key + " (" + std::to_string(read.bufferSize) +
             ")";
    case Kind::kSection:
      return "Section [" + read.section + "] (" + std::to_string(read.bufferSize) + ")";
    case Kind::kSectionNames:
      return "SectionNames (" + std::to_string(read.bufferSize) + ")";
  }
  return "";
}

std::string Escaped(const std::string& text) {
  std::string out;
  // Unsigned, so that byte 0xEF formats as \xEF. As a negative char it would widen to an int and
  // print as FFFFFFEF.
  for (unsigned char c : text) {
    if (c == '\\') {
      // Doubled, so that a backslash followed by n in the text stays distinct from an escaped line
      // feed.
      out += "\\\\";
    } else if (c == '"') {
      out += "\\\"";
    } else if (c == '\r') {
      out += "\\r";
    } else if (c == '\n') {
      out += "\\n";
    } else if (c == '\t') {
      out += "\\t";
    } else if (c == '\0') {
      out += "\\0";
    } else if (c < 0x20 || c > 0x7E) {
      // Room for the four characters of an escape such as \x7F and the closing zero.
      char hex[8];
      std::snprintf(hex, sizeof hex, "\\x%02X", c);
      out += hex;
    } else {
      out += static_cast<char>(c);
    }
  }
  return out;
}

}  // namespace quovara::testing
