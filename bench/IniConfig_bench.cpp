// IniConfig: loading and saving configurations of growing size (entries per list).
// Save includes the temporary file, fsync and rename of the atomic replacement.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "config/IniConfig.h"

namespace quovara {
namespace {

// A configuration with `entries` entries in each of the five lists, saved at `path`.
IniConfig MakeConfig(const std::string& path, size_t entries) {
  IniConfig config(path);
  config.ipdb = "/srv/quovara/IP-COUNTRY-REGION-CITY.BIN";
  config.isServerVar = "1";
  config.priority = "High";
  config.redirection = "1";
  config.logging = "/var/log/quovara";
  for (size_t i = 0; i < entries; ++i) {
    std::string n = std::to_string(i);
    config.countryKeys.push_back("us@site" + n + ".example.com/shop/cart");
    config.countryValues.push_back("us.site" + n + ".example.com/shop");
    config.mimeTypeKeys.push_back("type/x-" + n);
    config.mimeTypeValues.push_back(".ext" + n);
    config.domainKeys.push_back("www.site" + n + ".example.com");
    config.domainValues.push_back("www.site" + n + ".example.com");
    config.countryCodeKeys.push_back("COUNTRY NAME " + n);
    config.countryCodeValues.push_back("C" + n);
    config.searchRobotKeys.push_back("Robot" + n);
    config.searchRobotValues.push_back("robot" + n + "/2.1");
  }
  return config;
}

class Folder {
 public:
  Folder() {
    char name[] = "/tmp/quovara-bench-XXXXXX";
    path_ = mkdtemp(name);
  }
  ~Folder() { std::filesystem::remove_all(path_); }
  std::string File() const { return path_ + "/quovara.ini"; }

 private:
  std::string path_;
};

void BM_Load(benchmark::State& state) {
  Folder folder;
  IniConfig saved = MakeConfig(folder.File(), static_cast<size_t>(state.range(0)));
  if (!saved.Save().ok()) state.SkipWithError("save failed");
  for (auto _ : state) {
    IniConfig loaded(folder.File());
    benchmark::DoNotOptimize(loaded.domainValues.data());
  }
  state.SetItemsProcessed(state.iterations() * state.range(0) * 5);
}
BENCHMARK(BM_Load)->Arg(100)->Arg(1000)->Arg(3000)->Unit(benchmark::kMicrosecond);

void BM_Save(benchmark::State& state) {
  Folder folder;
  IniConfig config = MakeConfig(folder.File(), static_cast<size_t>(state.range(0)));
  for (auto _ : state) {
    config.ipdb += "x";  // a change each time, so the file is really rewritten
    if (!config.Save().ok()) state.SkipWithError("save failed");
  }
  state.SetItemsProcessed(state.iterations() * state.range(0) * 5);
}
BENCHMARK(BM_Save)->Arg(100)->Arg(1000)->Arg(3000)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace quovara

BENCHMARK_MAIN();
