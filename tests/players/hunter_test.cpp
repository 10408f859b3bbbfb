// The hunter on its owner's client: creation by mode, and the changed hit routine of its
// weapons on props (layer 22), on the world (layer 0) and on other layers, through Bullet rays.
#include <gtest/gtest.h>

#include "common/seams.h"
#include "platform/kits/character_mover.h"
#include "platform/kits/damage.h"
#include "platform/kits/floating_text.h"
#include "platform/kits/hud_navigation_system.h"
#include "platform/kits/player_weapons.h"
#include "platform/kits/weapon_behavior.h"
#include "player_fixture.h"
#include "players/hunter_shot_hits.h"
#include "players/player_hunter.h"

namespace players::test {
namespace {

using engine::Vector3;

// One game mode and whether the hunter may jump in it. The checks in the test that do not read
// this struct expect the same result in both modes.
struct HunterModeCase {
  const char* mode;
  // Expected fourth flag of the recorded PlayerControll call.
  bool jump;
};
// Named in test lists by this, not by its bytes.
void PrintTo(const HunterModeCase& c, std::ostream* os) {
  *os << c.mode;
}

class HunterModeTest : public PlayerTest, public testing::WithParamInterface<HunterModeCase> {};

// Spawns the owner's hunter in the given mode and checks what it changed in the controller, the
// HUD and its own child objects.
TEST_P(HunterModeTest, TheOwnersHunterRunsTheFirstPersonKit) {
  m_->gameMode = GetParam().mode;
  // The fixture leaves this meter off, so it is switched on first. Otherwise the later check that
  // it is hidden would pass even if the hunter never touched it.
  m_->stayTimeObj->SetActive(true);
  auto hunter = Spawn("Hunter_Swat");
  Frame(kDt);
  const PlayerHunter& h = *hunter->GetComponent<PlayerHunter>();
  ASSERT_EQ(m_->controls.size(), 1u);
  // The order is fire, reload, zoom, jump, health. A hunter gets the three gun controls and no
  // health control, and the mode decides only the jump.
  EXPECT_EQ(m_->controls[0], (std::vector<bool>{true, true, true, GetParam().jump, false}));
  EXPECT_TRUE(m_->HudPanel->ActiveSelf());
  EXPECT_FALSE(m_->stayTimeObj->ActiveSelf());
  EXPECT_EQ(hunter->name(), "Hunter_Swat(Local)");
  // ActiveInHierarchy also fails when a parent is switched off, which ActiveSelf would miss.
  for (const auto* o : {&h.fpsCamera, &h.fpsEffects, &h.fpsPlayer, &h.fpsWeapons, &h.objectPooling,
                        &h.playercharacterModel, &h.playercharacterModelOther})
    EXPECT_TRUE((*o)->ActiveInHierarchy()) << (*o)->name();
  EXPECT_FALSE(h.playerUsername->gameObject().ActiveSelf());
  EXPECT_EQ(ui_->ui_username->text, "Ann");
  EXPECT_EQ(h.current_health, config_.hunterHealth);
  // These compare object identity: the navigation HUD has to follow this hunter's own camera and
  // first-person body, not merely some camera.
  EXPECT_EQ(scene_.hudNavigation->PlayerCamera.Get(), h.mainCamera->GetComponent<engine::Camera>());
  EXPECT_EQ(scene_.hudNavigation->PlayerController.Get(), h.fpsPlayer.Get());
  EXPECT_EQ(h.hudNavigationObject.Get(), &scene_.hudNavigation->gameObject());
  // The stored gun number is unset: slot 2.
  EXPECT_EQ(h.fpsWeapons->GetComponent<kits::PlayerWeapons>()->CurrentSlot(), 2);
}

// The last argument names each case by its mode. Googletest needs these names to be unique and
// made of letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(Modes, HunterModeTest,
                         testing::Values(HunterModeCase{"PropHunt", true},
                                         HunterModeCase{"CaptureArea", false}),
                         [](const auto& info) { return std::string(info.param.mode); });

// Records the kit damage that reaches an object.
class Receiver : public kits::Damageable {
 public:
  // Amounts in order of arrival; it stays empty when no kit damage gets here.
  std::vector<float> hits;
  void ApplyDamage(const kits::DamageInfo& d) override { hits.push_back(d.amount); }
};

class ShotTest : public PlayerTest {
 protected:
  // The base SetUp has to come first, because it opens the room and registers the templates that
  // Spawn needs. The weapons pointer belongs to the hunter's object, so it must not be used once
  // the hunter is gone.
  void SetUp() override {
    PlayerTest::SetUp();
    hunter_ = Spawn("Hunter_Swat");
    Frame(kDt);
    weapons_ =
        hunter_->GetComponent<PlayerHunter>()->fpsWeapons->GetComponent<kits::PlayerWeapons>();
  }
  // A box straight ahead of the hunter's eye (1.7 m up, facing +Z).
  engine::GameObject& Target(const std::string& name, int layer) {
    engine::GameObject& box = *Create(name);
    box.SetLayer(layer);
    // The 1 m cube is centred on eye height: it spans y from 1.2 to 2.2 and its near face is at z
    // = 5.5, so a shot that strays a little still lands.
    box.transform().localPosition = Vector3(0, 1.7f, 6);
    box.AddComponent<engine::BoxCollider>().size = Vector3(1);
    return box;
  }
  bool Fire() { return weapons_->CurrentWeapon()->Fire(); }
  // The minimum is the exact damage of a ray, since the test config narrows each gun's range to
  // one value. It reads the gun in hand, so the result changes after SelectWeapon.
  float Damage() const { return static_cast<float>(weapons_->CurrentWeapon()->damageMin); }

