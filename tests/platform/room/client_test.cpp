// The client on an engine App: callbacks on the App's frame, the embedded default, many Apps
// on one server, offline mode.
#include <gtest/gtest.h>

#include "platform/engine/app.h"
#include "platform/room/app_client.h"
#include "room_fixture.h"

namespace room::test {
namespace {

// Notes which App was current when each callback ran.
class AppRecorder : public Recorder {
 public:
  // One entry per overridden callback, in call order; null where no App was current.
  std::vector<engine::App*> current;
  void OnConnectedToMaster() override {
    current.push_back(engine::App::CurrentOrNull());
    Recorder::OnConnectedToMaster();
  }
  void OnJoinedRoom() override {
    current.push_back(engine::App::CurrentOrNull());
    Recorder::OnJoinedRoom();
  }
  void OnEvent(const EventData& e) override {
    current.push_back(engine::App::CurrentOrNull());
    Recorder::OnEvent(e);
  }
};

TEST(AppClient, EmbeddedDefaultDeliversCallbacksOnTheAppsFrame) {
  engine::App app;
  Client& client = AppClient(app);
  AppRecorder rec;
  // The listener is registered by address and rec is destroyed before app, so the test unregisters
  // it at the end while both still exist.
  client.AddListener(&rec);
  client.Settings().nickname = "solo";
  ASSERT_TRUE(client.ConnectUsingSettings());
  EXPECT_EQ(rec.connected, 0);  // nothing outside a frame
  // Results arrive only while a frame runs, so each request below is followed by an Advance before
  // its effect is checked.
  app.Advance(0.1);
  ASSERT_EQ(rec.connected, 1);
  ASSERT_TRUE(client.CreateRoom("R", {}));
  app.Advance(0.1);
  ASSERT_TRUE(client.InRoom());
  ASSERT_TRUE(client.RaiseEvent(4, MakeArray(int32_t{59}, false, false), Receivers::All));
  app.Advance(0.1);
  ASSERT_EQ(rec.events.size(), 1u);
  EXPECT_EQ(rec.events[0].sender, 1);
  for (engine::App* a : rec.current) EXPECT_EQ(a, &app);
  // No connector was set for this App, so connecting brought up an embedded server of its own.
  ASSERT_NE(AppEmbeddedServer(app), nullptr);
  EXPECT_EQ(AppEmbeddedServer(app)->GetServer().Counters().rooms, 1u);
  EXPECT_TRUE(app.GetLog().Contains("created room 'R' as actor 1"));
  EXPECT_TRUE(app.GetLog().Contains("room server: room 'R' created"));
  client.RemoveListener(&rec);
}

// Several Apps, one embedded server, one driver clock: what the simulator does.
struct SimRun {
  // Grouped App by App, each App's callbacks in their own order, followed by the "serialized"
  // lines; callbacks of different Apps are not interleaved.
  std::vector<std::string> lines;  // every callback of every App, in order
  uint64_t dropped = 0;
};

// Plays one scripted session of three Apps against one server and returns what they saw as text.
// Time comes from the local clock t and the randomness from the seed, so two calls with the same
// seed can be compared line by line.
SimRun RunSimulation(uint64_t seed) {
  // Declared before the Apps so that it is destroyed after them; their connectors come from it.
  EmbeddedServer server(LoopbackOptions{0.02, 0.03, 0.2, 2.0, seed});
  std::vector<std::unique_ptr<engine::App>> apps;
  std::vector<std::unique_ptr<Recorder>> recs;
  SimRun run;
  for (int i = 0; i < 3; ++i) {
    engine::AppOptions o;
    o.name = fmt::format("app{}", i);
    apps.push_back(std::make_unique<engine::App>(std::move(o)));
    // The connector is set before the first AppClient call for this App.
    SetAppConnector(*apps.back(), server.MakeConnector());
    recs.push_back(std::make_unique<Recorder>());
    AppClient(*apps.back()).AddListener(recs.back().get());
    AppClient(*apps.back()).Settings().nickname = fmt::format("p{}", i);
  }
  double t = 0;
  const double dt = 1.0 / 60.0;
  // Advances the shared clock in ticks of 1/60 s, the server first and then the Apps in index
  // order. This order is the same in each run, which the comparison of two runs relies on. t
  // carries over from one call to the next.
  auto step = [&](double seconds) {
    for (double end = t + seconds; t < end;) {
      t += dt;
      server.Service(t);
      for (auto& a : apps) a->Frame(dt);
    }
  };
  for (auto& a : apps) AppClient(*a).ConnectUsingSettings();
  step(0.5);
  AppClient(*apps[0]).CreateRoom("sim", {});
  step(0.5);
  // The others join only after the half second above, which gives the room time to exist.
  for (size_t i = 1; i < apps.size(); ++i) AppClient(*apps[i]).JoinRoom("sim");
  step(0.5);
  // Reliable events under loss and jitter, plus a serialization stream that may drop.
  int32_t view = AppClient(*apps[1]).Instantiate("Hunter", {}, {});
  // Grows by one with each serialization of the owner's view, so a receiver can tell a lost update
  // (a gap) from a reordered one (a step back).
  int32_t n = 0;
  AppClient(*apps[1]).BindView(
      view, ViewHandlers{nullptr, [&](SerializationStream& s) { s.SendNext(n++); }});
  step(0.2);
  // The view handlers capture n and received by reference, so no App may run a frame once these
  // locals are gone; the last step comes before the return.
  std::vector<int32_t> received;
  AppClient(*apps[2]).BindView(view,
                               ViewHandlers{nullptr, [&](SerializationStream& s) {
                                              // Dereferences without a check because the owner
                                              // writes exactly one int32 per update.
                                              received.push_back(*s.ReceiveNext()->If<int32_t>());
                                            }});
  // The number also names its sender: App 0 raises 0, 3, ... 27, App 1 raises 1, 4, ... 28, and
  // App 2 the rest, ten each.
  for (int32_t i = 0; i < 30; ++i) {
    AppClient(*apps[i % 3]).RaiseEvent(1, Value(i), Receivers::All);
    step(0.05);
  }
  // Leaves time for events still on their way, including repeats of lost ones, to arrive.
  step(1.0);
  for (size_t i = 0; i < recs.size(); ++i)
    for (const std::string& l : recs[i]->lines) run.lines.push_back(fmt::format("{}: {}", i, l));
  for (int32_t r : received) run.lines.push_back(fmt::format("serialized {}", r));
  run.dropped = server.Network().PacketsDropped();
  // The recorders are destroyed before the Apps, so they are unregistered first.
  for (size_t i = 0; i < apps.size(); ++i) AppClient(*apps[i]).RemoveListener(recs[i].get());
  return run;
}

TEST(AppClient, ManyAppsOnOneEmbeddedServerAreDeterministicAndReliableUnderLoss) {
  // Equal seeds must give equal text, and a third run with seed 12 must differ; otherwise a
  // simulation that ignored its seed would pass.
  SimRun a = RunSimulation(11);
  SimRun b = RunSimulation(11);
  EXPECT_EQ(a.lines, b.lines);
  EXPECT_GT(a.dropped, 0u);  // the loss really happened, on the unreliable channel
  // Every App saw all 30 reliable events, each sender's in order.
  for (int app = 0; app < 3; ++app) {
    std::vector<int> got;
    for (const std::string& l : a.lines) {
      int i = -1;
      // The prefix must match at position 0, which selects this App's lines; the number is then
      // read just past "int32 ", six characters long.
      if (l.rfind(fmt::format("{}: event 1", app), 0) == 0 &&
          std::sscanf(l.c_str() + l.find("int32 ") + 6, "%d", &i) == 1)
        got.push_back(i);
    }
    ASSERT_EQ(got.size(), 30u) << "app " << app;
    // i % 3 gives the sender back. Order is checked only within one sender, as events of different
    // senders may interleave.
    for (int s = 0; s < 3; ++s) {
      int last = -1;
      for (int i : got)
        if (i % 3 == s) {
          EXPECT_GT(i, last);
          last = i;
        }
    }
  }
  // The stream arrived in part and never went backwards.
  int last = -1, count = 0;
  for (const std::string& l : a.lines) {
    int v;
    if (std::sscanf(l.c_str(), "serialized %d", &v) == 1) {
      // Strictly greater, so a repeated update fails as well as an older one.
      EXPECT_GT(v, last);
      last = v;
      ++count;
    }
  }
  EXPECT_GT(count, 5);
  EXPECT_NE(RunSimulation(12).lines, a.lines);  // the seed matters
}

// --- offline mode ------------------------------------------------------------------------

// The menu's offline start: the master-connection handler requests the offline room, then the
// start routine requests it again.
class OfflineMenu : public Recorder {
 public:
  // Must be set before the menu is added as a listener, since the callbacks dereference it.
  Client* client = nullptr;
  void OnConnectedToMaster() override {
    // Recorded first: offline, the calls below run their own callbacks before they return, and
    // those lines must come after "connected".
    Recorder::OnConnectedToMaster();
    client->JoinLobby();
    RequestOfflineRoom();
  }
  void OnJoinedRoom() override {
    Recorder::OnJoinedRoom();
    if (client->IsMasterClient()) client->LoadScene("Open World");
  }
  // Returns whether the request was accepted; it is refused when the client is already in a room.
  bool RequestOfflineRoom() {
    RoomOptions o;
    o.visible = false;
    o.open = false;
    o.max_players = 1;
    return client->CreateRoom("", o);
  }
};

TEST(OfflineMode, ConnectsAtOnceAndHoldsOneLocalRoom) {
  engine::App app;
  engine::App::Scope scope(app);
  Client& client = AppClient(app);
  OfflineMenu menu;
  menu.client = &client;
  client.AddListener(&menu);
  std::vector<std::string> scenes;
  client.SetSceneLoader([&](const std::string& s) { scenes.push_back(s); });

  // The switch runs OnConnectedToMaster, whose room request runs OnJoinedRoom, which loads the
  // scene, all nested in this one call.
  client.SetOfflineMode(true);
  // Connected, lobby, room and scene all happened inside the switch.
  EXPECT_EQ(menu.lines,
            (std::vector<std::string>{"connected", "joined lobby", "created", "joined"}));
  EXPECT_FALSE(menu.RequestOfflineRoom());  // the second request is refused
  EXPECT_EQ(menu.joined, 1);
  EXPECT_EQ(scenes, std::vector<std::string>{"Open World"});
  EXPECT_TRUE(client.InRoom());
  EXPECT_TRUE(client.IsMasterClient());
  EXPECT_EQ(client.LocalActor(), 1);
  EXPECT_EQ(client.CurrentRoom()->players.size(), 1u);
  // An online connection is refused while offline mode holds.
  EXPECT_FALSE(client.ConnectUsingSettings());
  app.Advance(0.5);  // frames change nothing offline
  EXPECT_EQ(menu.joined, 1);
  EXPECT_EQ(AppEmbeddedServer(app), nullptr);  // no network at all
  client.RemoveListener(&menu);
}

TEST(OfflineMode, ObjectsCallsAndEventsStayLocal) {
  // Has no App, and the test never services it: offline, effects are visible as soon as a call
  // returns.
  Client client;
  Recorder rec;
  client.AddListener(&rec);
  std::vector<std::string> spawned;
  std::vector<int32_t> despawned;
  client.SetSpawner([&](const NetworkObject& o) { spawned.push_back(o.template_name); });
  client.SetDespawner([&](const NetworkObject& o) { despawned.push_back(o.view_id); });
  client.SetOfflineMode(true);
  ASSERT_TRUE(client.CreateRoom("", {}));

  int32_t id = client.Instantiate("Hunter", {}, {});
  ASSERT_NE(id, 0);
  EXPECT_EQ(spawned, std::vector<std::string>{"Hunter"});
  EXPECT_TRUE(client.FindObject(id)->is_mine);
  std::vector<std::string> calls;
  client.BindView(
      id, ViewHandlers{[&](const RemoteCallInfo& c) { calls.push_back(c.method); }, nullptr});
  // The local player is alone and is the master, so a target that includes the sender or the
  // master runs here. The Others targets reach nobody, yet the call still succeeds.
  struct Case {
    RpcTarget target;
    bool runs;
  } cases[] = {{RpcTarget::All, true},
               {RpcTarget::AllBuffered, true},
               {RpcTarget::MasterClient, true},
               {RpcTarget::Others, false},
               {RpcTarget::OthersBuffered, false}};
  for (const Case& c : cases) {
    calls.clear();
    ASSERT_TRUE(client.RemoteCall(id, "SyncProfile", c.target, {Value("me")}));
    EXPECT_EQ(calls.size(), c.runs ? 1u : 0u) << int(c.target);
  }
  ASSERT_TRUE(client.RaiseEvent(7, MakeArray(int32_t{3}), Receivers::All));
  ASSERT_TRUE(client.RaiseEvent(7, MakeArray(int32_t{3}), Receivers::Others));
  ASSERT_TRUE(client.RaiseEvent(0, MakeArray(int32_t{3}), Receivers::MasterClient));
  // Two of the three: Receivers::Others is accepted but delivers to nobody.
  ASSERT_EQ(rec.events.size(), 2u);
  EXPECT_EQ(rec.events[0].sender, 1);
  ASSERT_TRUE(client.SetRoomProperties({{"k", Value(int32_t{1})}}));
  EXPECT_TRUE(rec.Has("properties k=int32 1"));

  ASSERT_TRUE(client.DestroyAll());
  EXPECT_EQ(despawned, std::vector<int32_t>{id});
  // A second object, so that Disconnect has something left to despawn.
  client.Instantiate("Hunter", {}, {});
  client.Disconnect();
  EXPECT_EQ(despawned.size(), 2u);  // leaving takes the objects along
  EXPECT_EQ(rec.lines.back(), "disconnected ClientRequest");
  EXPECT_TRUE(rec.Has("left room"));
  EXPECT_FALSE(client.OfflineMode());
  EXPECT_FALSE(client.InRoom());
}

TEST(OfflineMode, LeavingTheRoomReturnsToTheMasterAndAllowsANewRoom) {
  Client client;
  Recorder rec;
  client.AddListener(&rec);
  client.SetOfflineMode(true);
  // With no room to find, the random join creates one, which is why "created" comes before
  // "joined".
  ASSERT_TRUE(client.JoinRandomRoom());
  ASSERT_TRUE(client.LeaveRoom(true));
  EXPECT_EQ(rec.lines,
            (std::vector<std::string>{"connected", "created", "joined", "left room", "connected"}));
  EXPECT_TRUE(client.CreateRoom("again", {}));
}

TEST(OfflineMode, RefusedWhileConnectedOnline) {
  EmbeddedServer server;
  Client client(server.MakeConnector());
  Recorder rec;
  client.AddListener(&rec);
  ASSERT_TRUE(client.ConnectUsingSettings());
  // Steps simulated time by 10 ms and gives up after about a second. The client sends after its
  // own service, so its requests reach the server in the next round.
  for (double t = 0.01; rec.connected == 0 && t < 1; t += 0.01) {
    server.Service(t);
    client.Service(t);
    client.SendOutgoingCommands();
  }
  ASSERT_EQ(rec.connected, 1);
  // Ignored while online: the mode stays off and no second "connected" callback runs.
  client.SetOfflineMode(true);
  EXPECT_FALSE(client.OfflineMode());
  EXPECT_EQ(rec.connected, 1);
}

}  // namespace
}  // namespace room::test
