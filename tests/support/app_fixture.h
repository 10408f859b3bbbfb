#pragma once
// An App stepped in virtual time, with its log readable by the test.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "platform/engine/app.h"
#include "platform/engine/world.h"

namespace testing_support {

class AppFixture : public ::testing::Test {
 protected:
  AppFixture() : app_(MakeOptions()), scope_(app_) {}

  static engine::AppOptions MakeOptions() {
    engine::AppOptions options;
    options.name = "test";
    options.seed = 7;
    return options;
  }

  engine::App& app() { return app_; }
  // Steps whole frames of `dt` for `seconds` of unscaled time.
  void Advance(double seconds, double dt = 0.1) { app_.Advance(seconds, dt); }
  void Frame(double dt = 0.1) { app_.Frame(dt); }
  bool Logged(const std::string& fragment) const { return app_.GetLog().Contains(fragment); }
  engine::Ref<engine::GameObject> Create(const std::string& name) {
    return app_.Objects().Create(name);
  }

 private:
  engine::App app_;
  engine::App::Scope scope_;
};

}  // namespace testing_support
