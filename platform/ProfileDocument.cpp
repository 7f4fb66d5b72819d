// ProfileDocument: parsing, reading and editing a profile text.
#include "platform/ProfileDocument.h"

#include <algorithm>
#include <cstdint>
#include <unordered_map>

#include "platform/AsciiText.h"

namespace quovara {

namespace {

constexpr std::string_view kBom = "\xEF\xBB\xBF";
constexpr std::string_view kBlanks = " \t\v\f";

// The result is a view into `text`, not a copy; MakeLine relies on this to turn it into an offset.
// Text of blanks alone gives an empty view with no data pointer.
std::string_view Trim(std::string_view text) {
  size_t first = text.find_first_not_of(kBlanks);
  if (first == std::string_view::npos) return {};
  size_t last = text.find_last_not_of(kBlanks);
  return text.substr(first, last - first + 1);
}

std::string_view TrimRight(std::string_view text) {
  size_t last = text.find_last_not_of(kBlanks);
  return last == std::string_view::npos ? std::string_view{} : text.substr(0, last + 1);
}

using ascii::LowerCopy;

bool SameName(std::string_view a, std::string_view b) { return ascii::EqualNoCase(a, b); }

bool HasLineBreakOrNul(std::string_view text) {
  // The explicit length 3 keeps the NUL in the search set; a plain literal would end before it.
  return text.find_first_of(std::string_view("\r\n\0", 3)) != std::string_view::npos;
}

// The value as the single-value read returns it: without one pair of matching quotes.
std::string_view Unquote(std::string_view value) {
  // The size test keeps a lone quote character as a value instead of treating it as both ends of a
  // pair. Only the outer pair goes, so blanks inside the quotes survive.
  if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
      value.back() == value.front()) {
    return value.substr(1, value.size() - 2);
  }
  return value;
}

std::string Cut(std::string_view text, size_t bufferSize) {
  // Without this test, 0 - 1 would wrap to the largest size_t and return the whole text. A size of
  // 4 keeps three characters, a size of 1 none.
  if (bufferSize == 0) return {};
  return std::string(text.substr(0, bufferSize - 1));
}

}  // namespace

ProfileDocument::ProfileDocument(std::string_view text) {
  if (text.substr(0, kBom.size()) == kBom) {
    bom_ = kBom;
    text.remove_prefix(kBom.size());
  }
  size_t pos = 0;
  // Splits "a\r\nb" into "a" with a two-byte end and "b" with an empty end. A text that finishes
  // with a line end adds no empty line after it, so only the last line can have an empty end; the
  // edits below keep that true.
  while (pos < text.size()) {
    size_t stop = text.find_first_of("\r\n", pos);
    std::string body, end;
    if (stop == std::string_view::npos) {
      body = text.substr(pos);
      pos = text.size();
    } else {
      body = text.substr(pos, stop - pos);
      size_t endSize = text.compare(stop, 2, "\r\n") == 0 ? 2 : 1;
      // Built, then moved in: assigning the view in place makes GCC 12's optimizer give
      // a false -Wrestrict on the inlined copy (Release builds).
      end = std::string(text.substr(stop, endSize));
      pos = stop + endSize;
    }
    // Only the first line decides. If it has no end it is the whole text, and the default CR LF
    // stays. The choice is stored, so deleting the first line later does not change it.
    if (lines_.empty() && !end.empty()) lineEnd_ = end;
    lines_.push_back(MakeLine(std::move(body), std::move(end)));
  }
}

std::string ProfileDocument::Text() const {
  std::string text = bom_;
  for (const Line& line : lines_) {
    text += line.text;
    text += line.end;
  }
  return text;
}

