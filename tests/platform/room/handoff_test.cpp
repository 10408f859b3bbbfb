// A master and two game servers on the loopback network in virtual time, at a realistic
// latency: joins that race each other through the handoff, a token that runs out on the
// way to its game server, a game server's link that goes silent, game servers that come and
// go while the master runs, and creates that wait for a shared directory's word on their
// room name.
#include <gtest/gtest.h>

#include <deque>
#include <set>
#include <functional>
#include <map>
#include <memory>
#include <set>

#include "platform/room/join_token.h"
#include "room_fixture.h"

namespace room {
namespace {

using test::Recorder;

class HandoffTest : public testing::Test {
 protected:
  explicit HandoffTest(double token_lifetime = 30.0,
                       const std::function<void(ServerOptions&)>& tune = {},
                       const std::function<void(ServerOptions&)>& tune_game = {})
      : net_({0.15, 0.0, 0.0, 2.0, 7}) {
    const std::vector<uint8_t> key(32, 'k');
    auto quiet = [](LogLevel, std::string_view) {};
    ServerOptions master;
    master.game_servers = {{1, "gs1"}, {2, "gs2"}};
    master.token_key = key;
    master.token_lifetime = token_lifetime;
    master.log = quiet;
    if (tune) tune(master);
    master_ = std::make_unique<Server>(net_.Listen("master"), master);
    for (uint32_t id : {1u, 2u}) {
      ServerOptions game;
      game.game_server_id = id;
      game.token_key = key;
      game.log = quiet;
      // Reports reach the master as messages do: on its next pass, never through shared rooms.
      game.report = [this](GameServerReport r) { mailbox_.push_back(std::move(r)); };
      if (tune_game) tune_game(game);
      games_.push_back(std::make_unique<Server>(net_.Listen("gs" + std::to_string(id)), game));
    }
  }

