// A match whose game server goes away: the player leaves the Prop Hunt scene by its leave
// panel and the menu says the connection was lost, once, with the master's link still up.
// A master and one game server on the loopback network, 150 ms one way.
#include <gtest/gtest.h>

#include <deque>
#include <memory>

#include "lobby/lobby_flows.h"
#include "match/network_manager.h"
#include "platform/room/loopback.h"
#include "platform/room/server.h"
#include "scenes/prophunt/prophunt_scene.h"

namespace {

using menu_test::Device;

class GameServerLost : public testing::Test {
 protected:
  GameServerLost() : net_({0.15, 0.0, 0.0, 2.0, 5}) {
    const std::vector<uint8_t> key(32, 'k');
    auto quiet = [](room::LogLevel, std::string_view) {};
    room::ServerOptions master;
    master.game_servers = {{1, "gs1", 77}};
    master.token_key = key;
    master.log = quiet;
    master_ = std::make_unique<room::Server>(net_.Listen("master"), master);
    room::ServerOptions game;
    game.game_server_id = 1;
    game.game_server_instance = 77;
    game.token_key = key;
    game.log = quiet;
    game.report = [this](room::GameServerReport r) { mailbox_.push_back(std::move(r)); };
    game_ = std::make_unique<room::Server>(net_.Listen("gs1"), game);

    device_ = MakeDevice("Ann");
  }

  std::unique_ptr<Device> MakeDevice(const std::string& name) {
    menu_test::DeviceOptions o;
    o.name = name;
    o.connector = [this] { return net_.Connect("master"); };
    o.registerScenes = [](engine::App& app) { scenes::prophunt::Register(app); };
    auto device = std::make_unique<Device>(std::move(o));
    // The region's server is the master; the game servers it names are dialled by address.
    lobby::RegionServers::Of(device->app()).connect_to = [this](const std::string& address) {
      const std::string at = address == lobby::RegionServers::kEmbedded ? "master" : address;
      return room::Connector([this, at] { return net_.Connect(at); });
    };
    return device;
  }

  void Frame(double dt = 0.05) {
    now_ += dt;
    net_.SetTime(now_);
    while (!mailbox_.empty()) {
      master_->ApplyReport(mailbox_.front());
      mailbox_.pop_front();
    }
    master_->Service(now_);
    if (game_) game_->Service(now_);
    device_->Frame(dt);
    if (other_) other_->Frame(dt);
  }
  template <class F>
  bool Until(F done, double max_seconds = 10.0) {
    for (double t = 0; t < max_seconds; t += 0.05) {
      if (done()) return true;
      Frame();
    }
    return done();
  }
  void Advance(double seconds) {
    for (double t = 0; t < seconds; t += 0.05) Frame();
  }
  bool InMenu() { return device_->app().Scenes().ActiveScene() == scenes::menu::kSceneName; }
  engine::GameObject* MatchObject(const std::string& path) {
    engine::GameObject* canvas = device_->app().Objects().Find("MatchCanvas");
    return canvas ? menu_test::Child(*canvas, path) : nullptr;
  }

  // From the menu into a Prop Hunt room of its own on the game server, scene loaded.
  void IntoTheMatch() { IntoTheMatch(*device_); }
  void IntoTheMatch(Device& d) {
    menu_test::GoOnline(d);
    ASSERT_TRUE(Until([&] { return d.client().InLobby(); }));
    menu_test::PickGun(d);
    d.Tap("OnlineMenu/ModeSelectionMultiplayer/PropHunt");
    ASSERT_TRUE(Until([&] {
      return d.app().Scenes().ActiveScene() == scenes::prophunt::kSceneName &&
             match::NetworkManager::InstanceOf(d.app()) != nullptr;
    }));
    // The truth: the room lives on the game server with this player in it.
    const auto rooms = game_->Rooms();
    ASSERT_EQ(rooms.size(), 1u);
    EXPECT_FALSE(rooms[0].actors.empty());
  }

