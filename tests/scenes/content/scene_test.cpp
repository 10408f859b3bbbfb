// The Prop Hunt scene in a real match of two: the rounds' map objects stand on something with
// their look and collider, the prop shows its disguise and the hunter its figure and gun.
#include "support/match_fixture.h"

#include "platform/engine/render/mesh_renderer.h"
#include "platform/kits/figure_pose.h"
#include "platform/kits/muzzle_flash.h"
#include "platform/physics/collider.h"
#include "platform/physics/physics.h"
#include "players/player_hunter.h"
#include "players/player_prop.h"
#include "players/switch_props_player.h"
#include "scenes/content/house.h"
#include "scenes/content/models.h"

namespace match::test {
namespace {

using MapInPlay = MatchFixture;

TEST_F(MapInPlay, MapObjectsStandWithTheirLookAndPlayersAreDressed) {
  Client& a = Join("ann");
  Client& b = Join("bob");
  ASSERT_TRUE(StepUntil([&] { return a.m().state == GameState::Playing && b.m().state == GameState::Playing; }, 40));
  Step(1);
  engine::App::Scope scope(*a.app);
  HuntManager& m = a.m();
  ASSERT_TRUE(m.nonBreakableObject && m.nonBreakableObject->ActiveInHierarchy());
  int objects = 0;
  for (engine::Transform* t : m.nonBreakableObject->transform().Children()) {
    engine::GameObject& o = t->gameObject();
    const std::string kind = scenes::content::DisguiseKind(o.name());
    const scenes::content::Model* model = scenes::content::DisguiseModel(kind);
    ASSERT_NE(model, nullptr) << o.name();
    ++objects;
    const auto renderers = o.GetComponents<engine::MeshRenderer>();
    ASSERT_EQ(renderers.size(), model->parts.size()) << o.name();
    EXPECT_EQ(renderers[0]->mesh, model->parts[0].mesh);
    auto* box = o.GetComponent<engine::BoxCollider>();
    const bool blocks = o.transform().Position().y < 0.01f && kind == "Television";
    EXPECT_EQ(box != nullptr, blocks) << o.name() << ": a set on the floor blocks";
    if (box) {
      EXPECT_TRUE(box->InWorld()) << o.name();
    }
    // Something under its base, within 2 cm: the ground, a table, a shelf's board.
    const engine::Vector3 base = o.transform().Position() + engine::Vector3(0, 0.01f, 0);
    bool stands = false;
    for (const engine::RaycastHit& hit :
         engine::Physics::RaycastAll(base, engine::Vector3(0, -1, 0), 0.03f))
      stands = stands || hit.gameObject() != &o;
    EXPECT_TRUE(stands) << o.name() << " floats at " << base.x << ", " << base.y << ", " << base.z;
  }
  EXPECT_GE(objects, 300);

  // Each client's own player: a prop shows its disguise's model, a hunter holds a gun.
  for (Client* c : {&a, &b}) {
    engine::App::Scope in(*c->app);
    engine::GameObject* player = c->m().localPlayer.Get();
    ASSERT_NE(player, nullptr) << c->name;
    if (auto* display = player->GetComponent<players::SwitchPropsPlayer>()) {
      ASSERT_TRUE(display->propObj);
      const std::string kind = display->propObj->name().substr(std::string("Model_").size());
      auto* r = display->propObj->GetComponent<engine::MeshRenderer>();
      ASSERT_NE(r, nullptr) << kind;
      EXPECT_EQ(r->mesh, scenes::content::DisguiseModel(kind)->parts[0].mesh) << kind;
    } else {
      auto* hunter = player->GetComponent<players::PlayerHunter>();
      ASSERT_NE(hunter, nullptr);
      EXPECT_NE(hunter->playercharacterModel->GetComponent<kits::FigurePose>(), nullptr);
      EXPECT_FALSE(hunter->fpsWeapons->GetComponentsInChildren<kits::MuzzleFlash>(true).empty());
      EXPECT_FALSE(hunter->fpsWeapons->GetComponentsInChildren<engine::MeshRenderer>().empty())
          << "the held gun in first person";
    }
  }
}

// A client given its own place plays the match on it; the other client's scene is the house.
class GivenPlace : public MatchFixture {
 protected:
  void BeforeEntering(Client& c) override {
    if (c.name == "ann") scenes::prophunt::SetPlace(*c.app, place_);
  }
  // A television on the floor, a vase on a table top.
  const scenes::content::Layout place_ = [] {
    scenes::content::Layout p;
    p.mapObjects = {{"Television", engine::Vector3(2, 0, 3), 90},
                    {"Vase", engine::Vector3(-1, 0.8f, 4), 0}};
    return p;
  }();
};

TEST_F(GivenPlace, TheMatchIsPlayedOnTheGivenPlaceEveryTimeTheSceneLoads) {
  Client& a = Join("ann");
  Client& b = Join("bob");
  ASSERT_TRUE(StepUntil([&] { return a.m().state == GameState::Playing && b.m().state == GameState::Playing; }, 40));
  const auto names = [](Client& c, bool fixed) {
    engine::App::Scope scope(*c.app);
    HuntManager& m = c.m();
    const engine::Ref<engine::GameObject>& group = fixed ? m.nonBreakableObject : m.breakableObject;
    std::vector<std::string> out;
    for (engine::Transform* t : group->transform().Children()) out.push_back(t->gameObject().name());
    return out;
  };
  EXPECT_EQ(names(a, true), (std::vector<std::string>{"TelevisionFixed", "VaseFixed"}));
  EXPECT_EQ(names(a, false), (std::vector<std::string>{"Television", "Vase"}));
  EXPECT_GE(names(b, true).size(), 300u) << "the house, for an App given no place";
  {
    engine::App::Scope scope(*a.app);
    engine::Transform* tv = a.m().nonBreakableObject->transform().Find("TelevisionFixed");
    ASSERT_NE(tv, nullptr);
    EXPECT_NE(tv->gameObject().GetComponent<engine::BoxCollider>(), nullptr) << "it blocks";
    EXPECT_EQ(tv->Position(), engine::Vector3(2, 0, 3));
  }

  // Loaded again (the next match), the scene is built on the same place.
  {
    engine::App::Scope scope(*a.app);
    a.app->Scenes().LoadSceneNow(scenes::prophunt::kSceneName);
  }
  Step(1);
  EXPECT_EQ(names(a, false), (std::vector<std::string>{"Television", "Vase"}));
}

}  // namespace
}  // namespace match::test