  Client& Add(const std::string& name) {
    auto c = std::make_unique<Client>([this] { return net_.Connect("master"); });
    c->SetAddressConnector([this, name](const std::string& a) -> std::unique_ptr<ClientTransport> {
      auto link = net_.Connect(a);
      game_peer_[name] = link->Peer();
      if (cut_at_connect_.count(name)) net_.CutLink(link->Peer());
      return link;
    });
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
      for (size_t i = 0; i < clients_.size(); ++i) {
        if (stalled_.count(i)) continue;
        Client* c = clients_[i].get();
        c->Service(now_);
        c->SendOutgoingCommands();
      }
    }
  }
  bool AllReady() {
    for (auto& c : clients_)
      if (!c->IsConnectedAndReady()) return false;
    return true;
  }
  // The truth: every room on a game server, by name.
  std::map<std::string, RoomSnapshot> GameRooms() {
    std::map<std::string, RoomSnapshot> rooms;
    for (auto& g : games_)
      for (RoomSnapshot& r : g->Rooms()) rooms.emplace(r.name, r);
    return rooms;
  }
  static std::vector<int32_t> Actors(const Client& c) {
    std::vector<int32_t> actors;
    if (const RoomInfo* room = c.CurrentRoom())
      for (const Player& p : room->players) actors.push_back(p.actor);
    return actors;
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
  std::set<size_t> stalled_;                // clients not serviced (a device that hangs)
  std::map<std::string, PeerId> game_peer_;  // each client's latest link to a game server
  std::set<std::string> cut_at_connect_;    // whose game link goes silent as it opens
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

// The creator's device hangs just after asking, so the joins the master sends on to the same
// game server reach it before the create does: they wait there for the room and land in it.
TEST_F(HandoffTest, JoinsThatReachTheGameServerBeforeTheCreateWaitForTheRoom) {
  for (const char* name : {"ann", "ben", "cat", "dan"}) Add(name);
  ASSERT_TRUE(StepUntil([&] { return AllReady(); }));
  RoomOptions options;
  options.lobby_properties = {"mode"};
  ASSERT_TRUE(clients_[0]->CreateRoom("arena", options, {{"mode", Value("hunt")}}));
  clients_[0]->SendOutgoingCommands();
  stalled_.insert(0);
  Step(0.05);  // the others ask while the create is still on its way
  ASSERT_TRUE(clients_[1]->JoinRoom("arena"));
  ASSERT_TRUE(clients_[2]->JoinRoom("arena"));
  // Matches the room the master holds for the creator, not yet listed.
  ASSERT_TRUE(clients_[3]->JoinRandomRoom({{"mode", Value("hunt")}}));
  ASSERT_TRUE(StepUntil([&] { return GameRooms().empty() && master_->Counters().handoffs == 4; }));
  Step(1.0);  // the joins are at the game server, waiting; the creator's hangs a second
  EXPECT_TRUE(GameRooms().empty());
  stalled_.clear();
  ASSERT_TRUE(StepUntil([&] {
    for (auto& c : clients_)
      if (!c->InRoom() || c->CurrentRoom()->players.size() != 4) return false;
    return true;
  }));
  const auto rooms = GameRooms();
  ASSERT_EQ(rooms.size(), 1u);
  const RoomSnapshot& truth = rooms.at("arena");
  EXPECT_EQ(truth.actors.size(), 4u);
  EXPECT_EQ(truth.master, clients_[0]->LocalActor());
  for (size_t i = 0; i < clients_.size(); ++i) {
    EXPECT_EQ(Actors(*clients_[i]), truth.actors) << i;
    EXPECT_EQ(Rec(i).Count("joined"), 1u) << i;
  }
  EXPECT_TRUE(Rec(0).Has("created"));
}

// A creator that never reaches its game server: the joins sent after it wait a while, then
// fail as for a room that does not exist, and the joiners are back on the master.
TEST_F(HandoffTest, AJoinForARoomThatIsNeverCreatedFailsAfterAWait) {
  Client& a = Add("ann");
  Client& b = Add("ben");
  ASSERT_TRUE(StepUntil([&] { return AllReady(); }));
  ASSERT_TRUE(a.CreateRoom("arena", {}));
  stalled_.insert(0);
  Step(0.05);
  ASSERT_TRUE(b.JoinRoom("arena"));
  ASSERT_TRUE(StepUntil([&] { return Rec(1).lines.back().rfind("join failed", 0) == 0; }));
  EXPECT_EQ(Rec(1).lines.back(), "join failed RoomNotFound Room 'arena' does not exist");
  EXPECT_GT(now_, 5.0);
  EXPECT_EQ(b.State(), ClientState::ConnectedToMaster);
  EXPECT_TRUE(GameRooms().empty());
}

// The game server's link goes silent (a dead game server, a lost route): the room is lost
// with that cause, and the client stays on the master, ready to create or join again.
TEST_F(HandoffTest, LosingTheGameServerLosesTheRoomButKeepsTheMaster) {
  Client& a = Add("ann");
  Client& b = Add("ben");
  ASSERT_TRUE(StepUntil([&] { return AllReady(); }));
  ASSERT_TRUE(a.CreateRoom("arena", {}));
  ASSERT_TRUE(StepUntil([&] { return a.InRoom(); }));
  ASSERT_TRUE(b.JoinRoom("arena"));
  ASSERT_TRUE(StepUntil([&] { return b.InRoom() && a.CurrentRoom()->players.size() == 2; }));
  const size_t lines = Rec(0).lines.size();
  net_.CutLink(game_peer_.at("ann"));
  ASSERT_TRUE(StepUntil([&] { return !a.InRoom(); }));
  EXPECT_EQ(std::vector<std::string>(Rec(0).lines.begin() + lines, Rec(0).lines.end()),
            (std::vector<std::string>{"left room", "connected"}));
  EXPECT_EQ(a.RoomLeftCause(), DisconnectCause::GameServerLost);
  EXPECT_EQ(a.State(), ClientState::ConnectedToMaster);
  EXPECT_EQ(Rec(0).cause, DisconnectCause::None);  // never told it was disconnected
  // The truth: ben alone in the room, and ben's view agrees.
  ASSERT_TRUE(StepUntil([&] { return b.CurrentRoom()->players.size() == 1; }));
  EXPECT_EQ(Actors(b), GameRooms().at("arena").actors);

  // Straight back into play through the master.
  ASSERT_TRUE(a.JoinLobby());
  ASSERT_TRUE(StepUntil([&] { return a.InLobby(); }));
  ASSERT_TRUE(a.JoinRoom("arena"));
  ASSERT_TRUE(StepUntil([&] { return a.InRoom() && b.CurrentRoom()->players.size() == 2; }));
  EXPECT_EQ(Actors(a), GameRooms().at("arena").actors);
  EXPECT_EQ(Actors(b), GameRooms().at("arena").actors);
  ASSERT_TRUE(a.LeaveRoom());
  ASSERT_TRUE(StepUntil([&] { return a.State() == ClientState::ConnectedToMaster; }));
  EXPECT_EQ(a.RoomLeftCause(), DisconnectCause::ClientRequest);
}

TEST_F(HandoffTest, AGameServerShuttingDownLosesItsRoomButKeepsTheMaster) {
  Client& a = Add("ann");
  ASSERT_TRUE(StepUntil([&] { return AllReady(); }));
  ASSERT_TRUE(a.CreateRoom("arena", {}));
  ASSERT_TRUE(StepUntil([&] { return a.InRoom(); }));
  const size_t holder = games_[0]->Rooms().empty() ? 1 : 0;
  games_[holder]->Shutdown();
  ASSERT_TRUE(StepUntil([&] { return !a.InRoom(); }, 1.0));  // told, not timed out
  EXPECT_EQ(Rec(0).lines.back(), "connected");
  EXPECT_EQ(a.RoomLeftCause(), DisconnectCause::GameServerLost);
  EXPECT_EQ(a.State(), ClientState::ConnectedToMaster);
  EXPECT_EQ(Rec(0).cause, DisconnectCause::None);
}

TEST_F(HandoffTest, LosingTheGameServerDuringTheJoinFailsTheJoinAndKeepsTheMaster) {
  Client& a = Add("ann");
  ASSERT_TRUE(StepUntil([&] { return AllReady(); }));
  cut_at_connect_.insert("ann");
  ASSERT_TRUE(a.CreateRoom("arena", {}));
  ASSERT_TRUE(StepUntil([&] { return Rec(0).lines.back().rfind("create failed", 0) == 0; }));
  EXPECT_EQ(Rec(0).lines.back(), "create failed GameServerLost lost the game server");
  EXPECT_EQ(a.State(), ClientState::ConnectedToMaster);
  cut_at_connect_.clear();
  ASSERT_TRUE(a.CreateRoom("arena2", {}));
  ASSERT_TRUE(StepUntil([&] { return a.InRoom(); }));
  EXPECT_EQ(GameRooms().at("arena2").actors, Actors(a));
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

namespace room {
namespace {

// The master starts with no game servers and learns them at run time, as from a directory;
// a create's room name is claimed first, and the test answers each claim.
class RuntimeServersTest : public HandoffTest {
 protected:
  RuntimeServersTest()
      : HandoffTest(30.0, [this](ServerOptions& o) {
          o.game_servers.clear();
          o.master = true;
          o.claim_room_name = [this](uint64_t ticket, const std::string&, const std::string&,
                                     const std::string& name) {
            asks_.push_back({ticket, name});
          };
        }) {}

  // The rooms a client's lobby shows, from the diffs it got.
  static std::set<std::string> Listed(const Recorder& rec) {
    std::set<std::string> names;
    for (const auto& diff : rec.room_lists)
      for (const RoomListEntry& e : diff) {
        if (e.removed || !e.visible)
          names.erase(e.name);
        else
          names.insert(e.name);
      }
    return names;
  }
  // Answers the oldest claim once it has arrived.
  bool Answer(NameClaim claim, std::string* name = nullptr) {
    if (!StepUntil([&] { return !asks_.empty(); })) return false;
    if (name) *name = asks_.front().second;
    master_->RoomNameClaimed(asks_.front().first, claim);
    asks_.pop_front();
    return true;
  }
  size_t RoomsOn(size_t game) { return games_[game]->Rooms().size(); }

  std::deque<std::pair<uint64_t, std::string>> asks_;
};

TEST_F(RuntimeServersTest, ADroppedGameServerLeavesTheListsAndCreatesGoToTheOthers) {
  Client& a = Add("ann");
  Client& watcher = Add("wes");
  ASSERT_TRUE(StepUntil([&] { return a.IsConnectedAndReady() && watcher.IsConnectedAndReady(); }));
  ASSERT_TRUE(a.CreateRoom("early", {}));
  ASSERT_TRUE(StepUntil([&] { return Rec(0).Has("create failed ServerFull no game server is available"); }));

  master_->AddGameServer({1, "gs1"});
  master_->AddGameServer({2, "gs2"});
  ASSERT_TRUE(watcher.JoinLobby());
  ASSERT_TRUE(a.CreateRoom("arena", {}));
  ASSERT_TRUE(Answer(NameClaim::Claimed));
  ASSERT_TRUE(StepUntil([&] { return a.InRoom() && Listed(Rec(1)).count("arena"); }));
  const size_t host = RoomsOn(0) == 1 ? 0 : 1;
  ASSERT_EQ(RoomsOn(host), 1u);

  master_->DropGameServer(static_cast<uint32_t>(host + 1));
  ASSERT_TRUE(StepUntil([&] { return Listed(Rec(1)).empty(); }));
  EXPECT_TRUE(master_->Rooms().empty());
  // Reports from a dropped server are not taken until it is added again.
  RoomReport stale;
  stale.entry.name = "arena";
  master_->ApplyReport({static_cast<uint32_t>(host + 1), 1, {stale}});
  EXPECT_TRUE(master_->Rooms().empty());

  // The next creates all go to the one left, however loaded.
  Client& b = Add("ben");
  ASSERT_TRUE(StepUntil([&] { return b.IsConnectedAndReady(); }));
  ASSERT_TRUE(b.CreateRoom("second", {}));
  ASSERT_TRUE(Answer(NameClaim::Claimed));
  ASSERT_TRUE(StepUntil([&] { return b.InRoom(); }));
  EXPECT_EQ(RoomsOn(1 - host), 1u);
}

TEST_F(RuntimeServersTest, ACreateIsSentOnlyOnceItsNameIsClaimed) {
  master_->AddGameServer({1, "gs1"});
  Client& a = Add("ann");
  ASSERT_TRUE(StepUntil([&] { return a.IsConnectedAndReady(); }));

  // Held elsewhere: refused, and the name is free here again.
  ASSERT_TRUE(a.CreateRoom("arena", {}));
  ASSERT_TRUE(Answer(NameClaim::Taken));
  ASSERT_TRUE(StepUntil([&] { return !Rec(0).lines.empty() && Rec(0).lines.back().rfind("create failed", 0) == 0; }));
  EXPECT_EQ(Rec(0).lines.back(), "create failed RoomNameTaken A room named 'arena' already exists");
  EXPECT_TRUE(master_->Rooms().empty());
  EXPECT_EQ(RoomsOn(0), 0u);

  // The directory cannot be asked: refused with a reason to try again.
  ASSERT_TRUE(a.CreateRoom("arena", {}));
  ASSERT_TRUE(Answer(NameClaim::Unavailable));
  ASSERT_TRUE(StepUntil([&] { return Rec(0).Has("create failed ServerFull the room directory cannot be reached; try again shortly"); }));

  // A generated name that another master holds: the next one is tried.
  ASSERT_TRUE(a.CreateRoom("", {}));
  std::string first, second;
  ASSERT_TRUE(Answer(NameClaim::Taken, &first));
  ASSERT_TRUE(Answer(NameClaim::Claimed, &second));
  EXPECT_NE(first, second);
  ASSERT_TRUE(StepUntil([&] { return a.InRoom(); }));
  EXPECT_EQ(a.CurrentRoom()->name, second);
  ASSERT_EQ(RoomsOn(0), 1u);
  EXPECT_EQ(games_[0]->Rooms()[0].name, second);
  EXPECT_TRUE(asks_.empty());
}

}  // namespace
}  // namespace room

namespace room {
namespace {

// Game servers that hold two clients each, as the master knows (`told`) and as they enforce
// (`held`); the master sends a full one nobody.
class FullServersTest : public HandoffTest {
 protected:
  explicit FullServersTest(size_t told = 2, size_t held = 2)
      : HandoffTest(
            30.0,
            [told](ServerOptions& o) {
              for (GameServerAddress& g : o.game_servers) g.max_clients = told;
            },
            [held](ServerOptions& o) { o.max_clients = held; }) {}
  size_t ClientsOn(size_t game) { return games_[game]->Counters().clients; }
};

TEST_F(FullServersTest, AFullGameServerIsSentNobodyAndACreateFailsWhenAllAreFull) {
  for (const char* name : {"ann", "ben", "cat", "dan", "eve"}) Add(name);
  ASSERT_TRUE(StepUntil([&] { return AllReady(); }));
  // Both creates within one round trip: each goes to a game server of its own.
  ASSERT_TRUE(clients_[0]->CreateRoom("a", {}));
  ASSERT_TRUE(clients_[1]->CreateRoom("b", {}));
  ASSERT_TRUE(StepUntil([&] { return clients_[0]->InRoom() && clients_[1]->InRoom(); }));
  ASSERT_TRUE(clients_[2]->JoinRoom("a"));
  ASSERT_TRUE(clients_[3]->JoinRoom("b"));
  ASSERT_TRUE(StepUntil([&] { return clients_[2]->InRoom() && clients_[3]->InRoom(); }));
  ASSERT_EQ(ClientsOn(0), 2u);
  ASSERT_EQ(ClientsOn(1), 2u);

  Client& eve = *clients_[4];
  const struct {
    std::function<bool()> ask;
    std::string answer;
  } cases[] = {
      {[&] { return eve.CreateRoom("e", {}); }, "create failed ServerFull every game server is full"},
      {[&] { return eve.JoinRoom("a"); }, "join failed ServerFull the room's game server is full"},
      {[&] { return eve.JoinRandomRoom(); }, "random failed NoMatchFound No match found"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.answer);
    ASSERT_TRUE(c.ask());
    ASSERT_TRUE(StepUntil([&] { return Rec(4).lines.back().find("failed") != std::string::npos; }));
    EXPECT_EQ(Rec(4).lines.back(), c.answer);
    EXPECT_EQ(eve.State(), ClientState::ConnectedToMaster);
    Rec(4).lines.push_back("-");
  }
  // The truth: nobody got past a game server's limit, and no room was made for eve.
  EXPECT_EQ(ClientsOn(0), 2u);
  EXPECT_EQ(ClientsOn(1), 2u);
  EXPECT_EQ(GameRooms().size(), 2u);

  // A player leaves: once its game server says so, the room takes eve.
  ASSERT_TRUE(clients_[2]->LeaveRoom());
  ASSERT_TRUE(StepUntil([&] { return ClientsOn(0) == 1; }));
  Step(0.05);  // its report reaches the master
  ASSERT_TRUE(eve.JoinRoom("a"));
  ASSERT_TRUE(StepUntil([&] { return eve.InRoom(); })) << Rec(4).lines.back();
  EXPECT_EQ(Actors(eve), GameRooms().at("a").actors);
}

class FullerThanToldTest : public FullServersTest {
 protected:
  FullerThanToldTest() : FullServersTest(/*told=*/4, /*held=*/1) {}
};

TEST_F(FullerThanToldTest, AJoinThatAGameServerRefusesAsFullFailsAsFullAndKeepsTheMaster) {
  Client& a = Add("ann");
  Client& b = Add("ben");
  ASSERT_TRUE(StepUntil([&] { return AllReady(); }));
  ASSERT_TRUE(a.CreateRoom("a", {}));
  ASSERT_TRUE(StepUntil([&] { return a.InRoom(); }));
  ASSERT_TRUE(b.JoinRoom("a"));
  ASSERT_TRUE(StepUntil([&] { return Rec(1).lines.back().find("failed") != std::string::npos; }));
  EXPECT_EQ(Rec(1).lines.back(), "join failed ServerFull the game server is full");
  EXPECT_EQ(b.State(), ClientState::ConnectedToMaster);
  EXPECT_EQ(GameRooms().at("a").actors, Actors(a));
  EXPECT_TRUE(b.JoinLobby());
  ASSERT_TRUE(StepUntil([&] { return b.InLobby(); }));
}

}  // namespace
}  // namespace room
