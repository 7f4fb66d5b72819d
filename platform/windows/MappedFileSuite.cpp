// MappedFileSuite: the Win32 side of MappedFile (MappedFile_win32.cpp) run under Wine:
// mapped and positional reads give the same bytes and zeros past the end, from several
// threads at once; an empty file, a folder and a missing file open as on POSIX; a mapped
// file cannot be replaced until it is closed.
//
//   MappedFileSuite.exe NAME FOLDER
//
// Prints one "PASS case" or "FAIL case: why" line per case and last "NAME: SUITE PASSED"
// only when all passed.
#include <windows.h>

#include <cerrno>
#include <cstdio>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/MappedFile.h"
#include "platform/testing/SuiteTally.h"

namespace quovara {
namespace {

struct Suite {
  std::string name;
  std::string folder;
  SuiteTally tally;  // the case lines and the summary

  std::string Write(const std::string& file, const std::string& bytes) const {
    const std::string path = folder + "\\" + file;
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
    return path;
  }
};

std::string Read(const MappedFile& file, uint64_t offset, size_t count) {
  std::string bytes(count, '?');
  file.Read(offset, bytes.data(), count);
  return bytes;
}

void Reads(Suite& suite, bool map) {
  const std::string label = map ? "Mapped" : "PositionalReads";
  MappedFile file;
  std::string why;
  if (!file.Open(suite.Write("ten.bin", "0123456789").c_str(), map)) why = "cannot open";
  if (why.empty() && file.IsMapped() != map) why = "IsMapped is wrong";
  if (why.empty() && file.Size() != 10) why = "size " + std::to_string(file.Size());
  const struct {
    uint64_t offset;
    size_t count;
    std::string expected;
  } cases[] = {{0, 10, "0123456789"},
               {3, 4, "3456"},
               {8, 4, std::string("89\0\0", 4)},
               {10, 2, std::string(2, '\0')},
               {uint64_t{1} << 40, 3, std::string(3, '\0')},
               {~uint64_t{0}, 2, std::string(2, '\0')}};
  for (const auto& c : cases) {
    if (why.empty() && Read(file, c.offset, c.count) != c.expected) {
      why = "the read at " + std::to_string(c.offset) + " is wrong";
    }
  }
  // Threads reading at once never see each other's offsets.
  std::vector<std::thread> threads;
  std::vector<int> wrong(8, 0);
  for (int t = 0; t < 8; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < 2000; ++i) {
        const uint64_t at = static_cast<uint64_t>((t + i) % 10);
        char byte = 0;
        file.Read(at, &byte, 1);
        if (byte != static_cast<char>('0' + at)) ++wrong[t];
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  for (int count : wrong) {
    if (why.empty() && count != 0) why = "a thread read a wrong byte";
  }
  file.Close();
  if (why.empty() && file.IsOpen()) why = "still open after Close";
  suite.tally.Report("MappedFile/" + label, why);
}

void Opens(Suite& suite) {
  std::string why;
  MappedFile file;
  if (!file.Open(suite.Write("empty.bin", "").c_str())) why = "an empty file does not open";
  if (why.empty() && (file.IsMapped() || file.Size() != 0)) why = "an empty file is mapped";
  if (why.empty() && Read(file, 0, 2) != std::string(2, '\0')) why = "an empty file reads bytes";
  suite.tally.Report("MappedFile/EmptyFileOpensUnmapped", why);

  why.clear();
  errno = 0;
  if (file.Open(suite.folder.c_str())) why = "a folder opens";
  if (why.empty() && errno != EISDIR) why = "errno " + std::to_string(errno) + " for a folder";
  suite.tally.Report("MappedFile/FolderIsRefusedWithEISDIR", why);

  why.clear();
  errno = 0;
  if (file.Open((suite.folder + "\\missing.bin").c_str())) why = "a missing file opens";
  if (why.empty() && errno != ENOENT) why = "errno " + std::to_string(errno) + " for no file";
  suite.tally.Report("MappedFile/MissingFileIsRefusedWithENOENT", why);
}

// Windows keeps a file with a mapped view in place: renaming a new file over it is
// refused and the reads go on (the database is replaced while the web server is stopped).
void MappedFileStaysInPlace(Suite& suite) {
  std::string why;
  const std::string path = suite.Write("mapped.bin", "old bytes");
  MappedFile file;
  if (!file.Open(path.c_str())) why = "cannot open";
  if (why.empty() && !file.IsMapped()) why = "not mapped";
  const std::string fresh = suite.Write("fresh.bin", "new bytes");
  if (why.empty() && MoveFileExA(fresh.c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING)) {
    why = "a file was renamed over a mapped one";
  }
  if (why.empty() && Read(file, 0, 9) != "old bytes") why = "the open file changed";
  file.Close();
  if (why.empty() && !MoveFileExA(fresh.c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING)) {
    why = "the rename fails after Close, error " + std::to_string(GetLastError());
  }
  suite.tally.Report("MappedFile/MappedFileStaysInPlaceUntilClosed", why);
}

}  // namespace
}  // namespace quovara

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: MappedFileSuite NAME FOLDER\n");
    return 2;
  }
  quovara::Suite suite{argv[1], argv[2], {}};
  quovara::Reads(suite, true);
  quovara::Reads(suite, false);
  quovara::Opens(suite);
  quovara::MappedFileStaysInPlace(suite);
  return suite.tally.Finish(suite.name);
}
