// The AI character's death rules: plain death for at most one body part, a reported ragdoll
// death otherwise, nothing when the ragdoll already runs.
#include <gtest/gtest.h>

#include "support/app_fixture.h"
#include "kit_support.h"
#include "platform/engine/input.h"
#include "platform/kits/ai_character.h"
#include "platform/kits/fps_input.h"

namespace {

using engine::Vector3;

kits::DamageInfo Damage(float amount) {
  kits::DamageInfo d;
  d.amount = amount;
  return d;
}

class KitsAICharacterTest : public testing_support::AppFixture {
 protected:
  // A character with hit points 50 at z = 10, a standing capsule unless told otherwise, and
  // `parts` kinematic body parts stacked from y = 1 down.
  kits::AICharacter& Make(int parts, bool capsule = true) {
    // A raw pointer is kept for setting up and inspecting the character. A test that expects the
    // character to be removed takes its own Ref first.
    root_ = app().Objects().Create("Neighbour").Get();
    root_->transform().localPosition = Vector3(0, 0, 10);
    if (capsule) root_->AddComponent<engine::CapsuleCollider>();
    auto& ai = root_->AddComponent<kits::AICharacter>();
    ai.hitPoints = 50;
    alert_ = app().Objects().Create("AlertSound", &root_->transform()).Get();
    ai.alertSoundObject = alert_;
    for (int i = 0; i < parts; ++i) {
      engine::GameObject& part =
          *app().Objects().Create("Part" + std::to_string(i), &root_->transform());
      // Heights run 1, 0.5, 0 for the first three parts. Beside a standing capsule the parts are
      // shifted 0.6 along z; without one they stay on the character's axis.
      part.transform().localPosition = Vector3(0, 1.0f - 0.5f * i, capsule ? 0.6f : 0.0f);
      part.AddComponent<engine::BoxCollider>().size = Vector3(0.4f);
      auto& body = part.AddComponent<engine::Rigidbody>();
      // Kinematic and without gravity, the parts hold their place until the ragdoll starts, so a
      // later non-kinematic body is proof that the ragdoll took over.
      body.SetIsKinematic(true);
      body.SetUseGravity(false);
      // Part0 plays the head and doubles the damage it takes; the other parts pass it on unscaled.
      part.AddComponent<kits::AIBodyPart>().damageMultiplier = i == 0 ? 2.0f : 1.0f;
    }
    return ai;
  }
  engine::GameObject* root_ = nullptr;
  engine::GameObject* alert_ = nullptr;
};

// The first three fields after the name set up the hit; the rest say what must be true afterwards.
// `reports` is the number of kills the receiver was told about.
struct DeathRule {
  const char* name;
  int parts;
  bool ragdollBefore;
  float damage;
  bool removed;  // plain death
  size_t reports;
  bool ragdollAfter;
  bool alertHidden;
};
// Googletest finds this overload by the parameter's type and prints the case name in failures
// instead of the raw bytes of the struct.
void PrintTo(const DeathRule& c, std::ostream* os) {
  *os << c.name;
}

class KitsDeathRuleTest : public KitsAICharacterTest,
                          public testing::WithParamInterface<DeathRule> {};

TEST_P(KitsDeathRuleTest, OneHit) {
  const DeathRule& r = GetParam();
  kits_test::ScopedReceiver scoped(app());
  kits::AICharacter& ai = Make(r.parts);
  // The Ref turns false once the object is destroyed, which makes the removal testable without
  // touching the dead object through root_.
  engine::Ref<engine::GameObject> character = root_;
  Frame();
  if (r.ragdollBefore) ai.ActivateRagdoll();
  ai.ApplyDamage(Damage(r.damage));
  // Ragdoll and alert are read before the next frame, so both have to change inside ApplyDamage
  // itself. Removal is looked at after a frame has run.
  EXPECT_EQ(ai.RagdollActive(), r.ragdollAfter);
  EXPECT_EQ(alert_->ActiveSelf(), !r.alertHidden);
  Frame();
  EXPECT_EQ(!character, r.removed);
  EXPECT_EQ(scoped.receiver.killed.size(), r.reports);
}

// All rows start from 50 hit points. Damage 60 leaves -10, 50 leaves exactly 0 and still kills, 49
// leaves 1 and nothing happens. One and two body parts stand on either side of the line between
// plain and ragdoll death. The names double as test names, so they hold letters only.
INSTANTIATE_TEST_SUITE_P(
    Kits, KitsDeathRuleTest,
    testing::Values(DeathRule{"NoBodyPartDiesPlainly", 0, false, 60, true, 0, false, false},
                    DeathRule{"OneBodyPartDiesPlainly", 1, false, 60, true, 0, false, false},
                    DeathRule{"TwoBodyPartsRagdollAndReport", 2, false, 60, false, 1, true, true},
                    DeathRule{"ExactlyZeroHitPointsKills", 3, false, 50, false, 1, true, true},
                    DeathRule{"RagdollAlreadyActiveDoesNothingMore", 3, true, 60, false, 0, true,
                              false},
                    DeathRule{"HitPointsLeftNothingHappens", 3, false, 49, false, 0, false, false}),
    [](const testing::TestParamInfo<DeathRule>& info) { return std::string(info.param.name); });

TEST_F(KitsAICharacterTest, RagdollDeathThenReportThenAlertHiddenAndOnlyOnce) {
  kits_test::ScopedReceiver scoped(app());
  kits::AICharacter& ai = Make(3);
  Frame();
  bool ragdoll_at_report = false, alert_at_report = false;
  // The callback samples the state in the middle of the death: the ragdoll already runs, while the
  // alert is still showing. Both flags start false, so a report that never comes fails the checks
  // too.
  scoped.receiver.onKilled = [&](engine::GameObject& c) {
    ragdoll_at_report = c.GetComponent<kits::AICharacter>()->RagdollActive();
    alert_at_report = alert_->ActiveSelf();
  };
  ai.ApplyDamage(Damage(80));
  // The second hit finds the ragdoll running and must not add a second report.
  ai.ApplyDamage(Damage(80));
  ASSERT_EQ(scoped.receiver.killed.size(), 1u);
  EXPECT_EQ(scoped.receiver.killed[0].Get(), root_);
  EXPECT_TRUE(ragdoll_at_report);
  EXPECT_TRUE(alert_at_report);
  EXPECT_FALSE(alert_->ActiveSelf());
  // Limp: the parts simulate and the standing capsule is off.
  for (auto* body : root_->GetComponentsInChildren<engine::Rigidbody>())
    EXPECT_FALSE(body->isKinematic());
  EXPECT_FALSE(root_->GetComponent<engine::CapsuleCollider>()->Enabled());
}

TEST_F(KitsAICharacterTest, AShotInTheHeadKillsThroughTheBodyPartAndPushesIt) {
  kits_test::ScopedReceiver scoped(app());
  // Without the capsule the body parts carry the character's only colliders, so the shot has to
  // land on one of them.
  kits::AICharacter& ai = Make(2, /*capsule=*/false);
  app().Settings().SetInt("CurrentGunNumber", 0);
  kits_test::Rig rig = kits_test::MakeRig(app(), 1);
  // Equal minimum and maximum leave no spread in the damage: 30 * 2 = 60, and 50 - 60 = -10 hit
  // points.
  rig.guns[0]->damageMin = rig.guns[0]->damageMax = 30;  // doubled by the head
  rig.guns[0]->force = 5;
  app().GetInput().PressButton(kits::input::kFire);
  Frame(0.05);
  EXPECT_FLOAT_EQ(ai.hitPoints, -10.0f);
  ASSERT_EQ(scoped.receiver.killed.size(), 1u);
  auto* head = root_->transform().Find("Part0")->gameObject().GetComponent<engine::Rigidbody>();
  // The head starts kinematic and can gain speed because two body parts mean a ragdoll death,
  // which frees it.
  EXPECT_GT(head->velocity().z, 1.0f);
}

}  // namespace
