// GeoDatabaseWriter: index rows and interned texts in memory, written in one pass.
//
// File layout: a 64-byte header (index at position 65), the index of rowCount rows and
// the closing row, then the text area. Rows keep text offsets relative to the text
// area while ranges are added; the text area's place is known only when the last row
// is in, so the pointer columns are rebased as the rows are written out.
#include "geodb/GeoDatabaseWriter.h"

#include <sys/stat.h>

#include <bit>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <functional>
#include <iterator>
#include <memory>
#include <type_traits>
#include <vector>

#include "geodb/ColumnTable.h"
#include "geodb/GeoRecord.h"
#include "platform/AtomicFile.h"

namespace quovara {
namespace {

constexpr uint32_t kHeaderSize = 64;
constexpr uint64_t kMaxFileSize = 0xFFFFFFFFull;  // positions are 32-bit
constexpr size_t kMaxText = 255;
constexpr size_t kCountryCodeSlot = 2;  // the name stands 3 bytes behind the pointer

bool IsValidType(int type) { return type >= 1 && type <= 24; }

// The family's last address: 255.255.255.255, or the IPv6 all-ones address.
UInt128 TopAddress(bool ipv6) { return ipv6 ? UInt128{~0ull, ~0ull} : UInt128{0, 0xFFFFFFFFull}; }

// What the writer needs to know of a record field: its column-table row (both country
// fields share one) and where its value stands for the column.
struct FieldLayout {
  ColumnField row;
  FieldPlace place;
};

constexpr FieldLayout FIELD_LAYOUTS[] = {
#define QUOVARA_RECORD_FIELD(field, member, type, place, mask, bit, lookup, header, tool, row) \
  {row, FieldPlace::place},
#include "geodb/RecordFields.def"
};
static_assert(std::size(FIELD_LAYOUTS) == kGeoFieldCount);

const FieldLayout& LayoutOf(GeoField field) { return FIELD_LAYOUTS[static_cast<int>(field)]; }

const std::string* TextValue(const std::string& text) { return &text; }
const std::string* TextValue(const float&) { return nullptr; }

// The text of a field, or none for the two numbers.
const std::string* TextOf(const GeoRangeValues& v, GeoField field) {
  switch (field) {
#define QUOVARA_RECORD_FIELD(field, member, ...) \
  case GeoField::field:                          \
    return TextValue(v.member);
#include "geodb/RecordFields.def"
  }
  return nullptr;
}

float NumberValue(const std::string&) { return 0; }
float NumberValue(const float& number) { return number; }

// The number of a field stored as the number itself, or 0 for a text.
float NumberOf(const GeoRangeValues& v, GeoField field) {
  switch (field) {
#define QUOVARA_RECORD_FIELD(field, member, ...) \
  case GeoField::field:                          \
    return NumberValue(v.member);
#include "geodb/RecordFields.def"
  }
  return 0;
}

// A field's value in a row that fills a gap between ranges: "-" for a text, 0 for a
// number (as a text where the number is stored as one).
// (One character assigned as a count and a char: assigning the literal makes GCC 12's
// optimizer give a false -Wrestrict on the inlined copy in Release builds.)
void SetGapValue(std::string* value, bool number) { value->assign(1, number ? '0' : '-'); }
void SetGapValue(float* value, bool) { *value = 0; }

void PutUInt32(char* out, uint32_t value) {
  out[0] = static_cast<char>(value & 0xFF);
  out[1] = static_cast<char>((value >> 8) & 0xFF);
  out[2] = static_cast<char>((value >> 16) & 0xFF);
  out[3] = static_cast<char>((value >> 24) & 0xFF);
}

UInt128 Successor(UInt128 n) {
  UInt128 r = n;
  if (++r.low == 0) ++r.high;
  return r;
}

// The text area: each distinct stored byte sequence (a length-prefixed text, or a
// country slot of code and name) appears once; a hash table maps bytes to offsets.
class TextArea {
 public:
  // The offset of `blob` within the area, adding it when new. False when the area
  // would pass `limit` bytes.
  bool Intern(std::string_view blob, uint64_t limit, uint32_t* offset) {
    if (used_ * 2 >= slots_.size()) Grow();
    size_t mask = slots_.size() - 1;
    size_t hash = Hash(blob);
    uint32_t tag = static_cast<uint32_t>(hash >> 32);
    for (size_t i = hash & mask;; i = (i + 1) & mask) {
      Slot& s = slots_[i];
      if (s.length == 0) {
        if (bytes_.size() + blob.size() > limit) return false;
        s = Slot{static_cast<uint32_t>(bytes_.size()), static_cast<uint32_t>(blob.size()), tag};
        bytes_.append(blob);
        ++used_;
        *offset = s.offset;
        return true;
      }
      if (s.tag == tag && s.length == blob.size() &&
          std::memcmp(bytes_.data() + s.offset, blob.data(), blob.size()) == 0) {
        *offset = s.offset;
        return true;
      }
    }
  }

