// Limits that keep one member from making a room or a lobby unusable for the others.
#include <gtest/gtest.h>

#include "room_fixture.h"

namespace room::test {
namespace {

// A byte array of `n` bytes: most of a property's encoded size.
Value Blob(size_t n) {
  return Value(Bytes(n, uint8_t{7}));
}

class RoomLimitsTest : public RoomFixture {};

TEST_F(RoomLimitsTest, RoomPropertiesAboveTheByteCapAreRefusedAtCreationAndOnChange) {
  const size_t cap = server_->Options().max_room_property_bytes;
  TestClient& a = Connected("a");
  ASSERT_TRUE(a->CreateRoom("Big", {}, {{"p", Blob(cap)}}));
  Step(0.2);
  EXPECT_FALSE(a->InRoom());
  ASSERT_EQ(a.rec.lines.size(), 2u);
  EXPECT_NE(a.rec.lines[1].find("create failed InvalidRequest room properties of"),
            std::string::npos)
      << a.rec.lines[1];

  Enter(a, "R", {}, {{"p", Blob(cap / 2)}});
  TestClient& b = InRoom("b", "R");
  // Each change is under the cap; together they would be over it.
  ASSERT_TRUE(a->SetRoomProperties({{"q", Blob(cap / 2)}}));
  Step(0.2);
  EXPECT_EQ(Rejected(RejectReason::BadArgument), 1u);
  for (TestClient* c : {&a, &b}) EXPECT_EQ(FindProperty((*c)->CurrentRoom()->properties, "q"), nullptr);
  // Replacing a value by a smaller one stays allowed, and a later joiner still gets in.
  ASSERT_TRUE(a->SetRoomProperties({{"p", Blob(10)}, {"q", Blob(cap / 2)}}));
  Step(0.2);
  TestClient& c = InRoom("c", "R");
  EXPECT_NE(FindProperty(c->CurrentRoom()->properties, "q"), nullptr);
}

TEST_F(RoomLimitsTest, OnlyTheMasterChangesRoomProperties) {
  TestClient& a = InRoom("a", "R", {}, {{"RoomState", Value(int32_t{0})}});
  TestClient& b = InRoom("b", "R");
  EXPECT_FALSE(b->SetRoomProperties({{"RoomState", Value(int32_t{9})}}));  // refused locally
  RawPeer raw(net_);
  raw.Hello();
  Bytes join, set;
  EncodeJoinRoom("R", join);
  raw.Send(join);
  Step(0.2);
  EncodeSetRoomProperties({{"RoomState", Value(int32_t{9})}}, set);
  raw.Send(set);
  Step(0.2);
  EXPECT_EQ(Rejected(RejectReason::NotMaster), 1u);
  for (TestClient* c : {&a, &b}) {
    EXPECT_EQ(*FindProperty((*c)->CurrentRoom()->properties, "RoomState"), Value(int32_t{0}));
    EXPECT_FALSE(c->rec.Has("properties RoomState=int32 9"));
  }
}

TEST_F(RoomLimitsTest, AJoinWhoseReplyWouldPassTheClientsLimitFailsInsteadOfHanging) {
  RoomOptions pub;
  pub.publish_user_id = true;  // every actor's user id goes into the reply
  InRoom("a", "R", pub, {{"p", Blob(server_->Options().max_room_property_bytes - 16)}});
  std::vector<std::unique_ptr<RawPeer>> raws;
  size_t joined = 0, refused = 0;
  for (int i = 0; i < 250; ++i) {
    auto& raw = raws.emplace_back(std::make_unique<RawPeer>(net_));
    Bytes hello, join;
    EncodeHello(HelloMsg{kProtocolVersion, "v1", "eu", std::string(kMaxShortString, 'n'),
                         fmt::format("{:0>128}", i)},
                hello);
    raw->Send(hello);
    EncodeJoinRoom("R", join);
    raw->Send(join);
    Step(0.03);
    for (MessageType t : raw->Drain()) {
      joined += t == MessageType::JoinedRoom;
      refused += t == MessageType::OperationFailed;
    }
    for (const Bytes& m : raw->received) ASSERT_LE(m.size(), kMaxMessageSize) << "joiner " << i;
  }
  EXPECT_GT(refused, 0u);
  EXPECT_EQ(joined + refused, raws.size());  // every joiner heard an answer
  ASSERT_EQ(server_->Rooms().size(), 1u);
  EXPECT_EQ(server_->Rooms()[0].actors.size(), joined + 1);
}

class RoomListPagingTest : public RoomFixture {};

TEST_F(RoomListPagingTest, ARoomListNeverExceedsTheClientsMessageLimit) {
  const size_t big = server_->Options().max_room_property_bytes - 64;
  RoomOptions listed;
  listed.lobby_properties = {"Blob"};
  constexpr int kRooms = 6;  // about 96 KB of listed properties
  std::vector<TestClient*> hosts;
  for (int i = 0; i < kRooms; ++i)
    hosts.push_back(&InRoom(fmt::format("h{}", i), fmt::format("R{}", i), listed,
                            {{"Blob", Blob(big)}}));
  TestClient& watcher = Connected("w");
  RawPeer raw(net_);
  raw.Hello();
  Bytes join;
  EncodeEmpty(MessageType::JoinLobby, join);
  raw.Send(join);
  ASSERT_TRUE(watcher->JoinLobby());
  Step(0.3);
  // Every host changes its listed property at once: one diff of every room.
  for (TestClient* h : hosts) ASSERT_TRUE((*h)->SetRoomProperties({{"Blob", Blob(big - 1)}}));
  Step(0.3);

  raw.Drain();
  size_t lists = 0, entries = 0;
  for (const Bytes& m : raw.received) {
    EXPECT_LE(m.size(), kMaxMessageSize);
    if (m[0] != uint8_t(MessageType::RoomList)) continue;
    ++lists;
    Reader r(std::span<const uint8_t>(m).subspan(1));
    RoomListMsg list;
    ASSERT_TRUE(DecodeRoomList(r, {}, list));
    EXPECT_EQ(list.full, lists == 1);  // only the first page replaces the list
    entries += list.rooms.size();
  }
  EXPECT_GT(lists, 2u);
  EXPECT_EQ(entries, 2u * kRooms);  // the full list, then the diff
  size_t seen = 0;
  for (const auto& update : watcher.rec.room_lists) seen += update.size();
  EXPECT_EQ(seen, 2u * kRooms);
}

TEST_F(RoomLimitsTest, AJoinWithNoAnswerTimesOutAndLeavesNoTraceInTheRoom) {
  InRoom("a", "R");
  TestClient& b = Connected("b");
  const double timeout = b->Settings().join_timeout;
  LoopbackOptions slow = net_.Options();
  slow.latency = timeout;  // the answer comes a full timeout after the join reaches the server
  net_.SetOptions(slow);
  ASSERT_TRUE(b->JoinRoom("R"));
  Step(timeout + 0.5);
  EXPECT_TRUE(b.rec.Has(fmt::format("join failed JoinTimeout no answer from the server in {} s",
                                    timeout)));
  EXPECT_EQ(b->State(), ClientState::ConnectedToMaster);
  // The late joined-room reply is not taken; the leave sent on timeout takes it out again.
  Step(3 * timeout);
  EXPECT_FALSE(b->InRoom());
  EXPECT_EQ(b.rec.joined, 0);
  ASSERT_EQ(server_->Rooms().size(), 1u);
  EXPECT_EQ(server_->Rooms()[0].actors, std::vector<int32_t>{1});

  net_.SetOptions(LoopbackOptions{0.01, 0, 0, 2.0, 7});
  Step(2 * timeout);  // what was sent slow arrives
  ASSERT_TRUE(b->JoinRoom("R"));
  EXPECT_TRUE(StepUntil([&] { return b->InRoom(); }));
  EXPECT_EQ(server_->Rooms()[0].actors, (std::vector<int32_t>{1, 3}));
}

}  // namespace
}  // namespace room::test
