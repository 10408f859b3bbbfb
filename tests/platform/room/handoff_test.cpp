// A master and two game servers on the loopback network in virtual time, at a realistic
// latency: joins that race each other through the handoff, and a token that runs out on the
// way to its game server.
#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <memory>

#include "platform/room/join_token.h"
#include "room_fixture.h"

namespace room {
namespace {

using test::Recorder;

class HandoffTest : public testing::Test {
 protected:
  explicit HandoffTest(double token_lifetime = 30.0) : net_({0.15, 0.0, 0.0, 2.0, 7}) {
    const std::vector<uint8_t> key(32, 'k');
    auto quiet = [](LogLevel, std::string_view) {};
    ServerOptions master;
    master.game_servers = {{1, "gs1"}, {2, "gs2"}};
    master.token_key = key;
    master.token_lifetime = token_lifetime;
    master.log = quiet;
    master_ = std::make_unique<Server>(net_.Listen("master"), master);
    for (uint32_t id : {1u, 2u}) {
      ServerOptions game;
      game.game_server_id = id;
      game.token_key = key;
      game.log = quiet;
      // Reports reach the master as messages do: on its next pass, never through shared rooms.
      game.report = [this](GameServerReport r) { mailbox_.push_back(std::move(r)); };
      games_.push_back(std::make_unique<Server>(net_.Listen("gs" + std::to_string(id)), game));
    }
  }

  Client& Add(const std::string& name) {
    auto c = std::make_unique<Client>([this] { return net_.Connect("master"); });
    c->SetAddressConnector([this](const std::string& a) { return net_.Connect(a); });
    c->Settings().nickname = name;
    c->Settings().user_id = "id-" + name;
    recorders_.push_back(std::make_unique<Recorder>());
    c->AddListener(recorders_.back().get());
    c->ConnectUsingSettings();
    clients_.push_back(std::move(c));
    return *clients_.back();
  }
  Recorder& Rec(size_t i) { return *recorders_[i]; }

  void Step(double seconds) {
    for (double end = now_ + seconds; now_ < end;) {
      now_ += 0.01;
      net_.SetTime(now_);
      while (!mailbox_.empty()) {
        master_->ApplyReport(mailbox_.front());
        mailbox_.pop_front();
      }
      master_->Service(now_);
      for (auto& g : games_) g->Service(now_);
      for (auto& c : clients_) {
        c->Service(now_);
        c->SendOutgoingCommands();
      }
    }
  }
  bool StepUntil(const std::function<bool()>& done, double limit = 10.0) {
    for (double waited = 0; !done(); waited += 0.05) {
      if (waited > limit) return false;
      Step(0.05);
    }
    return true;
  }

  LoopbackNetwork net_;
  double now_ = 0;
  std::unique_ptr<Server> master_;
  std::vector<std::unique_ptr<Server>> games_;
  std::deque<GameServerReport> mailbox_;
  std::vector<std::unique_ptr<Client>> clients_;
  std::vector<std::unique_ptr<Recorder>> recorders_;
};

TEST_F(HandoffTest, JoinsWithinOneRoundTripOfTheCreateAllLandInItsRoom) {
  for (const char* name : {"ann", "ben", "cat", "dan"}) Add(name);
  ASSERT_TRUE(StepUntil([&] {
    for (auto& c : clients_)
      if (!c->IsConnectedAndReady()) return false;
    return true;
  }));
  ASSERT_TRUE(clients_[0]->CreateRoom("arena", {}));
  Step(0.05);  // the others ask while the create is still on its way
  for (size_t i = 1; i < clients_.size(); ++i) ASSERT_TRUE(clients_[i]->JoinRoom("arena"));
  ASSERT_TRUE(StepUntil([&] {
    for (auto& c : clients_)
      if (!c->InRoom() || c->CurrentRoom()->players.size() != 4) return false;
    return true;
  }));
  // The truth: the room is on one game server with all four; the master only lists it.
  std::vector<RoomSnapshot> rooms;
  for (auto& g : games_)
    for (RoomSnapshot& r : g->Rooms()) rooms.push_back(r);
  ASSERT_EQ(rooms.size(), 1u);
  EXPECT_EQ(rooms[0].name, "arena");
  EXPECT_EQ(rooms[0].actors, (std::vector<int32_t>{1, 2, 3, 4}));
  EXPECT_EQ(master_->Counters().handoffs, 4u);
  const auto listed = master_->Rooms();
  ASSERT_EQ(listed.size(), 1u);
  EXPECT_TRUE(listed[0].actors.empty());

  // Relayed on the game server, stamped with the sender.
  ASSERT_TRUE(clients_[2]->RaiseEvent(3, Value(int32_t{9}), Receivers::All));
  ASSERT_TRUE(StepUntil([&] {
    for (size_t i = 0; i < clients_.size(); ++i)
      if (Rec(i).events.empty()) return false;
    return true;
  }));
  for (size_t i = 0; i < clients_.size(); ++i) EXPECT_EQ(Rec(i).events[0].sender, 3);
}

class ShortTokenTest : public HandoffTest {
 protected:
  ShortTokenTest() : HandoffTest(0.2) {}  // less than the trip to the game server takes
};

TEST_F(ShortTokenTest, ATokenThatRunsOutOnTheWayFailsTheCreateAndLeavesTheClientOnTheMaster) {
  Client& a = Add("ann");
  ASSERT_TRUE(StepUntil([&] { return a.IsConnectedAndReady(); }));
  ASSERT_TRUE(a.CreateRoom("arena", {}));
  ASSERT_TRUE(StepUntil([&] { return Rec(0).lines.back().rfind("create failed", 0) == 0; }));
  EXPECT_EQ(Rec(0).lines.back(), "create failed InvalidToken join token refused: Expired");
  EXPECT_EQ(games_[0]->Counters().tokens_refused[size_t(TokenRefusal::Expired)], 1u);
  EXPECT_TRUE(games_[0]->Rooms().empty());
  // Still on the master, ready for another try at once.
  EXPECT_EQ(a.State(), ClientState::ConnectedToMaster);
  EXPECT_TRUE(a.JoinLobby());
}

}  // namespace
}  // namespace room