// Stores the name and value as offsets into line.text rather than as views, because views into a
// short string would dangle once the Line is moved or the vector grows. For " key = v " the name
// is at 1 with size 3 and the value at 7 with size 1. Any change to a line's text must go through
// here, or the offsets no longer match it.
ProfileDocument::Line ProfileDocument::MakeLine(std::string text, std::string end) {
  Line line{std::move(text), std::move(end)};
  std::string_view raw = line.text;
  // Only the parse stops at the NUL; line.text keeps the bytes after it, so Text() still returns
  // them.
  raw = raw.substr(0, raw.find('\0'));
  std::string_view trimmed = Trim(raw);
  auto place = [&](std::string_view part, size_t& pos, size_t& size) {
    // An empty part may have a null data pointer, which cannot be subtracted from, so it gets
    // position 0.
    pos = part.empty() ? 0 : static_cast<size_t>(part.data() - line.text.data());
    size = part.size();
  };
  if (trimmed.empty()) return line;
  if (trimmed.front() == ';') {
    line.kind = Kind::kComment;
  } else if (trimmed.front() == '[' && trimmed.find(']') != std::string_view::npos) {
    line.kind = Kind::kHeader;
    std::string_view inner = trimmed.substr(1);
    // Searching from the back makes "[a]b] x" the section "a]b". The branch condition has already
    // made sure that a "]" exists.
    place(Trim(inner.substr(0, inner.rfind(']'))), line.namePos, line.nameSize);
    return line;
  } else {
    line.kind = Kind::kEntry;
  }
  // An entry, or a comment, which a key read finds by the same split.
  size_t equals = trimmed.find('=');
  line.hasEquals = equals != std::string_view::npos;
  place(Trim(trimmed.substr(0, equals)), line.namePos, line.nameSize);
  if (line.hasEquals) place(Trim(trimmed.substr(equals + 1)), line.valuePos, line.valueSize);
  return line;
}

// The views point into lines_, so they are valid only until that line is replaced or lines are
// inserted or erased. Callers that edit copy the name into a string first.
ProfileDocument::Parsed ProfileDocument::ParseLine(size_t index) const {
  const Line& line = lines_[index];
  std::string_view text = line.text;
  return {line.kind, text.substr(line.namePos, line.nameSize),
          text.substr(line.valuePos, line.valueSize), line.hasEquals};
}

// Collects the occurrences that have a header; the lines before the first header are never among
// them. For the lines [a], x, [b], [A], y and the section "a" the result is {0, 1, 2} and {3, 4,
// 5}.
std::vector<ProfileDocument::Range> ProfileDocument::RangesOf(std::string_view section) const {
  section = Trim(section);
  std::vector<Range> ranges;
  bool inside = false;
  for (size_t i = 0; i < lines_.size(); ++i) {
    Parsed parsed = ParseLine(i);
    if (parsed.kind != Kind::kHeader) continue;
    // The open range is closed before the name is compared, so two neighbouring headers of the
    // same name give two ranges. A range still open after the loop keeps the end of the text as
    // its last.
    if (inside) ranges.back().last = i;
    inside = SameName(parsed.name, section);
    if (inside) ranges.push_back({i, i + 1, lines_.size()});
  }
  return ranges;
}

bool ProfileDocument::FirstRange(std::string_view section, Range* range) const {
  section = Trim(section);
  bool found = false;
  if (section.empty()) {
    *range = {SIZE_MAX, 0, lines_.size()};
    found = true;
  }
  for (size_t i = 0; i < lines_.size(); ++i) {
    if (ParseLine(i).kind != Kind::kHeader) continue;
    // Once a range is open, the next header of whatever name ends it, including a repeat of the
    // same name.
    if (found) {
      range->last = i;
      return true;
    }
    if (SameName(ParseLine(i).name, section)) {
      *range = {i, i + 1, lines_.size()};
      found = true;
    }
  }
  return found;
}

size_t ProfileDocument::FindKey(std::string_view section, std::string_view key) const {
  key = Trim(key);
  Range range;
  if (!FirstRange(section, &range)) return SIZE_MAX;
  for (size_t i = range.first; i < range.last; ++i) {
    Parsed parsed = ParseLine(i);
    // A comment's name begins with its ";", so it can match only a key that is given with the
    // semicolon.
    if ((parsed.kind == Kind::kEntry || parsed.kind == Kind::kComment) &&
        SameName(parsed.name, key)) {
      return i;
    }
  }
  return SIZE_MAX;
}

bool ProfileDocument::HasSection(std::string_view section) const {
  Range range;
  return FirstRange(section, &range);
}

bool ProfileDocument::HasKey(std::string_view section, std::string_view key) const {
  return FindKey(section, key) != SIZE_MAX;
}

std::string ProfileDocument::GetString(std::string_view section, std::string_view key,
                                       std::string_view defaultValue, size_t bufferSize) const {
  size_t line = FindKey(section, key);
  // A default loses only its trailing blanks and keeps its quotes; a found value was trimmed on
  // both sides by the parse.
  if (line == SIZE_MAX) return Cut(TrimRight(defaultValue), bufferSize);
  return Cut(Unquote(ParseLine(line).value), bufferSize);
}

