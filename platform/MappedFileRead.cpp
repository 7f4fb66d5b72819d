// MappedFile's reads past the map, the same on every platform: the mapped bytes when there
// is a map, else positional reads through the platform's ReadAt (see MappedFile.h).
#include "platform/MappedFile.h"

namespace quovara {

void MappedFile::ReadSlow(uint64_t offset, void* dest, size_t count) const {
  auto* out = static_cast<unsigned char*>(dest);
  std::memset(out, 0, count);
  if (data_ != nullptr) {
    if (offset >= size_) return;
    uint64_t available = size_ - offset;
    // The bytes left in the map, where fewer than `count` (and so within size_t).
    size_t copied = count < available ? count : static_cast<size_t>(available);
    std::memcpy(out, data_ + offset, copied);
    return;
  }
  if (fd_ < 0) return;
  // Without a map: positional reads, which never move a shared file position.
  size_t done = 0;
  while (done < count) {
    uint64_t at = offset + done;
    if (at < offset) return;
    size_t got = ReadAt(at, out + done, count - done);
    if (got == 0) return;
    done += got;
  }
}

}  // namespace quovara
