// Hunts torn saves: a writer process is killed with SIGKILL at random points while saving, and
// every reopen must find one whole save (never a mix of two), never a file treated as corrupt,
// and never less than the last save the writer reported as done. The same holds for what a
// power cut leaves: only what was synced.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <random>
#include <string>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "platform/engine/settings/fault_vfs.h"
#include "platform/engine/settings/test_support.h"
#include "platform/engine/settings/settings_store.h"

namespace engine {
namespace {

namespace fs = std::filesystem;
using testing::ErrorLines;
using testing::TempDir;
using testing::WriteBytes;

// Everything save n writes; a reader checks a store against the counter it holds.
std::string Note(int32_t n) {
  return fmt::format("save {}", n);
}
std::string Pad(int32_t n) {
  // Sizes up to several pages, so a save spans many WAL frames and a kill can land inside it.
  return std::string(static_cast<size_t>(n) * 997 % 20000, static_cast<char>('a' + n % 26));
}
float Ratio(int32_t n) {
  return static_cast<float>(n) / 7.0f;
}

// Writer messages on the pipe: 2n when save n starts, 2n+1 once its Save() returned.
int32_t Started(int32_t n) {
  return 2 * n;
}
int32_t Done(int32_t n) {
  return 2 * n + 1;
}

void Report(int fd, int32_t message) {
  if (fd < 0) return;
  if (write(fd, &message, sizeof message) != static_cast<ssize_t>(sizeof message)) _exit(3);
}

void WriteSave(SettingsStore& s, int32_t n, std::mt19937& rng, int report_fd) {
  const int32_t a = static_cast<int32_t>(rng() % 1000000);
  const int32_t b = static_cast<int32_t>(rng() % 1000000);
  s.SetInt("a", a);
  s.SetInt("b", b);
  s.SetInt("sum", a + b);
  s.SetInt("counter", n);
  s.SetString("note", Note(n));
  s.SetString("pad", Pad(n));
  s.SetFloat("ratio", Ratio(n));
  if (n % 3 == 0) {
    s.DeleteKey("odd");
  } else {
    s.SetInt("odd", n);
  }
  Report(report_fd, Started(n));
  s.Save();
  Report(report_fd, Done(n));
}

// Runs in the child until killed.
[[noreturn]] void RunWriter(const fs::path& dir, unsigned seed, int report_fd) {
  auto store = OpenSettingsStore(dir);
  std::mt19937 rng(seed);
  for (int32_t n = store->GetInt("counter", 0) + 1;; ++n) WriteSave(*store, n, rng, report_fd);
}

void ExpectWholeSave(const SettingsStore& s) {
  const int32_t n = s.GetInt("counter", 0);
  if (n == 0) {
    EXPECT_FALSE(s.HasKey("sum")) << "keys present without their counter";
    return;
  }
  EXPECT_EQ(s.GetInt("sum", -1), s.GetInt("a", -1) + s.GetInt("b", -1)) << "save " << n;
  EXPECT_EQ(s.GetString("note"), Note(n));
  EXPECT_TRUE(s.GetString("pad") == Pad(n)) << "pad torn in save " << n;  // too long to print
  EXPECT_EQ(s.GetFloat("ratio", -1.0f), Ratio(n));
  if (n % 3 == 0) {
    EXPECT_FALSE(s.HasKey("odd")) << "save " << n;
  } else {
    EXPECT_EQ(s.GetInt("odd", -1), n);
  }
}

// How many kills or cuts a run makes: `fallback`, or more when `variable` says so (the
// benchmark's long runs: PROPHUNT_SETTINGS_KILLS=1000, PROPHUNT_SETTINGS_CUTS=1000).
int Rounds(const char* variable, int fallback) {
  const char* text = std::getenv(variable);
  const int n = text ? std::atoi(text) : 0;
  return n > 0 ? n : fallback;
}

// Kills and reaps the child however the test body leaves.
struct Child {
  pid_t pid = -1;
  ~Child() {
    if (pid > 0) {
      kill(pid, SIGKILL);
      waitpid(pid, nullptr, 0);
    }
  }
};

TEST(SettingsDurabilityTest, KilledWriterLeavesTheLastWholeSave) {
  const int kills = Rounds("PROPHUNT_SETTINGS_KILLS", 100);
  constexpr unsigned kSeed = 20240611;
  constexpr uint32_t kMaxSpin = 3000000;
  std::mt19937 rng(kSeed);
  TempDir dir;
  int32_t stored = 0;  // counter found by the last reopen
  int total_saves = 0;

  for (int kill_round = 0; kill_round < kills; ++kill_round) {
    SCOPED_TRACE(fmt::format("kill {} (seed {})", kill_round, kSeed));
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    Child child;
    child.pid = fork();
    ASSERT_GE(child.pid, 0);
    if (child.pid == 0) {
      close(fds[0]);
      RunWriter(dir.path(), kSeed + static_cast<unsigned>(kill_round), fds[1]);
    }
    close(fds[1]);

    // After 0 messages the writer dies while it opens (or creates) the file; after an even
    // count, inside Save(); after an odd count, between saves.
    const int messages = static_cast<int>(rng() % 24);
    int32_t reported = stored;  // the last save known to be done
    int32_t message = 0;
    for (int i = 0; i < messages; ++i) {
      ASSERT_EQ(read(fds[0], &message, sizeof message), static_cast<ssize_t>(sizeof message))
          << "writer died";
      EXPECT_EQ(message, i % 2 == 0 ? Started(reported + 1) : Done(reported + 1));
      if (message % 2 == 1) reported = message / 2;
    }
    // A seeded amount of busy work moves the kill across the whole of Save(), commit included;
    // the kill landing anywhere is correct, so this only widens what is covered.
    volatile uint32_t spun = 0;
    for (uint32_t spin = rng() % kMaxSpin; spin > 0; --spin) spun = spun + 1;
    ASSERT_EQ(kill(child.pid, SIGKILL), 0);
    // Saves finished between the last read and the kill were reported too.
    while (read(fds[0], &message, sizeof message) == static_cast<ssize_t>(sizeof message)) {
      if (message % 2 == 1) reported = message / 2;
    }
    close(fds[0]);
    int status = 0;
    ASSERT_EQ(waitpid(child.pid, &status, 0), child.pid);
    child.pid = -1;
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "status " << status;
    total_saves += messages / 2;

    ErrorLines errors;
    {
      auto s = OpenSettingsStore(dir.path(), errors.Sink());
      ASSERT_TRUE(errors.lines.empty()) << errors.lines[0];
      ExpectWholeSave(*s);
      const int32_t now = s->GetInt("counter", 0);
      // The save in flight at the kill may or may not have committed; nothing else may differ.
      EXPECT_GE(now, reported);
      EXPECT_LE(now, reported + 1);
      stored = now;
    }
    for (const auto& entry : fs::directory_iterator(dir.path())) {
      EXPECT_EQ(entry.path().filename().string().find(".corrupt"), std::string::npos)
          << entry.path().filename();
    }
    if (HasFailure()) break;
  }
  EXPECT_GE(stored, total_saves) << "the writer must have made progress";
}

}  // namespace
}  // namespace engine

