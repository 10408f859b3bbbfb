/*
 * Checks the settings store at two levels. The typed tests run the same get, set and delete rules
 * against the in-memory and the SQLite store, with Put and ExpectHolds driving them from one table
 * of entries. The SQLite tests then close and reopen stores in a temporary directory to see what
 * reached the file, including while the fault VFS refuses writes. Log lines are collected through
 * a sink and counted, because an unexpected error line is a failure too. The last part checks how
 * the profile directory follows the environment.
 */
#include "platform/engine/settings/settings_store.h"

#include <sqlite3.h>
#include <stdlib.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <variant>

#include <fmt/format.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "platform/engine/settings/fault_vfs.h"
#include "platform/engine/settings/test_support.h"

namespace engine {
namespace {

using testing::ErrorLines;
using ::testing::HasSubstr;
using testing::TempDir;

// ------------------------------------------------------------ behaviour shared by both backends

struct MemoryBackend {
  std::unique_ptr<SettingsStore> Open() { return MakeMemorySettingsStore(); }
  // The memory store is given no error sink, so there is nothing to look at.
  bool Quiet() const { return true; }
};

// Owns the directory and the collected error lines, so both have to outlive the store that Open
// returns.
struct SqliteBackend {
  TempDir dir;
  ErrorLines errors;
  std::unique_ptr<SettingsStore> Open() { return OpenSettingsStore(dir.path(), errors.Sink()); }
  bool Quiet() const { return errors.lines.empty(); }
};

template <class Backend>
class SettingsStoreTest : public ::testing::Test {
 protected:
  void SetUp() override { store_ = backend_.Open(); }
  void TearDown() override {
    // The store is closed before the check, because closing writes pending changes and can log an
    // error of its own.
    store_.reset();
    EXPECT_TRUE(backend_.Quiet()) << "an error line was logged";
  }
  // Declared before store_, so it is destroyed after it even if TearDown does not run.
  Backend backend_;
  std::unique_ptr<SettingsStore> store_;
};

using Backends = ::testing::Types<MemoryBackend, SqliteBackend>;
// Runs each TYPED_TEST once per backend. The fixture is a dependent base class there, which is why
// the tests write this->store_.
TYPED_TEST_SUITE(SettingsStoreTest, Backends);

using Value = std::variant<int32_t, float, std::string>;

struct Entry {
  std::string key;
  Value value;
};

// Keys differing only in case, trailing space or SQL meaning are distinct keys.
const Entry kEntries[] = {
    {"Coins", int32_t{250}},
    {"coins", int32_t{-7}},
    {"coins ", int32_t{std::numeric_limits<int32_t>::min()}},
    {"", int32_t{std::numeric_limits<int32_t>::max()}},
    {"Sensitivity", 0.35f},
    {"volume'); DROP TABLE settings;--", -0.0f},
    {"NickName", std::string("O'Brien \"the prop\"")},
    {"\xc3\xa9t\xc3\xa9", std::string("\xe5\xa3\xb0\xe9\x9f\xb3")},
    {"empty", std::string()},
};

// A variant holds one alternative, so exactly one of the three pointers is non-null and one setter
// runs.
void Put(SettingsStore& s, const Entry& e) {
  if (auto* i = std::get_if<int32_t>(&e.value)) s.SetInt(e.key, *i);
  if (auto* f = std::get_if<float>(&e.value)) s.SetFloat(e.key, *f);
  if (auto* t = std::get_if<std::string>(&e.value)) s.SetString(e.key, *t);
}

// Reads the entry's key as its own type with fallbacks that differ from every stored value, and
// as the other two types, which must see their fallbacks.
void ExpectHolds(const SettingsStore& s, const Entry& e) {
  SCOPED_TRACE("key '" + e.key + "'");
  EXPECT_TRUE(s.HasKey(e.key));
  const int32_t int_fallback = 123456789;
  const float float_fallback = 9.5f;
  const std::string string_fallback = "fallback";
  if (auto* i = std::get_if<int32_t>(&e.value)) {
    EXPECT_EQ(s.GetInt(e.key, int_fallback), *i);
  } else {
    EXPECT_EQ(s.GetInt(e.key, int_fallback), int_fallback);
  }
  if (auto* f = std::get_if<float>(&e.value)) {
    // Compares bits because == treats -0.0f and 0.0f as equal: 0x80000000 against 0x00000000 shows
    // a lost sign.
    EXPECT_EQ(std::bit_cast<uint32_t>(s.GetFloat(e.key, float_fallback)),
              std::bit_cast<uint32_t>(*f));
  } else {
    EXPECT_EQ(s.GetFloat(e.key, float_fallback), float_fallback);
  }
  if (auto* t = std::get_if<std::string>(&e.value)) {
    EXPECT_EQ(s.GetString(e.key, string_fallback), *t);
  } else {
    EXPECT_EQ(s.GetString(e.key, string_fallback), string_fallback);
  }
}

TYPED_TEST(SettingsStoreTest, MissingKeysReturnTheFallback) {
  SettingsStore& s = *this->store_;
  EXPECT_FALSE(s.HasKey("Coins"));
  EXPECT_EQ(s.GetInt("Coins", 42), 42);
  EXPECT_EQ(s.GetFloat("Coins", 2.5f), 2.5f);
  EXPECT_EQ(s.GetString("Coins", "none"), "none");
  // With no fallback given, the getters fall back to zero or an empty string.
  EXPECT_EQ(s.GetInt("Coins"), 0);
  EXPECT_EQ(s.GetFloat("Coins"), 0.0f);
  EXPECT_EQ(s.GetString("Coins"), "");
}

TYPED_TEST(SettingsStoreTest, EachKeyReadsBackOnlyAsItsType) {
  SettingsStore& s = *this->store_;
  // All entries are written before any is read, so if \"Coins\", \"coins\" and \"coins \" shared a
  // slot, the earlier ones would read back wrong.
  for (const Entry& e : kEntries) Put(s, e);
  for (const Entry& e : kEntries) ExpectHolds(s, e);
}

TYPED_TEST(SettingsStoreTest, SettingAnotherTypeReplacesTheValue) {
  SettingsStore& s = *this->store_;
  // One key goes through int, string, float and int again. ExpectHolds checks after each step that
  // the previous type no longer answers.
  const Entry sequence[] = {
      {"k", int32_t{5}}, {"k", std::string("five")}, {"k", 5.0f}, {"k", int32_t{6}}};
  for (const Entry& e : sequence) {
    Put(s, e);
    ExpectHolds(s, e);
  }
}

TYPED_TEST(SettingsStoreTest, DeleteKeyRemovesOnlyThatKey) {
  SettingsStore& s = *this->store_;
  for (const Entry& e : kEntries) Put(s, e);
  s.DeleteKey("coins");
  // Deleting a key that does not exist must change nothing and log nothing; TearDown checks the
  // latter.
  s.DeleteKey("never set");
  EXPECT_FALSE(s.HasKey("coins"));
  EXPECT_EQ(s.GetInt("coins", 3), 3);
  for (const Entry& e : kEntries) {
    if (e.key != "coins") ExpectHolds(s, e);
  }
}

TYPED_TEST(SettingsStoreTest, DeleteAllThenSetKeepsOnlyTheNewKeys) {
  SettingsStore& s = *this->store_;
  for (const Entry& e : kEntries) Put(s, e);
  s.DeleteAll();
  for (const Entry& e : kEntries) EXPECT_FALSE(s.HasKey(e.key)) << e.key;
  // \"coins\" held -7 before DeleteAll, so reading 1 shows the new value, and \"Coins\" staying
  // absent shows that the rest was not brought back.
  s.SetInt("coins", 1);
  ExpectHolds(s, {"coins", int32_t{1}});
  EXPECT_FALSE(s.HasKey("Coins"));
}

// --------------------------------------------------------------------------- the SQLite file

class SqliteSettingsTest : public ::testing::Test {
 protected:
  // Each call opens the same directory and adds to the same error list, so the tests compare
  // running totals across reopens.
  std::unique_ptr<SettingsStore> Open() { return OpenSettingsStore(dir_.path(), errors_.Sink()); }
  std::filesystem::path File() const { return dir_.path() / "settings.db"; }

