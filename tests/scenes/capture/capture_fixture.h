#pragma once
// The match fixture with a Capture Area room: each App builds the real "Prop Capture" scene
// when it enters the room, with the real player objects, zones and panels.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "support/match_fixture.h"
#include "data/constants.h"
#include "match/capture_manager.h"
#include "players/player_network.h"
#include "players/player_prop.h"
#include "scenes/capture/capture_scene.h"

namespace match::test {

inline MatchMode CaptureAreaMode() {
  return {"CaptureArea", scenes::capture::kSceneName, [](engine::App& app) {
            scenes::prophunt::Register(app);
            scenes::capture::Register(app);
            data::Constants::currentGameMode() = common::GameMode::CaptureArea;
          }};
}

class CaptureFixture : public MatchFixture {
 protected:
  CaptureFixture() : MatchFixture(CaptureAreaMode()) {}

  bool InMatch(const Client& c) override { return Listed(c); }

  static CaptureManager& M(const Client& c) {
    auto* m = dynamic_cast<CaptureManager*>(NetworkManager::InstanceOf(*c.app));
    EXPECT_NE(m, nullptr) << c.name << " has no Capture Area controller";
    return *m;
  }
  static const PlayerInfo& Record(const Client& viewer, const Client& of) {
    for (const PlayerInfo& r : M(viewer).playerInfo)
      if (r.actor == of.actor()) return r;
    ADD_FAILURE() << viewer.name << " has no record of " << of.name;
    static const PlayerInfo none;
    return none;
  }

  // Steps until round `round` is being played on every client.
  bool UntilRound(int32_t round, double max_seconds) {
    return StepUntil(
        [&] {
          for (auto& c : clients_) {
            if (!c->room().InRoom()) continue;
            if (M(*c).roomCurrentRound != round || M(*c).state != GameState::Playing) return false;
          }
          return true;
        },
        max_seconds);
  }

  // What the owner's copy of a dead prop does: report the death through the controller.
  void Report(Client& prop, int32_t otherActor, int32_t deathScore, int32_t dumpScore) {
    engine::App::Scope scope(*prop.app);
    M(prop).ChangeStat_S(prop.actor(), otherActor, deathScore, dumpScore);
  }

  // Whether `c`'s own prop object has died (its owner's copy).
  static bool LocalPropDead(const Client& c) {
    const auto& local = M(c).localPlayer;
    auto* prop = local ? local->GetComponent<players::PlayerProp>() : nullptr;
    return prop && prop->isDead;
  }

  // What a respawn gives the prop: a new prop object, so a new life whose death counts.
  void Respawn(Client& prop) {
    engine::App::Scope scope(*prop.app);
    M(prop).SpawnInGamePlay();
  }
  // An honest death after a respawn: a new life, then its report.
  void RespawnAndReport(Client& prop, int32_t otherActor, int32_t deathScore, int32_t dumpScore) {
    Respawn(prop);
    Report(prop, otherActor, deathScore, dumpScore);
  }

  // The running points on `c`'s team score panel: red, blue.
  static std::pair<std::string, std::string> Panel(const Client& c) {
    return {TextOf(M(c).redTeamScore), TextOf(M(c).blueTeamScore)};
  }

  // Kill feed lines, newest first: killer, killed.
  static std::vector<std::pair<std::string, std::string>> Feed(const Client& c) {
    engine::App::Scope scope(*c.app);
    std::vector<std::pair<std::string, std::string>> lines;
    for (engine::Transform* t : KillFeed::Instance()->transform().Children()) {
      if (t->gameObject().PendingDestroy()) continue;
      auto* l = t->gameObject().GetComponent<KillListing>();
      lines.emplace_back(l->killerDisplay->text, l->killedDisplay->text);
    }
    return lines;
  }

  // The scene object named `name` on `c`'s App (active or not), or null.
  static engine::GameObject* Named(const Client& c, const std::string& name) {
    for (const auto& o : c.app->Objects().All())
      if (o->name() == name && !o->PendingDestroy()) return o.get();
    return nullptr;
  }

  // Moves `c`'s own player object (the owner's copy) to `at`.
  static void MoveLocalPlayer(const Client& c, engine::Vector3 at) {
    engine::App::Scope scope(*c.app);
    ASSERT_TRUE(M(c).localPlayer) << c.name << " has no player object";
    M(c).localPlayer->transform().SetPosition(at);
  }

  // The "TakeDamageFromHunter" calls that `shooter` sends on its copy of `target`'s player
  // object, as the hunter's shots do: `damage` in rays no heavier than a gun deals.
  void Shoot(Client& shooter, const Client& target, float damage) {
    const int32_t view = M(target).localPlayer->GetComponent<players::PlayerNetwork>()->ViewId();
    engine::App::Scope scope(*shooter.app);
    engine::GameObject* copy = room::FindNetworkObject(*shooter.app, view).Get();
    ASSERT_NE(copy, nullptr) << shooter.name << " has no copy of " << target.name;
    const auto* prop = copy->GetComponent<players::PlayerProp>();
    const float ray = prop && prop->maxHitDamage > 0 ? prop->maxHitDamage : damage;
    for (float left = damage; left > 0; left -= ray)
      ASSERT_TRUE(copy->GetComponent<players::PlayerNetwork>()->RPC(
          "TakeDamageFromHunter", room::RpcTarget::All,
          room::ValueArray{room::Value(std::min(left, ray)), room::Value(shooter.actor())}));
  }
};

}  // namespace match::test
