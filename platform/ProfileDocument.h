// ProfileDocument: the INI-file parser and editor. One profile (INI) text in memory, read
// and edited with the behaviour of the Windows profile functions (GetPrivateProfileString,
// ...Section, ...SectionNames, WritePrivateProfileString). ProfileFile applies it to files.
//
// How a text is read:
//  - Lines end with LF, CR LF or a lone CR; the last line may have no line end. A UTF-8
//    byte-order mark at the start is not part of the first line. A NUL byte ends the
//    readable part of its line (the rest of that line is ignored, as a C string would).
//  - Blanks (space, tab, vertical tab, form feed) around section names, keys and values
//    are not part of them. Names compare without case (ASCII letters).
//  - A line whose first non-blank character is "[" and that holds a "]" starts a
//    section; its name runs to the last "]" (text after it is ignored). A "[" line
//    without "]" is an entry. The lines before the first section are a section of the
//    empty name; a "[]" section is never read (that one comes first).
//  - A line whose first non-blank character is ";" is a comment: section reads skip it,
//    but a key read finds it as an entry (the key ";k" of the line ";k=v"). Blank lines
//    are skipped by every read.
//  - Any other line is an entry: the key is the text before the first "=", the value the
//    text after it; a line without "=" is a key with an empty value.
//  - Of a section that appears several times, reads and writes see only its first
//    occurrence; the section names list each occurrence, in file order, but none of
//    the empty name. A key read finds the first line with that key.
//  These are the answers of the Windows profile functions (platform/testing/ProfileCases
//  holds the table that both are held to).
//
// How a text is written: every other byte of the text is kept. Writing a key replaces
// the first line with that key (keeping the key as spelt there) or appends "key=value"
// after the last entry of the section's first occurrence; a missing section is created at the end
// of the text, after a blank line. New lines end like the first line of the text as parsed (CR LF
// when it had no line end). Names and values that would not read back as written are refused with
// EINVAL.
//
// A plain value type: no locking; one thread at a time per object.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace quovara {

class ProfileDocument {
 public:
  // The error code of a refused write: the text cannot be stored as one line.
  static constexpr int kInvalidText = 22;  // EINVAL

  ProfileDocument() = default;
  // Parses `text`; any bytes are accepted.
  explicit ProfileDocument(std::string_view text);

  // The whole text, byte for byte what was parsed plus the edits made since.
  std::string Text() const;

  // GetPrivateProfileString: the value of `key` in `section` with matching enclosing
  // quotes removed, else `defaultValue` without trailing blanks; either cut to
  // bufferSize - 1 characters (the buffer's terminating zero).
  std::string GetString(std::string_view section, std::string_view key,
                        std::string_view defaultValue, size_t bufferSize) const;

  // True when the text has a section of this name.
  bool HasSection(std::string_view section) const;

  // True when the section has a line with this key.
  bool HasKey(std::string_view section, std::string_view key) const;

  // GetPrivateProfileSection: the entries of the section's first occurrence, each "key=value"
  // (or the bare key of a line without "="), blanks trimmed. Only whole lines that fit
  // a buffer of bufferSize bytes (a zero after each line and one more at the end).
  std::vector<std::string> GetSection(std::string_view section, size_t bufferSize) const;

  // GetPrivateProfileSectionNames: the name of each section header in file order, repeats
  // included, empty names left out, as many whole names as fit a buffer of bufferSize
  // bytes (a zero after each, one more at the end).
  std::vector<std::string> GetSectionNames(size_t bufferSize) const;

  // WritePrivateProfileString(section, key, value): 0, or kInvalidText when the section
  // name, key or value cannot be written (see IsWritable*).
  int WriteString(std::string_view section, std::string_view key, std::string_view value);

  // WriteString for each (key, value) in turn, in one pass over the text; nothing is
  // written when any entry is refused (kInvalidText).
  using Entries = std::vector<std::pair<std::string_view, std::string_view>>;
  int WriteStrings(std::string_view section, const Entries& entries);

  // WritePrivateProfileString(section, key, NULL): removes every line with `key` from
  // the section. 0, or kInvalidText for an unwritable section name.
  int DeleteKey(std::string_view section, std::string_view key);

  // WritePrivateProfileString(section, NULL, NULL): removes the section, every
  // occurrence, with all its lines. Always 0 (a missing section is no error).
  int DeleteSection(std::string_view section);

  // Removes every section; the lines before the first section stay.
  void DeleteAllSections();

  // A section name can be written when it holds no line break, NUL or "]".
  static bool IsWritableSection(std::string_view section);
  // A key can be written when it holds no line break, NUL or "=", and its first
  // non-blank character is neither "[" nor ";".
  static bool IsWritableKey(std::string_view key);
  // A value can be written when it holds no line break or NUL.
  static bool IsWritableValue(std::string_view value);

 private:
  enum class Kind { kBlank, kComment, kHeader, kEntry };
  struct Parsed {
    Kind kind = Kind::kBlank;
    std::string_view name;   // section name of a header, key of an entry
    std::string_view value;  // value of an entry
    bool hasEquals = false;
  };
  // One line with its parse, kept up to date with its text (see MakeLine).
  struct Line {
    std::string text;  // without its line end
    std::string end;   // "\r\n", "\n", "\r", or empty for a last line without one
    Kind kind = Kind::kBlank;
    size_t namePos = 0, nameSize = 0, valuePos = 0, valueSize = 0;
    bool hasEquals = false;
  };
  // A run of lines [first, last) that belong to one occurrence of a section.
  struct Range {
    size_t header;
    size_t first;
    size_t last;
  };

  static Line MakeLine(std::string text, std::string end);
  Parsed ParseLine(size_t index) const;
  // The lines of the section's first occurrence (header SIZE_MAX for the lines before
  // the first section, the section of the empty name); false when there is none.
  bool FirstRange(std::string_view section, Range* range) const;
  // The index of the first line with `key` in the section, or SIZE_MAX.
  size_t FindKey(std::string_view section, std::string_view key) const;
  std::vector<Range> RangesOf(std::string_view section) const;
  std::string LineEnd() const;
  void EndLastLine();
  void AppendSection(std::string_view section, std::string line);

  std::string bom_;               // a UTF-8 byte-order mark found before the first line
  std::string lineEnd_ = "\r\n";  // the end for new lines
  std::vector<Line> lines_;
};

}  // namespace quovara