  room::LoopbackNetwork net_;
  double now_ = 0;
  std::unique_ptr<room::Server> master_, game_;
  std::deque<room::GameServerReport> mailbox_;
  std::unique_ptr<Device> device_, other_;
};

TEST_F(GameServerLost, TheMenuShowsTheLostConnectionOnceAndRetryConnectsAgain) {
  ASSERT_NO_FATAL_FAILURE(IntoTheMatch());
  Device& d = *device_;
  game_->Shutdown();
  game_.reset();
  ASSERT_TRUE(Until([&] { return !d.client().InRoom(); }));
  EXPECT_EQ(d.client().RoomLeftCause(), room::DisconnectCause::GameServerLost);
  EXPECT_EQ(d.client().State(), room::ClientState::ConnectedToMaster);

  // The match scene's own leave path: its panel, then its button back to the menu.
  engine::GameObject* leave = MatchObject("LeaveRoomPanel/MenuButton");
  ASSERT_NE(leave, nullptr);
  ASSERT_TRUE(Until([&] { return leave->ActiveInHierarchy(); }));
  d.Tap(leave);
  ASSERT_TRUE(Until([&] { return InMenu(); }));
  Frame();
  menus::MenuManager& m = d.menu();
  EXPECT_TRUE(d.Shown(m.ErrorInConnection));
  EXPECT_TRUE(d.Shown(m.modeSlection_2));
  EXPECT_FALSE(d.Shown(m.home_1));
  EXPECT_EQ(d.LogCount("on disconnected GameServerLost"), 1u);
  EXPECT_TRUE(d.Logged("disconnected by some error show message retyr option "));
  EXPECT_EQ(master_->Counters().clients, 1u) << "the master's link stayed up";

  // Retry connects afresh; the loss is not told again on the way.
  d.Tap("ErrorInConnection/Retry");
  ASSERT_TRUE(Until([&] { return d.client().InLobby(); }));
  EXPECT_FALSE(d.Shown(m.ErrorInConnection));
  EXPECT_TRUE(d.Shown(m.GunSelectionMultiplayer));
  EXPECT_EQ(d.LogCount("on disconnected GameServerLost"), 1u);
}

// The room can go in the frame that joins it, before its match scene has loaded: the match
// must still offer the way back to the menu.
TEST_F(GameServerLost, AGameServerLostAsTheRoomIsJoinedStillOffersTheWayBack) {
  other_ = MakeDevice("Bob");
  ASSERT_NO_FATAL_FAILURE(IntoTheMatch(*other_));
  Device& d = *device_;
  menu_test::GoOnline(d);
  ASSERT_TRUE(Until([&] { return d.client().InLobby(); }));
  menu_test::PickGun(d);
  d.Tap("OnlineMenu/ModeSelectionMultiplayer/PropHunt");
  // The game server has let Ann in; its reply and its going reach her together.
  ASSERT_TRUE(Until([&] { return game_->Rooms()[0].actors.size() == 2; }));
  ASSERT_FALSE(d.client().InRoom());
  game_->Shutdown();
  game_.reset();
  Advance(4.0);
  EXPECT_FALSE(d.client().InRoom());
  if (!InMenu()) {
    engine::GameObject* leave = MatchObject("LeaveRoomPanel/MenuButton");
    ASSERT_NE(leave, nullptr);
    ASSERT_TRUE(leave->ActiveInHierarchy()) << "in a match with no room and no way out";
    d.Tap(leave);
    ASSERT_TRUE(Until([&] { return InMenu(); }));
    Frame();
  }
  // Told once (the menu heard it before the match loaded), and back on the master.
  EXPECT_EQ(d.LogCount("on disconnected GameServerLost"), 1u);
  EXPECT_EQ(d.client().State(), room::ClientState::ConnectedToMaster);
}

TEST_F(GameServerLost, LeavingAMatchWhoseGameServerLivesShowsNoError) {
  ASSERT_NO_FATAL_FAILURE(IntoTheMatch());
  Device& d = *device_;
  engine::GameObject* pause = MatchObject("PauseButton");
  ASSERT_NE(pause, nullptr);
  d.Tap(pause);
  d.Tap(MatchObject("GamePaused/HomeButton"));
  ASSERT_TRUE(Until([&] { return InMenu(); }));
  Advance(1.0);
  EXPECT_FALSE(d.client().InRoom());
  menus::MenuManager& m = d.menu();
  EXPECT_FALSE(d.Shown(m.ErrorInConnection));
  EXPECT_FALSE(d.Logged("on disconnected"));
  EXPECT_TRUE(d.Shown(m.home_1));
}

}  // namespace