  const std::string& bytes() const { return bytes_; }

 private:
  struct Slot {
    uint32_t offset = 0;
    uint32_t length = 0;  // 0: empty (every blob has at least its length byte)
    uint32_t tag = 0;     // high bits of the hash, to skip most byte comparisons
  };

  static size_t Hash(std::string_view blob) { return std::hash<std::string_view>{}(blob); }

  void Grow() {
    std::vector<Slot> old = std::move(slots_);
    slots_.assign(old.empty() ? 1024 : old.size() * 2, Slot{});
    size_t mask = slots_.size() - 1;
    for (const Slot& s : old) {
      if (s.length == 0) continue;
      size_t i =
          Hash(std::string_view(bytes_.data() + s.offset, s.length)) & mask;  // rehash: same tag
      while (slots_[i].length != 0) i = (i + 1) & mask;
      slots_[i] = s;
    }
  }

  std::string bytes_;
  std::vector<Slot> slots_;
  size_t used_ = 0;
};

// The index rows as they are added, in blocks of a fixed number of whole rows, so that
// growing never copies: a vector's doubling holds the old and the new array at once, half
// as much again as the rows themselves at the moment of the copy.
class RowStore {
 public:
  explicit RowStore(size_t rowWords) : blockWords_(rowWords * kBlockRows) {}

  // The words stored.
  size_t size() const { return size_; }
  void push_back(uint32_t word) {
    if (size_ == blocks_.size() * blockWords_)
      blocks_.push_back(std::make_unique_for_overwrite<uint32_t[]>(blockWords_));
    blocks_[size_ / blockWords_][size_ % blockWords_] = word;
    ++size_;
  }
  // Drops the words from `words` on (a row that could not be added whole).
  void shrink(size_t words) {
    size_ = words < size_ ? words : size_;
    blocks_.resize((size_ + blockWords_ - 1) / blockWords_);
  }
  // The first word of row `r` of `rowWords` words; a row never spans two blocks.
  const uint32_t* row(size_t r, size_t rowWords) const {
    const size_t at = r * rowWords;
    return blocks_[at / blockWords_].get() + at % blockWords_;
  }

 private:
  static constexpr size_t kBlockRows = 32768;
  size_t blockWords_;
  std::vector<std::unique_ptr<uint32_t[]>> blocks_;
  size_t size_ = 0;
};

}  // namespace

struct GeoDatabaseWriter::State {
  int type = 0;
  bool ipv6 = false;
  int columns = 0;     // databaseColumn
  int startWords = 1;  // 32-bit words of a range start: 1 (IPv4) or 4 (IPv6)
  int rowWords = 0;    // 32-bit words per row
  uint8_t year = 0, month = 1, day = 1;
  // For columns 2.. of a row: the field stored there (the country column holds the
  // country code's field).
  std::vector<GeoField> columnField;
  RowStore rows{1};  // rowWords per row; text pointers relative to the area
  TextArea texts;
  bool hasRange = false;
  UInt128 lastStart, lastEnd;  // the previous range, inclusive
  bool endedAtTop = false;     // the last address alone was given (and left out)
  std::string scratch;

  uint32_t RowCount() const { return static_cast<uint32_t>(rows.size() / rowWords); }
  uint64_t IndexBytes(uint64_t rowCount) const { return (rowCount + 1) * rowWords * 4; }
  uint64_t TextLimit() const { return kMaxFileSize - kHeaderSize - IndexBytes(RowCount() + 2); }
  bool IsPointerColumn(int c) const {
    return LayoutOf(columnField[c - 2]).place != FieldPlace::kColumn;
  }

