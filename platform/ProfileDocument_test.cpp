// The profile-file engine: reads and writes as a table of file texts and results.
#include "platform/ProfileDocument.h"

#include <gtest/gtest.h>

#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "platform/testing/ProfileCases.h"

namespace quovara {
namespace {

using Lines = std::vector<std::string>;

// Pins down how ProfileDocument reads and edits profile text, working on strings in memory. Read
// rows parse a text and compare one lookup, while agreement rows take their expected answers from
// testing::ProfileCases(). Write rows apply one edit and compare the whole Text(), so bytes
// outside the edit are checked too. The other tests cover buffer limits, refused input, batches,
// deletion and byte-exact printing.
struct ReadCase {
  const char* name;
  // A std::string, because some rows hold a NUL that would end a C string. Those rows pass a
  // length: 17 in NulEndsItsLine is 4 for the header line, 3 for k=v, 1 for the NUL, 5 for junk
  // and its line feed, and 4 for j=w.
  std::string text;
  const char* section;
  const char* key;
  std::string expected;  // with default "dflt" and a 260-byte buffer
};

// Adds nothing to the base; it ties TEST_P to the table below. Row names become test names, so
// they must be unique and use only letters, digits and underscores.
class ProfileRead : public ::testing::TestWithParam<ReadCase> {};

TEST_P(ProfileRead, GetStringGivesTheValueOrTheDefault) {
  const ReadCase& c = GetParam();
  ProfileDocument document(c.text);
  EXPECT_EQ(document.GetString(c.section, c.key, "dflt", 260), c.expected);
}

// clang-format off
const ReadCase kReadCases[] = {
    {"Plain", "[A]\nk=v\n", "A", "k", "v"},
    {"SectionWithoutCase", "[BaseConfig]\nIPDB=x\n", "baseconfig", "ipdb", "x"},
    {"MissingKey", "[A]\nk=v\n", "A", "other", "dflt"},
    {"MissingSection", "[A]\nk=v\n", "B", "k", "dflt"},
    {"EmptyText", "", "A", "k", "dflt"},
    {"EmptyValue", "[A]\nk=\n", "A", "k", ""},
    {"BlanksAroundEverything", "  [ A ]  \n\t k \t= \t v w \t\n", "A", "k", "v w"},
    {"DoubleQuotesRemoved", "[A]\nk=\" v \"\n", "A", "k", " v "},
    {"SingleQuotesRemoved", "[A]\nk='v'\n", "A", "k", "v"},
    {"UnmatchedQuotesKept", "[A]\nk=\"v'\n", "A", "k", "\"v'"},
    {"LoneQuoteKept", "[A]\nk=\"\n", "A", "k", "\""},
    {"FirstEqualsSplits", "[A]\nk=a=b\n", "A", "k", "a=b"},
    {"LineWithoutEqualsIsAKey", "[A]\nk\n", "A", "k", ""},
    {"CrLf", "[A]\r\nk=v\r\nj=w\r\n", "A", "j", "w"},
    {"LoneCrEndsLines", "[A]\rk=v\rj=w", "A", "j", "w"},
    {"NoFinalLineEnd", "[A]\nk=v", "A", "k", "v"},
    {"BlankLinesAndComments", "\n[A]\n\n; k=no\n  ;x\nk=yes\n", "A", "k", "yes"},
    {"CommentedKeyIsNoKey", "[A]\n;k=v\n", "A", "k", "dflt"},
    {"FirstDuplicateKeyWins", "[A]\nk=1\nK=2\n", "A", "k", "1"},
    {"DuplicateSectionReadsOnlyItsFirstOccurrence", "[A]\nx=1\n[B]\nk=b\n[a]\nk=2\n", "A", "k",
     "dflt"},
    {"KeysBeforeAnySectionAreNotRead", "k=v\n[A]\n", "A", "k", "dflt"},
    {"ByteOrderMarkSkipped", "\xEF\xBB\xBF[A]\nk=v\n", "A", "k", "v"},
    {"NulEndsItsLine", std::string("[A]\nk=v\0junk\nj=w\n", 17), "A", "k", "v"},
    {"NulDoesNotJoinLines", std::string("[A]\nk=v\0\nj=w\n", 13), "A", "j", "w"},
    {"HeaderWithoutBracketIsAnEntry", "[A\nk=v\n", "A", "k", "dflt"},
    {"TextAfterBracketIgnored", "[A] trailing\nk=v\n", "A", "k", "v"},
    {"BinaryJunk", "\x01\x02\xff\xfe=\x80\n[A]\n\x7f\x1b\nk=v\n", "A", "k", "v"},
};
// clang-format on
INSTANTIATE_TEST_SUITE_P(Cases, ProfileRead, ::testing::ValuesIn(kReadCases),
                         [](const auto& info) { return info.param.name; });

// The agreement table: every read gives what the Windows profile functions give on the
// same text (platform/windows/ProfileAgreement holds them to the same answers under Wine).
class ProfileAgreement : public ::testing::TestWithParam<testing::ProfileCase> {};

TEST_P(ProfileAgreement, EngineGivesWhatWindowsGives) {
  const testing::ProfileCase& c = GetParam();
  const ProfileDocument document(c.text);
  for (const testing::ProfileQuery& read : c.reads) {
    // A row can hold several reads, so the trace names the one that failed.
    SCOPED_TRACE(testing::ReadName(read));
    EXPECT_EQ(testing::Escaped(testing::EngineAnswer(read, document)),
              testing::Escaped(read.expected));
  }
}

INSTANTIATE_TEST_SUITE_P(Table, ProfileAgreement, ::testing::ValuesIn(testing::ProfileCases()),
                         [](const auto& info) { return std::string(info.param.label); });

TEST(ProfileReadLimits, ValueAndDefaultAreCutToTheBuffer) {
  ProfileDocument document("[A]\nk=" + std::string(300, 'x') + "\n");
  // The size counts the terminating zero: 260 leaves 259 of the 300 characters.
  EXPECT_EQ(document.GetString("A", "k", "", 260), std::string(259, 'x'));
  EXPECT_EQ(document.GetString("A", "missing", "abcdef", 4), "abc");
  // Size 0 has no room even for the zero and must give an empty text; an unsigned 0 - 1 would wrap
  // to a huge limit.
  EXPECT_EQ(document.GetString("A", "k", "", 0), "");
  // The default loses its trailing blanks, as the Windows call documents.
  EXPECT_EQ(document.GetString("A", "missing", "d  ", 260), "d");
}

// A header of any length starts its own section: nothing runs on into the one before.
TEST(ProfileReadLimits, LongSectionNamesStayWholeAndApart) {
  // Longer than the 260-byte buffer, which limits the value returned, not the section name looked
  // up.
  const std::string name(300, 's');
  ProfileDocument document("[A]\na=1\n[" + name + "]\nk=v\n");
  EXPECT_EQ(document.GetString("A", "k", "dflt", 260), "dflt");
  EXPECT_EQ(document.GetString(name, "k", "dflt", 260), "v");
  EXPECT_EQ(document.GetSectionNames(2048), (Lines{"A", name}));
  EXPECT_EQ(document.GetSection("A", 204800), Lines{"a=1"});
}

// Blanks are dropped around the line and around its equals sign; blank lines and comments are left
// out. A line without an equals sign is still returned, and =v is an entry with an empty key.
TEST(ProfileSection, LinesComeBackInFileOrderTrimmed) {
  ProfileDocument document(
      "[Domain]\r\n b.com = b.com \r\n\r\n;note\r\nbare line\r\n=v\r\n"
      "[Other]\r\nx=1\r\n[domain]\r\na.com=a.com\r\n");
  // The section's first occurrence only: the second [domain] is never read.
  EXPECT_EQ(document.GetSection("DOMAIN", 204800), (Lines{"b.com=b.com", "bare line", "=v"}));
  EXPECT_EQ(document.GetSection("Missing", 204800), Lines{});
  EXPECT_EQ(ProfileDocument("[E]\n\n").GetSection("E", 204800), Lines{});
}

TEST(ProfileSection, OnlyWholeLinesThatFitTheBuffer) {
  ProfileDocument document("[A]\naa=1\nbb=2\ncc=3\n");
  // "aa=1\0bb=2\0" and the final zero take 11 bytes; "cc=3" does not fit in 13.
  EXPECT_EQ(document.GetSection("A", 13), (Lines{"aa=1", "bb=2"}));
  // Three lines of 5 bytes each, zeros included, plus the final zero make exactly 16.
  EXPECT_EQ(document.GetSection("A", 16), (Lines{"aa=1", "bb=2", "cc=3"}));
  EXPECT_EQ(document.GetSection("A", 1), Lines{});
}

TEST(ProfileSectionNames, EveryHeaderInFileOrderWithinTheBuffer) {
  ProfileDocument document("x=1\n[B]\n[ a ]\n[b]\n[]\n[C]\n");
  // Names are trimmed, and a repeat that differs only in case is still listed. Neither the empty
  // header [] nor the entry ahead of the first header adds a name.
  EXPECT_EQ(document.GetSectionNames(2048), (Lines{"B", "a", "b", "C"}));
  // "B\0a\0" plus the final zero is 5 bytes; "b" needs two more.
  EXPECT_EQ(document.GetSectionNames(6), (Lines{"B", "a"}));
  EXPECT_TRUE(document.HasSection("A"));
  EXPECT_FALSE(document.HasSection("D"));
}

struct WriteCase {
  const char* name;
  std::string before;
  const char* section;
  const char* key;
  const char* value;
  std::string after;
};

class ProfileWrite : public ::testing::TestWithParam<WriteCase> {};

// A replaced line keeps its key's spelling and its line end but loses the blanks: KEY = old
// becomes KEY=new. A new key goes after the section's last entry, ahead of blank lines and
// comments, so a note above the next header stays next to it. Added lines use the line end of the
// row's text, or CR LF when it is empty, and an unfinished last line is ended first.
TEST_P(ProfileWrite, WriteStringEditsOnlyWhatItMust) {
  const WriteCase& c = GetParam();
  ProfileDocument document(c.before);
  ASSERT_EQ(document.WriteString(c.section, c.key, c.value), 0);
  EXPECT_EQ(document.Text(), c.after);
}

// clang-format off
const WriteCase kWriteCases[] = {
    {"NewFile", "", "A", "k", "v", "[A]\r\nk=v\r\n"},
    {"ReplaceKeepsKeySpellingAndLineEnd", "[A]\r\n  KEY = old \r\nz=1\r\n", "a", "key", "new",
     "[A]\r\nKEY=new\r\nz=1\r\n"},
    {"ReplaceOnlyTheFirstOfDuplicates", "[A]\nk=1\nk=2\n", "A", "K", "3", "[A]\nk=3\nk=2\n"},
    {"AppendAfterLastEntryBeforeBlanks", "[A]\nk=1\n\n; next\n[B]\n", "A", "j", "2",
     "[A]\nk=1\nj=2\n\n; next\n[B]\n"},
    {"AppendIntoEmptySection", "[A]\n[B]\nx=1\n", "A", "k", "v", "[A]\nk=v\n[B]\nx=1\n"},
    {"AppendToLastLineWithoutEnd", "[A]\nk=1", "A", "j", "2", "[A]\nk=1\nj=2\n"},
    {"NewSectionAtTheEndAfterABlankLine", "[A]\nk=1\n", "B", "j", "2",
     "[A]\nk=1\n\n[B]\nj=2\n"},
    {"NewSectionAfterFileWithoutEnd", "[A]\r\nk=1", "B", "j", "2",
     "[A]\r\nk=1\r\n\r\n[B]\r\nj=2\r\n"},
    {"AppendGoesToTheFirstDuplicateSection", "[A]\nx=1\n[B]\n[A]\ny=2\n[C]\n", "A", "z", "3",
     "[A]\nx=1\nz=3\n[B]\n[A]\ny=2\n[C]\n"},
    {"BomAndJunkKept", "\xEF\xBB\xBFjunk\x01\n[A]\nk=1\n", "A", "k", "2",
     "\xEF\xBB\xBFjunk\x01\n[A]\nk=2\n"},
    {"BareKeyLineGetsAValue", "[A]\nflag\n", "A", "flag", "1", "[A]\nflag=1\n"},
    {"EmptyKeyAndValue", "[A]\n", "A", "", "", "[A]\n=\n"},
    {"ValueWithEqualsAndQuotes", "", "A", "k", "a=\"b\"", "[A]\r\nk=a=\"b\"\r\n"},
};
// clang-format on
INSTANTIATE_TEST_SUITE_P(Cases, ProfileWrite, ::testing::ValuesIn(kWriteCases),
                         [](const auto& info) { return info.param.name; });

// Such texts would not read back as written. A line end inside a value starts a new line, so the
// third row would add an entry x=1. Key a=b with value v gives a=b=v, which splits at the first
// equals sign into key a and value b=v. A key starting with a semicolon would turn into a comment.
TEST(ProfileWrite, TextThatWouldBreakTheFileIsRefused) {
  struct Bad {
    const char* section;
    std::string key;
    std::string value;
  };
  // clang-format off
  const Bad bad[] = {
      {"A", "k\n", "v"},   {"A", "k\r", "v"},      {"A", "k", "v\nx=1"}, {"A", "k", "v\r"},
      {"A", "a=b", "v"},   {"A", "[B]", "v"},      {"A", "  [B", "v"},   {"A", ";c", "v"},
      {"A", " ;c", "v"},   {"A]", "k", "v"},       {"A\n", "k", "v"},
      {"A", std::string("k\0", 2), "v"},           {"A", "k", std::string("v\0w", 3)},
  };
  // clang-format on
  for (const Bad& b : bad) {
    ProfileDocument document("[A]\nk=old\n");
    EXPECT_EQ(document.WriteString(b.section, b.key, b.value), ProfileDocument::kInvalidText)
        << b.section << " / " << b.key << " / " << b.value;
    EXPECT_EQ(document.Text(), "[A]\nk=old\n");
  }
  // Blanks, brackets and semicolons inside a key are harmless.
  ProfileDocument document;
  EXPECT_EQ(document.WriteString("A", "a[1];b", "v"), 0);
  EXPECT_EQ(document.GetString("A", "a[1];b", "", 260), "v");
}

// The one-pass batch write gives exactly what single writes in turn give.
TEST(ProfileWrite, WriteStringsEqualsWriteStringInTurn) {
  // clang-format off
  const std::string starts[] = {
      "",
      "top\n",
      "[A]\nk=1",
      "[A]\r\n  K = 1\r\n\r\n[B]\r\nx=1\r\n[a]\r\nj=2\r\n; c\r\n\r\n[C]\r\n",
      "[B]\n[A]\n",
  };
  // clang-format on
  const std::string keys[] = {"k", "K", " k ", "j", "new", "", "N e w", "z"};
  // The seed is fixed and mt19937 gives the same sequence on every platform, so a failing round
  // can be repeated.
  std::mt19937 random(5);
  for (const std::string& start : starts) {
    for (int round = 0; round < 20; ++round) {
      // All values exist before the first entry is built, so however an entry holds its text,
      // growth of this vector cannot move the strings beneath it.
      std::vector<std::string> values;
      ProfileDocument::Entries entries;
      // Appended rather than "v" + std::to_string(...), on which GCC 12 gives a false
      // -Wrestrict in Release builds.
      for (int i = 0; i < 12; ++i)
        values.push_back(std::string("v").append(std::to_string(random() % 100)));
      // Twelve picks from eight keys include at least four repeats, and k and K are one key to the
      // engine. Later entries must therefore overwrite what earlier ones in the same batch wrote.
      for (int i = 0; i < 12; ++i)
        entries.emplace_back(keys[random() % std::size(keys)], values[i]);
      ProfileDocument single(start), batch(start);
      for (const auto& [key, value] : entries) ASSERT_EQ(single.WriteString("a", key, value), 0);
      ASSERT_EQ(batch.WriteStrings("a", entries), 0);
      EXPECT_EQ(batch.Text(), single.Text()) << "from: " << start;
    }
  }
  ProfileDocument document("[A]\nk=1\n");
  // One bad entry refuses the whole batch: j=2 is valid and comes first, yet it is not written
  // either.
  EXPECT_EQ(document.WriteStrings("A", {{"j", "2"}, {"a=b", "3"}}), ProfileDocument::kInvalidText);
  EXPECT_EQ(document.Text(), "[A]\nk=1\n");
  EXPECT_EQ(document.WriteStrings("B", {}), 0);
  EXPECT_EQ(document.Text(), "[A]\nk=1\n");
}

// Reads use only a section's first occurrence. If deletion removed just that one, the later [a]
// would become the first and k=2 would come into view. The comment and blank line under [A] go
// too, while top, ahead of any header, stays.
TEST(ProfileDelete, SectionGoesWithAllItsLinesAndEveryOccurrence) {
  ProfileDocument document("top\n[A]\nk=1\n; c\n\n[B]\nx=1\n[a]\nk=2\n");
  EXPECT_EQ(document.DeleteSection("A"), 0);
  EXPECT_EQ(document.Text(), "top\n[B]\nx=1\n");
  EXPECT_EQ(document.DeleteSection("missing"), 0);
  EXPECT_EQ(document.Text(), "top\n[B]\nx=1\n");
}

// The key is matched without case in both [A] sections, although reads stop at the first. Headers
// stay even with no entry left, and k=3 in [B] is not touched.
TEST(ProfileDelete, KeyGoesFromEveryLineOfTheSection) {
  ProfileDocument document("[A]\nk=1\nj=2\n[B]\nk=3\n[A]\nK=4\n");
  EXPECT_EQ(document.DeleteKey("A", "k"), 0);
  EXPECT_EQ(document.Text(), "[A]\nj=2\n[B]\nk=3\n[A]\n");
  EXPECT_FALSE(document.HasKey("A", "k"));
  EXPECT_TRUE(document.HasKey("B", "k"));
}

// Lines ahead of the first header belong to no section, so they survive with their line ends.
TEST(ProfileDelete, AllSectionsLeaveTheLinesBeforeTheFirst) {
  ProfileDocument document("; installed by setup\r\n\r\n[A]\r\nk=1\r\n[B]\r\n");
  document.DeleteAllSections();
  EXPECT_EQ(document.Text(), "; installed by setup\r\n\r\n");
  EXPECT_EQ(document.GetSectionNames(2048), Lines{});
}

// One text mixes all three line ends and lacks a final one. The last text needs its length to get
// past the NUL: 3 bytes of byte order mark, 3 of [A], the NUL, the FF byte and two line feeds make
// 10.
TEST(ProfileText, ParsingAndPrintingKeepsEveryByte) {
  // clang-format off
  const std::string texts[] = {
      "", "\n", "\r\n\r\n", "\r", "no end", "[A]\r\nk=v\nj=w\rx",
      std::string("\xEF\xBB\xBF[A]\0\xff\n\n", 10),
  };
  // clang-format on
  for (const std::string& text : texts) EXPECT_EQ(ProfileDocument(text).Text(), text);
}

}  // namespace
}  // namespace quovara