  TempDir dir_;
  ErrorLines errors_;
};

TEST_F(SqliteSettingsTest, SavedValuesSurviveReopenExactly) {
  // These are values that a detour through text or rounding would damage. 16777217 is 2^24 + 1,
  // which a float cannot hold, so the literal is already 16777216 and that must come back.
  const float floats[] = {0.1f,
                          -0.0f,
                          1.0f / 3.0f,
                          std::numeric_limits<float>::denorm_min(),
                          std::numeric_limits<float>::min(),
                          std::numeric_limits<float>::max(),
                          -std::numeric_limits<float>::infinity(),
                          16777217.0f,
                          123456.789f};
  // The explicit length keeps the NUL bytes; without it the string would end at the first one and
  // hold just \"a\".
  std::string with_nuls("a\0b\0", 4);
  // Not valid UTF-8, so the bytes must pass through without being checked or converted as text.
  std::string raw_bytes("\xff\xfe\x80\x00\x01", 5);
  std::string long_text(300000, 'x');
  {
    auto s = Open();
    for (const Entry& e : kEntries) Put(*s, e);
    for (size_t i = 0; i < std::size(floats); ++i) s->SetFloat(fmt::format("f{}", i), floats[i]);
    // SQLite turns a NaN bound as a double into NULL, so this value needs handling of its own to
    // survive.
    s->SetFloat("nan", std::numeric_limits<float>::quiet_NaN());
    s->SetString("nuls", with_nuls);
    s->SetString("raw", raw_bytes);
    s->SetString("long", long_text);
    s->Save();
  }
  auto s = Open();
  for (const Entry& e : kEntries) ExpectHolds(*s, e);
  for (size_t i = 0; i < std::size(floats); ++i) {
    ExpectHolds(*s, {fmt::format("f{}", i), floats[i]});
  }
  // Only NaN-ness is checked, not the bit pattern that ExpectHolds would demand.
  EXPECT_TRUE(std::isnan(s->GetFloat("nan", 1.0f)));
  EXPECT_EQ(s->GetString("nuls"), with_nuls);
  EXPECT_EQ(s->GetString("raw"), raw_bytes);
  EXPECT_EQ(s->GetString("long"), long_text);
  EXPECT_TRUE(errors_.lines.empty());
}

TEST_F(SqliteSettingsTest, EachSaveWritesChangesAndDeletions) {
  {
    auto s = Open();
    s->SetInt("a", 1);
    s->SetInt("b", 2);
    s->SetString("c", "three");
    s->Save();
    // The second save mixes a deletion, a change of type and a key that came and went, so it has
    // to handle rows that are already in the file.
    s->DeleteKey("b");
    s->SetFloat("c", 3.0f);
    s->SetInt("b2", 22);
    s->DeleteKey("b2");  // set and deleted between saves: never reaches the file
    s->Save();
  }
  {
    auto s = Open();
    ExpectHolds(*s, {"a", int32_t{1}});
    ExpectHolds(*s, {"c", 3.0f});
    EXPECT_FALSE(s->HasKey("b"));
    EXPECT_FALSE(s->HasKey("b2"));
    // The wipe and the new key go into one save: \"d\" must survive it while \"a\" and \"c\"
    // disappear.
    s->DeleteAll();
    s->SetInt("d", 4);
    s->Save();
  }
  auto s = Open();
  ExpectHolds(*s, {"d", int32_t{4}});
  EXPECT_FALSE(s->HasKey("a"));
  EXPECT_FALSE(s->HasKey("c"));
  EXPECT_TRUE(errors_.lines.empty());
}

TEST_F(SqliteSettingsTest, SaveLeavesUnchangedRowsAlone) {
  auto s = Open();
  s->SetInt("mine", 1);
  s->SetInt("theirs", 1);
  s->Save();
  // Another writer (a second copy of the game) changes a row the store did not touch since.
  sqlite3* db = nullptr;
  // A second connection changes the row while the store is still open. The UPDATE commits on its
  // own, so 7 is in the database before the next Save.
  ASSERT_EQ(sqlite3_open(File().c_str(), &db), SQLITE_OK);
  EXPECT_EQ(sqlite3_exec(db, "UPDATE settings SET value = 7 WHERE key = 'theirs'", nullptr, nullptr,
                         nullptr),
            SQLITE_OK);
  sqlite3_close(db);
  // Only \"mine\" is now pending. A Save that rewrote all values it holds would put \"theirs\"
  // back to 1.
  s->SetInt("mine", 2);
  s->Save();
  s.reset();
  // Reopened so that both values are read from the file and not from what the first store held in
  // memory.
  s = Open();
  EXPECT_EQ(s->GetInt("mine"), 2);
  EXPECT_EQ(s->GetInt("theirs"), 7);
}

TEST_F(SqliteSettingsTest, UnsavedChangesAreWrittenOnClose) {
  {
    auto s = Open();
    s->SetInt("kept", 1);
    s->SetInt("gone", 1);
    s->Save();
    // From here there is no Save call; the end of the block destroys the store, and that alone
    // must write the change, the deletion and the new key.
    s->SetString("kept", "changed");
    s->DeleteKey("gone");
    s->SetFloat("new", 0.25f);
  }
  auto s = Open();
  ExpectHolds(*s, {"kept", std::string("changed")});
  ExpectHolds(*s, {"new", 0.25f});
  EXPECT_FALSE(s->HasKey("gone"));
}

TEST_F(SqliteSettingsTest, CreatesTheProfileDirectoryAndUsesWal) {
  // Neither \"a\" nor \"b\" exists yet, so more than one directory level has to be created.
  const std::filesystem::path nested = dir_.path() / "a" / "b";
  {
    auto s = OpenSettingsStore(nested, errors_.Sink());
    s->SetInt("x", 1);
    s->Save();
  }
  ASSERT_TRUE(std::filesystem::exists(nested / "settings.db"));
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open((nested / "settings.db").c_str(), &db), SQLITE_OK);
  sqlite3_stmt* stmt = nullptr;
  // WAL mode is recorded in the database file, so a fresh connection still reports it after the
  // store has closed.
  ASSERT_EQ(sqlite3_prepare_v2(db, "PRAGMA journal_mode", -1, &stmt, nullptr), SQLITE_OK);
  ASSERT_EQ(sqlite3_step(stmt), SQLITE_ROW);
  EXPECT_STREQ(reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0)), "wal");
  sqlite3_finalize(stmt);
  sqlite3_close(db);
  EXPECT_TRUE(errors_.lines.empty());
}

