// The alert emote and its sound on every client, and the dump zone with several players'
// objects coming and going, over the loopback transport.
#include <gtest/gtest.h>

#include "match_players_fixture.h"
#include "platform/engine/input.h"
#include "platform/kits/fps_input.h"
#include "players/particle_renderer.h"
#include "players/player_alert.h"
#include "players/switch_props_player.h"

namespace players::test {
namespace {

using engine::Vector3;

class AlertMatchTest : public PlayersMatchTest {
 protected:
  void SetUp() override {
    a_ = &Join("Ann");
    b_ = &Join("Bob");
  }
  engine::GameObject& Emoji(Client& viewer, const engine::Ref<engine::GameObject>& prop) {
    return *On<PlayerProp>(viewer, prop).propsPlayer->emoji;
  }
  engine::AudioSource& Audio(Client& viewer, const engine::Ref<engine::GameObject>& prop) {
    return *CopyOf(viewer, prop)->GetComponent<engine::AudioSource>();
  }
  Client* a_ = nullptr;
  Client* b_ = nullptr;
};

TEST_F(AlertMatchTest, AStillPropsEmoteShowsOnEveryClientUntilItMovesAgain) {
  auto prop = Spawn(*b_, "Prop_Vase", Vector3(20, 0, 0));
  Step(1.9);
  EXPECT_FALSE(Emoji(*a_, prop).ActiveSelf());
  Step(0.3);  // the broadcast at 2 s: alerted since just after 1.4 s
  for (Client* viewer : {a_, b_}) {
    ASSERT_TRUE(Emoji(*viewer, prop).ActiveSelf()) << viewer->name;
    const auto* pr = Emoji(*viewer, prop).GetComponentInChildren<ParticleRenderer>(true);
    const auto& sprites = viewer->m().emojiSprite;
    EXPECT_NE(std::find(sprites.begin(), sprites.end(), pr->texture), sprites.end());
    EXPECT_EQ(Audio(*viewer, prop).History().size(), 1u) << "one alert clip";
  }
  b_->app->GetInput().SetAxis(kits::input::kVertical, 1.0f);  // Bob walks on
  Step(1.6);  // 3.8 s: the meter is back below 0.7, the emote stays until the next broadcast
  EXPECT_LE(On<PlayerAlert>(*b_, prop).Fill(), 0.7f);
  EXPECT_TRUE(Emoji(*a_, prop).ActiveSelf());
  Step(0.4);
  EXPECT_FALSE(Emoji(*a_, prop).ActiveSelf());
  EXPECT_FALSE(Emoji(*b_, prop).ActiveSelf());
  EXPECT_GT(glm::distance(CopyOf(*a_, prop)->transform().Position(), Vector3(20, 0, 0)), 2.0f)
      << "Ann's copy walked along";
}

TEST_F(AlertMatchTest, AnotherPropAppearingLeavesTheLocalStayMeterAlone) {
  auto annProp = Spawn(*a_, "Prop_Vase", Vector3(20, 0, 0));
  Step(1.0);
  const float before = On<PlayerAlert>(*a_, annProp).Fill();
  ASSERT_GT(before, 0.4f);
  Spawn(*b_, "Prop_Lamp", Vector3(26, 0, 0));  // its copy's alert is enabled on Ann's client too
  Step(0.1);
  engine::App::Scope scope(*a_->app);
  EXPECT_GT(a_->m().stayTimeSlider->fillAmount, before);
  EXPECT_FLOAT_EQ(a_->m().stayTimeSlider->fillAmount, On<PlayerAlert>(*a_, annProp).Fill());
}

struct HearingCase {
  float fill;
  float distance;
};
// Named in test lists by this, not by its bytes.
void PrintTo(const HearingCase& c, std::ostream* os) {
  *os << c.fill;
}

class HearingTest : public AlertMatchTest, public testing::WithParamInterface<HearingCase> {};

TEST_P(HearingTest, AnAlertCarriesTheRangeTimesTheFill) {
  auto prop = Spawn(*b_, "Prop_Vase", Vector3(20, 0, 0));
  Step(0.2);
  ASSERT_TRUE(Call(*b_, prop, "RPC_AlertPlayer", room::RpcTarget::All,
                   room::ValueArray{room::Value(int32_t{1}), room::Value(GetParam().fill)}));
  Step(0.2);
  for (Client* viewer : {a_, b_}) {
    EXPECT_FLOAT_EQ(Audio(*viewer, prop).maxDistance, GetParam().distance) << viewer->name;
    EXPECT_TRUE(Emoji(*viewer, prop).ActiveSelf());
    EXPECT_EQ(Emoji(*viewer, prop).GetComponentInChildren<ParticleRenderer>(true)->texture,
              viewer->m().emojiSprite[1]);
  }
}

INSTANTIATE_TEST_SUITE_P(Fills, HearingTest,
                         testing::Values(HearingCase{1.0f, 30.0f}, HearingCase{0.75f, 22.5f}),
                         [](const auto& info) {
                           return info.param.fill == 1.0f ? "Full" : "ThreeQuarters";
                         });

TEST_F(AlertMatchTest, AnotherPlayersExitDoesNotCancelTheLocalCountdown) {
  Join("Cid");  // a prop of the lobby that stays alive, so Bob's dump closes nothing
  // Both props stand in the dump zone; Ann's leaves after 1.5 s.
  auto bobProp = Spawn(*b_, "Prop_Vase", kDumpZoneAt + Vector3(0, -1, -1));
  auto annProp = Spawn(*a_, "Prop_Lamp", kDumpZoneAt + Vector3(0, -1, 1));
  Step(0.2);
  EXPECT_TRUE(SceneOf(*b_).dumpWait->gameObject().ActiveSelf());
  EXPECT_TRUE(SceneOf(*a_).dumpWait->gameObject().ActiveSelf());
  Step(1.3);
  {
    engine::App::Scope scope(*a_->app);
    annProp->transform().SetPosition(kDumpZoneAt + Vector3(10, -1, 0));
  }
  Step(0.3);
  EXPECT_FALSE(SceneOf(*a_).dumpWait->gameObject().ActiveSelf()) << "Ann's own countdown ends";
  EXPECT_TRUE(SceneOf(*b_).dumpWait->gameObject().ActiveSelf()) << "Bob's goes on";
  Step(1.3);  // 3.1 s after Bob's prop entered
  EXPECT_FALSE(SceneOf(*b_).dumpWait->gameObject().ActiveSelf());
  EXPECT_EQ(match::test::TextOf(b_->m().ScoreState), "+50  score");
  EXPECT_TRUE(On<PlayerProp>(*b_, bobProp).isDead);
  Step(0.2);
  EXPECT_TRUE(On<PlayerProp>(*a_, bobProp).isDead) << "the dump reached Ann's copy";
  {
    engine::App::Scope scope(*a_->app);
    EXPECT_NE(a_->app->Objects().Find("PropDumpFx"), nullptr);
  }
  EXPECT_EQ(On<PlayerProp>(*a_, annProp).current_health, 300) << "Ann's prop was not dumped";
  EXPECT_EQ(a_->events.Count(2, b_->actor()), 1u);
}

}  // namespace
}  // namespace players::test
