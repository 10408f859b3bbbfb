// A dead prop on every client over a room with realistic latency: it stays where it died, gives
// no more alerts and takes no more shots, and no prop's alerts outlive its round.
#include <gtest/gtest.h>

#include <algorithm>

#include "match_players_fixture.h"
#include "platform/engine/input.h"
#include "platform/kits/fps_input.h"
#include "platform/physics/physics.h"
#include "players/hunter_shot_hits.h"
#include "players/switch_props_player.h"

namespace players::test {
namespace {

using engine::Vector3;

constexpr double kOneWay = 0.15;  // seconds
const Vector3 kPropAt(20, 0, 0);

class DeadPropTest : public PlayersMatchTest {
 protected:
  void SetUp() override {
    SetLatency(kOneWay);
    ann_ = &Join("Ann");  // red: a hunter of the lobby in the records
    bob_ = &Join("Bob");  // blue
    Join("Cid");          // blue: a prop of the lobby that stays alive, so Bob's death closes nothing
  }
  // Ann shoots Bob's prop dead with rays a gun can deal.
  void Kill(const engine::Ref<engine::GameObject>& prop) {
    for (int hit = 0; hit < 6; ++hit) ASSERT_TRUE(Damage(*ann_, prop, 60.0f, ann_->actor()));
  }
  // Alert clips the copy on `viewer` has played (the death sound is not one).
  size_t AlertSounds(Client& viewer, const engine::Ref<engine::GameObject>& prop) {
    const auto& played = CopyOf(viewer, prop)->GetComponent<engine::AudioSource>()->History();
    return std::count_if(played.begin(), played.end(),
                         [&](const auto& p) { return p.clip != config_.deathclip.name; });
  }
  Client* ann_ = nullptr;
  Client* bob_ = nullptr;
};

TEST_F(DeadPropTest, ADeadPropGivesNoMoreAlerts) {
  auto prop = Spawn(*bob_, "Prop_Vase", kPropAt);
  Step(2.5);  // alerted since 1.4 s, broadcast at 2 s
  ASSERT_TRUE(On<PlayerProp>(*ann_, prop).propsPlayer->emoji->ActiveSelf());
  const size_t annBefore = AlertSounds(*ann_, prop);
  const size_t bobBefore = AlertSounds(*bob_, prop);
  ASSERT_GE(annBefore, 1u);
  Kill(prop);
  Step(2 * kOneWay + 0.1);
  for (Client* viewer : {ann_, bob_}) ASSERT_TRUE(On<PlayerProp>(*viewer, prop).isDead);
  EXPECT_FALSE(match::test::Shown(bob_->m().stayTimeObj)) << "the dead owner's stay meter goes";
  // The owner would broadcast at 4 s and 6 s; the object goes at 3 s after the death.
  Step(2.5);
  ASSERT_TRUE(CopyOf(*ann_, prop)) << "still there, waiting for its end";
  for (Client* viewer : {ann_, bob_})
    EXPECT_FALSE(On<PlayerProp>(*viewer, prop).propsPlayer->emoji->ActiveSelf()) << viewer->name;
  EXPECT_EQ(AlertSounds(*ann_, prop), annBefore) << "no alert sound over the dead prop";
  EXPECT_EQ(AlertSounds(*bob_, prop), bobBefore);
}

TEST_F(DeadPropTest, ADeadPropNeitherMovesNorTakesShots) {
  auto prop = Spawn(*bob_, "Prop_Vase", kPropAt);
  Step(0.5);
  Kill(prop);
  Step(2 * kOneWay + 0.1);
  ASSERT_TRUE(On<PlayerProp>(*bob_, prop).isDead);
  const Vector3 diedAt = CopyOf(*bob_, prop)->transform().Position();
  bob_->app->GetInput().SetAxis(kits::input::kVertical, 1.0f);  // Bob keeps pushing forward
  Step(2.0);
  bob_->app->GetInput().SetAxis(kits::input::kVertical, 0.0f);
  for (Client* viewer : {ann_, bob_})
    EXPECT_LT(glm::distance(CopyOf(*viewer, prop)->transform().Position(), diedAt), 0.01f)
        << viewer->name;
  {
    // Whatever else moves the owner's object now, the other copies take no more places.
    engine::App::Scope scope(*bob_->app);
    CopyOf(*bob_, prop)->transform().SetPosition(diedAt + Vector3(5, 0, 0));
  }
  Step(0.4);
  EXPECT_LT(glm::distance(CopyOf(*ann_, prop)->transform().Position(), diedAt), 0.01f);
  {
    engine::App::Scope scope(*bob_->app);
    CopyOf(*bob_, prop)->transform().SetPosition(diedAt);
  }
  for (Client* viewer : {ann_, bob_}) {
    ASSERT_TRUE(CopyOf(*viewer, prop)) << viewer->name;
    // A hunter's ray through the spot finds nothing on the props' layer.
    engine::App::Scope scope(*viewer->app);
    engine::RaycastHit hit;
    EXPECT_FALSE(engine::PhysicsScene::Of(*viewer->app)
                     .Raycast(diedAt + Vector3(0, 0.4f, -5), Vector3(0, 0, 1), 10.0f,
                              1 << kPropLayer, hit))
        << viewer->name << " still has a capsule to shoot at";
  }
}

class RoundEndTest : public DeadPropTest {
 protected:
  void SetUp() override {
    config_.loopAlertWait = 0.1f;  // a broadcast in flight whenever the round closes
    DeadPropTest::SetUp();
    Join("Dan");  // red: with Ann, a prop of round 1, and not the master
  }
};

TEST_F(RoundEndTest, NoAlertOutlivesItsRound) {
  ASSERT_TRUE(StepUntil([&] { return ann_->m().state == common::GameState::Playing; }, 45));
  Step(1.0);
  std::vector<engine::Ref<engine::GameObject>> props;
  for (const auto& c : clients_)
    if (Local(*c) && Local(*c)->GetComponent<PlayerProp>()) props.push_back(Local(*c));
  ASSERT_EQ(props.size(), 2u);
  const uint64_t before = ServerRejections();
  // The props stand still and alert until the clock closes the round.
  const size_t closed = ann_->m().gameRound.size() + 1;
  ASSERT_TRUE(StepUntil([&] { return ann_->m().gameRound.size() == closed; }, 90));
  Step(4 * kOneWay + 1.0);
  EXPECT_EQ(ServerRejections(), before);
  for (const auto& c : clients_) EXPECT_EQ(c->room().ServerRejections(), 0u) << c->name;
  for (const auto& prop : props) EXPECT_FALSE(prop) << "the props went with the round";
}

}  // namespace
}  // namespace players::test
