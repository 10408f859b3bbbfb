#pragma once
// Several client Apps in one match room over the loopback transport of an embedded server,
// stepped in virtual time on one driver clock. The first client creates the room with the
// mode's room properties; each App loads the mode's real scene the moment it enters the room,
// as the lobby does, so the tests read the real panels.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "common/local_player.h"
#include "match/hunt_manager.h"
#include "match/just_timer.h"
#include "match/kill_feed.h"
#include "match/ui_parts.h"
#include "offline/ui_manager.h"
#include "platform/engine/app.h"
#include "platform/engine/scene.h"
#include "platform/engine/world.h"
#include "platform/room/app_client.h"
#include "platform/room/embedded.h"
#include "platform/room/network_view.h"
#include "scenes/prophunt/prophunt_scene.h"

namespace match::test {

// The shared records by the short names the match code uses.
using common::GameState;
using common::PlayerInfo;
using common::ProfileData;
using common::RoundState;
using common::RoundsWins;

// Every room event this client received, with its sender.
struct EventLog : room::ClientListener {
  std::vector<room::EventData> events;
  void OnEvent(const room::EventData& e) override { events.push_back(e); }
  size_t Count(uint8_t code, int32_t sender = -1) const {
    size_t n = 0;
    for (const auto& e : events) n += e.code == code && (sender < 0 || e.sender == sender);
    return n;
  }
};

// Loads the match scene the moment the room is joined, before the room's buffered spawns are
// taken in (what the lobby does).
struct SceneOnJoin : room::ClientListener {
  engine::App* app = nullptr;
  std::string scene;
  void OnJoinedRoom() override { app->Scenes().LoadSceneNow(scene); }
};

// What a room of one mode is: its "GameMode" property, the scene every App loads on joining,
// and what every App registers (in its scope) before it connects.
struct MatchMode {
  std::string gameMode;
  std::string scene;
  std::function<void(engine::App&)> prepare;
};

inline MatchMode PropHuntMode() {
  return {"PropHunt", scenes::prophunt::kSceneName,
          [](engine::App& app) { scenes::prophunt::Register(app); }};
}

struct Client {
  std::string name;
  std::unique_ptr<engine::App> app;
  EventLog events;
  SceneOnJoin loader;
  std::vector<std::unique_ptr<room::ClientListener>> listeners;  // a test's, after the loader

  room::Client& room() const { return room::AppClient(*app); }
  int32_t actor() const { return room().LocalActor(); }
  HuntManager& m() const {
    engine::App::Scope scope(*app);
    auto* manager = dynamic_cast<HuntManager*>(NetworkManager::Instance());
    EXPECT_NE(manager, nullptr) << name << " has no match controller";
    return *manager;
  }
  bool Logged(const std::string& fragment) const { return app->GetLog().Contains(fragment); }
  bool IsAwayTeam() const {
    engine::App::Scope scope(*app);
    return common::GameSettings::IsAwayTeam();
  }
  // Adds a listener that lives as long as this client, heard after the scene loader.
  template <class L>
  L& Listen(std::unique_ptr<L> listener) {
    L& ref = *listener;
    room().AddListener(&ref);
    listeners.push_back(std::move(listener));
    return ref;
  }
};

struct RoomSetup {
  int32_t rounds = 3;
  int32_t minutes = 1;  // round time; 80 s with the hiding phase
};

class MatchFixture : public ::testing::Test {
 protected:
  explicit MatchFixture(MatchMode mode = PropHuntMode())
      : mode_(std::move(mode)),
        server_(room::LoopbackOptions{0.01, 0.0, 0.0, 2.0, 3}, ServerOptions()) {}
  ~MatchFixture() override {
    for (auto& c : clients_) {
      c->room().RemoveListener(&c->events);
      c->room().RemoveListener(&c->loader);
      for (auto& l : c->listeners) c->room().RemoveListener(l.get());
    }
  }