std::vector<std::string> ProfileDocument::GetSection(std::string_view section,
                                                     size_t bufferSize) const {
  std::vector<std::string> entries;
  size_t used = 1;  // the final zero
  Range range;
  if (!FirstRange(section, &range)) return entries;
  for (size_t i = range.first; i < range.last; ++i) {
    Parsed parsed = ParseLine(i);
    if (parsed.kind != Kind::kEntry) continue;
    std::string entry(parsed.name);
    if (parsed.hasEquals) {
      entry += '=';
      entry += parsed.value;
    }
    // Stops at the first entry that does not fit, even if a later, shorter one would. "a=1" takes
    // 4 bytes with its zero, so with the final zero it needs a buffer of at least 5.
    if (used + entry.size() + 1 > bufferSize) return entries;
    used += entry.size() + 1;
    entries.push_back(std::move(entry));
  }
  return entries;
}

std::vector<std::string> ProfileDocument::GetSectionNames(size_t bufferSize) const {
  std::vector<std::string> names;
  size_t used = 1;
  for (size_t i = 0; i < lines_.size(); ++i) {
    Parsed parsed = ParseLine(i);
    if (parsed.kind != Kind::kHeader || parsed.name.empty()) continue;
    if (used + parsed.name.size() + 1 > bufferSize) break;
    used += parsed.name.size() + 1;
    names.emplace_back(parsed.name);
  }
  return names;
}

bool ProfileDocument::IsWritableSection(std::string_view section) {
  return !HasLineBreakOrNul(section) && section.find(']') == std::string_view::npos;
}

bool ProfileDocument::IsWritableKey(std::string_view key) {
  if (HasLineBreakOrNul(key) || key.find('=') != std::string_view::npos) return false;
  std::string_view text = Trim(key);
  // The empty test guards front(). An empty key is allowed: it is stored as "=value", which parses
  // as an entry with an empty name.
  return text.empty() || (text.front() != '[' && text.front() != ';');
}

bool ProfileDocument::IsWritableValue(std::string_view value) { return !HasLineBreakOrNul(value); }

std::string ProfileDocument::LineEnd() const { return lineEnd_; }

void ProfileDocument::EndLastLine() {
  if (!lines_.empty() && lines_.back().end.empty()) lines_.back().end = LineEnd();
}

void ProfileDocument::AppendSection(std::string_view section, std::string line) {
  const std::string end = LineEnd();
  // The last line needs an end before anything follows it, or the new header would run on from its
  // text. With the default line end, "a=1" becomes "a=1\r\n\r\n[s]\r\nk=v\r\n". An empty text gets
  // no blank line in front of the header.
  EndLastLine();
  if (!lines_.empty() && ParseLine(lines_.size() - 1).kind != Kind::kBlank) {
    lines_.push_back(MakeLine("", end));
  }
  // Appended piece by piece: "[" + std::string(section) inserts at the front, where GCC
  // 12's optimizer gives a false -Wrestrict on the inlined copy (Release builds).
  std::string header;
  header.reserve(section.size() + 2);
  header.append("[").append(section).append("]");
  lines_.push_back(MakeLine(std::move(header), end));
  lines_.push_back(MakeLine(std::move(line), end));
}

int ProfileDocument::WriteString(std::string_view section, std::string_view key,
                                 std::string_view value) {
  if (!IsWritableSection(section) || !IsWritableKey(key) || !IsWritableValue(value)) {
    return kInvalidText;
  }
  size_t found = FindKey(section, key);
  if (found != SIZE_MAX) {
    // Rebuilds the line from the trimmed name, so "  Key = old" becomes "Key=new"; the blanks
    // around the parts are dropped and the line end is kept.
    std::string text = std::string(ParseLine(found).name) + "=" + std::string(value);
    lines_[found] = MakeLine(std::move(text), lines_[found].end);
    return 0;
  }
  std::string line = std::string(key) + "=" + std::string(value);
  Range range;
  if (!FirstRange(section, &range)) {
    AppendSection(section, std::move(line));
    return 0;
  }
  // After the last entry of the section's first occurrence, the one that reads see, or
  // right after its header.
  size_t at = range.first;
  // Comments and blank lines after the last entry stay behind the new line, so a gap before the
  // next header is preserved.
  for (size_t i = range.first; i < range.last; ++i) {
    if (ParseLine(i).kind == Kind::kEntry) at = i + 1;
  }
  const std::string end = LineEnd();
  // When the new line goes behind an unterminated last line, that line needs an end first. `at` is
  // 0 only for the empty-named section without entries, where no line precedes it.
  if (at > 0 && lines_[at - 1].end.empty()) lines_[at - 1].end = end;
  lines_.insert(lines_.begin() + static_cast<std::ptrdiff_t>(at), MakeLine(std::move(line), end));
  return 0;
}