TEST_F(SqliteSettingsTest, EmptyFileIsANewStoreNotACorruptOne) {
  // SQLite accepts a zero-length file as an empty database, so it must not be moved aside.
  testing::WriteBytes(File(), "");
  auto s = Open();
  s->SetInt("x", 5);
  s->Save();
  s.reset();
  EXPECT_EQ(Open()->GetInt("x"), 5);
  EXPECT_TRUE(errors_.lines.empty());
  EXPECT_FALSE(std::filesystem::exists(dir_.path() / "settings.db.corrupt-1"));
}

TEST_F(SqliteSettingsTest, UnusableDirectoryRunsInMemoryWithOneError) {
  // A regular file in the middle of the path makes creating the directory fail even for root,
  // which a permission bit would not.
  testing::WriteBytes(dir_.path() / "blocker", "a file, not a directory");
  auto s = OpenSettingsStore(dir_.path() / "blocker" / "profile", errors_.Sink());
  ASSERT_EQ(errors_.lines.size(), 1u);
  EXPECT_THAT(errors_.lines[0], HasSubstr("blocker"));
  EXPECT_THAT(errors_.lines[0], HasSubstr("nothing will be saved"));
  s->SetInt("x", 5);
  s->Save();
  EXPECT_EQ(s->GetInt("x"), 5);
  s.reset();
  // The value is still unsaved when the store closes, yet the one error from opening has to be the
  // only one.
  EXPECT_EQ(errors_.lines.size(), 1u);
}

