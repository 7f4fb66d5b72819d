// Build speed of GeoDatabaseWriter: 3,000,000 type-24 IPv4 ranges (and 1,000,000 IPv6
// ranges) added and written to a temporary file, as build-db and the reader's
// benchmarks do. Texts come from pools, so each distinct text is interned many times.
//
//   quovara_geodb_writer_bench --benchmark_repetitions=3
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "geodb/GeoDatabaseWriter.h"

namespace quovara {
namespace {

// A small, fast generator, so that making values costs little beside the writer.
struct XorShift {
  uint64_t state = 0x9E3779B97F4A7C15ull;
  uint64_t operator()() {
    state ^= state << 13;
    state ^= state >> 7;
    state ^= state << 17;
    return state;
  }
};

struct Pools {
  Pools() {
    auto fill = [](std::vector<std::string>& pool, size_t count, const char* prefix) {
      for (size_t i = 0; i < count; ++i)
        pool.push_back(prefix + std::to_string(i * 7919 % 100000007));
    };
    fill(names, 250, "Country ");
    fill(regions, 4000, "Region ");
    fill(cities, 60000, "City of ");
    fill(isps, 20000, "Provider Networks ");
    fill(small, 500, "");
  }
  std::vector<std::string> names, regions, cities, isps, small;
};

GeoRangeValues Values(const Pools& p, XorShift& random) {
  auto pick = [&](const std::vector<std::string>& pool) -> std::string_view {
    return pool[random() % pool.size()];
  };
  static const char kCodes[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZ";
  GeoRangeValues v;
  size_t country = random() % p.names.size();
  v.countryShort = std::string_view(kCodes + country % 25, 2);
  v.countryLong = p.names[country];
  v.region = pick(p.regions);
  v.city = v.weatherStationName = pick(p.cities);
  v.isp = v.mobileBrand = v.domain = pick(p.isps);
  v.latitude = static_cast<float>(random() % 18000) / 100 - 90;
  v.longitude = static_cast<float>(random() % 36000) / 100 - 180;
  v.zipCode = v.weatherStationCode = v.timeZone = v.netSpeed = pick(p.small);
  v.iddCode = v.areaCode = v.mcc = v.mnc = v.elevation = v.usageType = pick(p.small);
  return v;
}

void BuildAndWrite(benchmark::State& state, bool ipv6) {
  const uint64_t ranges = static_cast<uint64_t>(state.range(0));
  Pools pools;
  std::string pattern = (std::filesystem::temp_directory_path() / "quovara-wbench-XXXXXX").string();
  if (::mkdtemp(pattern.data()) == nullptr) std::abort();
  std::string path = pattern + "/db.bin";
  for (auto _ : state) {
    XorShift random;
    GeoDatabaseWriter writer(24, ipv6);
    // Ranges of 1024 addresses with a gap after every eighth, spread over the space.
    uint64_t step = ipv6 ? 0 : 1024;
    for (uint64_t i = 0; i < ranges; ++i) {
      UInt128 first = ipv6 ? UInt128{i << 20, 0} : UInt128{0, i * step};
      UInt128 last =
          ipv6 ? UInt128{i << 20, 0xFFFFFFFFull} : UInt128{0, i * step + (i % 8 == 7 ? 511 : 1023)};
      if (writer.AddRange(first, last, Values(pools, random)) != GeoWriteStatus::kOk) std::abort();
    }
    if (!writer.Write(path).ok()) std::abort();
    state.counters["rows"] = writer.RowCount();
  }
  state.counters["bytes"] = static_cast<double>(std::filesystem::file_size(path));
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * ranges));
  std::filesystem::remove_all(pattern);
}

void BM_Write_IPv4_Type24(benchmark::State& state) { BuildAndWrite(state, false); }
void BM_Write_IPv6_Type24(benchmark::State& state) { BuildAndWrite(state, true); }

BENCHMARK(BM_Write_IPv4_Type24)->Arg(3000000)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_Write_IPv6_Type24)->Arg(1000000)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
}  // namespace quovara

BENCHMARK_MAIN();
