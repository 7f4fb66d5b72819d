// Import speed and memory of `quovara build-db`: 3,000,000 IPv4 ranges in each CSV layout
// (the project's own type 1 as the reference, Tor's geoip, DB-IP city, GeoLite2 City's
// blocks with 100,000 locations) and 1,000,000 networks of a MaxMind DB city file (made
// by make-bench-mmdb.pl with Debian's MaxMind DB writer for Perl, about 15 s at start).
// BM_ImportMmdbGeoLite2Shape imports a MaxMind DB file of the GeoLite2 City edition's
// shape: 2,300,000 IPv4 networks over 400,000 distinct records of that edition's maps
// and eight languages (about 100 MB; written the first time that run runs, about 4
// minutes and 4 GB for the Perl writer). The input files are written to a temporary
// folder once; each run imports one into a database file there in a child process, whose
// peak resident memory is reported beside the size of the file it wrote.
//
//   quovara_import_bench --benchmark_repetitions=3
//   quovara_import_bench --benchmark_filter=GeoLite2Shape
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tools/import/DatabaseImport.h"

namespace quovara::tools {
namespace {

constexpr uint64_t kRanges = 3000000;
constexpr uint64_t kMmdbNetworks = 1000000;
constexpr uint64_t kCities = 100000;
constexpr uint64_t kGeoLite2Networks = 2300000;
constexpr uint64_t kGeoLite2Records = 400000;

// The inputs, written once.
struct Inputs {
  std::string folder;
  Inputs() {
    std::string pattern =
        (std::filesystem::temp_directory_path() / "quovara-ibench-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) std::abort();
    folder = pattern;
    WriteCsvLayouts();
    WriteMmdb("city.mmdb", kMmdbNetworks, 1000);
  }
  ~Inputs() {
    std::error_code ec;
    std::filesystem::remove_all(folder, ec);
  }
  std::string Path(const std::string& name) const { return folder + "/" + name; }

  // A MaxMind DB file of `networks` networks over `records` records (make-bench-mmdb.pl).
  void WriteMmdb(const std::string& name, uint64_t networks, uint64_t records) const {
    std::string command = "perl '" QUOVARA_BENCH_MMDB_SCRIPT "' '" + Path(name) + "' " +
                          std::to_string(networks) + " " + std::to_string(records);
    if (std::system(command.c_str()) != 0) std::abort();
  }

  static std::string Dotted(uint64_t a) {
    return std::to_string(a >> 24 & 255) + "." + std::to_string(a >> 16 & 255) + "." +
           std::to_string(a >> 8 & 255) + "." + std::to_string(a & 255);
  }
  static std::string Code(uint64_t i) {
    return std::string{static_cast<char>('A' + i % 26), static_cast<char>('A' + i / 26 % 26)};
  }

  // Ranges of 1024 addresses from 0.0.0.0 on; neighbours always differ in value.
  void WriteCsvLayouts() const {
    std::ofstream own(Path("own.csv")), tor(Path("geoip")), dbip(Path("dbip-city.csv")),
        blocks(Path("blocks.csv")), locations(Path("locations.csv"));
    blocks << "network,geoname_id,registered_country_geoname_id,represented_country_geoname_id,"
              "is_anonymous_proxy,is_satellite_provider,postal_code,latitude,longitude,"
              "accuracy_radius,is_anycast\n";
    locations << "geoname_id,locale_code,continent_code,continent_name,country_iso_code,"
                 "country_name,subdivision_1_iso_code,subdivision_1_name,subdivision_2_iso_code,"
                 "subdivision_2_name,city_name,metro_code,time_zone,is_in_european_union\n";
    for (uint64_t c = 0; c < kCities; ++c)
      locations << c + 1 << ",en,EU,Europe," << Code(c % 250) << ",\"Country " << c % 250
                << "\",R,\"Region " << c % 3000 << "\",,,\"City " << c << "\",,Zone/" << c % 40
                << ",0\n";
    for (uint64_t i = 0; i < kRanges; ++i) {
      uint64_t first = i * 1024, last = first + 1023;
      uint64_t city = i * 7919 % kCities;
      std::string code = Code(i % 250);
      own << first << ',' << last << ',' << code << ",Country " << i % 250 << '\n';
      tor << first << ',' << last << ',' << code << '\n';
      dbip << Dotted(first) << ',' << Dotted(last) << ",EU," << code << ",Region " << city % 3000
           << ",\"City " << city << "\"," << city % 180 - 89.5 << ',' << city % 360 - 179.5 << '\n';
      blocks << Dotted(first) << "/22," << city + 1 << ',' << city + 1 << ",,0,0," << city << ','
             << city % 180 - 89.5 << ',' << city % 360 - 179.5 << ",20,\n";
    }
  }
};

const Inputs& TheInputs() {
  static const Inputs inputs;
  return inputs;
}

// Runs one import in a child process; false when it failed. Its peak resident memory
// in KiB goes to `peakKiB`.
bool ImportInChild(const ImportOptions& options, long* peakKiB) {
  std::fflush(nullptr);
  pid_t child = ::fork();
  if (child < 0) return false;
  if (child == 0) {
    int null = ::open("/dev/null", O_WRONLY);
    ::dup2(null, 1);
    ::_exit(DatabaseImport(options).Run());
  }
  int status = 0;
  struct rusage usage {};
  if (::wait4(child, &status, 0, &usage) != child) return false;
  *peakKiB = usage.ru_maxrss;
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

void Import(benchmark::State& state, const char* format, std::vector<std::string> inputs,
            uint64_t ranges) {
  const Inputs& files = TheInputs();
  ImportOptions options;
  options.format = format;
  if (options.format == "quovara") options.type = 1;
  options.date = "2026-01-01";
  for (const std::string& name : inputs) options.inputs.push_back(files.Path(name));
  options.output = files.Path(std::string(format) + ".bin");
  long peakKiB = 0;
  for (auto _ : state)
    if (!ImportInChild(options, &peakKiB)) state.SkipWithError("the import failed");
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * ranges));
  state.counters["peak_MiB"] = static_cast<double>(peakKiB) / 1024;
  std::error_code ec;
  state.counters["output_MiB"] =
      static_cast<double>(std::filesystem::file_size(options.output, ec)) / (1024 * 1024);
}

void BM_ImportOwnLayout(benchmark::State& state) { Import(state, "quovara", {"own.csv"}, kRanges); }
void BM_ImportTor(benchmark::State& state) { Import(state, "tor", {"geoip"}, kRanges); }
void BM_ImportDbipCity(benchmark::State& state) {
  Import(state, "dbip-city", {"dbip-city.csv"}, kRanges);
}
void BM_ImportGeoLite2City(benchmark::State& state) {
  Import(state, "geolite2-city", {"blocks.csv", "locations.csv"}, kRanges);
}
void BM_ImportMmdbCity(benchmark::State& state) {
  Import(state, "mmdb", {"city.mmdb"}, kMmdbNetworks);
}
void BM_ImportMmdbGeoLite2Shape(benchmark::State& state) {
  static const bool written = [] {
    TheInputs().WriteMmdb("geolite2-shape.mmdb", kGeoLite2Networks, kGeoLite2Records);
    return true;
  }();
  static_cast<void>(written);
  Import(state, "mmdb", {"geolite2-shape.mmdb"}, kGeoLite2Networks);
}

BENCHMARK(BM_ImportOwnLayout)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
BENCHMARK(BM_ImportTor)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
BENCHMARK(BM_ImportDbipCity)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
BENCHMARK(BM_ImportGeoLite2City)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
BENCHMARK(BM_ImportMmdbCity)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
BENCHMARK(BM_ImportMmdbGeoLite2Shape)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

}  // namespace
}  // namespace quovara::tools

BENCHMARK_MAIN();
