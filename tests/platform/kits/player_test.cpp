// The first-person player: look sensitivity, walking on the capsule, pain flash and the death
// handling whose last step is the report to the game.
#include <gtest/gtest.h>

#include "support/app_fixture.h"
#include "kit_support.h"
#include "platform/engine/audio.h"
#include "platform/engine/input.h"
#include "platform/engine/ui/image.h"
#include "platform/kits/fps_input.h"
#include "platform/kits/fps_player.h"
#include "platform/kits/fps_walker.h"
#include "platform/kits/level_fade.h"
#include "platform/kits/mouse_look.h"
#include "platform/kits/pain_fade.h"

namespace {

using engine::Vector3;

// Puts a player together from kit components on a plain floor, feeds it axis values, buttons and
// damage, steps the app by hand and reads back transforms, colours and flags. Build() has to run
// before the cached component pointers are used, while a stored setting may be written before or
// after it. The look tests compare yaw and pitch with input times sensitivity, and the movement
// tests measure displacement over a known time. The death tests take a snapshot from inside the
// report callback, so they check the order of the steps as well as the outcome.
kits::DamageInfo Damage(float amount, bool drowning = false) {
  kits::DamageInfo d;
  d.amount = amount;
  d.drowning = drowning;
  return d;
}

class KitsPlayerTest : public testing_support::AppFixture {
 protected:
  // A coarse step of 20 frames a second; the durations used below are multiples of it, for example
  // 0.25 s is five frames.
  static constexpr double kDt = 0.05;

  // Floor top at y = 0; the player capsule (2 m) stands on it with the camera 0.7 m up.
  void Build() {
    kits_test::Box(app(), "Floor", Vector3(0, -0.5f, 0), Vector3(40, 1, 40));
    body_ = app().Objects().Create("Player").Get();
    // The centre starts 0.05 m above the resting height of a 2 m capsule, so a test that needs the
    // ground must first advance until the player has dropped onto it.
    body_->transform().localPosition = Vector3(0, 1.05f, 0);
    body_->AddComponent<engine::CharacterController>();
    // Kept so the death test can read which clip was played last from the source's history.
    source_ = &body_->AddComponent<engine::AudioSource>();
    walker_ = &body_->AddComponent<kits::FPSWalker>();
    player_ = &body_->AddComponent<kits::FPSPlayer>();
    engine::GameObject& cam = *app().Objects().Create("Camera", &body_->transform());
    cam.transform().localPosition = Vector3(0, 0.7f, 0);
    look_ = &cam.AddComponent<kits::MouseLook>();
    // The look sits on the camera but needs the body as well, because yaw is applied to the body
    // and pitch to the camera alone.
    look_->body = body_;
    // The player is given its walker and look by hand; the death test relies on the walker link to
    // see movement and sprint cleared.
    player_->walker = walker_;
    player_->look = look_;
  }
  engine::Input& In() { return app().GetInput(); }

