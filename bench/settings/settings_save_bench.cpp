// What one Save() of the stored settings costs on this disk: a few changed keys, as the game
// saves after a settings screen or a match. Every save syncs the WAL, so the figure is mostly
// the file system's fsync.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <filesystem>
#include <string>
#include <system_error>

#include "platform/engine/settings/settings_store.h"

namespace {

namespace fs = std::filesystem;

struct ScratchDir {
  fs::path path;
  ScratchDir() {
    std::string templ = (fs::temp_directory_path() / "settings-bench-XXXXXX").string();
    if (mkdtemp(templ.data()) != nullptr) path = templ;
  }
  ~ScratchDir() {
    std::error_code ec;
    fs::remove_all(path, ec);
  }
};

void BM_SaveChangedKeys(benchmark::State& state) {
  ScratchDir dir;
  auto store = engine::OpenSettingsStore(dir.path);
  const int keys = static_cast<int>(state.range(0));
  int32_t n = 0;
  for (auto _ : state) {
    ++n;
    for (int k = 0; k < keys; ++k) store->SetInt("key" + std::to_string(k), n + k);
    store->Save();
  }
  state.counters["saves/s"] = benchmark::Counter(double(state.iterations()),
                                                 benchmark::Counter::kIsRate);
}
BENCHMARK(BM_SaveChangedKeys)->Arg(1)->Arg(20)->UseRealTime()->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
