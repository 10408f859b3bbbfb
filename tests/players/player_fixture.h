#pragma once
// One App in an offline room with the player templates, a floor, the HUD pieces the player
// objects write and a match controller that records what the player objects ask of it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/app_fixture.h"
#include "common/local_player.h"
#include "match/network_manager.h"
#include "offline/ui_manager.h"
#include "platform/engine/ui/builders.h"
#include "platform/engine/world.h"
#include "platform/kits/pain_fade.h"
#include "platform/physics/collider.h"
#include "platform/room/app_client.h"
#include "platform/room/network_view.h"
#include "players/player_network.h"
#include "players/player_prop.h"
#include "players/templates.h"

namespace players::test {

struct StatReport {
  int localActor, otherActor, deathScore, dumpScore;
  bool operator==(const StatReport&) const = default;
};

// Records the calls the player objects make; runs none of the match.
class RecordingController : public match::NetworkManager {
 public:
  std::vector<StatReport> reports;
  std::vector<std::vector<bool>> controls;
  std::vector<int> respawns;

  void Start() override {}
  void PlayerControll(bool fire, bool reload, bool zoom, bool jump, bool health) override {
    controls.push_back({fire, reload, zoom, jump, health});
  }
  void ChangeStat_S(int localActor, int otherActor, int deathScore, int dumpScore) override {
    reports.push_back({localActor, otherActor, deathScore, dumpScore});
  }
  void RespawnPlayer(int waittime) override { respawns.push_back(waittime); }
};

// Numbers the tests name.
inline TemplateConfig TestConfig() {
  TemplateConfig c = DefaultTemplateConfig();
  c.propHealth = 100;
  c.healthMultiplier = 3;
  c.deathScore = 5;
  c.dumpScore = 50;
  c.fallMult = 2;
  c.regainMult = 2;
  c.outOfZoneRegainMult = 20;
  for (HunterWeapon& w : c.weapons) {
    w.damageMax = w.damageMin + 1;  // a fixed damage per shot
    w.spread = std::min(w.spread, 1.0f);
  }
  // A blow that can take a whole prop at once, for the single hits the cases name (a hit over
  // the heaviest ray of every gun is refused).
  c.weapons.back().meleeDamage = 1200;
  return c;
}

class PlayerTest : public testing_support::AppFixture {
 protected:
  static constexpr double kDt = 0.05;

  void SetUp() override {
    room::Client& room = room::AppClient(app());
    room.Settings().nickname = "Ann";
    room.SetOfflineMode(true);
    ASSERT_TRUE(room.CreateRoom("offline", room::RoomOptions{}));
    common::myProfile() = common::ProfileData{"Ann", 4, 120};
    RegisterPlayerTemplates(app().Objects(), config_);

    engine::GameObject& floor = *Create("Floor");
    floor.transform().localPosition = engine::Vector3(0, -0.5f, 0);
    floor.AddComponent<engine::BoxCollider>().size = engine::Vector3(200, 1, 200);

    engine::GameObject& canvas = engine::CreateCanvas(app(), "Canvas").gameObject();
    engine::GameObject& hud = engine::CreatePanel(canvas, "HudPanel").gameObject();
    hud.SetActive(false);
    engine::GameObject& controls = engine::CreateRect(canvas, "Controls").gameObject();
    engine::Image& fill = engine::CreateImage(hud, "HealthFill");
    fill.type = engine::Image::Type::Filled;
    engine::Text& healthText = engine::CreateText(hud, "HealthText", "");
    engine::Text& username = engine::CreateText(hud, "Username", "");
    engine::GameObject& stay = engine::CreateRect(hud, "StayTimeObj").gameObject();
    stay.SetActive(false);
    engine::Image& staySlider = engine::CreateImage(stay, "StayTimeSlider");
    staySlider.type = engine::Image::Type::Filled;
    engine::Image& pain = engine::CreatePanel(canvas, "PainFadePanel");
    pain.gameObject().SetActive(false);
    engine::Text& score = engine::CreateText(canvas, "ScoreState", "");
    score.gameObject().SetActive(false);

    engine::GameObject& holder = *Create("UIManager");
    ui_ = &holder.AddComponent<offline::UIManager>();
    ui_->ui_healthbar = &fill;
    ui_->ui_Health = &healthText;
    ui_->ui_username = &username;
    ui_->controllerButton = &controls;

    engine::GameObject& controllerObject = *Create("Controller");
    controllerObject.SetActive(false);
    m_ = &controllerObject.AddComponent<RecordingController>();
    m_->gameMode = "PropHunt";
    m_->HudPanel = &hud;
    m_->painFadePanel = &pain.gameObject();
    m_->stayTimeObj = &stay;
    m_->stayTimeSlider = &staySlider;
    m_->ScoreState = &score;
    m_->audioRange = 30;
    m_->emojiSprite = {engine::Sprite{"emoji/laugh"}, engine::Sprite{"emoji/cool"}};
    m_->audioClip = {engine::AudioClip{"sfx/prop_whistle", 1.2f}};
    controllerObject.SetActive(true);
    scene_ = AddPlayerSceneObjects(app(), *m_, *ui_, canvas);
  }

  // Spawns a player object through the room service, as the match controller does.
  engine::Ref<engine::GameObject> Spawn(const std::string& name,
                                        engine::Vector3 at = engine::Vector3(0)) {
    return room::NetworkInstantiate(app(), name, at, engine::IdentityRotation());
  }
  PlayerProp& PropOf(const engine::Ref<engine::GameObject>& o) {
    return *o->GetComponent<PlayerProp>();
  }
  int32_t Me() { return room::AppClient(app()).LocalActor(); }
  // "TakeDamageFromHunter" to all clients from this client, as a shot or a zone sends it.
  void Damage(const engine::Ref<engine::GameObject>& o, float amount, int32_t actor) {
    ASSERT_TRUE(o->GetComponent<PlayerNetwork>()->RPC(
        "TakeDamageFromHunter", room::RpcTarget::All,
        room::ValueArray{room::Value(amount), room::Value(actor)}));
  }

  TemplateConfig config_ = TestConfig();
  offline::UIManager* ui_ = nullptr;
  RecordingController* m_ = nullptr;
  PlayerSceneObjects scene_;
};

}  // namespace players::test