  engine::Ref<engine::GameObject> hunter_;
  kits::PlayerWeapons* weapons_ = nullptr;
};

struct WorldCase {
  const char* name;
  int layer;
  bool destructible;  // the offline modes' damage hook takes it
  bool openWorld;     // a gun progression is there
  // Expected results. A number needs layer 0 and a destructible; the gun advances only if the open
  // world is there as well.
  bool numberShown, gunAdvanced;
};
// Named in test lists by this, not by its bytes.
void PrintTo(const WorldCase& c, std::ostream* os) {
  *os << c.name;
}

class WorldShotTest : public ShotTest, public testing::WithParamInterface<WorldCase> {};

// The open world's gun progression, recording what it is given.
struct GunProgression : engine::Component, common::GunChangeReceiver {
  // Adding the component is all a test does to offer a progression; without it the shot finds no
  // receiver.
  void Awake() override { common::Provide<common::GunChangeReceiver>(*this); }
  void GunChange(float amount) override { amounts.push_back(amount); }
  std::vector<float> amounts;
};

TEST_P(WorldShotTest, LayerZeroDamageCountsOnlyOnDestructibles) {
  const WorldCase& c = GetParam();
  engine::GameObject& box = Target("Box", c.layer);
  auto& kitReceiver = box.AddComponent<Receiver>();
  std::vector<float> destroyed;
  WorldHitHooks& hooks = HitHooks(app());
  // Returning true tells the hit routine that the object took the damage. The list is captured by
  // reference and lives on this test's stack, so the hook is good only while the test body runs.
  hooks.ApplyWeaponDamage = [&, c](engine::GameObject& o, float d) {
    if (!c.destructible || &o != &box) return false;
    destroyed.push_back(d);
    return true;
  };
  // Null outside the open world; the check below then compares against an empty list.
  GunProgression* guns =
      c.openWorld ? &Create("OpenWorld")->AddComponent<GunProgression>() : nullptr;
  ASSERT_TRUE(Fire());
  const bool layerZero = c.layer == 0;
  EXPECT_EQ(destroyed.size(), layerZero && c.destructible ? 1u : 0u);
  const std::vector<float> advanced = guns ? guns->amounts : std::vector<float>{};
  EXPECT_EQ(advanced, c.gunAdvanced ? std::vector<float>{Damage()} : std::vector<float>{});
  const auto texts = scene_.floatingText->Texts();
  ASSERT_EQ(texts.size(), c.numberShown ? 1u : 0u);
  if (c.numberShown) {
    // This format drops trailing zeros, so a damage of 20 would read "20".
    EXPECT_EQ(texts[0]->text, fmt::format("{:.7g}", Damage()));
  }
  EXPECT_EQ(kitReceiver.hits, std::vector<float>{Damage()}) << "the kit's own receivers are served";
}

INSTANTIATE_TEST_SUITE_P(Hits, WorldShotTest,
                         testing::Values(WorldCase{"OpenWorldItem", 0, true, true, true, true},
                                         WorldCase{"LevelItem", 0, true, false, true, false},
                                         WorldCase{"Wall", 0, false, true, false, false},
                                         WorldCase{"OtherLayer", 5, true, true, false, false}),
                         [](const auto& info) { return std::string(info.param.name); });

// Two pistol shots and one shotgun blast, each ray counted by the health it takes.
TEST_F(ShotTest, EveryRayOnAPropSendsItsOwnDamageCall) {
  auto prop = Spawn("Prop_Vase", Vector3(0, 1.2f, 6));
  prop->GetComponent<PlayerProp>()->mover->SetEnabled(
      false);  // hold it in the air, in the line of fire
  Frame(kDt);
  auto& kitReceiver = prop->AddComponent<Receiver>();
  const int32_t start = PropOf(prop).current_health;
  // Kept before the switch to the shotgun, because Damage() follows the gun in hand. The cast cuts
  // the fraction as the prop does.
  const int32_t pistol = static_cast<int32_t>(Damage());
  ASSERT_TRUE(Fire());
  Advance(0.5, kDt);
  ASSERT_TRUE(Fire());
  EXPECT_EQ(PropOf(prop).current_health, start - 2 * pistol);
  ASSERT_TRUE(weapons_->SelectWeapon(3));  // the shotgun
  const int pellets = weapons_->CurrentWeapon()->projectileCount;
  ASSERT_EQ(pellets, 8);
  ASSERT_TRUE(Fire());
  // Damage() now means the shotgun's. Every pellet is cut to a whole number by itself, then
  // multiplied by 8. The total has to stay below the starting health of 300, since the clamp at
  // zero would hide a missing pellet.
  EXPECT_EQ(PropOf(prop).current_health,
            start - 2 * pistol - pellets * static_cast<int32_t>(Damage()));
  EXPECT_TRUE(kitReceiver.hits.empty()) << "the prop's call replaces the kit's damage";
}

}  // namespace
}  // namespace players::test