  engine::GameObject* body_ = nullptr;
  engine::AudioSource* source_ = nullptr;
  kits::FPSWalker* walker_ = nullptr;
  kits::FPSPlayer* player_ = nullptr;
  kits::MouseLook* look_ = nullptr;
};

struct LookCase {
  const char* name;
  float stored;  // < 0: nothing stored
  float degreesPerUnit;
};
void PrintTo(const LookCase& c, std::ostream* os) {
  *os << c.name;
}

class KitsLookSensitivityTest : public KitsPlayerTest,
                                public testing::WithParamInterface<LookCase> {};

// With the default of 2.5, a mouse X of 2 must give a yaw of 5 degrees and a mouse Y of 1 a pitch
// of 2.5 degrees.
TEST_P(KitsLookSensitivityTest, TurnsByStoredSensitivity) {
  // A negative value leaves the key absent, so the default is exercised. Zero passes this check
  // and is really stored, which proves that a stored 0 is not mistaken for a missing setting.
  if (GetParam().stored >= 0) app().Settings().SetFloat("CameraSensitivity", GetParam().stored);
  Build();
  In().SetAxis(kits::input::kMouseX, 2.0f);
  In().SetAxis(kits::input::kMouseY, 1.0f);
  Frame(kDt);
  const float d = GetParam().degreesPerUnit;
  EXPECT_NEAR(look_->Yaw(), 2 * d, 1e-4f);
  EXPECT_NEAR(look_->Pitch(), d, 1e-4f);
  // Yaw turns the body, pitch only the camera: the body's forward stays level.
  EXPECT_NEAR(body_->transform().Forward().y, 0.0f, 1e-5f);
  // Positive pitch looks up: the camera's forward gains a height of sin(pitch), about 0.044 at 2.5
  // degrees.
  EXPECT_NEAR(look_->transform().Forward().y, std::sin(glm::radians(d)), 1e-4f);
}

INSTANTIATE_TEST_SUITE_P(Kits, KitsLookSensitivityTest,
                         testing::Values(LookCase{"DefaultIs2_5", -1, 2.5f},
                                         LookCase{"Stored4", 4, 4},
                                         LookCase{"StoredZeroFreezesLook", 0, 0}),
                         [](const testing::TestParamInfo<LookCase>& info) {
                           return std::string(info.param.name);
                         });

TEST_F(KitsPlayerTest, SensitivityChangeAppliesOnTheNextFrame) {
  Build();
  In().SetAxis(kits::input::kMouseX, 1.0f);
  Frame(kDt);
  app().Settings().SetFloat("CameraSensitivity", 1.0f);
  In().SetAxis(kits::input::kMouseX, 1.0f);
  Frame(kDt);
  // Yaw adds up over the frames: 1 x 2.5 from the first and 1 x 1.0 from the second. A sensitivity
  // read once at start would give 5 instead.
  EXPECT_NEAR(look_->Yaw(), 3.5f, 1e-4f);
}

TEST_F(KitsPlayerTest, PitchIsClamped) {
  Build();
  // At the default sensitivity this asks for 2500 degrees in one frame, far past any limit, so the
  // pitch must land exactly on the maximum.
  In().SetAxis(kits::input::kMouseY, 1000.0f);
  Frame(kDt);
  EXPECT_FLOAT_EQ(look_->Pitch(), look_->maximumPitch);
}

TEST_F(KitsPlayerTest, WalksWhereTheLookTurnedIt) {
  Build();
  look_->SetLook(90, 0);  // facing +X
  // Without this wait the start position would be taken in mid-drop and the grounded check could
  // fail.
  Advance(0.3, kDt);      // settle onto the floor
  ASSERT_TRUE(walker_->Grounded());
  const Vector3 start = body_->transform().Position();
  In().SetAxis(kits::input::kVertical, 1.0f);
  Advance(1.0, kDt);
  const Vector3 moved = body_->transform().Position() - start;
  // One second at full forward input covers about walkSpeed metres; the slack of 0.15 allows for
  // the start of the walk.
  EXPECT_NEAR(moved.x, walker_->walkSpeed, 0.15f);
  EXPECT_NEAR(moved.z, 0.0f, 0.05f);
  EXPECT_TRUE(walker_->Grounded());
  // Sprinting forward is faster.
  In().PressButton(kits::input::kSprint);
  // Measured afresh so the walked metre count does not enter the sprint distance. The forward axis
  // is still held from above.
  const float x0 = body_->transform().Position().x;
  Advance(1.0, kDt);
  EXPECT_TRUE(walker_->sprintActive);
  EXPECT_NEAR(body_->transform().Position().x - x0, walker_->sprintSpeed, 0.15f);
}

TEST_F(KitsPlayerTest, JumpsAndLandsUnderGravity) {
  Build();
  // The resting height is read after settling; read earlier it would include the 0.05 m drop and
  // skew both height checks.
  Advance(0.3, kDt);
  const float ground = body_->transform().Position().y;
  In().PressButton(kits::input::kJump);
  Frame(kDt);
  // The button is down for a single frame, so a held jump can play no part in the landing checked
  // below.
  In().ReleaseButton(kits::input::kJump);
  // Together with the press frame this samples the height 0.35 s into the jump, when the player
  // must still be in the air.
  Advance(0.3, kDt);
  EXPECT_GT(body_->transform().Position().y, ground + 0.5f);
  EXPECT_FALSE(walker_->Grounded());
  Advance(1.5, kDt);
  EXPECT_TRUE(walker_->Grounded());
  EXPECT_NEAR(body_->transform().Position().y, ground, 0.05f);
}

TEST_F(KitsPlayerTest, NonLethalDamageFlashesThePainPanelWhichFades) {
  Build();
  engine::GameObject& panel = *app().Objects().Create("PainPanel");
  engine::Image& image = panel.AddComponent<engine::Image>();
  // The fade is added to the object that already carries the image, and that image's colour is
  // what the test watches.
  player_->painFade = &panel.AddComponent<kits::PainFade>();
  player_->painColor = engine::Color(1, 0, 0, 0.6f);
  player_->painFadeTime = 0.5f;
  Frame(kDt);
  player_->ApplyDamage(Damage(30));
  // The player starts with 100 hit points, so 30 damage leaves 70.
  EXPECT_FLOAT_EQ(player_->hitPoints, 70.0f);
  EXPECT_FLOAT_EQ(image.color.a, 0.6f);
  EXPECT_EQ(image.color.r, 1.0f);
  Advance(0.25, kDt);
  // The alpha falls linearly: half of the 0.5 s fade turns 0.6 into 0.3. The next advance brings
  // the total to 0.55 s, past the end, where it must be exactly 0.
  EXPECT_NEAR(image.color.a, 0.3f, 1e-3f);
  Advance(0.3, kDt);
  EXPECT_FLOAT_EQ(image.color.a, 0.0f);
  EXPECT_FALSE(player_->IsDead());
}

struct DeathCase {
  const char* name;
  bool drowning;
  const char* sound;
};
void PrintTo(const DeathCase& c, std::ostream* os) {
  *os << c.name;
}

class KitsDeathTest : public KitsPlayerTest, public testing::WithParamInterface<DeathCase> {};

// Every state that death must reset is first made non-neutral: movement input, sprint, slow motion
// and the level fade. A lethal hit then has to clear them all before the report goes out.
TEST_P(KitsDeathTest, ReportingIsTheLastStep) {
  Build();
  player_->dieSnd.name = "die";
  player_->dieSndWater.name = "die_water";
  engine::GameObject& fade_object = *app().Objects().Create("LevelFade");
  fade_object.AddComponent<engine::Image>();
  auto& fade = fade_object.AddComponent<kits::LevelFade>();
  // Much longer than the 0.3 s played before the hit, so the fade is still running when the player
  // dies.
  fade.fadeInTime = 5.0f;
  player_->levelFade = &fade;
  kits_test::ScopedReceiver scoped(app());

  In().SetAxis(kits::input::kVertical, 1.0f);
  In().PressButton(kits::input::kSprint);
  Advance(0.3, kDt);
  player_->StartSlowMotion();
  // These three are preconditions: if sprint, fade or slow motion had not started, the later
  // checks that they stopped would pass without proving anything.
  ASSERT_TRUE(walker_->sprintActive);
  ASSERT_TRUE(fade.IsFading());
  ASSERT_FLOAT_EQ(app().TimeScale(), player_->slowMotionScale);

  struct Seen {
    float scale, x, y;
    bool sprint, fading;
    std::string sound;
  } seen{};
  // Runs inside the report itself. Reading the same values after ApplyDamage returns would also
  // accept a reset done after the report, which is the wrong order.
  scoped.receiver.onDeath = [&] {
    seen = {app().TimeScale(), walker_->inputX,
            walker_->inputY,   walker_->sprintActive,
            fade.IsFading(),   source_->History().empty() ? "" : source_->History().back().clip};
  };
  // 150 exceeds the 100 hit points. The report is expected before this call returns, since no
  // frame is stepped before the count is checked.
  player_->ApplyDamage(Damage(150, GetParam().drowning));

  ASSERT_EQ(scoped.receiver.deaths, 1);
  EXPECT_TRUE(player_->IsDead());
  EXPECT_FLOAT_EQ(seen.scale, 1.0f);
  EXPECT_EQ(seen.x, 0.0f);
  EXPECT_EQ(seen.y, 0.0f);
  EXPECT_FALSE(seen.sprint);
  EXPECT_FALSE(seen.fading);
  EXPECT_EQ(seen.sound, GetParam().sound);

  // Dead: held input no longer moves it, and further damage reports nothing.
  const Vector3 at = body_->transform().Position();
  // The forward axis and the sprint button are still held from before the death, so a walker that
  // kept reading input would move here.
  Advance(0.5, kDt);
  EXPECT_NEAR(glm::length(body_->transform().Position() - at), 0.0f, 0.01f);
  player_->ApplyDamage(Damage(10));
  EXPECT_EQ(scoped.receiver.deaths, 1);
}

// The two cases differ in the drowning flag alone, which decides between the two clips named in
// the test.
INSTANTIATE_TEST_SUITE_P(Kits, KitsDeathTest,
                         testing::Values(DeathCase{"Shot", false, "die"},
                                         DeathCase{"Drowned", true, "die_water"}),
                         [](const testing::TestParamInfo<DeathCase>& info) {
                           return std::string(info.param.name);
                         });

}  // namespace