  // A connected client App, not yet in the room.
  Client& Add(const std::string& name) {
    auto c = std::make_unique<Client>();
    c->name = name;
    engine::AppOptions options;
    options.name = name;
    options.seed = 100 + clients_.size();
    c->app = std::make_unique<engine::App>(std::move(options));
    room::SetAppConnector(*c->app, server_.MakeConnector());
    {
      engine::App::Scope scope(*c->app);
      mode_.prepare(*c->app);
      common::myProfile().username = name;
    }
    c->loader.app = c->app.get();
    c->loader.scene = mode_.scene;
    c->room().AddListener(&c->events);
    c->room().AddListener(&c->loader);
    c->room().Settings().nickname = name;
    c->room().Settings().region = "eu";
    EXPECT_TRUE(c->room().ConnectUsingSettings());
    Client& ref = *c;
    clients_.push_back(std::move(c));
    EXPECT_TRUE(
        StepUntil([&] { return ref.room().State() == room::ClientState::ConnectedToMaster; }, 5))
        << name << " never connected";
    return ref;
  }

  // Creates the room with the mode's properties (the first client) or joins it; the scene
  // loads on joining. Returns once InMatch holds for the client.
  Client& Join(const std::string& name) {
    Client& c = Add(name);
    BeforeEntering(c);
    if (!room_made_) {
      room::PropertyList props{{"GameMode", room::Value(mode_.gameMode)},
                               {"RoomTotalRounds", room::Value(setup_.rounds)},
                               {"RoomRoundTime", room::Value(setup_.minutes)}};
      EXPECT_TRUE(c.room().CreateRoom("match", room::RoomOptions{}, props));
      room_made_ = true;
    } else {
      EXPECT_TRUE(c.room().JoinRoom("match"));
    }
    EXPECT_TRUE(StepUntil([&] { return c.room().InRoom() && InMatch(c); }, 5))
        << name << " never got into the match";
    return c;
  }

  // What a fixture adds to a connected client before it enters the room.
  virtual void BeforeEntering(Client&) {}
  // Whether a client in the room is as far into the match as Join waits for.
  virtual bool InMatch(const Client& c) { return NetworkManager::InstanceOf(*c.app) != nullptr; }

  void Leave(Client& c) { c.room().LeaveRoom(); }

  // Whether the client's controller lists it among the players (its side is known).
  static bool Listed(const Client& c) {
    auto* m = NetworkManager::InstanceOf(*c.app);
    if (!m) return false;
    for (const PlayerInfo& r : m->playerInfo)
      if (r.actor == c.actor()) return true;
    return false;
  }

  void Frame() {
    now_ += kDt;
    server_.Service(now_);
    for (auto& c : clients_) c->app->Frame(kDt);
  }
  void Step(double seconds) {
    const double end = now_ + seconds - 1e-9;
    while (now_ < end) Frame();
  }
  // Steps until `done` holds; false after `max_seconds`.
  bool StepUntil(const std::function<bool()>& done, double max_seconds) {
    const double end = now_ + max_seconds;
    while (!done()) {
      if (now_ >= end) return false;
      Frame();
    }
    return true;
  }
  double Now() const { return now_; }

  // Server lines are kept for the test instead of going to the console.
  room::ServerOptions ServerOptions() {
    room::ServerOptions options;
    options.log = [this](room::LogLevel, std::string_view line) { server_log_.emplace_back(line); };
    return options;
  }

  static constexpr double kDt = 0.05;
  MatchMode mode_;
  std::vector<std::string> server_log_;  // before the server, which writes to it until it dies
  RoomSetup setup_;
  room::EmbeddedServer server_;
  std::vector<std::unique_ptr<Client>> clients_;
  bool room_made_ = false;
  double now_ = 0;
};

// Text of a Ref<Text> field, "" when unset.
inline std::string TextOf(const engine::Ref<engine::Text>& t) {
  return t ? t->text : "<none>";
}
inline bool Shown(const engine::Ref<engine::GameObject>& o) {
  return o && o->ActiveSelf();
}

// Children of `parent` that are not about to be destroyed, in sibling order.
inline std::vector<engine::GameObject*> LiveChildren(
    const engine::Ref<engine::GameObject>& parent) {
  std::vector<engine::GameObject*> out;
  if (!parent) return out;
  for (engine::Transform* t : parent->transform().Children())
    if (!t->gameObject().PendingDestroy()) out.push_back(&t->gameObject());
  return out;
}

}  // namespace match::test
