// One request through QuovaraFilter.so in the in-process host, on a type-24 IPv4 database
// of 1,000,000 ranges: a processed request (lookup and the 20 headers), and a request for
// a domain the filter does not serve, each also with a client's own country headers to
// remove. Targets: under 3 us and under 0.3 us median. The same lookups made directly on
// the reader show its share of a processed request.
//
//   build-*/bench/quovara_filter_bench --benchmark_repetitions=10
//       --benchmark_report_aggregates_only=true
#include <benchmark/benchmark.h>

#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "filter/testing/FilterSandbox.h"
#include "geodb/GeoDatabase.h"
#include "host/FilterHost.h"

namespace quovara {
namespace {

constexpr uint32_t kRanges = 1000000;
constexpr uint32_t kRangeSize = 4096;  // 1,000,000 ranges of 4096 addresses cover 0.0.0.0 up

// Texts from small pools, as a real file repeats its countries, cities and providers.
std::string Pick(const char* stem, uint32_t i, uint32_t pool) {
  return std::string(stem) + std::to_string(i % pool);
}

std::string WriteLargeDatabase(const testing::FilterSandbox& sandbox) {
  GeoDatabaseWriter writer(24, false);
  const char* codes[] = {"US", "GB", "DE", "FR", "JP", "CN", "BR", "IN", "AU", "CA"};
  for (uint32_t i = 0; i < kRanges; ++i) {
    const std::string name = Pick("Country ", i, 200), region = Pick("Region ", i, 3000),
                      city = Pick("City ", i, 20000), isp = Pick("Provider ", i, 5000),
                      domain = Pick("isp", i, 5000) + ".example", zip = Pick("", i, 90000),
                      station = Pick("Station ", i, 8000), brand = Pick("Brand ", i, 300),
                      elevation = std::to_string(i % 3000);
    GeoRangeValues v;
    v.countryShort = codes[i % 10];
    v.countryLong = name;
    v.region = region;
    v.city = city;
    v.isp = isp;
    v.latitude = static_cast<float>(i % 180) - 90.0f + 0.386f;
    v.longitude = static_cast<float>(i % 360) - 180.0f + 0.083f;
    v.domain = domain;
    v.zipCode = zip;
    v.timeZone = "-07:00";
    v.netSpeed = "DSL";
    v.iddCode = "1";
    v.areaCode = "650";
    v.weatherStationCode = "USCA0746";
    v.weatherStationName = station;
    v.mcc = "310";
    v.mnc = "410";
    v.mobileBrand = brand;
    v.elevation = elevation;
    v.usageType = "ISP";
    if (writer.AddRange(i * kRangeSize, i * kRangeSize + kRangeSize - 1, v) !=
        GeoWriteStatus::kOk) {
      return "";
    }
  }
  const std::string path = sandbox.Path("large.bin");
  return writer.Write(path).ok() ? path : "";
}

// The loaded filter over the large database, set up once for all benchmarks.
class LoadedFilter {
 public:
  LoadedFilter() {
    testing::FilterConfig config;
    config.ipdb = database_ = WriteLargeDatabase(sandbox_);
    config.logging = sandbox_.LogFolder();
    if (config.ipdb->empty() || !sandbox_.Configure(config)) {
      std::fprintf(stderr, "cannot write the benchmark's database or configuration\n");
      return;
    }
    std::string error;
    if (!host_.Load(testing::FilterSandbox::FilterLibrary(), &error)) {
      std::fprintf(stderr, "cannot load the filter: %s\n", error.c_str());
      return;
    }
    ready_ = host_.GetFilterVersion().ok;
  }

  bool Ready() const { return ready_; }
  const FilterHost& Host() const { return host_; }
  const std::string& Database() const { return database_; }

 private:
  testing::FilterSandbox sandbox_;
  std::string database_;
  FilterHost host_;
  bool ready_ = false;
};

LoadedFilter& Filter() {
  static LoadedFilter filter;
  return filter;
}

// Client addresses spread over the whole file, so that every lookup walks the index afresh.
std::vector<std::string> Addresses() {
  std::mt19937 random(7);
  std::vector<std::string> addresses(4096);
  for (std::string& address : addresses) {
    address =
        testing::AddressText(static_cast<uint32_t>(random() % (uint64_t{kRanges} * kRangeSize)));
  }
  return addresses;
}

// A request as a web server hands it over right after reading it.
FilterRequest Request(const char* host) {
  FilterRequest request;
  request.url = "/shop/index.asp?id=42";
  request.headers = {{"Host", host}, {"User-Agent", "bench"}};
  request.serverName = host;
  request.scriptName = "/shop/index.asp";
  request.queryString = "id=42";
  return request;
}

void RunRequests(benchmark::State& state, const char* host, DWORD expected,
                 const HeaderList& more = {}) {
  LoadedFilter& filter = Filter();
  if (!filter.Ready()) {
    state.SkipWithError("filter not loaded");
    return;
  }
  const std::vector<std::string> addresses = Addresses();
  FilterRequest request = Request(host);
  request.headers.insert(request.headers.end(), more.begin(), more.end());
  size_t next = 0;
  for (auto _ : state) {
    request.remoteAddr = addresses[next++ & 4095];
    FilterOutcome outcome = filter.Host().Run(request);
    if (outcome.status != expected) {
      state.SkipWithError("unexpected status");
      return;
    }
    benchmark::DoNotOptimize(outcome);
  }
}

void BM_ProcessedRequest(benchmark::State& state) {
  RunRequests(state, "www.example.com", SF_STATUS_REQ_HANDLED_NOTIFICATION);
}
BENCHMARK(BM_ProcessedRequest);

void BM_DomainNotServed(benchmark::State& state) {
  RunRequests(state, "www.example.org", SF_STATUS_REQ_NEXT_NOTIFICATION);
}
BENCHMARK(BM_DomainNotServed);

// A client that sends country headers of its own, in two spellings: the filter removes
// them (the second spelling also where it sets its own).
const HeaderList kClientCountry = {{"X-Country-Short", "XX"}, {"X_Country_City", "XX"}};

void BM_ProcessedRequestWithClientCountry(benchmark::State& state) {
  RunRequests(state, "www.example.com", SF_STATUS_REQ_HANDLED_NOTIFICATION, kClientCountry);
}
BENCHMARK(BM_ProcessedRequestWithClientCountry);

void BM_DomainNotServedWithClientCountry(benchmark::State& state) {
  RunRequests(state, "www.example.org", SF_STATUS_REQ_NEXT_NOTIFICATION, kClientCountry);
}
BENCHMARK(BM_DomainNotServedWithClientCountry);

// For comparison: the reader's part of a processed request, the same lookups made
// directly on the same file.
void BM_LookupAlone(benchmark::State& state) {
  LoadedFilter& filter = Filter();
  GeoDatabase* db = filter.Ready() ? OpenDatabase(filter.Database().c_str()) : nullptr;
  if (db == nullptr) {
    state.SkipWithError("database not opened");
    return;
  }
  const std::vector<std::string> addresses = Addresses();
  size_t next = 0;
  for (auto _ : state) {
    GeoRecord* record = GetAll(db, addresses[next++ & 4095]);
    benchmark::DoNotOptimize(record);
    FreeRecord(record);
  }
  CloseDatabase(db);
}
BENCHMARK(BM_LookupAlone);

}  // namespace
}  // namespace quovara

BENCHMARK_MAIN();