// A failing disk: the save is refused, the values stay, and the next save after recovery
// writes everything that was pending, deletions included.
TEST_F(SqliteSettingsTest, FailedSaveKeepsChangesForTheNextSave) {
  // Must come before Open, as an open connection keeps the VFS it started with. It stays installed
  // for later tests and passes I/O through while nothing is switched on.
  testing::InstallFaultVfs();
  auto s = Open();
  s->SetInt("a", 1);
  s->SetInt("b", 1);
  s->Save();
  ASSERT_TRUE(errors_.lines.empty());

  s->SetInt("a", 2);
  s->DeleteKey("b");
  s->SetString("c", "new");
  testing::SetDiskFailing(true);
  s->Save();
  // The second attempt fails and reports again, which shows that the first failure did not quietly
  // drop the pending changes.
  s->Save();
  testing::SetDiskFailing(false);
  ASSERT_EQ(errors_.lines.size(), 2u);
  EXPECT_THAT(errors_.lines[0], HasSubstr(File().string()));
  EXPECT_THAT(errors_.lines[0], HasSubstr("failed"));
  EXPECT_EQ(s->GetInt("a"), 2);
  EXPECT_FALSE(s->HasKey("b"));

  // Nothing was set again since the failures, so this save can only write what they left pending:
  // a = 2, b deleted and c added.
  s->Save();
  EXPECT_EQ(errors_.lines.size(), 2u);
  testing::SetDiskFailing(true);
  s->SetInt("lost", 1);
  s.reset();  // the flush on close fails too: reported, not fatal
  testing::SetDiskFailing(false);
  ASSERT_EQ(errors_.lines.size(), 3u);
  EXPECT_THAT(errors_.lines[2], HasSubstr("on close"));

  s = Open();
  EXPECT_EQ(errors_.lines.size(), 3u) << "the file must still open cleanly";
  EXPECT_EQ(s->GetInt("a"), 2);
  EXPECT_FALSE(s->HasKey("b"));
  EXPECT_EQ(s->GetString("c"), "new");
  // \"lost\" was set only after the last good save, and its one chance to be written was the
  // failed flush.
  EXPECT_FALSE(s->HasKey("lost"));
}

