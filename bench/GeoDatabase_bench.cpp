// Lookup speed of the database reader on large type-24 files: 3,000,000 IPv4 ranges and
// 1,000,000 IPv6 ranges, built by GeoDatabaseWriter into a temporary folder at start.
// Each file is then written out and dropped from the page cache before it is opened, so
// that the reader maps it as a server finds its database at start: at rest on disk, not
// in the small pages that the writer's own writes left in the cache.
// Before the runs, every prepared address is looked up once, so that the pages of the
// index are in memory and the runs time a server's steady state, not its first
// page faults. Each iteration looks up one random address (from a prepared list) and
// frees the record; the _PerLookup runs also time every lookup and report their median
// as median_ns; the _NoIndex runs search the same files without the kept first steps
// (DropSearchIndex), for comparison. The _Open runs open and close a file whose pages
// are in the page cache. BM_MemoryLatency gives the machine's own latency of a load
// beyond the L2 cache and from memory, for comparing runs of different days.
// With QUOVARA_BENCH_FILE naming a database file (the real country ranges, say), the
// BM_File_ runs look random addresses of its family up in it.
//
//   quovara_geodb_bench --benchmark_repetitions=10 --benchmark_report_aggregates_only=true
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstdio>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "geodb/GeoDatabase.h"
#include "geodb/GeoDatabaseInternal.h"
#include "geodb/GeoDatabaseWriter.h"