int ProfileDocument::WriteStrings(std::string_view section, const Entries& entries) {
  if (!IsWritableSection(section)) return kInvalidText;
  // Every entry is checked before the first edit, which is what makes a refusal leave the text
  // untouched.
  for (const auto& [key, value] : entries) {
    if (!IsWritableKey(key) || !IsWritableValue(value)) return kInvalidText;
  }
  if (entries.empty()) return 0;
  size_t next = 0;
  if (!HasSection(section)) {
    // Creates the section with the first entry. The scan below then records that line, so a repeat
    // of its key later in `entries` replaces it.
    WriteString(section, entries[0].first, entries[0].second);
    next = 1;
  }
  // The first line of each key in the section's first occurrence, and where new lines
  // go: after its last entry. Every entry line lies before that point, so inserting there
  // moves none of them.
  std::unordered_map<std::string, size_t> firstLine;
  Range range;
  FirstRange(section, &range);
  size_t at = range.first;
  for (size_t i = range.first; i < range.last; ++i) {
    Parsed parsed = ParseLine(i);
    // Skipping comments finds the same lines as FindKey here, since IsWritableKey has refused keys
    // that begin with ";".
    if (parsed.kind != Kind::kEntry) continue;
    firstLine.try_emplace(LowerCopy(parsed.name), i);
    at = i + 1;
  }
  const std::string end = LineEnd();
  for (; next < entries.size(); ++next) {
    const auto& [key, value] = entries[next];
    // A new key is recorded at the index where its line is about to go, so a later entry with the
    // same key, in whatever case, overwrites that line instead of adding a second one.
    auto [found, isNew] = firstLine.try_emplace(LowerCopy(Trim(key)), at);
    if (!isNew) {
      std::string text = std::string(ParseLine(found->second).name) + "=" + std::string(value);
      lines_[found->second] = MakeLine(std::move(text), lines_[found->second].end);
      continue;
    }
    if (at > 0 && lines_[at - 1].end.empty()) lines_[at - 1].end = end;
    lines_.insert(lines_.begin() + static_cast<std::ptrdiff_t>(at),
                  MakeLine(std::string(key) + "=" + std::string(value), end));
    ++at;
  }
  return 0;
}

int ProfileDocument::DeleteKey(std::string_view section, std::string_view key) {
  if (!IsWritableSection(section)) return kInvalidText;
  key = Trim(key);
  std::vector<Range> ranges = RangesOf(section);
  // From the back, so that earlier indexes stay valid.
  for (auto range = ranges.rbegin(); range != ranges.rend(); ++range) {
    // `last` is exclusive, and the decrement after the comparison makes the first index visited
    // last - 1. Comments are left alone, although a key read can find them. No match is still a
    // success.
    for (size_t i = range->last; i-- > range->first;) {
      Parsed parsed = ParseLine(i);
      if (parsed.kind == Kind::kEntry && SameName(parsed.name, key)) {
        lines_.erase(lines_.begin() + static_cast<std::ptrdiff_t>(i));
      }
    }
  }
  return 0;
}

int ProfileDocument::DeleteSection(std::string_view section) {
  std::vector<Range> ranges = RangesOf(section);
  for (auto range = ranges.rbegin(); range != ranges.rend(); ++range) {
    // Erases from the header up to the next one, so comments and blank lines in between go too.
    lines_.erase(lines_.begin() + static_cast<std::ptrdiff_t>(range->header),
                 lines_.begin() + static_cast<std::ptrdiff_t>(range->last));
  }
  return 0;
}

void ProfileDocument::DeleteAllSections() {
  for (size_t i = 0; i < lines_.size(); ++i) {
    if (ParseLine(i).kind == Kind::kHeader) {
      // Everything from the first header on belongs to some section, so one erase is enough.
      lines_.erase(lines_.begin() + static_cast<std::ptrdiff_t>(i), lines_.end());
      return;
    }
  }
}

}  // namespace quovara