// A disk that refuses writes from the start still serves the saved values and is not mistaken
// for a corrupt file.
TEST_F(SqliteSettingsTest, ReadOnlyDiskStillLoadsAndKeepsNewValues) {
  testing::InstallFaultVfs();
  {
    // Closing writes \"saved\" without a Save call, while the disk still works.
    auto s = Open();
    s->SetInt("saved", 1);
  }
  testing::SetDiskFailing(true);
  auto s = Open();
  // Opening only has to read, so a refusing disk is not reported until the Save below.
  EXPECT_TRUE(errors_.lines.empty());
  EXPECT_EQ(s->GetInt("saved"), 1);
  s->SetInt("later", 2);
  s->Save();
  testing::SetDiskFailing(false);
  ASSERT_EQ(errors_.lines.size(), 1u);
  EXPECT_THAT(errors_.lines[0], HasSubstr("kept in memory"));
  EXPECT_EQ(s->GetInt("later"), 2);
  // The same store recovers once the disk does, without being reopened or having the value set
  // again.
  s->Save();
  s.reset();
  EXPECT_EQ(Open()->GetInt("later"), 2);
  EXPECT_EQ(errors_.lines.size(), 1u);
  EXPECT_FALSE(std::filesystem::exists(dir_.path() / "settings.db.corrupt-1"));
}

// ------------------------------------------------------------------------ DefaultProfileDir

class ScopedEnv {
 public:
  // Sets the variable for the current scope, or removes it when value is nullopt; the destructor
  // restores the earlier state, including \"not set\". The environment belongs to the whole
  // process, so other threads see the change.
  ScopedEnv(const char* name, std::optional<std::string> value) : name_(name) {
    // Copied into a string because the pointer from getenv may go stale once setenv or unsetenv
    // runs.
    if (const char* old = getenv(name)) old_ = old;
    if (value) {
      setenv(name, value->c_str(), 1);
    } else {
      unsetenv(name);
    }
  }
  ~ScopedEnv() {
    if (old_) {
      setenv(name_, old_->c_str(), 1);
    } else {
      unsetenv(name_);
    }
  }

 private:
  // Not owned: the name must outlive this object, as the string literals used here do.
  const char* name_;
  std::optional<std::string> old_;
};

TEST(DefaultProfileDirTest, FollowsXdgDataHomeThenHome) {
  struct Case {
    std::optional<std::string> xdg;
    std::string expected;
  };
  // Unset, empty and relative values of XDG_DATA_HOME all have to fall back to the directory under
  // HOME.
  const Case cases[] = {
      {"/data/xdg", "/data/xdg/prophunt"},
      {std::nullopt, "/home/player/.local/share/prophunt"},
      {"", "/home/player/.local/share/prophunt"},
      {"relative/dir", "/home/player/.local/share/prophunt"},  // XDG says ignore relative
  };
  ScopedEnv home("HOME", "/home/player");
  for (const Case& c : cases) {
    // Restored at the end of each pass, so no case sees the value of the one before.
    ScopedEnv xdg("XDG_DATA_HOME", c.xdg);
    EXPECT_EQ(DefaultProfileDir(), std::filesystem::path(c.expected)) << c.xdg.value_or("unset");
  }
}

}  // namespace
}  // namespace engine
