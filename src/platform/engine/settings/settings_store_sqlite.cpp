// The SQLite-backed settings store.
//
// [open]   TryOpen: open, integrity check, schema check or creation, load every row, then WAL.
// [aside]  MoveAside: a file that is not a settings store goes to settings.db.corrupt-N.
// [store]  SqliteSettingsStore: reads from memory, pending changes flushed as one transaction.
//
// On-disk format, version 1: table settings(key TEXT, kind INTEGER, value) where kind 0 holds an
// INTEGER in int32 range, kind 1 a REAL (NULL for NaN, which SQLite cannot store as REAL) and
// kind 2 a BLOB, so strings keep any bytes. The file carries kApplicationId and user_version 1.
#include <fcntl.h>
#include <pwd.h>
#include <sqlite3.h>
#include <stdio.h>
#include <unistd.h>

#include <bit>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <map>
#include <optional>
#include <system_error>
#include <utility>
#include <variant>
#include <vector>

#include <fmt/format.h>

#include "platform/engine/settings/settings_store.h"

namespace engine {

namespace fs = std::filesystem;

namespace {

constexpr const char* kFileName = "settings.db";
constexpr int kSchemaVersion = 1;
constexpr int32_t kApplicationId = 0x50485354;  // "PHST": tells our files from other databases
// Another copy of the game holding the write lock (a second window) is waited for this long.
constexpr int kBusyTimeoutMs = 2000;

// Stored in the kind column; never renumber.
enum Kind : int { kKindInt = 0, kKindFloat = 1, kKindString = 2 };

using Value = std::variant<int32_t, float, std::string>;

struct DbCloser {
  // v2: a statement still alive on an error path is finalized after, and the close completes then.
  void operator()(sqlite3* db) const { sqlite3_close_v2(db); }
};
struct StmtFinalizer {
  void operator()(sqlite3_stmt* stmt) const { sqlite3_finalize(stmt); }
};
using Db = std::unique_ptr<sqlite3, DbCloser>;
using Stmt = std::unique_ptr<sqlite3_stmt, StmtFinalizer>;

bool IsCorruptionCode(int rc) {
  int primary = rc & 0xff;
  return primary == SQLITE_NOTADB || primary == SQLITE_CORRUPT;
}

Stmt Prepare(sqlite3* db, const char* sql) {
  sqlite3_stmt* raw = nullptr;
  if (sqlite3_prepare_v2(db, sql, -1, &raw, nullptr) != SQLITE_OK) {
    sqlite3_finalize(raw);
    return nullptr;
  }
  return Stmt(raw);
}

// ---------------------------------------------------------------------------------------- [open]

struct OpenResult {
  Db db;
  std::vector<std::pair<std::string, Value>> entries;
  // Set when opening failed; `corrupt` says whether the file itself is at fault.
  std::optional<std::string> error;
  bool corrupt = false;
};

OpenResult Fail(OpenResult&& r, std::string reason, bool corrupt) {
  r.db.reset();
  r.entries.clear();
  // One log line: SQLite's integrity report spans lines, and a key may hold any byte.
  for (char& c : reason) {
    if (static_cast<unsigned char>(c) < 0x20) c = ' ';
  }
  r.error = std::move(reason);
  r.corrupt = corrupt;
  return std::move(r);
}

OpenResult FailFromDb(OpenResult&& r, int rc, std::string_view doing) {
  std::string reason = fmt::format("{}: {}", doing, sqlite3_errmsg(r.db.get()));
  return Fail(std::move(r), std::move(reason), IsCorruptionCode(rc));
}

// Runs a statement returning at most one row and hands its first column as int64 or text.
struct Scalar {
  int rc = SQLITE_OK;
  int64_t number = 0;
  std::string text;
};
Scalar QueryScalar(sqlite3* db, const char* sql) {
  Scalar out;
  sqlite3_stmt* raw = nullptr;
  out.rc = sqlite3_prepare_v2(db, sql, -1, &raw, nullptr);
  Stmt stmt(raw);
  if (out.rc != SQLITE_OK) return out;
  out.rc = sqlite3_step(stmt.get());
  if (out.rc == SQLITE_ROW) {
    out.number = sqlite3_column_int64(stmt.get(), 0);
    if (const unsigned char* t = sqlite3_column_text(stmt.get(), 0)) {
      out.text.assign(reinterpret_cast<const char*>(t),
                      static_cast<size_t>(sqlite3_column_bytes(stmt.get(), 0)));
    }
    out.rc = SQLITE_OK;
  } else if (out.rc == SQLITE_DONE) {
    out.rc = SQLITE_OK;
  }
  return out;
}

std::optional<Value> DecodeRow(sqlite3_stmt* stmt) {
  int kind = sqlite3_column_int(stmt, 1);
  int type = sqlite3_column_type(stmt, 2);
  if (sqlite3_column_type(stmt, 1) != SQLITE_INTEGER) return std::nullopt;
  switch (kind) {
    case kKindInt: {
      if (type != SQLITE_INTEGER) return std::nullopt;
      int64_t v = sqlite3_column_int64(stmt, 2);
      if (v < std::numeric_limits<int32_t>::min() || v > std::numeric_limits<int32_t>::max()) {
        return std::nullopt;
      }
      return Value(static_cast<int32_t>(v));
    }
    case kKindFloat:
      if (type == SQLITE_NULL) return Value(std::numeric_limits<float>::quiet_NaN());
      if (type != SQLITE_FLOAT) return std::nullopt;
      // Written from a float, so the double converts back exactly.
      return Value(static_cast<float>(sqlite3_column_double(stmt, 2)));
    case kKindString: {
      if (type != SQLITE_BLOB && type != SQLITE_TEXT) return std::nullopt;
      const void* data = sqlite3_column_blob(stmt, 2);
      size_t size = static_cast<size_t>(sqlite3_column_bytes(stmt, 2));
      return Value(size ? std::string(static_cast<const char*>(data), size) : std::string());
    }
    default:
      return std::nullopt;
  }
}

// Switches a file known to be ours to WAL and lets closing fold the WAL in again.
void UseWal(sqlite3* db) {
  // Readers never block the writer and a killed writer leaves the last commit intact. FULL
  // syncs the WAL on every commit, so a save that returned also survives a power cut.
  // Failure is no reason to refuse the file: on a file system without shared memory the rollback
  // journal stays (still atomic), and on a read-only disk the values still load and each Save()
  // reports its own failure.
  QueryScalar(db, "PRAGMA journal_mode=WAL");
  QueryScalar(db, "PRAGMA synchronous=FULL");
  sqlite3_db_config(db, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 0, nullptr);
}

OpenResult TryOpen(const fs::path& file) {
  OpenResult r;
  sqlite3* raw = nullptr;
  int rc = sqlite3_open_v2(file.c_str(), &raw, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
  r.db.reset(raw);
  if (rc != SQLITE_OK) {
    if (!r.db) return Fail(std::move(r), "out of memory", false);
    return FailFromDb(std::move(r), rc, "open");
  }
  sqlite3* db = r.db.get();
  sqlite3_extended_result_codes(db, 1);
  sqlite3_busy_timeout(db, kBusyTimeoutMs);

  // Until the file is known to be ours, closing must not fold its WAL into it or delete the WAL:
  // a file moved aside stays as it was found.
  sqlite3_db_config(db, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);

  // The first read of the file: a foreign file shows up here as "file is not a database".
  Scalar check = QueryScalar(db, "PRAGMA integrity_check(1)");
  if (check.rc != SQLITE_OK) return FailFromDb(std::move(r), check.rc, "integrity check");
  if (check.text != "ok") {
    return Fail(std::move(r), fmt::format("integrity check failed: {}", check.text), true);
  }

  Scalar app_id = QueryScalar(db, "PRAGMA application_id");
  Scalar version = QueryScalar(db, "PRAGMA user_version");
  Scalar objects = QueryScalar(db, "SELECT count(*) FROM sqlite_master");
  for (const Scalar* s : {&app_id, &version, &objects}) {
    if (s->rc != SQLITE_OK) return FailFromDb(std::move(r), s->rc, "reading the header");
  }

  if (app_id.number == 0 && version.number == 0 && objects.number == 0) {
    // A new or empty file. IF NOT EXISTS: another copy of the game may create it at the same time.
    UseWal(db);
    const std::string create = fmt::format(
        "BEGIN IMMEDIATE;"
        "CREATE TABLE IF NOT EXISTS settings("
        "  key TEXT PRIMARY KEY NOT NULL, kind INTEGER NOT NULL, value) WITHOUT ROWID;"
        "PRAGMA application_id={};"
        "PRAGMA user_version={};"
        "COMMIT;",
        kApplicationId, kSchemaVersion);
    rc = sqlite3_exec(db, create.c_str(), nullptr, nullptr, nullptr);
    if (rc != SQLITE_OK) return FailFromDb(std::move(r), rc, "creating the table");
    return r;
  }

  if (app_id.number != kApplicationId || version.number != kSchemaVersion) {
    return Fail(std::move(r),
                fmt::format("not a settings store (application id {:#x}, version {})",
                            app_id.number, version.number),
                true);
  }

  Stmt select = Prepare(db, "SELECT key, kind, value FROM settings");
  if (!select) {
    std::string reason = fmt::format("wrong schema: {}", sqlite3_errmsg(db));
    return Fail(std::move(r), std::move(reason), true);
  }
  while ((rc = sqlite3_step(select.get())) == SQLITE_ROW) {
    sqlite3_stmt* row = select.get();
    if (sqlite3_column_type(row, 0) != SQLITE_TEXT) {
      return Fail(std::move(r), "an entry has no text key", true);
    }
    std::string key(reinterpret_cast<const char*>(sqlite3_column_text(row, 0)),
                    static_cast<size_t>(sqlite3_column_bytes(row, 0)));
    std::optional<Value> value = DecodeRow(row);
    if (!value) return Fail(std::move(r), fmt::format("bad entry for key '{}'", key), true);
    r.entries.emplace_back(std::move(key), std::move(*value));
  }
  if (rc != SQLITE_DONE) return FailFromDb(std::move(r), rc, "reading the entries");
  select.reset();  // the journal mode cannot change under an open statement
  UseWal(db);
  return r;
}

// --------------------------------------------------------------------------------------- [aside]

bool Exists(const fs::path& p) {
  std::error_code ec;
  return fs::symlink_status(p, ec).type() != fs::file_type::not_found;
}

// Renames without ever replacing `to`; false with errno set otherwise.
bool RenameNoReplace(const fs::path& from, const fs::path& to) {
  if (renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return true;
  if (errno != EINVAL && errno != ENOSYS) return false;
  // The file system cannot rename atomically without replacing; the check below is the best left.
  if (Exists(to)) {
    errno = EEXIST;
    return false;
  }
  return ::rename(from.c_str(), to.c_str()) == 0;
}

fs::path WithSuffix(const fs::path& p, std::string_view suffix) {
  fs::path out = p;
  out += std::string(suffix);
  return out;
}

// Moves `file` and its -wal/-shm companions to `file`.corrupt-N for the first N with none of the
// three names taken. A stale -wal left beside a fresh file would be replayed into it.
std::optional<fs::path> MoveAside(const fs::path& file, std::string& error) {
  for (int n = 1; n < 10000; ++n) {
    fs::path aside = WithSuffix(file, fmt::format(".corrupt-{}", n));
    if (Exists(aside) || Exists(WithSuffix(aside, "-wal")) || Exists(WithSuffix(aside, "-shm"))) {
      continue;
    }
    if (!RenameNoReplace(file, aside)) {
      if (errno == EEXIST) continue;
      error = std::strerror(errno);
      return std::nullopt;
    }
    for (std::string_view companion : {"-wal", "-shm"}) {
      fs::path from = WithSuffix(file, companion);
      if (Exists(from) && !RenameNoReplace(from, WithSuffix(aside, companion))) {
        error =
            fmt::format("{} moved but {}: {}", aside.string(), from.string(), std::strerror(errno));
        return std::nullopt;
      }
    }
    return aside;
  }
  error = "no free .corrupt-N name";
  return std::nullopt;
}

// --------------------------------------------------------------------------------------- [store]

void ReportLine(const SettingsErrorSink& sink, const std::string& line) {
  if (sink) {
    sink(line);
  } else {
    fmt::print(stderr, "{}\n", line);
  }
}

class SqliteSettingsStore final : public SettingsStore {
 public:
  // `db` null: the file could not be opened; the store keeps values for this session only.
  SqliteSettingsStore(fs::path file, Db db, SettingsErrorSink sink,
                      std::vector<std::pair<std::string, Value>> entries)
      : file_(std::move(file)), db_(std::move(db)), sink_(std::move(sink)) {
    for (auto& [key, value] : entries) Apply(key, value);
    if (!db_) return;
    upsert_ = Prepare(db_.get(), "INSERT OR REPLACE INTO settings(key, kind, value) VALUES(?,?,?)");
    erase_ = Prepare(db_.get(), "DELETE FROM settings WHERE key = ?");
    if (!upsert_ || !erase_) {
      Report(fmt::format("settings: cannot use {} ({}); nothing will be saved this session",
                         file_.string(), sqlite3_errmsg(db_.get())));
      upsert_.reset();
      erase_.reset();
      db_.reset();
    }
  }

  ~SqliteSettingsStore() override {
    if (!db_ || !Dirty()) return;
    std::string error;
    if (!Flush(error)) {
      Report(fmt::format("settings: saving to {} on close failed ({}); {} changes lost",
                         file_.string(), error, PendingCount()));
    }
  }

  int32_t GetInt(std::string_view key, int32_t fallback) const override {
    return values_->GetInt(key, fallback);
  }
  float GetFloat(std::string_view key, float fallback) const override {
    return values_->GetFloat(key, fallback);
  }
  std::string GetString(std::string_view key, std::string_view fallback) const override {
    return values_->GetString(key, fallback);
  }

  // Writing the value a key already holds changes nothing: no row to save, no allocation.
  void SetInt(std::string_view key, int32_t value) override {
    if (values_->HasKey(key) && values_->GetInt(key, value ^ 1) == value) return;
    Set(key, value);
  }
  void SetFloat(std::string_view key, float value) override {
    const auto bits = std::bit_cast<uint32_t>(value);
    if (values_->HasKey(key) &&
        std::bit_cast<uint32_t>(values_->GetFloat(key, std::bit_cast<float>(bits ^ 1))) == bits)
      return;
    Set(key, value);
  }
  void SetString(std::string_view key, std::string_view value) override {
    if (HoldsString(key, value)) return;
    Set(key, std::string(value));
  }

  bool HasKey(std::string_view key) const override { return values_->HasKey(key); }

  void DeleteKey(std::string_view key) override {
    // values_ is what the file will hold after the next save, so a missing key needs no row.
    if (!values_->HasKey(key)) return;
    values_->DeleteKey(key);
    pending_.insert_or_assign(std::string(key), std::nullopt);
  }

  void DeleteAll() override {
    values_->DeleteAll();
    pending_.clear();
    clear_all_ = true;
  }

  void Save() override {
    if (!db_ || !Dirty()) return;
    std::string error;
    if (!Flush(error)) {
      Report(fmt::format(
          "settings: saving to {} failed ({}); {} changes kept in memory for the next save",
          file_.string(), error, PendingCount()));
    }
  }

 private:
  void Apply(std::string_view key, const Value& value) {
    std::visit(
        [&](const auto& v) {
          using T = std::decay_t<decltype(v)>;
          if constexpr (std::is_same_v<T, int32_t>) {
            values_->SetInt(key, v);
          } else if constexpr (std::is_same_v<T, float>) {
            values_->SetFloat(key, v);
          } else {
            values_->SetString(key, v);
          }
        },
        value);
  }

  void Set(std::string_view key, Value value) {
    Apply(key, value);
    pending_.insert_or_assign(std::string(key), std::move(value));
  }

  // Whether `key` holds the string `value`; a number reads back as the empty fallback, so an
  // empty `value` is always written.
  bool HoldsString(std::string_view key, std::string_view value) const {
    return !value.empty() && values_->GetString(key, {}) == value;
  }

  bool Dirty() const { return clear_all_ || !pending_.empty(); }
  size_t PendingCount() const { return pending_.size() + (clear_all_ ? 1 : 0); }

  // One transaction with every change since the last successful flush. On failure nothing is
  // committed and the pending changes stay for the next try.
  bool Flush(std::string& error) {
    sqlite3* db = db_.get();
    auto fail = [&](std::string_view doing) {
      error = fmt::format("{}: {}", doing, sqlite3_errmsg(db));
      if (!sqlite3_get_autocommit(db)) sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
      return false;
    };
    if (sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) != SQLITE_OK) {
      return fail("begin");
    }
    if (clear_all_ &&
        sqlite3_exec(db, "DELETE FROM settings", nullptr, nullptr, nullptr) != SQLITE_OK) {
      return fail("delete all");
    }
    for (const auto& [key, value] : pending_) {
      sqlite3_stmt* stmt = value ? upsert_.get() : erase_.get();
      sqlite3_bind_text(stmt, 1, key.data(), static_cast<int>(key.size()), SQLITE_STATIC);
      if (value) Bind(stmt, *value);
      int rc = sqlite3_step(stmt);
      sqlite3_reset(stmt);
      sqlite3_clear_bindings(stmt);
      if (rc != SQLITE_DONE) return fail(value ? "write" : "delete");
    }
    if (sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr) != SQLITE_OK) return fail("commit");
    pending_.clear();
    clear_all_ = false;
    return true;
  }

  static void Bind(sqlite3_stmt* stmt, const Value& value) {
    if (const auto* i = std::get_if<int32_t>(&value)) {
      sqlite3_bind_int(stmt, 2, kKindInt);
      sqlite3_bind_int(stmt, 3, *i);
    } else if (const auto* f = std::get_if<float>(&value)) {
      sqlite3_bind_int(stmt, 2, kKindFloat);
      sqlite3_bind_double(stmt, 3, static_cast<double>(*f));  // NaN becomes NULL
    } else {
      const auto& s = std::get<std::string>(value);
      sqlite3_bind_int(stmt, 2, kKindString);
      // data() is never null, so an empty string is a zero-length blob rather than NULL.
      sqlite3_bind_blob(stmt, 3, s.data(), static_cast<int>(s.size()), SQLITE_STATIC);
    }
  }

  void Report(const std::string& line) const { ReportLine(sink_, line); }

  fs::path file_;
  Db db_;  // declared before the statements, so they are finalized first
  Stmt upsert_;
  Stmt erase_;
  SettingsErrorSink sink_;
  std::unique_ptr<SettingsStore> values_ = MakeMemorySettingsStore();
  // Changes since the last successful save; nullopt is a deleted key.
  std::map<std::string, std::optional<Value>, std::less<>> pending_;
  bool clear_all_ = false;  // DeleteAll since the last save: runs before pending_
};

}  // namespace

std::unique_ptr<SettingsStore> OpenSettingsStore(const fs::path& profile_dir,
                                                 SettingsErrorSink log_error) {
  const fs::path file = profile_dir / kFileName;
  auto memory_only = [&](const std::string& why) {
    ReportLine(
        log_error,
        fmt::format("settings: {}; running on defaults, nothing will be saved this session", why));
    return std::make_unique<SqliteSettingsStore>(file, nullptr, std::move(log_error),
                                                 std::vector<std::pair<std::string, Value>>{});
  };

  std::error_code ec;
  fs::create_directories(profile_dir, ec);
  if (ec) {
    return memory_only(
        fmt::format("cannot create profile directory {} ({})", profile_dir.string(), ec.message()));
  }

  OpenResult opened = TryOpen(file);
  if (opened.error && !opened.corrupt) {
    // Not the file's fault (locked, no permission, disk error): leave it for a later run.
    return memory_only(fmt::format("cannot open {} ({})", file.string(), *opened.error));
  }
  if (opened.error) {
    std::string move_error;
    std::optional<fs::path> aside = MoveAside(file, move_error);
    if (!aside) {
      return memory_only(fmt::format("{} is unusable ({}) and could not be moved aside ({})",
                                     file.string(), *opened.error, move_error));
    }
    ReportLine(log_error,
               fmt::format("settings: {} is unusable ({}); moved it to {} and starting from "
                           "defaults",
                           file.string(), *opened.error, aside->string()));
    opened = TryOpen(file);
    if (opened.error) {
      return memory_only(fmt::format("cannot create {} ({})", file.string(), *opened.error));
    }
  }
  return std::make_unique<SqliteSettingsStore>(file, std::move(opened.db), std::move(log_error),
                                               std::move(opened.entries));
}

fs::path DefaultProfileDir() {
  // XDG: an empty or relative XDG_DATA_HOME is to be ignored.
  if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && *xdg && fs::path(xdg).is_absolute()) {
    return fs::path(xdg) / "prophunt";
  }
  fs::path home;
  if (const char* h = std::getenv("HOME"); h && *h) {
    home = h;
  } else {
    // No HOME (a bare service environment): the account's home from the password database.
    std::vector<char> buffer(16384);
    passwd pw{};
    passwd* found = nullptr;
    if (getpwuid_r(getuid(), &pw, buffer.data(), buffer.size(), &found) == 0 && found &&
        found->pw_dir) {
      home = found->pw_dir;
    }
  }
  // With no home at all this is relative to the working directory: the last guess left.
  return home / ".local" / "share" / "prophunt";
}

}  // namespace engine
