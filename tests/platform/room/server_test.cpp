// Server features seen through real clients over the loopback network, in virtual time.
#include <gtest/gtest.h>

#include "room_fixture.h"

namespace room::test {
namespace {

using engine::Quaternion;
using engine::Vector3;

// The derived class adds nothing but a suite name: these tests run on the fixture's default
// server. Server options go in through the fixture's constructor, so a test that needs other
// options gets a class of its own, as RegionListTest and FullServerTest do below.
class ServerTest : public RoomFixture {};

// --- connection, regions, versions -------------------------------------------------------

TEST_F(ServerTest, HelloConfirmsRegionAndNoRoomCrossesVersionsOrRegions) {
  TestClient& a = InRoom("a", "shared");
  // One client differs from the room's creator by version and the other by region, so a failure in
  // the loop below points at the one separation that broke.
  TestClient& other_version = Connected("b", "v2");
  TestClient& other_region = Connected("c", "v1", "us");
  EXPECT_EQ(a->Region(), "eu");
  EXPECT_EQ(other_region->Region(), "us");
  for (TestClient* c : {&other_version, &other_region}) {
    // Both requests go out before the Step. The room list must arrive even though this lobby has
    // no rooms: front() exists and is empty, which also shows that 'shared' does not leak into the
    // other lobby's list.
    ASSERT_TRUE((*c)->JoinLobby());
    ASSERT_TRUE((*c)->JoinRoom("shared"));
    Step(0.2);
    EXPECT_TRUE(c->rec.Has("join failed RoomNotFound Room 'shared' does not exist"));
    ASSERT_FALSE(c->rec.room_lists.empty());
    EXPECT_TRUE(c->rec.room_lists.front().empty());
  }
  // Same name in another version is another room.
  ASSERT_TRUE(other_version->CreateRoom("shared", {}));
  Step(0.2);
  EXPECT_TRUE(other_version->InRoom());
  // Actor 1 proves a new room was made. Had the create ended up in the existing 'shared', where
  // "a" already holds number 1, this client would be number 2.
  EXPECT_EQ(other_version->LocalActor(), 1);
}

class RegionListTest : public RoomFixture {
 protected:
  // Regions() runs while the arguments for the base class are being built, before this object's
  // base exists. It therefore has to be static and must not touch fixture members.
  RegionListTest() : RoomFixture({0.01, 0, 0, 2.0, 7}, Regions()) {}
  static ServerOptions Regions() {
    ServerOptions o;
    // The order matters: an empty region resolves to the first entry, so moving "eu" breaks the
    // last check of the test below.
    o.regions = {"eu", "us", "asia"};
    return o;
  }
};

TEST_F(RegionListTest, UnknownRegionIsRefusedAndEmptyMeansTheFirst) {
  // Add leaves the client unconnected, so the test can start the connect itself and watch it fail.
  // ConnectUsingSettings still returns true, because the region is judged by the server and its
  // refusal arrives during the Step.
  TestClient& bad = Add("x", "v1", "mars");
  ASSERT_TRUE(bad->ConnectUsingSettings());
  Step(0.5);
  EXPECT_EQ(bad.rec.cause, DisconnectCause::InvalidRegion);
  EXPECT_EQ(bad->State(), ClientState::Disconnected);
  // The refusal must come instead of the connected callback, not after it, so the application
  // never sees a connection that is then taken away.
  EXPECT_EQ(bad.rec.connected, 0);
  TestClient& dflt = Connected("y", "v1", "");
  EXPECT_EQ(dflt->Region(), "eu");
}

// --- lobby -------------------------------------------------------------------------------

TEST_F(ServerTest, LobbyGetsFullListThenOnlyChangedRooms) {
  RoomOptions listed;
  listed.max_players = 10;
  // RoomState is left out here but set in props below, which gives the test one key that must not
  // reach the lobby. The indexed checks further down depend on the order of these three names.
  listed.lobby_properties = {"GameMode", "RoomTotalRounds", "RoomRoundTime"};
  PropertyList props = {{"GameMode", Value("PropHunt")},
                        {"RoomTotalRounds", Value(int32_t{4})},
                        {"RoomRoundTime", Value(int32_t{3})},
                        {"RoomState", Value(int32_t{0})}};
  TestClient& host = InRoom("host", "A", listed, props);
  RoomOptions hidden;
  hidden.visible = false;
  InRoom("hider", "Hidden", hidden);
  InRoom("b", "B");

  TestClient& watcher = Connected("w");
  ASSERT_TRUE(watcher->JoinLobby());
  // The list counts below are exact, so each change is followed by a Step of its own before the
  // next one is made. Changes made without a Step between them could arrive in a single update and
  // shift the indexes.
  Step(0.3);
  ASSERT_EQ(watcher.rec.room_lists.size(), 1u);
  const auto& full = watcher.rec.room_lists[0];
  ASSERT_EQ(full.size(), 2u);  // the hidden room is never listed
  EXPECT_EQ(full[0].name, "A");
  EXPECT_EQ(full[0].player_count, 1);
  EXPECT_EQ(full[0].max_players, 10);
  // Lobby-listed keys only, in the listed order; RoomState stays in the room.
  ASSERT_EQ(full[0].properties.size(), 3u);
  EXPECT_EQ(full[0].properties[0].first, "GameMode");
  EXPECT_EQ(full[0].properties[2].first, "RoomRoundTime");
  EXPECT_EQ(FindProperty(full[0].properties, "RoomState"), nullptr);
  EXPECT_EQ(full[1].name, "B");

  // A second player in A: the next update carries A alone, with the new count.
  InRoom("joiner", "A");
  Step(0.3);
  ASSERT_EQ(watcher.rec.room_lists.size(), 2u);
  // B is still visible but did not change, so a size of 1 is what tells a diff from a second full
  // list.
  ASSERT_EQ(watcher.rec.room_lists[1].size(), 1u);
  EXPECT_EQ(watcher.rec.room_lists[1][0].name, "A");
  EXPECT_EQ(watcher.rec.room_lists[1][0].player_count, 2);
  EXPECT_FALSE(watcher.rec.room_lists[1][0].removed);

  // Hiding A sends it once as not visible; it then stays out of the updates.
  ASSERT_TRUE(host->SetRoomVisible(false));
  Step(0.3);
  ASSERT_EQ(watcher.rec.room_lists.size(), 3u);
  ASSERT_EQ(watcher.rec.room_lists[2].size(), 1u);
  EXPECT_FALSE(watcher.rec.room_lists[2][0].visible);
  // This change happens while A is hidden, so the count must stay at 3. The new value is not lost:
  // the entry sent when A is shown again carries the room's current properties, as the last check
  // confirms.
  ASSERT_TRUE(host->SetRoomProperties({{"GameMode", Value("CaptureArea")}}));
  Step(0.3);
  EXPECT_EQ(watcher.rec.room_lists.size(), 3u);
  ASSERT_TRUE(host->SetRoomVisible(true));
  Step(0.3);
  ASSERT_EQ(watcher.rec.room_lists.size(), 4u);
  EXPECT_TRUE(watcher.rec.room_lists[3][0].visible);
  EXPECT_EQ(*FindProperty(watcher.rec.room_lists[3][0].properties, "GameMode"),
            Value("CaptureArea"));
}

TEST_F(ServerTest, EmptiedRoomIsRemovedAtOnceAndListedAsRemoved) {
  TestClient& a = InRoom("a", "Gone");
  TestClient& watcher = Connected("w");
  watcher->JoinLobby();
  Step(0.3);
  ASSERT_TRUE(a->LeaveRoom(true));  // become inactive: still a plain leave
  Step(0.3);
  EXPECT_TRUE(server_->Rooms().empty());
  // Entry 0 is the full list, taken while the room still existed; entry 1 is the update caused by
  // its removal. The watcher therefore has to join the lobby before "a" leaves.
  ASSERT_EQ(watcher.rec.room_lists.size(), 2u);
  ASSERT_EQ(watcher.rec.room_lists[1].size(), 1u);
  EXPECT_TRUE(watcher.rec.room_lists[1][0].removed);
  EXPECT_EQ(server_->Counters().rooms, 0u);
  // The name is free again, and actor numbers start over in the new room.
  Enter(a, "Gone");
  // A room that had survived the leave would hand out number 2 here. The count below shows that
  // the leave was reported once and that entering again did not repeat it.
  EXPECT_EQ(a->LocalActor(), 1);
  EXPECT_EQ(a.rec.Count("left room"), 1u);
}

TEST_F(ServerTest, RoomMembersGetNoRoomLists) {
  TestClient& a = Connected("a");
  a->JoinLobby();
  Step(0.2);
  Enter(a, "R");
  EXPECT_FALSE(a->InLobby());
  // The baseline is taken after entering, because lists received while "a" was still in the lobby
  // are legitimate. The room made next would produce an update for a lobby member, and the count
  // must not move.
  size_t lists = a.rec.room_lists.size();
  InRoom("b", "Other");
  Step(0.5);
  EXPECT_EQ(a.rec.room_lists.size(), lists);
}

// --- create, join, join random -----------------------------------------------------------

TEST_F(ServerTest, CreateFailsOnTakenNameAndEmptyNamesAreGenerated) {
  InRoom("a", "Taken");
  TestClient& b = Connected("b");
  // True here means only that the request was sent. Whether the name is taken is known to the
  // server alone, so the failure shows up in the record after the Step.
  ASSERT_TRUE(b->CreateRoom("Taken", {}));
  Step(0.2);
  EXPECT_TRUE(b.rec.Has("create failed RoomNameTaken A room named 'Taken' already exists"));
  EXPECT_FALSE(b->InRoom());
  // Back to the master server: another attempt is allowed.
  ASSERT_TRUE(b->CreateRoom("", {}));
  // A second client asks for a nameless room in the same Step, so two generated names exist
  // together and can be compared. One client alone would show that a name is made, but not that
  // names differ.
  TestClient& c = Connected("c");
  ASSERT_TRUE(c->CreateRoom("", {}));
  Step(0.3);
  ASSERT_TRUE(b->InRoom() && c->InRoom());
  EXPECT_FALSE(b->CurrentRoom()->name.empty());
  EXPECT_NE(b->CurrentRoom()->name, c->CurrentRoom()->name);
  // "created" is somewhere in the record and "joined" is its last line, so a creator gets both
  // callbacks, with the created one first.
  EXPECT_EQ(b.rec.lines.back(), "joined");
  EXPECT_TRUE(b.rec.Has("created"));
}

TEST_F(ServerTest, JoinByNameFailsWithCodeAndMessage) {
  RoomOptions two;
  // The limit counts the creator: "a" and "b" fill the room, and the third client is the one
  // refused. "b" passes no options because it joins the room that "a" made.
  two.max_players = 2;
  InRoom("a", "Pair", two);
  InRoom("b", "Pair");
  RoomOptions closed;
  // Closing a room does not keep its creator out: "c" is inside right after creating it, and the
  // refusal applies to those who come later.
  closed.open = false;
  InRoom("c", "Closed", closed);

  struct Case {
    std::string room;
    std::string expected;
  } cases[] = {
      {"Nowhere", "join failed RoomNotFound Room 'Nowhere' does not exist"},
      {"Pair", "join failed RoomFull Room 'Pair' is full"},
      {"Closed", "join failed RoomClosed Room 'Closed' is closed"},
  };
  for (const Case& c : cases) {
    TestClient& j = Connected("j-" + c.room);
    ASSERT_TRUE(j->JoinRoom(c.room));
    Step(0.2);
    EXPECT_TRUE(j.rec.Has(c.expected)) << c.room;
    EXPECT_FALSE(j->InRoom());
    // A failed join must bring the client back to this state, not leave it waiting in a joining
    // state, or it could not try another room.
    EXPECT_EQ(j->State(), ClientState::ConnectedToMaster);
  }
}

TEST_F(ServerTest, JoinRandomMatchesExpectedPropertiesOnVisibleOpenRoomsWithRoom) {
  auto mode = [](const char* m) { return PropertyList{{"GameMode", Value(m)}}; };
  RoomOptions one;
  // With one seat the creator fills the room. Each of the three CaptureArea rooms is thus ruled
  // out for a single reason (full, hidden or closed), and PH for its mode alone, so dropping one
  // of the filters would make the first search succeed.
  one.max_players = 1;
  RoomOptions hidden;
  hidden.visible = false;
  RoomOptions closed;
  closed.open = false;
  InRoom("full", "CA-full", one, mode("CaptureArea"));
  InRoom("hid", "CA-hidden", hidden, mode("CaptureArea"));
  InRoom("cls", "CA-closed", closed, mode("CaptureArea"));
  InRoom("ph", "PH", {}, mode("PropHunt"));

  TestClient& seeker = Connected("s");
  ASSERT_TRUE(seeker->JoinRandomRoom(mode("CaptureArea")));
  Step(0.2);
  EXPECT_TRUE(seeker.rec.Has("random failed NoMatchFound No match found"));
  EXPECT_FALSE(seeker->InRoom());  // never the Prop Hunt room, though it has room

  // The same search succeeds as soon as one room passes every filter, which shows that the earlier
  // failure came from the rooms and not from the request. No room here sets lobby_properties, so
  // matching must not depend on a key being listed there.
  InRoom("ca", "CA-open", {}, mode("CaptureArea"));
  ASSERT_TRUE(seeker->JoinRandomRoom(mode("CaptureArea")));
  Step(0.2);
  ASSERT_TRUE(seeker->InRoom());
  EXPECT_EQ(seeker->CurrentRoom()->name, "CA-open");

  // A type counts: int16 3 is not int32 3.
  InRoom("typed", "Typed", {}, {{"n", Value(int32_t{3})}});
  TestClient& t = Connected("t");
  ASSERT_TRUE(t->JoinRandomRoom({{"n", Value(int16_t{3})}}));
  Step(0.2);
  EXPECT_FALSE(t->InRoom());
  ASSERT_TRUE(t->JoinRandomRoom({{"n", Value(int32_t{3})}}));
  Step(0.2);
  EXPECT_TRUE(t->InRoom());
}

TEST_F(ServerTest, SecondRoomRequestWhileInOneIsRefusedByClient) {
  TestClient& a = InRoom("a", "R");
  // No Step follows these calls: the false results come from the client's own state, without
  // asking the server.
  EXPECT_FALSE(a->CreateRoom("S", {}));
  EXPECT_FALSE(a->JoinRoom("S"));
  EXPECT_FALSE(a->JoinRandomRoom());
}

// --- actors, nicknames, user ids, master -------------------------------------------------

TEST_F(ServerTest, ActorNumbersAreNeverReusedAndMasterGoesToLowest) {
  TestClient& a = InRoom("a", "R");
  TestClient& b = InRoom("b", "R");
  TestClient& c = InRoom("c", "R");
  EXPECT_EQ(a->LocalActor(), 1);
  EXPECT_EQ(b->LocalActor(), 2);
  EXPECT_EQ(c->LocalActor(), 3);
  EXPECT_TRUE(a->IsMasterClient());
  EXPECT_TRUE(a.rec.Has("entered 2 b") && a.rec.Has("entered 3 c"));

  b->LeaveRoom();
  Step(0.2);
  TestClient& d = InRoom("d", "R");
  // Number 2 became free when "b" left, yet the newcomer gets 4. Reuse would let something still
  // on its way from the old actor 2 be credited to the new player.
  EXPECT_EQ(d->LocalActor(), 4);
  ASSERT_EQ(d->CurrentRoom()->players.size(), 3u);
  // The players are now 1, 3 and 4, held in ascending order. Index 1 is therefore actor 3, and an
  // index into this list is not an actor number.
  EXPECT_EQ(d->CurrentRoom()->players[1].actor, 3);

  a->LeaveRoom();
  Step(0.2);
  // Lowest remaining is 3, not the newest.
  for (TestClient* x : {&c, &d}) {
    EXPECT_EQ((*x)->MasterClient(), 3);
    EXPECT_TRUE(x->rec.Has("player left 1"));
    EXPECT_TRUE(x->rec.Has("master 3"));
  }
  EXPECT_TRUE(c->IsMasterClient());
}

TEST_F(ServerTest, MasterHandOverOnlyFromTheMaster) {
  TestClient& a = InRoom("a", "R");
  TestClient& b = InRoom("b", "R");
  TestClient& c = InRoom("c", "R");
  // The client itself refuses a non-master's request.
  EXPECT_FALSE(b->SetMasterClient(3));
  // A raw non-master request reaches the server and is rejected there.
  RawPeer raw(net_);
  raw.Hello();
  Bytes join;
  EncodeJoinRoom("R", join);
  raw.Send(join);
  Step(0.2);
  Bytes ask;
  // The three clients hold numbers 1 to 3, so the raw peer is actor 4 and is asking to be made
  // master itself.
  EncodeActorMessage(MessageType::SetMaster, 4, ask);
  raw.Send(ask);
  Step(0.2);
  EXPECT_EQ(Rejected(RejectReason::NotMaster), 1u);
  EXPECT_EQ(a->MasterClient(), 1);
  ASSERT_FALSE(server_log_.empty());
  // This reads the last log line, so it has to come before further steps give the server something
  // else to log.
  EXPECT_NE(server_log_.back().find("not_master"), std::string::npos);

  ASSERT_TRUE(a->SetMasterClient(3));
  Step(0.2);
  for (TestClient* x : {&a, &b, &c}) {
    EXPECT_EQ((*x)->MasterClient(), 3);
    EXPECT_TRUE(x->rec.Has("master 3"));
  }
  // The client judges by the master it currently knows. Once the hand-over has come back to "a",
  // its next request is refused locally, just as that of "b" was at the start.
  EXPECT_FALSE(a->SetMasterClient(2));  // no longer the master
}

TEST_F(ServerTest, NicknamesAlwaysAndUserIdsOnlyWhenPublished) {
  RoomOptions pub;
  pub.publish_user_id = true;
  InRoom("a", "Pub", pub);
  TestClient& b = InRoom("b", "Pub");
  InRoom("c", "Priv");
  // Clients are stored in the order they were made, so clients_[2] below is "c", the other member
  // of Priv. Adding a client earlier in this test would shift that index. "d" is the second to
  // enter Priv, hence actor 2 in the expected line.
  TestClient& d = InRoom("d", "Priv");
  EXPECT_EQ(b->FindPlayer(1)->nickname, "a");
  EXPECT_EQ(b->FindPlayer(1)->user_id, "id-a");
  EXPECT_EQ(d->FindPlayer(1)->nickname, "c");
  EXPECT_EQ(d->FindPlayer(1)->user_id, "");

  d->SetNickname("renamed");
  Step(0.2);
  EXPECT_TRUE(clients_[2]->rec.Has("nickname 2 renamed"));
  EXPECT_EQ((*clients_[2])->FindPlayer(2)->nickname, "renamed");
}

// --- room properties ---------------------------------------------------------------------

TEST_F(ServerTest, RoomPropertiesChangeForEveryoneAndNullRemoves) {
  TestClient& a = InRoom("a", "R", {}, {{"RoomState", Value(int32_t{0})}});
  TestClient& b = InRoom("b", "R");
  EXPECT_EQ(*FindProperty(b->CurrentRoom()->properties, "RoomState"), Value(int32_t{0}));
  // One call changes an existing key and adds a new one, and the members get both in a single
  // callback line. The master is told as well, in the same form as the others.
  ASSERT_TRUE(a->SetRoomProperties({{"RoomState", Value(int32_t{2})}, {"x", Value(true)}}));
  Step(0.2);
  for (TestClient* c : {&a, &b}) {
    EXPECT_TRUE(c->rec.Has("properties RoomState=int32 2 x=bool true"));
    EXPECT_EQ(*FindProperty((*c)->CurrentRoom()->properties, "RoomState"), Value(int32_t{2}));
  }
  // A null value is a request to delete and is not stored as a null: afterwards the lookup finds
  // no entry at all.
  ASSERT_TRUE(a->SetRoomProperties({{"x", Value()}}));
  Step(0.2);
  EXPECT_EQ(FindProperty(b->CurrentRoom()->properties, "x"), nullptr);
}

// --- events ------------------------------------------------------------------------------

TEST_F(ServerTest, EventsReachTheirReceiverGroupStampedWithTheSender) {
  TestClient& a = InRoom("a", "R");
  TestClient& b = InRoom("b", "R");
  TestClient& c = InRoom("c", "R");
  // The stranger is on the same server but in another room. It is missing from every expected
  // list, so even Receivers::All must stop at the sender's room.
  TestClient& stranger = InRoom("s", "Elsewhere");

  struct Case {
    TestClient* sender;
    Receivers to;
    std::vector<TestClient*> expect;
  } cases[] = {
      {&b, Receivers::Others, {&a, &c}},
      {&b, Receivers::All, {&a, &b, &c}},
      {&b, Receivers::MasterClient, {&a}},
      {&a, Receivers::MasterClient, {&a}},  // the master gets its own
  };
  uint8_t code = 0;
  for (const Case& k : cases) {
    // Recordings are cleared so that the counts belong to one case. The code also goes up by one
    // per case, so an event arriving late from an earlier case would be recognised by its code.
    for (auto& x : clients_) x->rec.events.clear();
    ASSERT_TRUE((*k.sender)->RaiseEvent(code, MakeArray(int32_t{7}), k.to));
    Step(0.2);
    for (TestClient* x : {&a, &b, &c, &stranger}) {
      bool expected = std::find(k.expect.begin(), k.expect.end(), x) != k.expect.end();
      ASSERT_EQ(x->rec.events.size(), expected ? 1u : 0u)
          << "code " << int(code) << " to " << (*x)->Nickname();
      if (expected) {
        EXPECT_EQ(x->rec.events[0].code, code);
        // The encoded event has a code, a receiver group and a payload, but no sender. The number
        // seen here therefore cannot be something the sending client claimed.
        EXPECT_EQ(x->rec.events[0].sender, (*k.sender)->LocalActor());
      }
    }
    ++code;
  }
}

TEST_F(ServerTest, EventPayloadKeepsElementTypesAndSenderOrder) {
  TestClient& a = InRoom("a", "R");
  TestClient& b = InRoom("b", "R");
  // The record mixes int16 and int32 zeros on purpose. Index 4 is an int16, and the check below
  // fails if small integers are widened or merged into one type on the way.
  Value record = MakeArray("bob", int32_t{1}, int32_t{0}, int32_t{2}, int16_t{0}, int16_t{0},
                           int32_t{1}, true, true, int32_t{0});
  for (int32_t i = 0; i < 50; ++i)
    ASSERT_TRUE(a->RaiseEvent(1, MakeArray(i, record, Value()), Receivers::Others));
  ASSERT_TRUE(a->RaiseEvent(3, Value(), Receivers::Others));  // an event without payload
  Step(0.3);
  // The 50 numbered events and the one without payload were sent with no Step between them, so
  // they travel together. Comparing e[0] with the index then proves that none was lost, doubled or
  // overtaken.
  ASSERT_EQ(b.rec.events.size(), 51u);
  for (int32_t i = 0; i < 50; ++i) {
    const auto& e = *b.rec.events[i].payload.If<ValueArray>();
    EXPECT_EQ(e[0], Value(i));
    EXPECT_EQ(e[1], record);
    EXPECT_TRUE(e[1].If<ValueArray>()->at(4).Is<int16_t>());
    EXPECT_TRUE(e[2].IsNull());
  }
  EXPECT_TRUE(b.rec.events[50].payload.IsNull());
}

TEST_F(ServerTest, ServiceEventCodesAndEventsOutsideARoomAreRejected) {
  TestClient& a = InRoom("a", "R");
  // The client stops a reserved code itself, which is why the server's own check has to be reached
  // through a raw peer below.
  EXPECT_FALSE(a->RaiseEvent(200, Value()));
  RawPeer raw(net_);
  raw.Hello();
  Step(0.1);
  Bytes ev;
  EncodeRaiseEvent(1, Receivers::All, MakeArray(1), ev);
  raw.Send(ev);  // not in a room
  Bytes join;
  EncodeJoinRoom("R", join);
  raw.Send(join);
  Bytes service;
  EncodeRaiseEvent(250, Receivers::All, Value(), service);
  // The order of the three sends matters. The first event comes before the join and fails for lack
  // of a room; this one comes after it, so the reserved code is the only thing wrong with it.
  raw.Send(service);
  Step(0.2);
  EXPECT_EQ(Rejected(RejectReason::NotInRoom), 1u);
  EXPECT_EQ(Rejected(RejectReason::ReservedEventCode), 1u);
  EXPECT_TRUE(a.rec.events.empty());
  auto types = raw.Drain();
  // Each of the two rejections is also answered to the sender with an Error message, so a peer can
  // learn that its message was refused.
  EXPECT_EQ(std::count(types.begin(), types.end(), MessageType::Error), 2);
}

// --- networked objects -------------------------------------------------------------------

TEST_F(ServerTest, SpawnReachesOthersWithOwnerAndDataAndDestroyFollows) {
  TestClient& a = InRoom("a", "R");
  TestClient& b = InRoom("b", "R");
  int32_t id =
      a->Instantiate("PropPlayer", Vector3(1, 2, 3), Quaternion(0, 0, 1, 0), MakeArray(int32_t{5}));
  ASSERT_NE(id, 0);
  // The owner is encoded in the view id. That lets a client pick ids without asking the server
  // first, and lets the server tell whose id it is from the number.
  EXPECT_EQ(ViewIdActor(id), 1);
  ASSERT_EQ(a.spawned.size(), 1u);  // at once, locally
  Step(0.2);
  ASSERT_EQ(b.spawned.size(), 1u);
  EXPECT_EQ(b.spawned[0], fmt::format("{} PropPlayer 1", id));
  const NetworkObject* o = b->FindObject(id);
  ASSERT_NE(o, nullptr);
  EXPECT_FALSE(o->is_mine);
  EXPECT_TRUE(a->FindObject(id)->is_mine);
  EXPECT_EQ(o->position, Vector3(1, 2, 3));
  EXPECT_EQ(o->rotation, Quaternion(0, 0, 1, 0));
  EXPECT_EQ(o->data, MakeArray(int32_t{5}));

  EXPECT_FALSE(b->Destroy(id));  // not b's and b is not master: refused at the client
  ASSERT_TRUE(a->Destroy(id));
  Step(0.2);
  // The exact comparison also rules out a double despawn. The refused attempt by "b" must leave
  // nothing here either.
  EXPECT_EQ(b.despawned, std::vector<int32_t>{id});
  EXPECT_EQ(server_->Rooms()[0].objects, 0u);
}

TEST_F(ServerTest, OnlyOwnerOrMasterDestroysAndOnlyMasterDestroysAll) {
  TestClient& master = InRoom("m", "R");
  TestClient& owner = InRoom("o", "R");
  // The raw peer becomes actor 3, neither the master (1) nor the owner (2). It is used because a
  // real client refuses such requests before sending them, and the server's own checks would stay
  // untested.
  RawPeer raw(net_);
  raw.Hello();
  Bytes join;
  EncodeJoinRoom("R", join);
  raw.Send(join);
  Step(0.2);
  int32_t a = owner->Instantiate("P", {}, {});
  int32_t b = owner->Instantiate("P", {}, {});
  Step(0.2);

  Bytes destroy;
  EncodeViewIds(MessageType::Destroy, std::vector<int32_t>{a}, destroy);
  raw.Send(destroy);
  Bytes all;
  EncodeEmpty(MessageType::DestroyAll, all);
  raw.Send(all);
  Step(0.2);
  // Destroying one object asks for ownership and destroying everything asks for the master role,
  // so the two refused messages are counted under different reasons. The object count must still
  // be 2 afterwards.
  EXPECT_EQ(Rejected(RejectReason::NotOwner), 1u);
  EXPECT_EQ(Rejected(RejectReason::NotMaster), 1u);
  EXPECT_EQ(server_->Rooms()[0].objects, 2u);
  EXPECT_NE(master->FindObject(a), nullptr);

  ASSERT_TRUE(master->Destroy(a));  // the master may destroy anyone's
  Step(0.2);
  EXPECT_EQ(owner->FindObject(a), nullptr);
  ASSERT_TRUE(master->DestroyAll());
  Step(0.2);
  EXPECT_EQ(owner->FindObject(b), nullptr);
  EXPECT_EQ(server_->Rooms()[0].objects, 0u);
  // Removing the objects is not enough: what was buffered for the replay has to go too, or a later
  // joiner would be sent objects that no longer exist.
  EXPECT_EQ(server_->Rooms()[0].buffered, 0u);
  EXPECT_FALSE(owner->DestroyAll());
}

TEST_F(ServerTest, SpawnUnderAnotherActorsIdIsRejected) {
  InRoom("a", "R");
  RawPeer raw(net_);
  raw.Hello();
  Bytes join;
  EncodeJoinRoom("R", join);
  raw.Send(join);
  Step(0.2);
  // The raw peer is actor 2. The first id lies in actor 1's range, the second is the bare start of
  // its own range with no object number added, and the third is negative. All three must fail
  // before an object is created.
  for (int32_t id : {1 * kViewIdStride + 1, 2 * kViewIdStride, -5}) {
    Bytes spawn;
    EncodeInstantiate(id, "P", {}, {}, Value(), spawn);
    raw.Send(spawn);
  }
  Step(0.2);
  EXPECT_EQ(Rejected(RejectReason::BadViewId), 3u);
  EXPECT_EQ(server_->Rooms()[0].objects, 0u);
}

// The join replay: live objects and buffered calls, in send order, nothing else.
class ReplayTest : public RoomFixture {
 protected:
  // Records calls on one view as text, so that tests can compare content, order and sender at
  // once. The handler holds a reference to the client, which must outlive it. The null second
  // handler means the view takes no part in serialization.
  void Bind(TestClient& c, int32_t view) {
    c->BindView(view, ViewHandlers{[&c](const RemoteCallInfo& call) {
                                     c.calls.push_back(
                                         fmt::format("{} {} {} from {}", call.view_id, call.method,
                                                     ToDebugString(Value(call.args)), call.sender));
                                   },
                                   nullptr});
  }
  // Binds each object at the moment it spawns, so that a buffered call replayed right behind the
  // spawn finds a handler. A late joiner must be set up with this before Enter; doing it
  // afterwards would miss the replay. That is why such tests use Connected and then Enter instead
  // of InRoom.
  void BindOnSpawn(TestClient& c) {
    c->SetSpawner([this, &c](const NetworkObject& o) {
      c.spawned.push_back(fmt::format("{} {} {}", o.view_id, o.template_name, o.owner));
      Bind(c, o.view_id);
    });
  }
};

TEST_F(ReplayTest, JoinerGetsSpawnsAndBufferedCallsInSendOrder) {
  TestClient& a = InRoom("a", "R");
  BindOnSpawn(a);
  TestClient& b = InRoom("b", "R");
  BindOnSpawn(b);
  int32_t pa = a->Instantiate("Prop", {}, {});
  ASSERT_TRUE(a->RemoteCall(pa, "SyncProfile", RpcTarget::AllBuffered,
                            {Value("a"), Value(int32_t{1}), Value(int32_t{0})}));
  ASSERT_TRUE(a->RemoteCall(pa, "SyncTeam", RpcTarget::OthersBuffered, {Value(true)}));
  ASSERT_TRUE(
      a->RemoteCall(pa, "TakeDamageFromHunter", RpcTarget::All, {Value(10.0f), Value(int32_t{2})}));
  // Lets everything from "a" reach the server before "b" sends. Without this pause the order
  // between the two senders, and so the expected replay, would not be fixed.
  Step(0.1);
  int32_t pb = b->Instantiate("Hunter", {}, {});
  ASSERT_TRUE(b->RemoteCall(pb, "SyncProfile", RpcTarget::AllBuffered,
                            {Value("b"), Value(int32_t{1}), Value(int32_t{0})}));
  Step(0.2);
  // The caller ran All and AllBuffered at once, never OthersBuffered.
  EXPECT_EQ(a.calls.size(), 3u);
  // The three calls at "a" are its own SyncProfile and TakeDamageFromHunter, then the SyncProfile
  // from "b". SyncTeam went to others only, so the damage call is at index 1.
  EXPECT_EQ(a.calls[0],
            fmt::format("{} SyncProfile array [string \"a\", int32 1, int32 0] from 1", pa));
  EXPECT_EQ(a.calls[1],
            fmt::format("{} TakeDamageFromHunter array [float 10, int32 2] from 1", pa));
  // Three calls from "a", buffered or not, plus the local run of its own AllBuffered call.
  ASSERT_EQ(b.calls.size(), 4u);

  TestClient& late = Connected("late");
  BindOnSpawn(late);
  Enter(late, "R");
  Step(0.2);
  ASSERT_EQ(late.spawned.size(), 2u);
  EXPECT_EQ(late.spawned[0], fmt::format("{} Prop 1", pa));
  EXPECT_EQ(late.spawned[1], fmt::format("{} Hunter 2", pb));
  // Damage was not buffered; profile before team, as sent.
  ASSERT_EQ(late.calls.size(), 3u);
  EXPECT_EQ(late.calls[0],
            fmt::format("{} SyncProfile array [string \"a\", int32 1, int32 0] from 1", pa));
  EXPECT_EQ(late.calls[1], fmt::format("{} SyncTeam array [bool true] from 1", pa));
  EXPECT_EQ(late.calls[2],
            fmt::format("{} SyncProfile array [string \"b\", int32 1, int32 0] from 2", pb));
}

TEST_F(ReplayTest, DestroyedObjectTakesItsBufferedCallsAlong) {
  TestClient& a = InRoom("a", "R");
  BindOnSpawn(a);
  int32_t first = a->Instantiate("Prop", {}, {});
  a->RemoteCall(first, "SyncProfile", RpcTarget::AllBuffered, {Value("a")});
  // The destroy is sent right behind the spawn and the call, with no Step between. The server must
  // handle them in that order, and must drop the object's calls without touching those of the
  // second object.
  a->Destroy(first);
  int32_t second = a->Instantiate("Prop", {}, {});
  a->RemoteCall(second, "SyncProfile", RpcTarget::AllBuffered, {Value("a2")});
  Step(0.2);
  TestClient& late = Connected("late");
  BindOnSpawn(late);
  Enter(late, "R");
  Step(0.2);
  // The new object has the same template and owner as the destroyed one, so only its view id and
  // the "a2" argument show that the right one survived.
  EXPECT_EQ(late.spawned, std::vector<std::string>{fmt::format("{} Prop 1", second)});
  ASSERT_EQ(late.calls.size(), 1u);
  EXPECT_NE(late.calls[0].find("a2"), std::string::npos);
}

TEST_F(ReplayTest, AReplacingCallTakesThePlaceOfTheSendersEarlierOneOnly) {
  TestClient& a = InRoom("a", "R");
  BindOnSpawn(a);
  TestClient& b = InRoom("b", "R");
  BindOnSpawn(b);
  const int32_t pa = a->Instantiate("Prop", {}, {});
  const int32_t other = a->Instantiate("Hunter", {}, {});
  ASSERT_TRUE(a->RemoteCall(pa, "SyncProfile", RpcTarget::AllBuffered, {Value("a")}));
  ASSERT_TRUE(a->RemoteCall(pa, "SyncTeam", RpcTarget::OthersBufferedReplace, {Value(false)}));
  ASSERT_TRUE(a->RemoteCall(other, "SyncTeam", RpcTarget::OthersBufferedReplace, {Value(false)}));
  // The server has to see the first calls from "a", then the one from "b", then the replacements.
  // The two short pauses pin that order.
  Step(0.1);
  // Someone else's call of the same name on the same object stays, and does not drop a's.
  ASSERT_TRUE(b->RemoteCall(pa, "SyncTeam", RpcTarget::OthersBufferedReplace, {Value(false)}));
  Step(0.1);
  ASSERT_TRUE(a->RemoteCall(pa, "SyncTeam", RpcTarget::OthersBufferedReplace, {Value(true)}));
  ASSERT_TRUE(a->RemoteCall(pa, "SyncTeam", RpcTarget::AllBufferedReplace, {Value(true)}));
  Step(0.2);
  // Live receivers still get every call.
  EXPECT_EQ(b.calls.size(), 5u);
  EXPECT_EQ(a.calls.size(), 3u) << "AllBufferedReplace runs the caller's copy, Others does not";

  TestClient& late = Connected("late");
  BindOnSpawn(late);
  Enter(late, "R");
  Step(0.2);
  // A buffered call is replaced when object, method and sender all match. The false that "a" sent
  // on pa is gone, while its call on the other object and the one from "b" stay. The two true
  // calls leave one entry, so the Others and All variants replace each other. The newest call
  // stands at the end, not in the old one's position.
  EXPECT_EQ(late.calls,
            (std::vector<std::string>{
                fmt::format("{} SyncProfile array [string \"a\"] from 1", pa),
                fmt::format("{} SyncTeam array [bool false] from 1", other),
                fmt::format("{} SyncTeam array [bool false] from 2", pa),
                fmt::format("{} SyncTeam array [bool true] from 1", pa),
            }));
  EXPECT_EQ(server_->Counters().rejected_total(), 0u);
}

TEST_F(ReplayTest, LeaverObjectsAndCallsAreCleanedUpUnlessTheRoomKeepsThem) {
  for (bool cleanup : {true, false}) {
    SCOPED_TRACE(cleanup);
    // The clients and rooms of the first pass are still alive during the second, so each pass uses
    // names of its own.
    std::string name = cleanup ? "Clean" : "Keep";
    RoomOptions options;
    options.cleanup_cache_on_leave = cleanup;
    TestClient& host = InRoom("host-" + name, name, options);
    BindOnSpawn(host);
    int32_t host_obj = host->Instantiate("Hunter", {}, {});
    TestClient& leaver = InRoom("leaver-" + name, name);
    BindOnSpawn(leaver);
    int32_t mine = leaver->Instantiate("Prop", {}, {});
    // A buffered call by the leaver on the host's object goes with the leaver too.
    leaver->RemoteCall(host_obj, "Hello", RpcTarget::OthersBuffered, {});
    leaver->RemoteCall(mine, "SyncProfile", RpcTarget::AllBuffered, {});
    Step(0.2);
    // Makes sure the object had reached the host before the leave. Otherwise its absence
    // afterwards would prove nothing in the cleanup case.
    ASSERT_NE(host->FindObject(mine), nullptr);
    leaver->LeaveRoom();
    Step(0.2);
    EXPECT_EQ(host->FindObject(mine) == nullptr, cleanup);
    TestClient& late = Connected("late-" + name);
    BindOnSpawn(late);
    Enter(late, name);
    Step(0.2);
    EXPECT_EQ(late->FindObject(mine) == nullptr, cleanup);
    EXPECT_NE(late->FindObject(host_obj), nullptr);
    // With cleanup both buffered calls of the leaver are gone, even the one on the host's
    // surviving object. Without it the late joiner gets both: Hello on host_obj and SyncProfile on
    // the leaver's object.
    EXPECT_EQ(late.calls.size(), cleanup ? 0u : 2u);
  }
}

TEST_F(ReplayTest, CallsOnUnknownObjectsAreRejectedAndCounted) {
  TestClient& a = InRoom("a", "R");
  EXPECT_FALSE(a->RemoteCall(12345, "X", RpcTarget::All, {}));  // the client knows
  RawPeer raw(net_);
  raw.Hello();
  Bytes join;
  EncodeJoinRoom("R", join);
  raw.Send(join);
  Bytes call;
  EncodeRemoteCall(12345, RpcTarget::All, "TakeDamageFromHunter", MakeArray(1.0f), call);
  // Sent after the join, so the peer is a member by the time this is handled and the unknown
  // object is the reason for the refusal.
  raw.Send(call);
  Step(0.2);
  EXPECT_EQ(Rejected(RejectReason::UnknownObject), 1u);
  EXPECT_TRUE(a.calls.empty());
}

TEST_F(ReplayTest, MasterClientTargetRunsOnlyOnTheMaster) {
  TestClient& m = InRoom("m", "R");
  BindOnSpawn(m);
  TestClient& b = InRoom("b", "R");
  BindOnSpawn(b);
  TestClient& c = InRoom("c", "R");
  BindOnSpawn(c);
  int32_t obj = b->Instantiate("P", {}, {});
  Step(0.2);
  b->RemoteCall(obj, "ToMaster", RpcTarget::MasterClient, {});
  m->RemoteCall(obj, "FromMaster", RpcTarget::MasterClient, {});
  Step(0.2);
  // One call from "b" and one from the master itself: a master that targets the master runs its
  // own call. "b" gets neither, although it owns the object and sent one of them.
  ASSERT_EQ(m.calls.size(), 2u);
  EXPECT_TRUE(b.calls.empty());
  EXPECT_TRUE(c.calls.empty());
}

// --- serialization -----------------------------------------------------------------------

TEST_F(ServerTest, SerializationFlowsFromOwnerAtItsRate) {
  TestClient& owner = InRoom("o", "R");
  TestClient& viewer = InRoom("v", "R");
  owner->Settings().serialization_rate = 10;
  int32_t id = owner->Instantiate("Hunter", {}, {});
  int tick = 0;
  // The same handler type serves both directions, and IsWriting tells them apart: the owner is
  // asked to fill the stream, the viewer to read it. The counter goes up after its value is
  // queued, so it equals the number of writes so far.
  owner->BindView(id, ViewHandlers{nullptr, [&](SerializationStream& s) {
                                     ASSERT_TRUE(s.IsWriting());
                                     s.SendNext(Vector3(1, 2, float(tick)));
                                     s.SendNext(int32_t{tick++});
                                   }});
  // The object has to exist at the viewer before its view can be bound there.
  Step(0.1);
  std::vector<int32_t> seen;
  viewer->BindView(id, ViewHandlers{nullptr, [&](SerializationStream& s) {
                                      ASSERT_FALSE(s.IsWriting());
                                      EXPECT_EQ(s.Sender(), 1);
                                      ASSERT_TRUE(s.ReceiveNext()->Is<Vector3>());
                                      seen.push_back(*s.ReceiveNext()->If<int32_t>());
                                      // Reading past the last value gives a null pointer, which is
                                      // how a reader can tell that the two values were the whole
                                      // update.
                                      EXPECT_EQ(s.ReceiveNext(), nullptr);
                                    }});
  const int before = tick;
  Step(2.0);
  // Two seconds at 10 per second make 20 writes. One more or less is allowed, as the window need
  // not start on a send. The viewer may see slightly fewer, because updates can still be on their
  // way at the end, but what it sees must strictly rise.
  EXPECT_NEAR(tick - before, 20, 1);  // 10 per second
  ASSERT_GE(seen.size(), 18u);
  for (size_t i = 1; i < seen.size(); ++i) EXPECT_GT(seen[i], seen[i - 1]);
}

TEST_F(ServerTest, SerializationOfAnotherActorsObjectIsRejected) {
  TestClient& owner = InRoom("o", "R");
  int32_t id = owner->Instantiate("Hunter", {}, {});
  RawPeer raw(net_);
  raw.Hello();
  Bytes join;
  EncodeJoinRoom("R", join);
  raw.Send(join);
  Step(0.2);
  std::vector<std::pair<int32_t, Value>> entries = {{id, MakeArray(1)}};
  Bytes ser;
  EncodeSerialize(entries, ser);
  // Sent on the unreliable channel, so the test shows that the ownership check covers that path
  // too and not just the reliable messages.
  raw.Send(ser, Channel::Unreliable);
  Step(0.2);
  EXPECT_EQ(Rejected(RejectReason::NotOwner), 1u);
}

// --- scenes ------------------------------------------------------------------------------

TEST_F(ServerTest, MasterSceneIsFollowedBySyncingClientsAndLoadedByJoiners) {
  TestClient& m = InRoom("m", "R");
  TestClient& follower = Connected("f");
  // Set before entering, so that the option is already on when the room's state arrives. The
  // joiner further down relies on this to load the current scene.
  follower->Settings().automatically_sync_scene = true;
  Enter(follower, "R");
  TestClient& loner = InRoom("l", "R");  // sync off
  ASSERT_TRUE(m->LoadScene("Prop Hunt"));
  Step(0.2);
  // Exactly one load: the master runs its own and must not load the scene a second time when the
  // change is passed around.
  EXPECT_EQ(m.scenes, std::vector<std::string>{"Prop Hunt"});
  EXPECT_EQ(follower.scenes, std::vector<std::string>{"Prop Hunt"});
  EXPECT_TRUE(loner.scenes.empty());

  TestClient& joiner = Connected("j");
  joiner->Settings().automatically_sync_scene = true;
  Enter(joiner, "R");
  // No Step follows Enter, so the scene has to be loaded as part of getting into the room and not
  // by some later message.
  EXPECT_EQ(joiner.scenes, std::vector<std::string>{"Prop Hunt"});

  // A non-master loads locally only; the room's scene stays.
  ASSERT_TRUE(loner->LoadScene("Elsewhere"));
  Step(0.2);
  EXPECT_EQ(loner.scenes, std::vector<std::string>{"Elsewhere"});
  EXPECT_EQ(server_->Rooms()[0].scene, "Prop Hunt");
  EXPECT_EQ(follower.scenes.size(), 1u);
}

TEST_F(ServerTest, PausedQueueHoldsRoomTrafficUntilResumed) {
  TestClient& a = InRoom("a", "R");
  TestClient& b = InRoom("b", "R");
  b->SetMessageQueueRunning(false);
  a->RaiseEvent(1, Value(int32_t{1}));
  a->Instantiate("P", {}, {});
  Step(0.3);
  EXPECT_TRUE(b.rec.events.empty());
  EXPECT_TRUE(b.spawned.empty());
  b->SetMessageQueueRunning(true);
  // The messages were already waiting at the client, so a short step is enough. Counts of exactly
  // 1 show that pausing holds traffic back without dropping or repeating it.
  Step(0.05);
  EXPECT_EQ(b.rec.events.size(), 1u);
  EXPECT_EQ(b.spawned.size(), 1u);
}

// --- bad input ---------------------------------------------------------------------------

TEST_F(ServerTest, GarbageIsRejectedByReasonAndAFloodIsKickedWithoutDisturbingOthers) {
  TestClient& a = InRoom("a", "R");
  TestClient& b = InRoom("b", "R");
  RawPeer raw(net_);
  raw.Hello();
  Bytes join;
  EncodeJoinRoom("R", join);
  raw.Send(join);
  Step(0.2);

  const Bytes bad[] = {
      {},                                                              // empty
      {0xee},                                                          // unknown type
      {uint8_t(MessageType::RaiseEvent), 1},                           // truncated
      {uint8_t(MessageType::RaiseEvent), 1, 0, 12, 0xff, 0xff, 0xff},  // payload lies
      {uint8_t(MessageType::Hello)},                                   // second hello
      Bytes(kMaxMessageSize + 1, uint8_t(MessageType::RaiseEvent)),    // too large
  };
  // Inside this loop b is the byte message and hides the client of the same name, which is meant
  // again further down.
  for (const Bytes& b : bad) raw.Send(b);
  Step(0.2);
  // The empty, the truncated and the lying message make three. The bare second hello has no body
  // either, yet it counts as AlreadyWelcomed, so the peer's state is judged before the content.
  // The oversized one is likewise refused for its length, although its body is garbage.
  EXPECT_EQ(Rejected(RejectReason::Malformed), 3u);
  EXPECT_EQ(Rejected(RejectReason::UnknownMessage), 1u);
  EXPECT_EQ(Rejected(RejectReason::AlreadyWelcomed), 1u);
  EXPECT_EQ(Rejected(RejectReason::TooLarge), 1u);
  // Six rejections are still within what a peer is forgiven; it takes the flood below to pass the
  // limit.
  EXPECT_FALSE(raw.disconnected);

  // Honest traffic still flows while the garbage goes on.
  for (int i = 0; i < 40; ++i) raw.Send(Bytes{0xee, 1, 2});
  a->RaiseEvent(5, Value(int32_t{5}));
  Step(0.5);
  raw.Drain();
  EXPECT_TRUE(raw.disconnected);
  EXPECT_EQ(server_->Counters().kicked, 1u);
  // Exactly one event: the broken RaiseEvent messages sent earlier were not passed on to the room
  // in some damaged form.
  EXPECT_EQ(b.rec.events.size(), 1u);
  EXPECT_TRUE(b.rec.Has("player left 3"));
  EXPECT_EQ(server_->Rooms()[0].actors, (std::vector<int32_t>{1, 2}));
}

TEST_F(ServerTest, OccasionalRejectionsDecayAndNeverKick) {
  // An honest client can race (a call on an object destroyed a moment ago): one rejection
  // every two seconds for two minutes stays far below the budget.
  RawPeer raw(net_);
  raw.Hello();
  Bytes join;
  EncodeJoinRoom("R", join);
  // "a" must create the room before the raw peer's join goes out, or that join would fail and the
  // stale calls would be rejected for another reason.
  InRoom("a", "R");
  raw.Send(join);
  Step(0.2);
  Bytes stale;
  EncodeRemoteCall(999, RpcTarget::All, "TakeDamageFromHunter", MakeArray(1.0f), stale);
  for (int i = 0; i < 60; ++i) {
    raw.Send(stale);
    Step(2.0, 0.05);
  }
  raw.Drain();
  // What decays is the tally that leads to a kick. The counter keeps the full number, here 60 over
  // 120 seconds.
  EXPECT_EQ(Rejected(RejectReason::UnknownObject), 60u);
  EXPECT_FALSE(raw.disconnected);
  EXPECT_EQ(server_->Counters().kicked, 0u);
}

TEST_F(ServerTest, KickedClientReportsKicked) {
  // A real client cannot produce garbage, but a bad build could: send it under its transport.
  TestClient& a = InRoom("a", "R");
  (void)a;
  RawPeer raw(net_);
  raw.Hello();
  Step(0.1);
  for (int i = 0; i < 30; ++i) raw.Send(Bytes{0xee});
  Step(0.3);
  raw.Drain();
  EXPECT_TRUE(raw.disconnected);
  ASSERT_FALSE(raw.received.empty());
  // The kick message has to reach the peer before the link closes, and nothing may follow it;
  // otherwise a client would see a bare disconnect and could not report the cause.
  EXPECT_EQ(static_cast<MessageType>(raw.received.back()[0]), MessageType::Kick);
}

TEST_F(ServerTest, NothingButHelloBeforeTheHelloAndSilentPeersAreDropped) {
  RawPeer raw(net_);
  Bytes join;
  EncodeJoinRoom("R", join);
  raw.Send(join);
  Step(0.2);
  EXPECT_EQ(Rejected(RejectReason::NotWelcomed), 1u);
  // The refused join does not count as a hello, so the peer is still unwelcomed when its time runs
  // out. Its slot must be freed as well, which the client count of 0 checks.
  Step(11.0);
  raw.Drain();
  EXPECT_TRUE(raw.disconnected);
  EXPECT_EQ(server_->Counters().clients, 0u);
}

TEST_F(ServerTest, ProtocolVersionsOutsideTheSupportedRangeAreRefused) {
  struct Case {
    uint16_t version;
    bool welcomed;
  };
  // The cases sit on both ends of the range: the oldest and the newest version pass, one above the
  // newest fails, and so does 0. The sum is an int, and the braces accept it only as a constant
  // that fits the 16-bit field.
  for (const Case c : {Case{0, false}, Case{kOldestProtocolVersion, true},
                       Case{kProtocolVersion, true}, Case{kProtocolVersion + 1, false}}) {
    SCOPED_TRACE(c.version);
    RawPeer raw(net_);
    raw.Hello("v1", "eu", c.version);
    Step(0.2);
    auto types = raw.Drain();
    ASSERT_FALSE(types.empty());
    EXPECT_EQ(types[0], c.welcomed ? MessageType::Welcome : MessageType::HelloRejected);
    // A refused peer is also cut off after its answer, while a welcomed one keeps its link.
    EXPECT_EQ(raw.disconnected, !c.welcomed);
  }
}

// --- disconnects -------------------------------------------------------------------------

TEST_F(ServerTest, DisconnectCausesReachTheClient) {
  TestClient& quitter = InRoom("q", "R");
  TestClient& cut = InRoom("c", "R");
  TestClient& stay = InRoom("s", "R");
  quitter->Disconnect();
  // Checked without a Step: a disconnect the client asks for takes effect locally at once, without
  // waiting for the server.
  EXPECT_EQ(quitter.rec.cause, DisconnectCause::ClientRequest);
  EXPECT_TRUE(quitter.rec.Has("left room"));  // leaving by disconnect also leaves the room
  Step(0.2);
  EXPECT_TRUE(stay.rec.Has("player left 1"));

  // The number follows the order in which clients connected, so a client added before "c" would
  // make this cut the wrong link.
  net_.CutLink(static_cast<PeerId>(2));  // the second connection is "c"
  Step(1.0);
  EXPECT_EQ(cut.rec.cause, DisconnectCause::None);  // silence is not yet a loss
  Step(1.5);
  EXPECT_EQ(cut.rec.cause, DisconnectCause::Timeout);
  // The server notices the silence on its own side within the same 2.5 seconds and removes actor
  // 2. With 1 and 2 gone, actor 3 is the last one left and becomes master.
  EXPECT_TRUE(stay.rec.Has("player left 2"));
  EXPECT_TRUE(stay->IsMasterClient());

  server_->Shutdown();
  Step(0.2);
  EXPECT_EQ(stay.rec.cause, DisconnectCause::ServerRequest);
}

TEST_F(ServerTest, ConnectingToNowhereFails) {
  TestClient& c = Add("lost");
  // Replaces the way the client gets its transport with one aimed at an address where nobody
  // listens. The attempt itself starts normally, and the failure is reported later with a cause
  // distinct from the Timeout of an established link.
  c->SetConnector([this] { return net_.Connect("nobody-here"); });
  ASSERT_TRUE(c->ConnectUsingSettings());
  Step(3.0);
  EXPECT_EQ(c.rec.cause, DisconnectCause::ConnectFailed);
}

class FullServerTest : public RoomFixture {
 protected:
  FullServerTest() : RoomFixture({0.01, 0, 0, 2.0, 7}, Small()) {}
  static ServerOptions Small() {
    ServerOptions o;
    o.max_clients = 2;
    return o;
  }
};

TEST_F(FullServerTest, ClientsBeyondTheLimitAreTurnedAway) {
  Connected("a");
  Connected("b");
  TestClient& c = Add("c");
  c->ConnectUsingSettings();
  Step(0.5);
  // The client is told why it was turned away instead of running into a connect failure. The
  // refused connection must not take a slot either, so the count below stays at 2.
  EXPECT_EQ(c.rec.cause, DisconnectCause::Kicked);
  EXPECT_EQ(server_->Counters().clients, 2u);
}

}  // namespace
}  // namespace room::test
