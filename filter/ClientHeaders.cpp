// ClientHeaders: finding a client's spellings of the 20 header names and removing them.
#include "filter/ClientHeaders.h"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <memory>
#include <new>

#include "platform/AsciiText.h"

namespace quovara {
namespace {

// True when the request may carry the header `name`. A buffer of no bytes makes GetHeader
// fail for a header that is there and store the size its value needs, and leaves the size
// alone for one that is not. A host without GetHeader cannot tell, so every name counts.
bool MayCarry(HTTP_FILTER_CONTEXT* pfc, HTTP_FILTER_PREPROC_HEADERS* headers, char* name) {
  if (headers->GetHeader == nullptr) return true;
  char none[1];
  DWORD size = 0;
  return headers->GetHeader(pfc, name, none, &size) != FALSE || size != 0;
}

}  // namespace

// Writes spelling `spelling` ("X-Country_Short:") into `name`.
void SpellingText(Spelling spelling, char (&name)[kHeaderNameSize]) {
  const char* own = kHeaderFields[spelling.field].name;
  unsigned bit = 0;
  size_t i = 0;
  for (; own[i] != '\0'; ++i) {
    name[i] = own[i];
    if (own[i] == '-' && (spelling.mix >> bit++ & 1) != 0) name[i] = '_';
  }
  name[i] = '\0';
}

// The spelling that a request header name (without ":") is, letters in any case; false
// for a name that spells none of the 20.
bool SpellingOf(std::string_view name, Spelling* spelling) {
  // Most names fail at once: every one of the 20 opens with "X-" and is 13 bytes or more.
  if (name.size() < 13 || (name[0] | 0x20) != 'x' || (name[1] != '-' && name[1] != '_')) {
    return false;
  }
  // And each goes on "Country" and a separator, which other "X-" names (X-Forwarded-For)
  // fail before the table is walked.
  static_assert([] {
    for (const HeaderField& field : kHeaderFields) {
      if (std::string_view(field.name).substr(0, 10) != "X-Country-") return false;
    }
    return true;
  }());
  if (!ascii::EqualNoCase(name.substr(2, 7), "country") || (name[9] != '-' && name[9] != '_')) {
    return false;
  }
  for (size_t field = 0; field < std::size(kHeaderFields); ++field) {
    const std::string_view own = kHeaderFields[field].name;
    if (own.size() != name.size() + 1) continue;
    unsigned mix = 0, bit = 0;
    size_t i = 0;
    for (; i < name.size(); ++i) {
      if (own[i] == '-') {
        if (name[i] != '-' && name[i] != '_') break;
        if (name[i] == '_') mix |= 1u << bit;
        ++bit;
      } else if (ascii::ToLower(name[i]) != ascii::ToLower(own[i])) {
        break;
      }
    }
    if (i == name.size()) {
      *spelling = {static_cast<uint8_t>(field), static_cast<uint8_t>(mix)};
      return true;
    }
  }
  return false;
}

ClientHeaders::ClientHeaders(HTTP_FILTER_CONTEXT* pfc, HTTP_FILTER_PREPROC_HEADERS* headers)
    : pfc_(pfc), headers_(headers) {
  if (headers_ == nullptr || headers_->SetHeader == nullptr) return;
  char buffer[kRawSize];
  DWORD size = sizeof buffer;
  if (Read(buffer, &size)) {
    known_ = Find(std::string_view(buffer, strnlen(buffer, sizeof buffer)));
    return;
  }
  if (size <= sizeof buffer) return;  // no ALL_RAW here
  const DWORD needed = size;
  const std::unique_ptr<char[]> large(new (std::nothrow) char[needed]);
  if (large != nullptr && Read(large.get(), &size)) {
    known_ = Find(std::string_view(large.get(), strnlen(large.get(), std::min(size, needed))));
  }
}

void ClientHeaders::Remove(bool ownSet) const {
  if (headers_ == nullptr || headers_->SetHeader == nullptr) return;
  char name[kHeaderNameSize];
  char empty[] = "";
  if (known_) {
    for (size_t i = 0; i < count_; ++i) {
      if (ownSet && found_[i].mix == 0) continue;
      SpellingText(found_[i], name);
      headers_->SetHeader(pfc_, name, empty);
    }
    return;
  }
  for (uint8_t field = 0; field < std::size(kHeaderFields); ++field) {
    const char* own = kHeaderFields[field].name;
    const auto separators = std::count(own, own + std::strlen(own), '-');
    for (unsigned mix = ownSet ? 1 : 0; mix < (1u << separators); ++mix) {
      SpellingText({field, static_cast<uint8_t>(mix)}, name);
      if (MayCarry(pfc_, headers_, name)) headers_->SetHeader(pfc_, name, empty);
    }
  }
}

bool ClientHeaders::Read(char* buffer, DWORD* size) const {
  if (pfc_->GetServerVariable == nullptr) return false;
  return pfc_->GetServerVariable(pfc_, const_cast<char*>("ALL_RAW"), buffer, size) != FALSE;
}

bool ClientHeaders::Find(std::string_view raw) {
  while (!raw.empty()) {
    const size_t end = raw.find('\n');
    const std::string_view line = raw.substr(0, end);
    raw = end == std::string_view::npos ? std::string_view() : raw.substr(end + 1);
    // Every one of the 20 opens with "X": most lines are passed over at their first byte.
    if (line.empty() || (line[0] | 0x20) != 'x') continue;
    Spelling spelling;
    if (!SpellingOf(line.substr(0, line.find(':')), &spelling)) continue;
    if (count_ == kMaxFound) return false;
    found_[count_++] = spelling;
  }
  return true;
}

}  // namespace quovara
