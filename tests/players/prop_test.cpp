// The prop player on its owner's client: creation, health and the HUD, the pain flash, the
// death, dump and time-out reports, and the object's end 3 s after its death.
#include <gtest/gtest.h>

#include "platform/kits/character_input.h"
#include "platform/kits/character_mover.h"
#include "platform/kits/character_walker.h"
#include "platform/kits/hud_navigation_system.h"
#include "player_fixture.h"
#include "players/player_alert.h"
#include "players/player_destory.h"
#include "players/switch_props_player.h"

namespace players::test {
namespace {

// No frame runs in this test, so everything checked has to be in place as soon as Spawn returns.
TEST_F(PlayerTest, OwnersPropSetsUpTheHudAndItsControls) {
  auto prop = Spawn("Prop_Vase");
  ASSERT_TRUE(prop);
  PlayerProp& p = PropOf(prop);
  EXPECT_EQ(prop->name(), "Prop_Vase(Local)");
  EXPECT_EQ(prop->layer(), 22);
  ASSERT_EQ(m_->controls.size(), 1u);
  // In the order fire, reload, zoom, jump, health: a prop has no gun controls, but may jump and
  // use the health control.
  EXPECT_EQ(m_->controls[0], (std::vector<bool>{false, false, false, true, true}));
  EXPECT_TRUE(m_->HudPanel->ActiveSelf());
  EXPECT_TRUE(p.mover->Enabled());
  EXPECT_TRUE(p.walkerController->Enabled());
  EXPECT_TRUE(p.inputController->Enabled());
  EXPECT_TRUE(p.cameraObj->ActiveSelf());
  EXPECT_EQ(scene_.hudNavigation->PlayerCamera.Get(), p.camera.Get());
  EXPECT_EQ(scene_.hudNavigation->PlayerController.Get(), prop.Get());
  // The owner does not see the tag over its own prop.
  EXPECT_FALSE(p.propsPlayer->NameTag()->ActiveSelf());
  EXPECT_EQ(ui_->ui_Health->text, "100%");
  EXPECT_FLOAT_EQ(ui_->ui_healthbar->fillAmount, 1.0f);
  // "SyncProfile" reaches the owner's own copy too.
  EXPECT_EQ(p.playerProfile.username, "Ann");
  // Level and experience as the fixture stored them in the local profile.
  EXPECT_EQ(p.playerProfile.level, 4);
  EXPECT_EQ(p.playerProfile.xp, 120);
}

struct ModeCase {
  const char* mode;
  // Prop Hunt multiplies the configured 100 by 3; Capture Area keeps the plain 100.
  int32_t health;
  // Which of the two components is enabled; each mode runs exactly one of them.
  bool alert, outOfZone;
};
// Named in test lists by this, not by its bytes.
void PrintTo(const ModeCase& c, std::ostream* os) {
  *os << c.mode;
}

class PropModeTest : public PlayerTest, public testing::WithParamInterface<ModeCase> {};

TEST_P(PropModeTest, TheModeDecidesHealthAndWhichMeterRuns) {
  // Set before the spawn, because the prop takes its health and its meter from the mode it is
  // created in.
  m_->gameMode = GetParam().mode;
  auto prop = Spawn("Prop_Lamp");
  // Lets the floating bar start before its maximum is read.
  Frame(kDt);
  PlayerProp& p = PropOf(prop);
  EXPECT_EQ(p.max_health, GetParam().health);
  EXPECT_EQ(p.current_health, GetParam().health);
  EXPECT_EQ(prop->GetComponent<PlayerAlert>()->Enabled(), GetParam().alert);
  EXPECT_EQ(prop->GetComponent<PlayerDestory>()->Enabled(), GetParam().outOfZone);
  // Shown in both modes, as each of the two components has a meter to run.
  EXPECT_TRUE(m_->stayTimeObj->ActiveSelf());
  // The floating bar starts after creation, so it has the multiplied maximum.
  EXPECT_FLOAT_EQ(p.propsPlayer->playerHealth->maxValue, static_cast<float>(GetParam().health));
  EXPECT_EQ(ui_->ui_Health->text, "100%");
}

INSTANTIATE_TEST_SUITE_P(Modes, PropModeTest,
                         testing::Values(ModeCase{"PropHunt", 300, true, false},
                                         ModeCase{"CaptureArea", 100, false, true}),
                         [](const auto& info) { return std::string(info.param.mode); });

// A hit of 250 on 300 health leaves 50. That is 50 / 300 = 16.66667 percent, written with seven
// significant digits, while the bar takes the plain fraction.
TEST_F(PlayerTest, AHitThatLeavesHealthWritesThePercentageAndFlashes) {
  auto prop = Spawn("Prop_Vase");
  PlayerProp& p = PropOf(prop);
  Damage(prop, 250.0f, Me());
  EXPECT_EQ(p.current_health, 50);
  EXPECT_EQ(ui_->ui_Health->text, "16.66667%");
  EXPECT_NEAR(ui_->ui_healthbar->fillAmount, 50.0f / 300.0f, 1e-6);
  ASSERT_TRUE(m_->painFadePanel->ActiveSelf());
  // White, with an alpha of 1 plus up to 0.1.
  EXPECT_EQ(glm::vec3(p.painFadeColor), glm::vec3(1, 1, 1));
  // The alpha may go above 1, so a check for exactly 1 would fail on some runs.
  EXPECT_GE(p.painFadeColor.a, 1.0f);
  EXPECT_LE(p.painFadeColor.a, 1.1f);
  auto* flash = m_->painFadePanel->GetComponent<engine::Image>();
  EXPECT_GE(flash->color.a, 1.0f);
  // Longer than the 0.5 s fade, so the flash has ended whatever the rounding of the frames.
  Advance(0.6, kDt);
  EXPECT_NEAR(flash->color.a, 0.0f, 1e-4);  // faded over 0.5 s
  EXPECT_TRUE(m_->reports.empty());
  EXPECT_FALSE(p.isDead);
}

// 300 - 1200 would be -900. The test config raises one gun's melee damage to 1200, because a hit
// above the heaviest ray of every gun is refused.
TEST_F(PlayerTest, ALethalHitClampsTheOwnersHealthAtZero) {
  auto prop = Spawn("Prop_Vase");
  Damage(prop, 1200.0f, Me());
  EXPECT_EQ(PropOf(prop).current_health, 0);
  EXPECT_EQ(ui_->ui_Health->text, "0%");
  EXPECT_FLOAT_EQ(ui_->ui_healthbar->fillAmount, 0.0f);
}

// Each call is cut by itself and no fraction is carried over: 0.9 takes 0 and 12.7 takes 12,
// leaving 288. Adding first would give 13.6 and leave 287.
TEST_F(PlayerTest, DamageIsCutTowardZero) {
  auto prop = Spawn("Prop_Vase");
  Damage(prop, 0.9f, Me());
  EXPECT_EQ(PropOf(prop).current_health, 300);
  Damage(prop, 12.7f, Me());
  EXPECT_EQ(PropOf(prop).current_health, 288);
}

// One cause of death, told apart by the actor value of the damage call: a player's number for a
// kill, -1 for the dump zone and -2 for running out of time.
struct DeathCase {
  const char* name;
  int32_t actor;      // the call's actor value; 0 here stands for the local actor
  StatReport report;  // localActor 0 stands for the local actor
  // Name of the effect object that has to appear in the scene.
  const char* effect;
  bool sound;
};
// Named in test lists by this, not by its bytes.
void PrintTo(const DeathCase& c, std::ostream* os) {
  *os << c.name;
}

class PropDeathTest : public PlayerTest, public testing::WithParamInterface<DeathCase> {};

// Kills the prop with one call, checks the report, HUD and effects at once, then follows the
// object until it is destroyed.
TEST_P(PropDeathTest, TheOwnerReportsOnceAndTheObjectGoesAfterThreeSeconds) {
  const DeathCase& c = GetParam();
  auto prop = Spawn("Prop_Vase");
  PlayerProp& p = PropOf(prop);
  const int32_t actor = c.actor == 0 ? Me() : c.actor;
  m_->painFadePanel->SetActive(false);
  Damage(prop, 1000.0f, actor);
  // The local actor's number is known only at run time, so the zeros of the table are filled in
  // here. With actor 1, "Killed" becomes {1, 1, 5, 0}, while -1 and -2 stay as they are.
  StatReport want = c.report;
  want.localActor = Me();
  if (want.otherActor == 0) want.otherActor = Me();
  ASSERT_EQ(m_->reports.size(), 1u);
  EXPECT_EQ(m_->reports[0], want);
  EXPECT_TRUE(p.isDead);
  EXPECT_FALSE(m_->painFadePanel->ActiveSelf()) << "no pain flash on a lethal call";
  EXPECT_FALSE(m_->HudPanel->ActiveSelf());
  EXPECT_FALSE(ui_->controllerButton->ActiveSelf());
  EXPECT_TRUE(m_->respawns.empty()) << "no respawn in Prop Hunt";
  // The disguise and the overhead display are gone; the effect stands half a metre up.
  EXPECT_FALSE(p.propsPlayer->propObj->ActiveSelf());
  EXPECT_FALSE(p.propsPlayer->HealthPanel()->ActiveSelf());
  engine::GameObject* fx = app().Objects().Find(c.effect);
  // An assertion, because the next line reads through the pointer.
  ASSERT_NE(fx, nullptr);
  EXPECT_EQ(fx->transform().Position(), prop->transform().Position() + engine::Vector3(0, 0.5f, 0));
  const auto& played = prop->GetComponent<engine::AudioSource>()->History();
  // A dump is silent, so its history has to be empty.
  EXPECT_EQ(played.size(), c.sound ? 1u : 0u);
  if (c.sound) {
    EXPECT_EQ(played.back().clip, config_.deathclip.name);
  }

  Damage(prop, 1000.0f, actor);  // a second lethal call changes health only
  EXPECT_EQ(m_->reports.size(), 1u);
  // 2.9 s and then 0.2 s more bracket the end at 3 s, with room for frames of 0.05 s.
  Advance(2.9, kDt);
  EXPECT_TRUE(prop) << "still there before 3 s";
  Advance(0.2, kDt);
  // The reference tests false once its object is destroyed; the PlayerProp reference taken above
  // is dangling from then on.
  EXPECT_FALSE(prop) << "destroyed 3 s after the death";
}

INSTANTIATE_TEST_SUITE_P(
    Causes, PropDeathTest,
    testing::Values(DeathCase{"Killed", 0, {0, 0, 5, 0}, "PropDeathFx", true},
                    DeathCase{"Dumped", -1, {0, -1, 0, 50}, "PropDumpFx", false},
                    // Half the death score, cut toward zero: 5 / 2 = 2.
                    DeathCase{"TimedOut", -2, {0, -2, 2, 0}, "PropDeathFx", true}),
    [](const auto& info) { return std::string(info.param.name); });

// Capture Area asks for one respawn with a wait of 5, and the death is still reported with half
// the score, 5 / 2 = 2.
TEST_F(PlayerTest, ADeathInCaptureAreaAsksForTheRespawnInFiveSeconds) {
  m_->gameMode = "CaptureArea";
  auto prop = Spawn("Prop_Vase");
  Damage(prop, 1000.0f, -2);
  EXPECT_EQ(m_->respawns, std::vector<int>{5});
  ASSERT_EQ(m_->reports.size(), 1u);
  EXPECT_EQ(m_->reports[0], (StatReport{Me(), -2, 2, 0}));
}

TEST_F(PlayerTest, ADumpOfAPropWithMoreHealthThanTheZoneDealsIsNoDeath) {
  config_.propHealth = 500;  // 1500 in Prop Hunt
  // Registers the templates again, since the fixture has already done so with the old health. It
  // has to come before the spawn: 500 * 3 = 1500, and the dump's 1000 leaves 500.
  RegisterPlayerTemplates(app().Objects(), config_);
  auto prop = Spawn("Prop_Vase");
  Damage(prop, 1000.0f, -1);
  EXPECT_EQ(PropOf(prop).current_health, 500);
  EXPECT_FALSE(m_->painFadePanel->ActiveSelf()) << "a dump never flashes";
  EXPECT_TRUE(m_->reports.empty());
}

// The first call has the right count but a wrong type, the second lacks the actor. Neither may
// change the health.
TEST_F(PlayerTest, CallsWithOtherArgumentTypesAreDroppedWithALogLine) {
  auto prop = Spawn("Prop_Vase");
  auto* network = prop->GetComponent<PlayerNetwork>();
  // An integer amount: the prop's call takes a float.
  network->RPC("TakeDamageFromHunter", room::RpcTarget::All,
               room::ValueArray{room::Value(int32_t{250}), room::Value(Me())});
  network->RPC("TakeDamageFromHunter", room::RpcTarget::All, room::ValueArray{room::Value(250.0f)});
  EXPECT_EQ(PropOf(prop).current_health, 300);
  EXPECT_TRUE(
      Logged("'TakeDamageFromHunter' from actor 1 dropped: arguments are not (float, int32)"));
}

// Calls TimeOut directly instead of waiting for the meter. A report with actor -2 shows that the
// one call was enough to kill a prop at its full 300 health.
TEST_F(PlayerTest, TimeOutSendsTheOutOfZoneCall) {
  auto prop = Spawn("Prop_Vase");
  PropOf(prop).TimeOut();
  ASSERT_EQ(m_->reports.size(), 1u);
  EXPECT_EQ(m_->reports[0], (StatReport{Me(), -2, 2, 0}));
}

}  // namespace
}  // namespace players::test
