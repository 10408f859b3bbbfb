/*
 * Checks that an App carries its own statics, settings, clock, random numbers and frame hooks, so
 * that several can live in one process. Components find theirs through App::Current, which a Scope
 * sets in test code and Frame sets for its own duration.
 */
#include <gtest/gtest.h>

#include "platform/engine/app.h"
#include "platform/engine/component.h"
#include "platform/engine/game_object.h"
#include "platform/engine/world.h"

namespace {

engine::AppOptions Named(const char* name, uint64_t seed = 1) {
  engine::AppOptions o;
  o.name = name;
  o.seed = seed;
  return o;
}

struct Statics {
  int instance_count = 0;
};

// Records which App was current while its frame ran.
struct WhoAmI : engine::Component {
  void Update() override {
    seen = &engine::App::Current();
    // State<T> makes the object on first use; here it is the running App's copy, which counts that
    // App's updates.
    ++engine::App::Current().State<Statics>().instance_count;
  }
  engine::App* seen = nullptr;
};

TEST(AppTest, TwoAppsKeepSeparateStaticsSettingsAndClocks) {
  engine::App a(Named("a")), b(Named("b"));
  WhoAmI* wa;
  WhoAmI* wb;
  {
    // The Scope makes a current during setup and ends with the block, so the frames below have to
    // set the current App themselves.
    engine::App::Scope s(a);
    wa = &a.Objects().Create("x")->AddComponent<WhoAmI>();
    a.Settings().SetInt("region", 2);
  }
  {
    engine::App::Scope s(b);
    wb = &b.Objects().Create("x")->AddComponent<WhoAmI>();
  }
  a.Frame(0.5);
  a.Frame(0.5);
  b.Frame(0.25);
  EXPECT_EQ(wa->seen, &a);
  EXPECT_EQ(wb->seen, &b);
  EXPECT_EQ(a.State<Statics>().instance_count, 2);
  EXPECT_EQ(b.State<Statics>().instance_count, 1);
  EXPECT_EQ(a.Settings().GetInt("region"), 2);
  EXPECT_FALSE(b.Settings().HasKey("region"));
  EXPECT_DOUBLE_EQ(a.Time(), 1.0);
  EXPECT_DOUBLE_EQ(b.Time(), 0.25);
  EXPECT_EQ(engine::App::CurrentOrNull(), nullptr);
}

TEST(AppTest, StateThatTakesTheAppIsBuiltWithIt) {
  struct Owned {
    explicit Owned(engine::App& a) : app(&a) {}
    engine::App* app;
  };
  engine::App a(Named("a"));
  EXPECT_EQ(a.State<Owned>().app, &a);
  EXPECT_EQ(&a.State<Owned>(), &a.State<Owned>());
}

TEST(AppTest, SeededRandomReplays) {
  engine::App a(Named("a", 42)), b(Named("b", 42));
  for (int i = 0; i < 10; ++i) EXPECT_EQ(a.RandomInt(0, 999), b.RandomInt(0, 999));
  EXPECT_EQ(a.RandomInt(5, 5), 5);
}

TEST(AppTest, FrameHooksRunInPhaseOrder) {
  engine::App app;
  std::string order;
  app.AddFrameHook(engine::FramePhase::Render, [&](engine::App&, double) { order += "R"; });
  int id = app.AddFrameHook(engine::FramePhase::Input, [&](engine::App&, double) { order += "I"; });
  app.AddFrameHook(engine::FramePhase::AfterUpdate, [&](engine::App&, double) { order += "A"; });
  app.Frame(0.1);
  app.RemoveFrameHook(id);
  app.Frame(0.1);
  EXPECT_EQ(order, "IARAR");
}

}  // namespace