namespace engine {
namespace {

TEST(SettingsDurabilityTest, APowerCutAtAnyPointOfASaveKeepsEverySaveThatReturned) {
  const int cuts = Rounds("PROPHUNT_SETTINGS_CUTS", 40);
  constexpr int32_t kSaves = 12;
  constexpr unsigned kSeed = 20261225;
  testing::InstallFaultVfs();
  std::mt19937 rng(kSeed);
  uint64_t ops_per_run = 0;  // writes, truncates and syncs of one run, from the first
  for (int cut = 0; cut < cuts; ++cut) {
    SCOPED_TRACE(fmt::format("cut {} (seed {})", cut, kSeed));
    TempDir dir, copy;
    int32_t acknowledged = 0;  // the last save whose Save() returned
    int32_t acknowledged_at_cut = -1;
    std::map<std::string, std::string> at_cut;
    uint64_t ops = 0;
    const uint64_t cut_at = ops_per_run == 0 ? 0 : 1 + rng() % ops_per_run;
    testing::SetPowerCutModel(true, [&] {
      if (++ops != cut_at) return;
      at_cut = testing::SyncedFiles();
      acknowledged_at_cut = acknowledged;
    });
    {
      auto store = OpenSettingsStore(dir.path());
      std::mt19937 values(kSeed + static_cast<unsigned>(cut));
      for (int32_t n = 1; n <= kSaves; ++n) {
        WriteSave(*store, n, values, -1);
        acknowledged = n;
      }
    }
    if (acknowledged_at_cut < 0) {  // the first run only counts, or the cut fell after the close
      at_cut = testing::SyncedFiles();
      acknowledged_at_cut = acknowledged;
    }
    testing::SetPowerCutModel(false);
    if (ops_per_run == 0) ops_per_run = ops;
    for (const auto& [name, bytes] : at_cut) WriteBytes(copy.path() / name, bytes);

    ErrorLines errors;
    auto s = OpenSettingsStore(copy.path(), errors.Sink());
    ASSERT_TRUE(errors.lines.empty()) << errors.lines[0];
    ExpectWholeSave(*s);
    EXPECT_GE(s->GetInt("counter", 0), acknowledged_at_cut) << "cut at io " << cut_at << " of "
                                                           << ops_per_run;
    if (HasFailure()) break;
  }
  EXPECT_GT(ops_per_run, static_cast<uint64_t>(kSaves));
}

}  // namespace
}  // namespace engine