namespace quovara {
namespace {

constexpr uint32_t kIPv4Ranges = 3000000;
constexpr uint32_t kIPv6Ranges = 1000000;
constexpr size_t kAddresses = 1 << 20;

// Pools of distinct texts, shared by many ranges as in a real file.
struct TextPools {
  explicit TextPools(std::mt19937_64& random) {
    auto fill = [&](std::vector<std::string>& pool, size_t count, const char* prefix) {
      for (size_t i = 0; i < count; ++i)
        pool.push_back(prefix + std::to_string(random() % 100000000));
    };
    for (int i = 0; i < 250; ++i) {
      codes.push_back({static_cast<char>('A' + i / 26 % 26), static_cast<char>('A' + i % 26)});
    }
    fill(countries, 250, "Country ");
    fill(regions, 4000, "Region ");
    fill(cities, 60000, "City of ");
    fill(isps, 20000, "Provider Networks ");
    fill(domains, 20000, "example-");
    fill(zips, 30000, "");
    fill(small, 500, "");
  }
  std::vector<std::string> codes, countries, regions, cities, isps, domains, zips, small;
};

GeoRangeValues RandomValues(const TextPools& p, std::mt19937_64& random) {
  auto pick = [&](const std::vector<std::string>& pool) -> std::string_view {
    return pool[random() % pool.size()];
  };
  GeoRangeValues v;
  size_t country = random() % p.codes.size();
  v.countryShort = p.codes[country];
  v.countryLong = p.countries[country];
  v.region = pick(p.regions);
  v.city = pick(p.cities);
  v.isp = pick(p.isps);
  v.latitude = static_cast<float>(random() % 18000) / 100 - 90;
  v.longitude = static_cast<float>(random() % 36000) / 100 - 180;
  v.domain = pick(p.domains);
  v.zipCode = pick(p.zips);
  v.timeZone = v.netSpeed = v.iddCode = v.areaCode = pick(p.small);
  v.weatherStationCode = pick(p.zips);
  v.weatherStationName = pick(p.cities);
  v.mcc = v.mnc = pick(p.small);
  v.mobileBrand = pick(p.isps);
  v.elevation = pick(p.small);
  v.usageType = pick(p.small);
  return v;
}

// Writes the file at `path` to disk and drops its pages from the page cache.
void DropFromPageCache(const std::string& path) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return;
  if (::fdatasync(fd) == 0) ::posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
  ::close(fd);
}

// The benchmark's files and random addresses, made once.
class Fixture {
 public:
  Fixture() {
    std::string pattern =
        (std::filesystem::temp_directory_path() / "quovara-bench-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) std::abort();
    folder_ = pattern;
    std::mt19937_64 random(2026);
    TextPools pools(random);
    ipv4_ = Build(false, kIPv4Ranges, pools, random);
    ipv6_ = Build(true, kIPv6Ranges, pools, random);
    ipv4NoIndex_ = OpenWithoutIndex(ipv4Path_);
    ipv6NoIndex_ = OpenWithoutIndex(ipv6Path_);
    MakeAddresses(random);
    WarmUp(ipv4_, v4Addresses_);
    WarmUp(ipv6_, v6Addresses_);
  }
  ~Fixture() {
    CloseDatabase(ipv4_);
    CloseDatabase(ipv6_);
    CloseDatabase(ipv4NoIndex_);
    CloseDatabase(ipv6NoIndex_);
    std::filesystem::remove_all(folder_);
  }

  GeoDatabase* IPv4() const { return ipv4_; }
  GeoDatabase* IPv6() const { return ipv6_; }
  GeoDatabase* IPv4NoIndex() const { return ipv4NoIndex_; }
  GeoDatabase* IPv6NoIndex() const { return ipv6NoIndex_; }
  const std::vector<std::string>& IPv4Addresses() const { return v4Addresses_; }
  const std::vector<std::string>& IPv6Addresses() const { return v6Addresses_; }
  const std::string& IPv4Path() const { return ipv4Path_; }
  const std::string& IPv6Path() const { return ipv6Path_; }

 private:
  // kAddresses random IPv4 and IPv6 texts.
  void MakeAddresses(std::mt19937_64& random) {
    for (size_t i = 0; i < kAddresses; ++i) {
      uint32_t n = static_cast<uint32_t>(random());
      v4Addresses_.push_back(std::to_string(n >> 24) + "." + std::to_string((n >> 16) & 255) + "." +
                             std::to_string((n >> 8) & 255) + "." + std::to_string(n & 255));
      uint64_t high = random(), low = random();
      char text[48];
      std::snprintf(text, sizeof text, "%x:%x:%x:%x:%x:%x:%x:%x", unsigned(high >> 48),
                    unsigned(high >> 32 & 0xFFFF), unsigned(high >> 16 & 0xFFFF),
                    unsigned(high & 0xFFFF), unsigned(low >> 48), unsigned(low >> 32 & 0xFFFF),
                    unsigned(low >> 16 & 0xFFFF), unsigned(low & 0xFFFF));
      v6Addresses_.push_back(text);
    }
  }

  // The file at `path` opened once more, its search's kept first steps dropped: the
  // search over the file alone, for comparison in the same run.
  static GeoDatabase* OpenWithoutIndex(const std::string& path) {
    GeoDatabase* db = OpenDatabase(path.c_str());
    if (db == nullptr) std::abort();
    DropSearchIndex(db);
    return db;
  }

  // Looks up every address once, which faults in the pages the lookups read.
  static void WarmUp(GeoDatabase* db, const std::vector<std::string>& addresses) {
    for (const std::string& address : addresses) FreeRecord(GetAll(db, address));
  }

  // A type-24 file of `count` adjacent ranges with random starts over the whole space.
  GeoDatabase* Build(bool ipv6, uint32_t count, const TextPools& pools, std::mt19937_64& random) {
    std::vector<UInt128> starts(count);
    for (UInt128& s : starts)
      s = ipv6 ? UInt128{random(), random()} : UInt128{0, random() & 0xFFFFFFFF};
    starts[0] = UInt128{};
    std::sort(starts.begin(), starts.end());
    starts.erase(std::unique(starts.begin(), starts.end()), starts.end());
    GeoDatabaseWriter writer(24, ipv6);
    UInt128 top = ipv6 ? UInt128{~0ull, ~0ull} : UInt128{0, 0xFFFFFFFF};
    for (size_t i = 0; i < starts.size(); ++i) {
      UInt128 last = top;
      if (i + 1 < starts.size()) {
        last = starts[i + 1];
        last = last.low == 0 ? UInt128{last.high - 1, ~0ull} : UInt128{last.high, last.low - 1};
      }
      if (writer.AddRange(starts[i], last, RandomValues(pools, random)) != GeoWriteStatus::kOk)
        std::abort();
    }
    std::string path = (folder_ / (ipv6 ? "ipv6.bin" : "ipv4.bin")).string();
    if (Status status = writer.Write(path); !status.ok()) {
      std::fprintf(stderr, "%s\n", status.message().c_str());
      std::abort();
    }
    std::fprintf(stderr, "%s: %u rows, %ju bytes\n", path.c_str(), writer.RowCount(),
                 static_cast<uintmax_t>(std::filesystem::file_size(path)));
    DropFromPageCache(path);
    auto begin = std::chrono::steady_clock::now();
    GeoDatabase* db = OpenDatabase(path.c_str());
    if (db == nullptr) std::abort();
    std::fprintf(
        stderr, "%s: opened from a cold cache in %.1f ms, index %zu bytes, %d steps\n",
        path.c_str(),
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - begin).count(),
        db->index.Bytes(), db->index.Levels());
    (ipv6 ? ipv6Path_ : ipv4Path_) = path;
    return db;
  }

