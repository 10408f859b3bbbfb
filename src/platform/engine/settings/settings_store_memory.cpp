/*
 * Keeps settings in a sorted map of typed values and hands the store out through
 * MakeMemorySettingsStore. The setters go through Put, which replaces a key's value whatever type
 * it held; the number getters go through Get, which checks the type, and GetString makes the same
 * check itself.
 */
#include <map>
#include <utility>
#include <variant>

#include "platform/engine/settings/settings_store.h"

namespace engine {

namespace {

// A key holds one value of one type: setting another type replaces it, and reading it as another
// type sees the caller's fallback, as for a missing key.
class MemorySettingsStore final : public SettingsStore {
 public:
  int32_t GetInt(std::string_view key, int32_t fallback) const override {
    return Get<int32_t>(key, fallback);
  }
  float GetFloat(std::string_view key, float fallback) const override {
    return Get<float>(key, fallback);
  }
  std::string GetString(std::string_view key, std::string_view fallback) const override {
    auto it = values_.find(key);
    if (it != values_.end()) {
      if (const auto* s = std::get_if<std::string>(&it->second)) return *s;
    }
    return std::string(fallback);
  }

  void SetInt(std::string_view key, int32_t value) override { Put(key, value); }
  void SetFloat(std::string_view key, float value) override { Put(key, value); }
  void SetString(std::string_view key, std::string_view value) override {
    Put(key, std::string(value));
  }

  bool HasKey(std::string_view key) const override { return values_.contains(key); }
  void DeleteKey(std::string_view key) override {
    auto it = values_.find(key);
    if (it != values_.end()) values_.erase(it);
  }
  void DeleteAll() override { values_.clear(); }
  // Nothing to flush: a write is complete once it reaches values_.
  void Save() override {}

 private:
  using Value = std::variant<int32_t, float, std::string>;

  // After SetInt("a", 3), GetFloat("a", 1.5f) finds an int32_t and returns 1.5, not 3.0.
  template <class T>
  T Get(std::string_view key, T fallback) const {
    auto it = values_.find(key);
    if (it == values_.end()) return fallback;
    const T* v = std::get_if<T>(&it->second);
    return v ? *v : fallback;
  }

  // The key is copied into a std::string only when it is new; an existing entry is found by view
  // and keeps its key.
  void Put(std::string_view key, Value value) {
    auto it = values_.find(key);
    if (it == values_.end()) {
      values_.emplace(std::string(key), std::move(value));
    } else {
      it->second = std::move(value);
    }
  }

  // std::less<> lets find and contains take a string_view without building a std::string.
  std::map<std::string, Value, std::less<>> values_;
};

}  // namespace

std::unique_ptr<SettingsStore> MakeMemorySettingsStore() {
  return std::make_unique<MemorySettingsStore>();
}

}  // namespace engine
