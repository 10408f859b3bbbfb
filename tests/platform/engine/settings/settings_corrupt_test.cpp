// A settings file that is not a usable store must be reported, kept aside byte for byte, and
// replaced by a fresh store so the game runs on defaults.
#include <sqlite3.h>

#include <filesystem>
#include <functional>
#include <ostream>
#include <random>
#include <string>

#include <fmt/format.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "platform/engine/settings/test_support.h"
#include "platform/engine/settings/settings_store.h"

namespace engine {
namespace {

namespace fs = std::filesystem;
using testing::ErrorLines;
using ::testing::HasSubstr;
using testing::ReadBytes;
using testing::TempDir;
using testing::WriteBytes;

// The standard fixes mt19937's sequence, so a given size and seed produce the same bytes on each
// run and a failure can be repeated.
std::string Garbage(size_t size, unsigned seed) {
  std::mt19937 rng(seed);
  std::string out(size, '\0');
  for (char& c : out) c = static_cast<char>(rng());
  return out;
}

// Runs SQL on the file behind the store's back. Closing the last connection folds any WAL into the
// file and removes it, which the test's check for a leftover WAL depends on.
void Exec(const fs::path& file, const char* sql) {
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(file.c_str(), &db), SQLITE_OK);
  char* error = nullptr;
  EXPECT_EQ(sqlite3_exec(db, sql, nullptr, nullptr, &error), SQLITE_OK) << (error ? error : "");
  sqlite3_free(error);
  sqlite3_close(db);
}

// A real store holding `count` entries, closed (so its WAL is folded into the file).
void MakeStore(const fs::path& dir, int count) {
  auto s = OpenSettingsStore(dir);
  // With 900-byte values at most four entries fit a 4096-byte page, so 300 entries need at least
  // 75 pages, while a single entry keeps the table tiny.
  for (int i = 0; i < count; ++i) s->SetString(fmt::format("key{}", i), std::string(900, 'v'));
  s->Save();
}

struct CorruptCase {
  const char* name;
  // Leaves a closed, unusable settings.db in the directory. It may use ASSERT macros, which return
  // only from the lambda, so the caller has to check for fatal failures.
  std::function<void(const fs::path& dir)> make;
  const char* reason;  // must appear in the error line
};

// Without this GoogleTest would print the parameter as raw bytes.
void PrintTo(const CorruptCase& c, std::ostream* os) {
  *os << c.name;
}

const CorruptCase kCases[] = {
    {"Garbage", [](const fs::path& dir) { WriteBytes(dir / "settings.db", Garbage(4096, 1)); },
     "not a database"},
    {"ForeignDatabase",
     [](const fs::path& dir) {
       Exec(dir / "settings.db", "CREATE TABLE scores(x); INSERT INTO scores VALUES (1)");
     },
     "not a settings store"},
    {"WrongColumns",
     [](const fs::path& dir) {
       MakeStore(dir, 1);
       Exec(dir / "settings.db", "ALTER TABLE settings RENAME COLUMN kind TO type");
     },
     "wrong schema"},
    {"BadEntry",
     [](const fs::path& dir) {
       MakeStore(dir, 1);
       // MakeStore wrote only key0, so the UPDATE needs no WHERE and the error must name that key.
       Exec(dir / "settings.db", "UPDATE settings SET kind = 9");
     },
     "bad entry for key 'key0'"},
    {"IntIsNotInt32",
     [](const fs::path& dir) {
       MakeStore(dir, 1);
       // 4294967296 is 2^32, whose low 32 bits are all zero: a plain cast to int32_t would turn it
       // into a believable 0 instead of an error.
       Exec(dir / "settings.db", "UPDATE settings SET kind = 0, value = 4294967296");
     },
     "bad entry for key 'key0'"},
    {"DamagedPage",
     [](const fs::path& dir) {
       MakeStore(dir, 300);
       std::string bytes = ReadBytes(dir / "settings.db");
       // More than three pages guarantees that bytes 4096 to 8191 exist, so the replacement keeps
       // the file's length.
       ASSERT_GT(bytes.size(), 3u * 4096);
       // Page 2 is the settings table's root, an interior page once 300 entries are in.
       bytes.replace(4096, 4096, Garbage(4096, 3));
       // Page 1, with the SQLite header and the schema, is left intact. The file therefore still
       // looks like a settings store, and the damage has to be found by the integrity check.
       WriteBytes(dir / "settings.db", bytes);
     },
     "integrity check"},
};

class CorruptSettingsTest : public ::testing::TestWithParam<CorruptCase> {};

TEST_P(CorruptSettingsTest, IsReportedMovedAsideAndReplaced) {
  TempDir dir;
  const fs::path file = dir.path() / "settings.db";
  ASSERT_NO_FATAL_FAILURE(GetParam().make(dir.path()));
  // Has to come before the stale WAL is planted, or it could not tell a leftover of the setup from
  // the planted file.
  ASSERT_FALSE(fs::exists(dir.path() / "settings.db-wal")) << "setup left a live WAL behind";
  // A stale companion must move with the file, untouched, or it would be replayed into the new one.
  WriteBytes(file.string() + "-wal", Garbage(600, 2));
  // Read back before the store is opened, as opening is what moves both files aside.
  const std::string original = ReadBytes(file);
  const std::string original_wal = ReadBytes(file.string() + "-wal");

  ErrorLines errors;
  auto s = OpenSettingsStore(dir.path(), errors.Sink());
  ASSERT_EQ(errors.lines.size(), 1u);
  EXPECT_THAT(errors.lines[0], HasSubstr(file.string()));
  EXPECT_THAT(errors.lines[0], HasSubstr(GetParam().reason));
  EXPECT_THAT(errors.lines[0], HasSubstr("settings.db.corrupt-1"));

  // Some cases had key0 in the old file, so finding it here would mean that old content leaked
  // into the new store.
  EXPECT_FALSE(s->HasKey("key0"));
  EXPECT_EQ(s->GetInt("key0", 77), 77);
  EXPECT_EQ(ReadBytes(dir.path() / "settings.db.corrupt-1"), original);
  EXPECT_EQ(ReadBytes(dir.path() / "settings.db.corrupt-1-wal"), original_wal);

  s->SetInt("fresh", 1);
  s->Save();
  // The first store is closed before the reopen, so the value must come from the file.
  s.reset();
  s = OpenSettingsStore(dir.path(), errors.Sink());
  EXPECT_EQ(s->GetInt("fresh"), 1);
  EXPECT_EQ(errors.lines.size(), 1u) << "the fresh file must open cleanly";
  EXPECT_FALSE(fs::exists(dir.path() / "settings.db.corrupt-2"));
}

// GoogleTest allows only letters, digits and underscores in these names, which limits what
// CorruptCase::name may hold.
INSTANTIATE_TEST_SUITE_P(Cases, CorruptSettingsTest, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

// A number counts as taken if either the main file or its WAL exists. Here 1 is taken by a main
// file and 2 by a lone WAL, so the next free number is 3.
TEST(CorruptSettingsAsideTest, NeverOverwritesAnEarlierAsideFile) {
  TempDir dir;
  const fs::path file = dir.path() / "settings.db";
  WriteBytes(dir.path() / "settings.db.corrupt-1", "first");
  WriteBytes(dir.path() / "settings.db.corrupt-2-wal", "second's wal");
  const std::string garbage = Garbage(2048, 4);
  WriteBytes(file, garbage);

  ErrorLines errors;
  auto s = OpenSettingsStore(dir.path(), errors.Sink());
  ASSERT_EQ(errors.lines.size(), 1u);
  EXPECT_THAT(errors.lines[0], HasSubstr("settings.db.corrupt-3"));
  EXPECT_EQ(ReadBytes(dir.path() / "settings.db.corrupt-1"), "first");
  EXPECT_EQ(ReadBytes(dir.path() / "settings.db.corrupt-2-wal"), "second's wal");
  // Using 2 for the main file would pair it with a WAL from another database.
  EXPECT_FALSE(fs::exists(dir.path() / "settings.db.corrupt-2"));
  EXPECT_EQ(ReadBytes(dir.path() / "settings.db.corrupt-3"), garbage);
}

}  // namespace
}  // namespace engine
