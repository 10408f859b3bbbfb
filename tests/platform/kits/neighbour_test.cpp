// The neighbour: sight (cone, distance, walls), hearing, chase and attack through the kit's
// damage, losing the player and going back to the route, and the jointed ragdoll when killed.
#include <gtest/gtest.h>

#include "support/app_fixture.h"
#include "kit_support.h"
#include "platform/kits/ai_character.h"
#include "platform/kits/ai_patrol.h"
#include "platform/kits/fps_player.h"
#include "platform/kits/humanoid.h"
#include "platform/kits/noise.h"
#include "platform/nav/nav_geometry.h"

namespace {

using engine::Vector3;
using kits::AIState;

constexpr double kDt = 1.0 / 30.0;

class NeighbourTest : public testing_support::AppFixture {
 protected:
  // A 40 x 40 m floor (top at y = 0) with `walls`, its navigation mesh, the neighbour at the
  // origin facing +Z and the player (a capsule with an FPSPlayer) at `player_at`.
  void Make(Vector3 player_at, std::vector<std::pair<Vector3, Vector3>> walls = {}) {
    kits_test::Box(app(), "Floor", Vector3(0, -0.5f, 0), Vector3(40, 1, 40));
    for (auto& [center, size] : walls) kits_test::Box(app(), "Wall", center, size);
    ASSERT_TRUE(nav::BuildForScene(app()));
    player_ = Create("Player").Get();
    player_->transform().localPosition = player_at;
    auto& capsule = player_->AddComponent<engine::CapsuleCollider>();
    capsule.radius = 0.35f;
    capsule.height = 1.8f;
    capsule.center = Vector3(0, 0.9f, 0);
    fps_ = &player_->AddComponent<kits::FPSPlayer>();
    fps_->hitPoints = 1000;
    root_ = &kits::BuildNeighbour(app(), "Neighbour", Vector3(0), kits::HumanoidLook{});
    ai_ = root_->GetComponent<kits::AIPatrol>();
    ai_->target = player_;
    ai_->route = {Vector3(0, 0, 0), Vector3(-8, 0, -8)};
    ai_->waypointPause = 100;  // stands at the first until something happens
    ai_->onStateChanged = [this](kits::AIPatrol&, AIState, AIState to) { states_.push_back(to); };
  }
  void Run(double seconds) { Advance(seconds, kDt); }
  float DistanceToPlayer() const {
    Vector3 d = player_->transform().Position() - root_->transform().Position();
    d.y = 0;
    return glm::length(d);
  }
  bool Went(AIState s) const { return std::find(states_.begin(), states_.end(), s) != states_.end(); }

