#pragma once
// An in-memory settings store that tells its test what was written: every write, and the keys
// written since the last Save. The log is the test's; the store (owned by an App) only fills it.
#include <memory>
#include <set>
#include <string>
#include <string_view>

#include "platform/engine/settings/settings_store.h"

namespace testing_support {

struct StoreLog {
  int writes = 0;
  std::set<std::string> unsaved;
};

class RecordingStore final : public engine::SettingsStore {
 public:
  explicit RecordingStore(StoreLog& log) : log_(log) {}

  int32_t GetInt(std::string_view k, int32_t f) const override { return inner_->GetInt(k, f); }
  float GetFloat(std::string_view k, float f) const override { return inner_->GetFloat(k, f); }
  std::string GetString(std::string_view k, std::string_view f) const override {
    return inner_->GetString(k, f);
  }
  void SetInt(std::string_view k, int32_t v) override { Wrote(k), inner_->SetInt(k, v); }
  void SetFloat(std::string_view k, float v) override { Wrote(k), inner_->SetFloat(k, v); }
  void SetString(std::string_view k, std::string_view v) override {
    Wrote(k), inner_->SetString(k, v);
  }
  bool HasKey(std::string_view k) const override { return inner_->HasKey(k); }
  void DeleteKey(std::string_view k) override { Wrote(k), inner_->DeleteKey(k); }
  void DeleteAll() override { inner_->DeleteAll(); }
  void Save() override { log_.unsaved.clear(); }

 private:
  void Wrote(std::string_view k) {
    ++log_.writes;
    log_.unsaved.emplace(k);
  }
  std::unique_ptr<engine::SettingsStore> inner_ = engine::MakeMemorySettingsStore();
  StoreLog& log_;
};

}  // namespace testing_support
