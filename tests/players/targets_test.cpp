// The destructible target KillPropsPlayer and the side switch notice.
#include <gtest/gtest.h>

#include "player_fixture.h"
#include "players/kill_props_player.h"
#include "players/player_hunter.h"
#include "players/switch_props_player.h"
#include "players/switch_side.h"

namespace players::test {
namespace {

// Builds a destructible target by hand: a health bar on a separate canvas, a hidden effect, a
// child model, a break sound and the two components that use them. The tests hit it through
// ApplyDamage and read the outcome from these parts.
class TargetTest : public PlayerTest {
 protected:
  void SetUp() override {
    PlayerTest::SetUp();
    object_ = Create("Target");
    // Kept inactive while components are added and wired, so that they start only at the
    // SetActive(true) below, with bar, effect and model already in place.
    object_->SetActive(false);
    engine::GameObject& canvas = *Create("TargetCanvas");
    bar_ = &engine::CreateSlider(canvas, "Health", 0, 150, 150);
    effect_ = Create("DieEffect");
    effect_->SetActive(false);
    model_ = Create("Model");
    model_->transform().SetParent(&object_->transform());
    source_ = &object_->AddComponent<engine::AudioSource>();
    source_->clip = engine::AudioClip{"sfx/break", 0.5f};
    display_ = &object_->AddComponent<SwitchPropsPlayer>();
    display_->propObj = model_;
    target_ = &object_->AddComponent<KillPropsPlayer>();
    target_->health = bar_;
    target_->dieEffect = effect_;
    object_->SetActive(true);
  }
  engine::Ref<engine::GameObject> object_, effect_, model_;
  engine::Slider* bar_ = nullptr;
  engine::AudioSource* source_ = nullptr;
  SwitchPropsPlayer* display_ = nullptr;
  KillPropsPlayer* target_ = nullptr;
};

TEST_F(TargetTest, ADamageOfTwoHundredBreaksAFreshTargetAtOnce) {
  EXPECT_FLOAT_EQ(bar_->value(), 150.0f);
  // The break sound's pitch follows the time scale: at 0.5 it must lie between 0.95 * 0.5 = 0.475
  // and 0.5.
  app().SetTimeScale(0.5f);
  target_->ApplyDamage(200);
  // The points are not clamped at zero: 150 - 200 = -50, and the second hit takes them to -250.
  EXPECT_FLOAT_EQ(target_->hitPoints, -50.0f);
  EXPECT_TRUE(target_->broken);
  EXPECT_TRUE(source_->IsPlaying());
  EXPECT_GE(source_->pitch, 0.95f * 0.5f);
  EXPECT_LE(source_->pitch, 0.5f);
  EXPECT_FALSE(model_->ActiveSelf());
  EXPECT_FALSE(bar_->gameObject().ActiveSelf());
  EXPECT_TRUE(effect_->ActiveSelf());

  // Stopped by hand so that a second break would show up as the source playing again.
  source_->Stop();
  target_->ApplyDamage(200);  // the bar and the points change, nothing else happens
  EXPECT_FLOAT_EQ(target_->hitPoints, -250.0f);
  EXPECT_FALSE(source_->IsPlaying());
  // Back to normal speed before timing the removal: 0.9 s falls short of the 1 s delay, 0.9 + 0.2
  // = 1.1 s passes it.
  app().SetTimeScale(1.0f);
  Advance(0.9, kDt);
  EXPECT_TRUE(object_->ActiveSelf());
  Advance(0.2, kDt);
  EXPECT_FALSE(object_->ActiveSelf()) << "1 s after it broke";
}

TEST_F(TargetTest, DamageBelowItsPointsOnlyLowersTheBar) {
  target_->ApplyDamage(40);
  EXPECT_FLOAT_EQ(bar_->value(), 110.0f);
  EXPECT_FALSE(target_->broken);
  EXPECT_TRUE(model_->ActiveSelf());
  EXPECT_FALSE(effect_->ActiveSelf());
}

TEST_F(PlayerTest, TheSideSwitchNoticeClosesAfterTwoAndAHalfSeconds) {
  ASSERT_TRUE(m_->switchSide == nullptr);
  engine::GameObject& panel = *Create("SwitchSide");
  // Inactive before the component is added, so the countdown begins with the SetActive(true) in
  // the loop.
  panel.SetActive(false);
  panel.AddComponent<SwitchSide>();
  // Each pass checks at 2.4 s and 2.55 s, on either side of 2.5 s. The second pass fails if the
  // countdown runs only on the first activation.
  for (int shown = 0; shown < 2; ++shown) {  // and again when shown a second time
    panel.SetActive(true);
    Advance(2.4, kDt);
    EXPECT_TRUE(panel.ActiveSelf());
    Advance(0.15, kDt);
    EXPECT_FALSE(panel.ActiveSelf());
  }
}

}  // namespace
}  // namespace players::test

namespace players::test {
namespace {

TEST_F(PlayerTest, TheFloatingBarAndNameTagTurnTowardTheLocalHuntersCamera) {
  auto hunter = Spawn("Hunter_Swat", engine::Vector3(6, 0, -8));
  auto prop = Spawn("Prop_Vase", engine::Vector3(0, 0, 0));
  // Set before the first frame, so the prop's display already has a local player whose camera it
  // can face.
  m_->localPlayer = hunter;
  Frame(kDt);  // both started
  SwitchPropsPlayer& display = *PropOf(prop).propsPlayer;
  display.updateHealth(250);
  display.NameTag()->SetActive(true);
  Frame(kDt);
  const engine::Vector3 eye =
      hunter->GetComponent<PlayerHunter>()->mainCamera->transform().Position();
  // The bar and the name are different component types, so both are cast to their common base to
  // share one list.
  for (engine::Component* shown : {static_cast<engine::Component*>(display.playerHealth.Get()),
                                   static_cast<engine::Component*>(display.playerNameText.Get())}) {
    const engine::Vector3 to = glm::normalize(eye - shown->transform().Position());
    // Both vectors have unit length, so the dot product is the cosine of the angle between them;
    // above 0.999 means less than about 2.6 degrees off.
    EXPECT_GT(glm::dot(shown->transform().Forward(), to), 0.999f) << shown->gameObject().name();
  }
}

}  // namespace
}  // namespace players::test