  GeoWriteStatus Check(const GeoRangeValues& v) const;
  bool InternText(std::string_view text, uint32_t* offset);
  bool InternCountry(std::string_view code, std::string_view name, uint32_t* offset);
  GeoWriteStatus AppendRow(UInt128 start, const GeoRangeValues& v);
  void AppendStart(UInt128 start);
  template <class Sink>
  void Emit(Sink& sink) const;
};

GeoWriteStatus GeoDatabaseWriter::State::Check(const GeoRangeValues& v) const {
  if (v.countryShort.size() > kCountryCodeSlot) return GeoWriteStatus::kCountryCodeTooLong;
  for (int f = 0; f < kGeoFieldCount; ++f) {
    GeoField field = static_cast<GeoField>(f);
    const std::string* text = TextOf(v, field);
    if (text && Column(type, field) != 0 && text->size() > kMaxText)
      return GeoWriteStatus::kTextTooLong;
  }
  if (RowCount() + 3ull > 0xFFFFFFFFull || kHeaderSize + IndexBytes(RowCount() + 2) > kMaxFileSize)
    return GeoWriteStatus::kFileTooLarge;
  return GeoWriteStatus::kOk;
}

bool GeoDatabaseWriter::State::InternText(std::string_view text, uint32_t* offset) {
  scratch.assign(1, static_cast<char>(text.size()));
  scratch.append(text);
  return texts.Intern(scratch, TextLimit(), offset);
}

bool GeoDatabaseWriter::State::InternCountry(std::string_view code, std::string_view name,
                                             uint32_t* offset) {
  scratch.assign(1, static_cast<char>(code.size()));
  scratch.append(code);
  scratch.resize(1 + kCountryCodeSlot, '\0');
  scratch.push_back(static_cast<char>(name.size()));
  scratch.append(name);
  return texts.Intern(scratch, TextLimit(), offset);
}

void GeoDatabaseWriter::State::AppendStart(UInt128 start) {
  if (!ipv6) {
    rows.push_back(static_cast<uint32_t>(start.low));
    return;
  }
  rows.push_back(static_cast<uint32_t>(start.low));
  rows.push_back(static_cast<uint32_t>(start.low >> 32));
  rows.push_back(static_cast<uint32_t>(start.high));
  rows.push_back(static_cast<uint32_t>(start.high >> 32));
}

GeoWriteStatus GeoDatabaseWriter::State::AppendRow(UInt128 start, const GeoRangeValues& v) {
  size_t mark = rows.size();
  AppendStart(start);
  for (int c = 2; c <= columns; ++c) {
    GeoField field = columnField[c - 2];
    FieldPlace place = LayoutOf(field).place;
    uint32_t value = 0;
    bool ok = true;
    if (place == FieldPlace::kColumn) {
      value = std::bit_cast<uint32_t>(NumberOf(v, field));
    } else if (place == FieldPlace::kCountryCode) {
      ok = InternCountry(v.countryShort, v.countryLong, &value);
    } else {
      ok = InternText(*TextOf(v, field), &value);
    }
    if (!ok) {
      rows.shrink(mark);
      return GeoWriteStatus::kFileTooLarge;
    }
    rows.push_back(value);
  }
  return GeoWriteStatus::kOk;
}

template <class Sink>
void GeoDatabaseWriter::State::Emit(Sink& sink) const {
  uint32_t rowCount = RowCount();
  uint64_t textBase = kHeaderSize + IndexBytes(rowCount);
  char header[kHeaderSize] = {};
  header[0] = static_cast<char>(type);
  header[1] = static_cast<char>(columns);
  header[2] = static_cast<char>(year);
  header[3] = static_cast<char>(month);
  header[4] = static_cast<char>(day);
  PutUInt32(header + 5, rowCount);
  PutUInt32(header + 9, kHeaderSize + 1);
  PutUInt32(header + 13, ipv6 ? 1 : 0);
  sink(header, sizeof header);

  std::vector<bool> pointer(columns + 1, false);
  for (int c = 2; c <= columns; ++c) pointer[c] = IsPointerColumn(c);
  std::string chunk;
  chunk.reserve(1 << 20);
  char word[4];
  for (size_t r = 0; r < rowCount; ++r) {
    const uint32_t* row = rows.row(r, rowWords);
    for (int w = 0; w < rowWords; ++w) {
      int c = w < startWords ? 1 : w - startWords + 2;
      uint32_t value = row[w];
      if (c >= 2 && pointer[c]) value += static_cast<uint32_t>(textBase);
      PutUInt32(word, value);
      chunk.append(word, 4);
    }
    if (chunk.size() >= (1 << 20) - 256) {
      sink(chunk.data(), chunk.size());
      chunk.clear();
    }
  }
  // The closing row: the end of the last range; its other columns are never read.
  UInt128 end;
  if (hasRange) {
    UInt128 top = TopAddress(ipv6);
    end = lastEnd == top ? top : Successor(lastEnd);
  }
  uint32_t startWordsOut[4] = {static_cast<uint32_t>(end.low), static_cast<uint32_t>(end.low >> 32),
                               static_cast<uint32_t>(end.high),
                               static_cast<uint32_t>(end.high >> 32)};
  for (int w = 0; w < rowWords; ++w) {
    PutUInt32(word, w < startWords ? startWordsOut[w] : 0);
    chunk.append(word, 4);
  }
  sink(chunk.data(), chunk.size());
  sink(texts.bytes().data(), texts.bytes().size());
}

const char* GeoWriteStatusText(GeoWriteStatus status) {
  switch (status) {
    case GeoWriteStatus::kOk:
      return "ok";
    case GeoWriteStatus::kBadType:
      return "the database type must be 1 to 24";
    case GeoWriteStatus::kNotIPv4:
      return "an IPv6 address in an IPv4 database";
    case GeoWriteStatus::kFirstAfterLast:
      return "the first address is after the last";
    case GeoWriteStatus::kOutOfOrder:
      return "ranges out of order (this range starts before the previous one)";
    case GeoWriteStatus::kOverlap:
      return "ranges overlap (this range starts inside the previous one)";
    case GeoWriteStatus::kTextTooLong:
      return "a text longer than 255 bytes";
    case GeoWriteStatus::kCountryCodeTooLong:
      return "a country code longer than 2 bytes";
    case GeoWriteStatus::kFileTooLarge:
      return "the database would exceed 4 GiB";
    case GeoWriteStatus::kNeverFound:
      return "a range of the last address alone, which no lookup finds (a range ends where "
             "the next row starts), is left out";
  }
  return "unknown error";
}

GeoDatabaseWriter::GeoDatabaseWriter(int databaseType, bool ipv6)
    : state_(std::make_unique<State>()) {
  State& s = *state_;
  s.type = IsValidType(databaseType) ? databaseType : 0;
  s.ipv6 = ipv6;
  s.columns = ColumnCount(s.type);
  s.startWords = ipv6 ? 4 : 1;
  s.rowWords = s.startWords + (s.columns > 0 ? s.columns - 1 : 0);
  s.rows = RowStore(static_cast<size_t>(s.rowWords));
  s.columnField.assign(s.columns > 1 ? s.columns - 1 : 0, GeoField::kCountryShort);
  for (int f = 0; f < kGeoFieldCount; ++f) {
    GeoField field = static_cast<GeoField>(f);
    // The country name stands in the code's column, which holds the code's field.
    int c = LayoutOf(field).place == FieldPlace::kCountryName ? 0 : Column(s.type, field);
    if (c >= 2) s.columnField[c - 2] = field;
  }
}

GeoDatabaseWriter::~GeoDatabaseWriter() = default;

bool GeoDatabaseWriter::IsValid() const { return state_->type != 0; }

void GeoDatabaseWriter::SetDate(int year, int month, int day) {
  state_->year = static_cast<uint8_t>(year - 2000);
  state_->month = static_cast<uint8_t>(month);
  state_->day = static_cast<uint8_t>(day);
}

GeoWriteStatus GeoDatabaseWriter::AddRange(UInt128 first, UInt128 last,
                                           const GeoRangeValues& values) {
  State& s = *state_;
  if (!IsValid()) return GeoWriteStatus::kBadType;
  if (!s.ipv6 &&
      (first.high != 0 || last.high != 0 || first.low > 0xFFFFFFFFull || last.low > 0xFFFFFFFFull))
    return GeoWriteStatus::kNotIPv4;
  if (first > last) return GeoWriteStatus::kFirstAfterLast;
  const UInt128 top = TopAddress(s.ipv6);
  if (s.endedAtTop) return first < top ? GeoWriteStatus::kOutOfOrder : GeoWriteStatus::kOverlap;
  if (s.hasRange && first < s.lastStart) return GeoWriteStatus::kOutOfOrder;
  if (s.hasRange && first <= s.lastEnd) return GeoWriteStatus::kOverlap;
  if (GeoWriteStatus st = s.Check(values); st != GeoWriteStatus::kOk) return st;
  // Its row would start where the closing row starts: the range would hold no address.
  if (first == top) {
    s.endedAtTop = true;
    return GeoWriteStatus::kNeverFound;
  }

  size_t mark = s.rows.size();
  if (s.hasRange && first != Successor(s.lastEnd)) {
    GeoRangeValues gap;
#define QUOVARA_RECORD_FIELD(field, member, type, ...) \
  SetGapValue(&gap.member, std::is_same_v<type, float>);
#include "geodb/RecordFields.def"
    if (GeoWriteStatus st = s.AppendRow(Successor(s.lastEnd), gap); st != GeoWriteStatus::kOk)
      return st;
  }
  if (GeoWriteStatus st = s.AppendRow(first, values); st != GeoWriteStatus::kOk) {
    s.rows.shrink(mark);
    return st;
  }
  s.hasRange = true;
  s.lastStart = first;
  s.lastEnd = last;
  return GeoWriteStatus::kOk;
}

GeoWriteStatus GeoDatabaseWriter::AddRange(uint32_t first, uint32_t last,
                                           const GeoRangeValues& values) {
  return AddRange(UInt128{0, first}, UInt128{0, last}, values);
}

uint32_t GeoDatabaseWriter::RowCount() const { return state_->RowCount(); }

namespace {

// The refusal of every file operation of a writer of no valid type.
Status BadType() { return Status::InvalidArgument(GeoWriteStatusText(GeoWriteStatus::kBadType)); }

// What a file that is not regular is, for an error message.
const char* KindOf(mode_t mode) {
  if (S_ISDIR(mode)) return "a folder";
  if (S_ISFIFO(mode)) return "a FIFO";
  if (S_ISCHR(mode)) return "a character device";
  if (S_ISBLK(mode)) return "a block device";
  if (S_ISSOCK(mode)) return "a socket";
  return "a special file";
}

}  // namespace

Status GeoDatabaseWriter::Serialize(std::string* bytes) const {
  if (!IsValid()) return BadType();
  bytes->clear();
  auto sink = [bytes](const char* data, size_t size) { bytes->append(data, size); };
  state_->Emit(sink);
  return Status::OK();
}

Status GeoDatabaseWriter::CheckDestination(const std::string& path) {
  struct stat st {};
  // stat follows a symbolic link: what counts is the file the link names.
  if (stat(path.c_str(), &st) != 0 || S_ISREG(st.st_mode)) return Status::OK();
  return Status::InvalidArgument("cannot write " + path + ": it is " + KindOf(st.st_mode) +
                                 ", not a regular file; nothing was changed");
}

Status GeoDatabaseWriter::Write(const std::string& path) const {
  if (!IsValid()) return BadType();
  if (Status status = CheckDestination(path); !status.ok()) return status;
  const int rc = AtomicFile().ReplaceFrom(path, [this](const AtomicFile::Sink& write) {
    int failure = 0;
    auto sink = [&write, &failure](const char* data, size_t size) {
      if (failure == 0) failure = write(std::string_view(data, size));
    };
    state_->Emit(sink);
    return failure;
  });
  if (rc == 0) return Status::OK();
  // Something that is not a regular file may have taken the file's place since the check.
  if (rc == EISDIR || rc == EINVAL) {
    if (Status status = CheckDestination(path); !status.ok()) return status;
  }
  return Status::SystemError("cannot write " + path, rc);
}

Status GeoDatabaseWriter::WriteTo(std::FILE* file) const {
  if (!IsValid()) return BadType();
  int failure = 0;
  auto sink = [file, &failure](const char* data, size_t size) {
    if (failure != 0 || size == 0) return;
    errno = 0;
    if (std::fwrite(data, 1, size, file) != size) failure = errno != 0 ? errno : EIO;
  };
  state_->Emit(sink);
  errno = 0;
  if (std::fflush(file) != 0 && failure == 0) failure = errno != 0 ? errno : EIO;
  if (failure == 0) return Status::OK();
  return Status::SystemError("cannot write the database", failure);
}

int GeoDatabaseWriter::Column(int databaseType, GeoField field) {
  if (!IsValidType(databaseType)) return 0;
  return FieldColumn(LayoutOf(field).row, static_cast<uint8_t>(databaseType));
}

int GeoDatabaseWriter::ColumnCount(int databaseType) {
  return IsValidType(databaseType) ? HighestColumn(static_cast<uint8_t>(databaseType)) : 0;
}

}  // namespace quovara
