#pragma once
// The device's stored settings: a flat key/value store of int, float and string values.
// Reads name a default returned when the key is missing. Writes land in memory at once and
// reach persistent storage on Save() (one transaction) or when the store is closed.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace engine {

class SettingsStore {
 public:
  virtual ~SettingsStore() = default;

  virtual int32_t GetInt(std::string_view key, int32_t fallback = 0) const = 0;
  virtual float GetFloat(std::string_view key, float fallback = 0.0f) const = 0;
  virtual std::string GetString(std::string_view key, std::string_view fallback = {}) const = 0;
  virtual void SetInt(std::string_view key, int32_t value) = 0;
  virtual void SetFloat(std::string_view key, float value) = 0;
  virtual void SetString(std::string_view key, std::string_view value) = 0;
  virtual bool HasKey(std::string_view key) const = 0;
  virtual void DeleteKey(std::string_view key) = 0;
  virtual void DeleteAll() = 0;
  // Flushes every write since the last save as one transaction.
  virtual void Save() = 0;
};

// In memory only; nothing survives the store.
std::unique_ptr<SettingsStore> MakeMemorySettingsStore();

// Receives one complete line per failure of a stored-settings file (moved aside, failed save).
using SettingsErrorSink = std::function<void(std::string_view line)>;

// Backed by a SQLite file `settings.db` in `profile_dir` (created when missing). A file that
// cannot be read as a settings store is renamed aside with a logged error and a fresh store is
// started, so the game runs on defaults and the old file is never overwritten.
// A failed Save() is logged and keeps every change for the next Save(). When the file cannot be
// opened at all (e.g. the directory cannot be created) the store runs in memory and says so.
// `log_error` is kept for the store's life; empty writes the lines to stderr. One thread only.
std::unique_ptr<SettingsStore> OpenSettingsStore(const std::filesystem::path& profile_dir,
                                                 SettingsErrorSink log_error = {});

// $XDG_DATA_HOME/prophunt (or ~/.local/share/prophunt) when no profile directory is given.
std::filesystem::path DefaultProfileDir();

}  // namespace engine
