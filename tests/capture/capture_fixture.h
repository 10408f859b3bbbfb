#pragma once
// The match tests' fixture (several Apps in one room over the loopback transport, virtual
// time) with a Capture Area room: each App builds the real "Prop Capture" scene when it enters
// the room, with the real player objects, zones and panels.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "data/constants.h"
#include "match/capture_manager.h"
#include "match/match_fixture.h"
#include "players/player_network.h"
#include "players/player_prop.h"
#include "scenes/capture/capture_scene.h"

namespace match::test {

// Loads the Capture Area scene the moment the room is joined, as the lobby does.
struct CaptureSceneOnJoin : room::ClientListener {
  engine::App* app = nullptr;
  void OnJoinedRoom() override { app->Scenes().LoadSceneNow(scenes::capture::kSceneName); }
};

class CaptureFixture : public MatchFixture {
 protected:
  ~CaptureFixture() override {
    for (size_t i = 0; i < loaders_.size(); ++i)
      loaders_[i].first->room().RemoveListener(loaders_[i].second.get());
  }

  // Creates the Capture Area room (the first client) or joins it.
  Client& Join(const std::string& name) {
    Client& c = Add(name);
    c.room().RemoveListener(&c.loader);  // the Prop Hunt scene's loader
    {
      engine::App::Scope scope(*c.app);
      scenes::capture::Register(*c.app);
      data::Constants::currentGameMode() = common::GameMode::CaptureArea;
    }
    auto loader = std::make_unique<CaptureSceneOnJoin>();
    loader->app = c.app.get();
    c.room().AddListener(loader.get());
    loaders_.emplace_back(&c, std::move(loader));
    if (!room_made_) {
      room::PropertyList props{{"GameMode", room::Value("CaptureArea")},
                               {"RoomTotalRounds", room::Value(setup_.rounds)},
                               {"RoomRoundTime", room::Value(setup_.minutes)}};
      EXPECT_TRUE(c.room().CreateRoom("match", room::RoomOptions{}, props));
      room_made_ = true;
    } else {
      EXPECT_TRUE(c.room().JoinRoom("match"));
    }
    EXPECT_TRUE(StepUntil([&] { return c.room().InRoom() && Listed(c); }, 5))
        << name << " never got into the match";
    return c;
  }

  static CaptureManager& M(const Client& c) {
    auto* m = dynamic_cast<CaptureManager*>(NetworkManager::InstanceOf(*c.app));
    EXPECT_NE(m, nullptr) << c.name << " has no Capture Area controller";
    return *m;
  }
  static bool Listed(const Client& c) {
    auto* m = NetworkManager::InstanceOf(*c.app);
    if (!m) return false;
    for (const PlayerInfo& r : m->playerInfo)
      if (r.actor == c.actor()) return true;
    return false;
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

  // A "TakeDamageFromHunter" that `shooter` sends on its copy of `target`'s player object, as
  // the hunter's shot does.
  void Shoot(Client& shooter, const Client& target, float damage) {
    const int32_t view = M(target).localPlayer->GetComponent<players::PlayerNetwork>()->ViewId();
    engine::App::Scope scope(*shooter.app);
    engine::GameObject* copy = room::FindNetworkObject(*shooter.app, view).Get();
    ASSERT_NE(copy, nullptr) << shooter.name << " has no copy of " << target.name;
    ASSERT_TRUE(copy->GetComponent<players::PlayerNetwork>()->RPC(
        "TakeDamageFromHunter", room::RpcTarget::All,
        room::ValueArray{room::Value(damage), room::Value(shooter.actor())}));
  }

  std::vector<std::pair<Client*, std::unique_ptr<CaptureSceneOnJoin>>> loaders_;
};

}  // namespace match::test
