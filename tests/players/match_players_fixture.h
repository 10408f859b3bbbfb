#pragma once
// Two to four client Apps in one Prop Hunt room (the match fixture), each with the player
// templates registered over the scene's and the player scene objects added when the scene
// loads, plus a floor and a dump zone at the same place on every client.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "support/match_fixture.h"
#include "platform/physics/collider.h"
#include "platform/room/network_view.h"
#include "players/player_network.h"
#include "players/player_prop.h"
#include "players/templates.h"
#include "scenes/prophunt/prophunt_scene.h"

namespace players::test {

using match::test::Client;

inline TemplateConfig MatchTestConfig() {
  TemplateConfig c = DefaultTemplateConfig();
  c.healthMultiplier = 3;  // 300 health in Prop Hunt
  c.deathScore = 5;
  c.dumpScore = 50;
  c.fallMult = 2;
  c.regainMult = 2;
  for (HunterWeapon& w : c.weapons) {
    w.damageMax = w.damageMin + 1;  // a fixed damage per shot
    w.spread = std::min(w.spread, 1.0f);
  }
  return c;
}

inline const engine::Vector3 kDumpZoneAt{-40, 1, 0};

// Adds what the lead's scene wiring adds, the moment the scene has been built on joining.
struct PlayersOnJoin : room::ClientListener {
  engine::App* app = nullptr;
  const TemplateConfig* config = nullptr;
  PlayerSceneObjects scene;
  void OnJoinedRoom() override {
    engine::App::Scope scope(*app);
    match::NetworkManager* m = match::NetworkManager::InstanceOf(*app);
    offline::UIManager* ui = offline::UIManager::instance();
    engine::GameObject* canvas = app->Objects().Find("MatchCanvas");
    ASSERT_TRUE(m && ui && canvas) << "the Prop Hunt scene is not built";
    ApplyTemplateLists(*m, *config);
    scene = AddPlayerSceneObjects(*app, *m, *ui, *canvas);
    m->audioRange = 30;
    engine::GameObject& floor = *app->Objects().Create("Floor");
    floor.transform().localPosition = engine::Vector3(0, -0.5f, 0);
    floor.AddComponent<engine::BoxCollider>().size = engine::Vector3(200, 1, 200);
    CreateDumpZone(*app, "DumpZone", kDumpZoneAt, engine::Vector3(4, 4, 4), scene.dumpWait);
  }
};

class PlayersMatchTest : public match::test::MatchFixture {
 protected:
  // The player templates are registered over the scene's, and the scene objects added once the
  // scene is built.
  void BeforeEntering(Client& c) override {
    {
      engine::App::Scope scope(*c.app);
      scenes::prophunt::PlayerTemplateConfig(*c.app) = config_;  // the scene registers them
    }
    auto hook = std::make_unique<PlayersOnJoin>();
    hook->app = c.app.get();
    hook->config = &config_;
    hooks_.push_back(&c.Listen(std::move(hook)));
  }
  // In the room, and listed by the master: its side is known and its waiting hunter spawned.
  bool InMatch(const Client& c) override { return Listed(c) && Local(c); }

  engine::Ref<engine::GameObject> Local(const Client& c) {
    auto* m = match::NetworkManager::InstanceOf(*c.app);
    return m ? m->localPlayer : nullptr;
  }
  PlayerSceneObjects& SceneOf(const Client& c) {
    for (size_t i = 0; i < clients_.size(); ++i)
      if (clients_[i].get() == &c) return hooks_[i]->scene;
    throw std::logic_error("not a client of this test");
  }

  // A player object spawned through the room service by `owner`, as its controller does.
  engine::Ref<engine::GameObject> Spawn(Client& owner, const std::string& name,
                                        engine::Vector3 at) {
    engine::App::Scope scope(*owner.app);
    return room::NetworkInstantiate(*owner.app, name, at, engine::IdentityRotation());
  }
  // The copy of `object` on `viewer`'s client, or null.
  engine::Ref<engine::GameObject> CopyOf(Client& viewer,
                                         const engine::Ref<engine::GameObject>& object) {
    if (!object) return nullptr;
    const int32_t view = object->GetComponent<PlayerNetwork>()->ViewId();
    return room::FindNetworkObject(*viewer.app, view).Get();
  }
  template <class T>
  T& On(Client& viewer, const engine::Ref<engine::GameObject>& object) {
    engine::Ref<engine::GameObject> copy = CopyOf(viewer, object);
    EXPECT_TRUE(copy) << viewer.name << " has no copy of " << (object ? object->name() : "<gone>");
    return *copy->GetComponent<T>();
  }
  // A remote call on `sender`'s copy of `object`.
  bool Call(Client& sender, const engine::Ref<engine::GameObject>& object,
            const std::string& method, room::RpcTarget target, room::ValueArray args) {
    engine::App::Scope scope(*sender.app);
    engine::Ref<engine::GameObject> copy = CopyOf(sender, object);
    return copy && copy->GetComponent<PlayerNetwork>()->RPC(method, target, std::move(args));
  }
  bool Damage(Client& sender, const engine::Ref<engine::GameObject>& prop, float amount,
              int32_t actor) {
    return Call(sender, prop, "TakeDamageFromHunter", room::RpcTarget::All,
                room::ValueArray{room::Value(amount), room::Value(actor)});
  }

  // One-way latency of every packet sent from now on.
  void SetLatency(double seconds) {
    room::LoopbackOptions o = server_.Network().Options();
    o.latency = seconds;
    server_.Network().SetOptions(o);
  }
  // Rejections the server has counted against anyone so far.
  uint64_t ServerRejections() { return server_.GetServer().Counters().rejected_total(); }

  TemplateConfig config_ = MatchTestConfig();
  std::vector<PlayersOnJoin*> hooks_;  // one per client, owned by the client
};

}  // namespace players::test
