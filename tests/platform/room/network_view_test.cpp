// Networked objects as engine objects: templates spawned by the room client on every App,
// remote calls by method name, the serialization stream, destruction.
#include <gtest/gtest.h>

#include "platform/engine/app.h"
#include "platform/engine/world.h"
#include "platform/room/app_client.h"
#include "platform/room/network_view.h"

namespace room {
namespace {

// Stands in for a player component: reads its view in Awake, syncs a profile like the props do.
class TestPlayer : public engine::Component {
 public:
  bool mine_at_awake = false;
  std::vector<std::string> profile_calls;
  std::vector<int32_t> seen;
  int32_t counter = 0;

  // The NetworkView must already be on the object, because the result of GetComponent is used
  // without a check. The template adds it before TestPlayer for that reason.
  void Awake() override {
    NetworkView* view = gameObject().GetComponent<NetworkView>();
    mine_at_awake = view->IsMine();
    view->RegisterRpc("SyncProfile", [this](const RemoteCallInfo& c) {
      profile_calls.push_back(*c.args.at(0).If<std::string>());
    });
    // One callback serves both directions. The writing side sends 0, 1, 2 and so on, one number
    // per write, so the reading side can tell a lost or reordered update by a gap in `seen`.
    view->AddSerializer([this](SerializationStream& s) {
      if (s.IsWriting())
        s.SendNext(counter++);
      else if (const Value* v = s.ReceiveNext(); v && v->Is<int32_t>())
        seen.push_back(*v->If<int32_t>());
    });
    // This comes after RegisterRpc because the owner's own call runs inside the spawn and needs
    // its handler by then. Only the owner calls, so each copy records one name.
    if (view->IsMine()) view->RPC("SyncProfile", RpcTarget::AllBuffered, {Value(app().Name())});
  }
};

class NetworkViewTest : public testing::Test {
 protected:
  void SetUp() override {
    for (int i = 0; i < 3; ++i) {
      engine::AppOptions o;
      o.name = "app" + std::to_string(i);
      apps_.push_back(std::make_unique<engine::App>(std::move(o)));
      engine::App& app = *apps_.back();
      app.Objects().RegisterTemplate("Prop", [](engine::GameObject& go) {
        go.AddComponent<NetworkView>();
        go.AddComponent<TestPlayer>();
      });
      SetAppConnector(app, server_.MakeConnector());
    }
  }
  // Moves the shared clock in frames of 1/60 s, the server first and then every app, until `end`
  // is reached. The last frame may pass `end` by less than one frame.
  void Step(double seconds) {
    for (double end = t_ + seconds; t_ < end;) {
      t_ += dt_;
      server_.Service(t_);
      for (auto& a : apps_) a->Frame(dt_);
    }
  }
  // A failed ASSERT here leaves only this helper, and the test that called it carries on. The room
  // "R" must be created by one app before the others join it.
  void EnterRoom(engine::App& app, bool create) {
    Client& c = AppClient(app);
    ASSERT_TRUE(c.ConnectUsingSettings());
    Step(0.2);
    ASSERT_TRUE(create ? c.CreateRoom("R", {}) : c.JoinRoom("R"));
    Step(0.2);
    ASSERT_TRUE(c.InRoom());
  }
  // The raw pointer is good only while the networked object lives, so look it up again after a
  // step that may destroy it.
  static TestPlayer* PlayerOf(engine::App& app, int32_t view) {
    auto go = FindNetworkObject(app, view);
    return go ? go->GetComponent<TestPlayer>() : nullptr;
  }

  EmbeddedServer server_;
  std::vector<std::unique_ptr<engine::App>> apps_;
  double t_ = 0, dt_ = 1.0 / 60.0;
};

TEST_F(NetworkViewTest, TemplatesSpawnEverywhereAndBufferedCallsReachLateJoiners) {
  engine::App& owner = *apps_[0];
  engine::App& peer = *apps_[1];
  engine::App& late = *apps_[2];
  EnterRoom(owner, true);
  EnterRoom(peer, false);
  engine::Ref<engine::GameObject> mine;
  {
    engine::App::Scope scope(owner);
    mine = NetworkInstantiate(owner, "Prop", engine::Vector3(4, 0, 2), engine::IdentityRotation());
  }
  ASSERT_TRUE(mine);
  // The owner's view id is also the key under which the copies are found in the other apps.
  const int32_t id = mine->GetComponent<NetworkView>()->ViewId();
  EXPECT_TRUE(mine->GetComponent<TestPlayer>()->mine_at_awake);
  // No Step has run yet, so this entry can only come from the owner's call being delivered locally
  // during the spawn.
  EXPECT_EQ(mine->GetComponent<TestPlayer>()->profile_calls, std::vector<std::string>{"app0"});
  Step(0.3);

  TestPlayer* copy = PlayerOf(peer, id);
  ASSERT_NE(copy, nullptr);
  EXPECT_FALSE(copy->mine_at_awake);
  EXPECT_EQ(copy->profile_calls, std::vector<std::string>{"app0"});
  EXPECT_EQ(FindNetworkObject(peer, id)->transform().Position(), engine::Vector3(4, 0, 2));
  // The stream: the owner writes, the copy reads, in order.
  EXPECT_GT(copy->seen.size(), 1u);
  // Only neighbours are compared, so the first number may be anything: 3, 4, 5 passes, while 3, 5
  // or 4, 3 fails.
  for (size_t i = 1; i < copy->seen.size(); ++i) EXPECT_EQ(copy->seen[i], copy->seen[i - 1] + 1);

  EnterRoom(late, false);
  Step(0.2);
  TestPlayer* late_copy = PlayerOf(late, id);
  ASSERT_NE(late_copy, nullptr);
  // The call was made before this app joined. Exactly one entry shows that the buffered call was
  // replayed, and replayed once.
  EXPECT_EQ(late_copy->profile_calls, std::vector<std::string>{"app0"});

  {
    engine::App::Scope scope(owner);
    ASSERT_TRUE(NetworkDestroy(owner, mine.Get()));
  }
  Step(0.2);
  // The Ref turns false when its object is destroyed, so it can still be tested here, where a raw
  // pointer would dangle.
  EXPECT_FALSE(mine);
  EXPECT_FALSE(FindNetworkObject(peer, id));
  EXPECT_FALSE(FindNetworkObject(late, id));
  EXPECT_TRUE(AppClient(late).ObjectIds().empty());
}

TEST_F(NetworkViewTest, LeavingTheRoomRemovesNetworkedEngineObjects) {
  engine::App& a = *apps_[0];
  engine::App& b = *apps_[1];
  EnterRoom(a, true);
  EnterRoom(b, false);
  int32_t id = 0;
  {
    engine::App::Scope scope(a);
    id = NetworkInstantiate(a, "Prop", {}, engine::IdentityRotation())
             ->GetComponent<NetworkView>()
             ->ViewId();
  }
  Step(0.2);
  ASSERT_TRUE(FindNetworkObject(b, id));
  engine::Ref<engine::GameObject> copy = FindNetworkObject(b, id);
  AppClient(a).LeaveRoom();
  Step(0.2);
  EXPECT_FALSE(copy);  // cleaned up with its owner
  // The leaving app loses its own object too. The prop was the only object in it, so the count
  // falls to zero.
  EXPECT_EQ(a.Objects().Count(), 0u);
}

}  // namespace
}  // namespace room