  std::filesystem::path folder_;
  GeoDatabase* ipv4_ = nullptr;
  GeoDatabase* ipv6_ = nullptr;
  GeoDatabase* ipv4NoIndex_ = nullptr;
  GeoDatabase* ipv6NoIndex_ = nullptr;
  std::vector<std::string> v4Addresses_, v6Addresses_;
  std::string ipv4Path_, ipv6Path_;
};

const Fixture& Files() {
  static const Fixture fixture;
  return fixture;
}

using Clock = std::chrono::steady_clock;

// The median of `samples` (which it reorders).
int64_t Median(std::vector<int64_t>& samples) {
  if (samples.empty()) return 0;
  auto middle = samples.begin() + static_cast<std::ptrdiff_t>(samples.size() / 2);
  std::nth_element(samples.begin(), middle, samples.end());
  return *middle;
}

// What reading the clock once costs, as the median gap between two readings in a row.
int64_t ClockCost() {
  std::vector<int64_t> gaps;
  Clock::time_point previous = Clock::now();
  for (int i = 0; i < 100000; ++i) {
    Clock::time_point now = Clock::now();
    gaps.push_back((now - previous).count());
    previous = now;
  }
  return Median(gaps);
}

// Looks up one prepared address per iteration. With `timed`, also reads the clock after
// each lookup and reports the median time of a single lookup (the clock's own cost taken
// off) as the counter median_ns; the Time column then includes that clock reading.
template <GeoRecord* (*Lookup)(GeoDatabase*, std::string_view), bool timed>
void RunLookups(benchmark::State& state, GeoDatabase* db,
                const std::vector<std::string>& addresses) {
  static const int64_t clockCost = ClockCost();
  std::vector<int64_t> samples;
  if (timed) samples.reserve(kAddresses);
  size_t i = 0;
  size_t found = 0;
  Clock::time_point previous = Clock::now();
  for (auto _ : state) {
    GeoRecord* record = Lookup(db, addresses[i]);
    found += record != nullptr;
    FreeRecord(record);
    i = (i + 1) & (kAddresses - 1);
    if (timed) {
      Clock::time_point now = Clock::now();
      if (samples.size() < kAddresses) samples.push_back((now - previous).count());
      previous = now;
    }
  }
  benchmark::DoNotOptimize(found);
  if (timed) {
    state.counters["median_ns"] = static_cast<double>(Median(samples) - clockCost);
  }
}

void BM_IPv4_GetAll(benchmark::State& state) {
  RunLookups<GetAll, false>(state, Files().IPv4(), Files().IPv4Addresses());
}
void BM_IPv4_GetCountryShort(benchmark::State& state) {
  RunLookups<GetCountryShort, false>(state, Files().IPv4(), Files().IPv4Addresses());
}
void BM_IPv6_GetAll(benchmark::State& state) {
  RunLookups<GetAll, false>(state, Files().IPv6(), Files().IPv6Addresses());
}
void BM_IPv4_GetAll_NoIndex(benchmark::State& state) {
  RunLookups<GetAll, false>(state, Files().IPv4NoIndex(), Files().IPv4Addresses());
}
void BM_IPv4_GetCountryShort_NoIndex(benchmark::State& state) {
  RunLookups<GetCountryShort, false>(state, Files().IPv4NoIndex(), Files().IPv4Addresses());
}
void BM_IPv6_GetAll_NoIndex(benchmark::State& state) {
  RunLookups<GetAll, false>(state, Files().IPv6NoIndex(), Files().IPv6Addresses());
}
void BM_IPv4_GetAll_PerLookup(benchmark::State& state) {
  RunLookups<GetAll, true>(state, Files().IPv4(), Files().IPv4Addresses());
}
void BM_IPv4_GetCountryShort_PerLookup(benchmark::State& state) {
  RunLookups<GetCountryShort, true>(state, Files().IPv4(), Files().IPv4Addresses());
}
void BM_IPv6_GetAll_PerLookup(benchmark::State& state) {
  RunLookups<GetAll, true>(state, Files().IPv6(), Files().IPv6Addresses());
}

// Opening a file whose pages are in the page cache (the index's reads included) and
// closing it again.
void RunOpens(benchmark::State& state, const std::string& path) {
  for (auto _ : state) {
    GeoDatabase* db = OpenDatabase(path.c_str());
    benchmark::DoNotOptimize(db);
    CloseDatabase(db);
  }
}
// The file QUOVARA_BENCH_FILE names, opened once, with random addresses of its family.
struct NamedFile {
  GeoDatabase* db = nullptr;
  std::vector<std::string> addresses;
};
const NamedFile& File() {
  static const NamedFile file = [] {
    NamedFile f;
    const char* path = std::getenv("QUOVARA_BENCH_FILE");
    if (path == nullptr) return f;
    // A file from outside: one whose header cannot describe it is refused, with the reason.
    if (Status status = OpenValidDatabase(path, &f.db); !status.ok()) {
      std::fprintf(stderr, "QUOVARA_BENCH_FILE: %s\n", status.message().c_str());
      return f;
    }
    std::mt19937_64 random(14);
    bool ipv6 = f.db->ipVersion == 1;
    for (size_t i = 0; i < kAddresses; ++i) {
      char text[48];
      uint64_t v = random();
      if (ipv6) {
        std::snprintf(text, sizeof text, "%x:%x:%x:%x::%x", unsigned(v >> 48),
                      unsigned(v >> 32 & 0xFFFF), unsigned(v >> 16 & 0xFFFF), unsigned(v & 0xFFFF),
                      unsigned(random() & 0xFFFF));
      } else {
        std::snprintf(text, sizeof text, "%u.%u.%u.%u", unsigned(v >> 24 & 255),
                      unsigned(v >> 16 & 255), unsigned(v >> 8 & 255), unsigned(v & 255));
      }
      f.addresses.push_back(text);
    }
    for (const std::string& address : f.addresses) FreeRecord(GetAll(f.db, address));
    return f;
  }();
  return file;
}
template <GeoRecord* (*Lookup)(GeoDatabase*, std::string_view), bool timed>
void RunFileLookups(benchmark::State& state) {
  if (File().db == nullptr) {
    state.SkipWithError("QUOVARA_BENCH_FILE names no database file");
    return;
  }
  RunLookups<Lookup, timed>(state, File().db, File().addresses);
}

// The machine's own memory latency, for reading the lookup figures: one load per
// iteration, each from the line the one before named, visiting the lines of
// state.range(0) MiB (the program's ordinary pages) in a random order (4: beyond a core's
// L2 cache, within a quiet L3; 256: in memory). The lookups on the large files wait for
// such loads, so their times follow these figures from day to day.
void BM_MemoryLatency(benchmark::State& state) {
  constexpr size_t kLine = 64 / sizeof(size_t);
  const size_t lines = static_cast<size_t>(state.range(0)) << 20 >> 6;
  std::vector<size_t> memory(lines * kLine);
  std::vector<size_t> order(lines);
  for (size_t i = 0; i < lines; ++i) order[i] = i;
  std::mt19937_64 random(7);
  std::shuffle(order.begin(), order.end(), random);
  for (size_t i = 0; i < lines; ++i) memory[order[i] * kLine] = order[(i + 1) % lines] * kLine;
  size_t at = order[0] * kLine;
  for (auto _ : state) {
    at = memory[at];
    benchmark::DoNotOptimize(at);
  }
}

void BM_IPv4_Open(benchmark::State& state) { RunOpens(state, Files().IPv4Path()); }
void BM_IPv6_Open(benchmark::State& state) { RunOpens(state, Files().IPv6Path()); }

BENCHMARK(BM_IPv4_GetAll);
BENCHMARK(BM_IPv4_GetCountryShort);
BENCHMARK(BM_IPv6_GetAll);
BENCHMARK(BM_IPv4_GetAll_NoIndex);
BENCHMARK(BM_IPv4_GetCountryShort_NoIndex);
BENCHMARK(BM_IPv6_GetAll_NoIndex);
BENCHMARK(BM_IPv4_GetAll_PerLookup);
BENCHMARK(BM_IPv4_GetCountryShort_PerLookup);
BENCHMARK(BM_IPv6_GetAll_PerLookup);
BENCHMARK(RunFileLookups<GetAll, false>)->Name("BM_File_GetAll");
BENCHMARK(RunFileLookups<GetCountryShort, false>)->Name("BM_File_GetCountryShort");
BENCHMARK(RunFileLookups<GetCountryShort, true>)->Name("BM_File_GetCountryShort_PerLookup");
BENCHMARK(BM_MemoryLatency)->Arg(4)->Arg(256);
BENCHMARK(BM_IPv4_Open)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_IPv6_Open)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace quovara

BENCHMARK_MAIN();