  engine::GameObject* player_ = nullptr;
  kits::FPSPlayer* fps_ = nullptr;
  engine::GameObject* root_ = nullptr;
  kits::AIPatrol* ai_ = nullptr;
  std::vector<AIState> states_;
};

struct SightCase {
  const char* name;
  Vector3 player;
  bool wall;  // a wall across z = 4
  bool seen;
};
void PrintTo(const SightCase& c, std::ostream* os) {
  *os << c.name;
}

class NeighbourSightTest : public NeighbourTest, public testing::WithParamInterface<SightCase> {};

TEST_P(NeighbourSightTest, SeesInItsConeAndNotThroughWalls) {
  const SightCase& c = GetParam();
  std::vector<std::pair<Vector3, Vector3>> walls;
  if (c.wall) walls.push_back({Vector3(0, 1.5f, 4), Vector3(10, 3, 0.3f)});
  Make(c.player, walls);
  Frame(kDt);
  Frame(kDt);
  EXPECT_EQ(ai_->SeesTarget(), c.seen);
  EXPECT_EQ(ai_->State() == AIState::Chase, c.seen);
  EXPECT_EQ(ai_->Sightings(), c.seen ? 1 : 0);
}

INSTANTIATE_TEST_SUITE_P(
    Kits, NeighbourSightTest,
    testing::Values(SightCase{"InFront", Vector3(0, 0, 8), false, true},
                    SightCase{"InTheConeToTheSide", Vector3(6, 0, 8), false, true},
                    SightCase{"OutsideTheCone", Vector3(10, 0, 2), false, false},
                    SightCase{"Behind", Vector3(0, 0, -5), false, false},
                    SightCase{"TooFar", Vector3(0, 0, 19.5f), false, false},
                    SightCase{"BehindAWall", Vector3(0, 0, 8), true, false}),
    [](const testing::TestParamInfo<SightCase>& info) { return std::string(info.param.name); });

TEST_F(NeighbourTest, HearsAShotAndGoesToLookThenBackToTheRoute) {
  // The player is out of sight, beyond its view distance; the shot is ahead of it, behind a
  // wall.
  Make(Vector3(0, 0, -19.5f), {{Vector3(0, 1.5f, 4), Vector3(10, 3, 0.3f)}});
  Frame(kDt);
  const Vector3 shot(0, 0, 9);
  kits::MakeNoise(app(), shot, 4.0f);  // carries 4 m: too short to reach it
  Run(0.5);
  EXPECT_EQ(ai_->State(), AIState::Patrol);
  kits::MakeNoise(app(), shot, 12.0f);
  Frame(kDt);
  EXPECT_EQ(ai_->State(), AIState::Investigate);
  ASSERT_FALSE(ai_->CurrentPath().empty());
  Run(9);  // round the wall (about 12 m at 2 m/s) and at the spot
  Vector3 at = root_->transform().Position();
  EXPECT_LT(glm::length(Vector3(at.x, 0, at.z) - shot), 1.0f);
  Run(ai_->investigateTime + 10);
  EXPECT_TRUE(Went(AIState::Return));
  EXPECT_EQ(ai_->State(), AIState::Patrol);
  at = root_->transform().Position();
  EXPECT_LT(glm::length(Vector3(at.x, 0, at.z)), 1.0f);  // back at its route's nearest point
  EXPECT_EQ(ai_->Sightings(), 0);
}

TEST_F(NeighbourTest, ChasesAndAttacksUntilThePlayerDies) {
  kits_test::ScopedReceiver scoped(app());
  Make(Vector3(3, 0, 10));
  fps_->hitPoints = 60;
  ai_->attackDamage = 25;
  Run(0.2);
  EXPECT_EQ(ai_->State(), AIState::Chase);
  Run(5);
  EXPECT_LE(DistanceToPlayer(), ai_->attackRange);
  EXPECT_TRUE(Went(AIState::Attack));
  // Three blows of 25, one attack interval apart, take 60 hit points.
  EXPECT_TRUE(fps_->IsDead());
  EXPECT_EQ(scoped.receiver.deaths, 1);
  EXPECT_EQ(ai_->Sightings(), 1);
}

TEST_F(NeighbourTest, BlowsComeOneIntervalApart) {
  Make(Vector3(0, 0, 1.2f));
  ai_->attackInterval = 1.0f;
  ai_->attackDamage = 10;
  Run(0.1);
  ASSERT_EQ(ai_->State(), AIState::Attack);
  Run(3.0);
  // One at once and one a second for three seconds (the run ends just past the third).
  EXPECT_NEAR(fps_->hitPoints, 1000 - 40, 0.01f);
}

TEST_F(NeighbourTest, LosesThePlayerAndReturnsToTheRoute) {
  Make(Vector3(0, 0, 12), {{Vector3(0, 1.5f, -12), Vector3(12, 3, 0.3f)}});
  ai_->loseAfter = 3.0f;
  Run(1.0);
  ASSERT_EQ(ai_->State(), AIState::Chase);
  // The player slips away behind the far wall and keeps still.
  player_->transform().localPosition = Vector3(0, 0, -16);
  Run(2.0);
  EXPECT_EQ(ai_->State(), AIState::Chase);  // still after the last place it saw the player
  Run(12.0);
  EXPECT_TRUE(Went(AIState::Return));
  EXPECT_EQ(ai_->State(), AIState::Patrol);
  EXPECT_EQ(ai_->Sightings(), 1);
  const Vector3 at = root_->transform().Position();
  EXPECT_LT(glm::length(Vector3(at.x, 0, at.z)), 1.0f);
}

TEST_F(NeighbourTest, RoutePointsOffTheMeshAreReported) {
  Make(Vector3(0, 0, -15), {{Vector3(0, 1.5f, 8), Vector3(10, 3, 1)}});
  ai_->route = {Vector3(0, 0, 0), Vector3(0, 0, 8), Vector3(5, 0, -5), Vector3(30, 0, 0)};
  Frame(kDt);
  EXPECT_EQ(ai_->RouteOffMesh(), (std::vector<int>{1, 3}));
  EXPECT_TRUE(Logged("Neighbour: route point 1 (0.00, 0.00, 8.00) is off the navigation mesh"));
  EXPECT_TRUE(Logged("route point 3"));
  EXPECT_FALSE(Logged("route point 2"));
}

TEST_F(NeighbourTest, KilledItGoesLimpAndTheJointsHold) {
  kits_test::ScopedReceiver scoped(app());
  Make(Vector3(0, 0, -15));
  Run(0.5);
  auto* head = root_->transform().Find("Body")->Find("Head")->gameObject().GetComponent<kits::AIBodyPart>();
  ASSERT_TRUE(head);
  EXPECT_EQ(root_->GetComponent<kits::AICharacter>()->BodyPartCount(), kits::kBodyPartCount);
  kits::DamageInfo shot;
  shot.amount = 40;  // tripled by the head
  head->ApplyDamage(shot);
  ASSERT_EQ(scoped.receiver.killed.size(), 1u);
  Frame(kDt);
  EXPECT_EQ(ai_->State(), AIState::Dead);
  auto joints = root_->GetComponentsInChildren<engine::Joint>();
  ASSERT_EQ(joints.size(), static_cast<size_t>(kits::kBodyPartCount - 1));
  float worst = 0;
  for (int i = 0; i < 90; ++i) {
    Frame(kDt);
    for (engine::Joint* j : joints) {
      ASSERT_TRUE(j->IsHolding()) << j->gameObject().name();
      worst = std::max(worst, j->AnchorGap());
    }
  }
  EXPECT_LT(worst, 0.08f);
  // It fell: the head lies low, and every part rests above the floor.
  EXPECT_LT(head->transform().Position().y, 0.6f);
  for (auto* body : root_->GetComponentsInChildren<engine::Rigidbody>()) {
    EXPECT_FALSE(body->isKinematic());
    EXPECT_GT(body->transform().Position().y, -0.1f) << body->gameObject().name();
  }
}

}  // namespace
