// What one hostile client may hold or send: connection slots, lobbies, traffic, backlog and
// buffers, each limit counted and logged once per kind. Loopback network, virtual time.
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>

#include "room_fixture.h"

namespace room::test {
namespace {

class LobbyTest : public RoomFixture {};

class LimitTest : public RoomFixture {
 protected:
  explicit LimitTest(ServerOptions options) : RoomFixture({0.01, 0, 0, 2.0, 7}, options) {}

  uint64_t Limited(Limit l) const {
    return server_->Counters().limited[static_cast<size_t>(l)];
  }
  size_t LogLines(std::string_view part) const {
    return std::count_if(server_log_.begin(), server_log_.end(), [&](const std::string& line) {
      return line.find(part) != std::string::npos;
    });
  }
  // The kick reason a raw peer got, if any.
  static std::optional<KickReason> KickOf(RawPeer& raw) {
    for (const Bytes& b : raw.received) {
      if (b.empty() || b[0] != uint8_t(MessageType::Kick)) continue;
      Reader r(std::span<const uint8_t>(b).subspan(1));
      KickMsg m;
      if (DecodeKick(r, m)) return m.reason;
    }
    return std::nullopt;
  }
  // A raw peer welcomed, in a room of its own making (or joined when it exists).
  void IntoRoom(RawPeer& raw, const std::string& room) {
    raw.Hello();
    Bytes b;
    bool exists = false;
    for (const RoomSnapshot& r : server_->Rooms()) exists |= r.name == room;
    if (exists)
      EncodeJoinRoom(room, b);
    else
      EncodeCreateRoom(CreateRoomMsg{room, {}, {}}, b);
    raw.Send(b);
    Step(0.1);
  }
};

// --- connection slots ------------------------------------------------------------------

class AddressLimitTest : public LimitTest {
 protected:
  AddressLimitTest() : LimitTest(Options()) {}
  static ServerOptions Options() {
    ServerOptions o;
    o.max_clients = 10;
    o.max_clients_per_address = 3;
    o.idle_timeout = 30;
    return o;
  }
};

TEST_F(AddressLimitTest, OneHostHoldsItsShareAndHonestClientsStillGetIn) {
  std::vector<std::unique_ptr<RawPeer>> flood;
  for (int i = 0; i < 8; ++i) flood.push_back(std::make_unique<RawPeer>(net_, "10.0.0.9"));
  Step(0.2);
  size_t refused = 0;
  for (auto& raw : flood) {
    raw->Drain();
    refused += KickOf(*raw) == KickReason::AddressLimit;
  }
  EXPECT_EQ(refused, 5u);
  EXPECT_EQ(server_->Counters().clients, 3u);
  EXPECT_EQ(Limited(Limit::AddressConnections), 5u);
  EXPECT_EQ(LogLines("limit address_connections"), 1u);  // once per kind, not per connection

  // Other hosts fill the rest of the server.
  for (int i = 0; i < 7; ++i) Connected(fmt::format("honest{}", i));
  EXPECT_EQ(server_->Counters().clients, 10u);

  // A slot the host gives back (here: its device vanished) can be taken again from it.
  flood.erase(std::find_if(flood.begin(), flood.end(), [](auto& r) { return !KickOf(*r); }));
  Step(3);
  EXPECT_EQ(server_->Counters().clients, 9u);
  RawPeer again(net_, "10.0.0.9");
  Step(0.2);
  again.Drain();
  EXPECT_FALSE(KickOf(again).has_value());
  EXPECT_EQ(server_->Counters().clients, 10u);
}

TEST_F(AddressLimitTest, WelcomedClientsThatJoinNothingAreDroppedOthersStay) {
  RawPeer idle(net_);
  idle.Hello();
  TestClient& lobby = Connected("lobby");
  ASSERT_TRUE(lobby->JoinLobby());
  TestClient& room = InRoom("room", "r1");
  TestClient& left = InRoom("left", "r2");
  Step(20);
  ASSERT_TRUE(left->LeaveRoom());  // its idle clock starts again here
  Step(11);
  idle.Drain();
  EXPECT_EQ(KickOf(idle), KickReason::IdleTimeout);
  EXPECT_TRUE(lobby->InLobby());
  EXPECT_TRUE(room->InRoom());
  EXPECT_TRUE(left->IsConnected());
  EXPECT_EQ(Limited(Limit::Idle), 1u);
  Step(20);
  EXPECT_FALSE(left->IsConnected());
  EXPECT_EQ(left.rec.cause, DisconnectCause::Kicked);
  EXPECT_EQ(Limited(Limit::Idle), 2u);
  EXPECT_EQ(LogLines("limit idle"), 2u);  // twenty seconds apart: a line each
}

// --- lobbies -----------------------------------------------------------------------------

class LobbyLimitTest : public LimitTest {
 protected:
  LobbyLimitTest() : LimitTest(Options()) {}
  static ServerOptions Options() {
    ServerOptions o;
    o.max_app_versions = 3;
    o.max_open_regions = 2;
    o.max_clients_per_address = 1000;
    return o;
  }
  // True when the hello was welcomed.
  static bool Welcomed(RawPeer& raw) {
    auto types = raw.Drain();
    return std::find(types.begin(), types.end(), MessageType::Welcome) != types.end();
  }
};

TEST_F(LobbyLimitTest, MadeUpVersionsAndRegionsAreBoundedAndEmptyLobbiesGo) {
  std::vector<std::unique_ptr<RawPeer>> peers;
  auto hello = [&](const std::string& version, const std::string& region) {
    peers.push_back(std::make_unique<RawPeer>(net_));
    peers.back()->Hello(version, region);
    Step(0.1);
    return Welcomed(*peers.back());
  };
  struct Case {
    std::string version, region;
    bool welcomed;
  };
  const Case cases[] = {
      {"v1", "eu", true},  {"v2", "eu", true},  {"v3", "eu", true},
      {"v4", "eu", false},  // a fourth version
      {"v1", "us", true},    // a known version in a second region
      {"v2", "us", true},  {"v1", "asia", false},  // a third region
      {"v3", "eu", true},                          // known lobby
  };
  for (const Case& c : cases)
    EXPECT_EQ(hello(c.version, c.region), c.welcomed) << c.version << "/" << c.region;
  EXPECT_EQ(server_->Counters().lobbies, 5u);
  EXPECT_EQ(Limited(Limit::AppVersions), 1u);
  EXPECT_EQ(Limited(Limit::OpenRegions), 1u);

  // A thousand made-up versions hold nothing.
  for (int i = 0; i < 1000; ++i) {
    RawPeer raw(net_);
    raw.Hello(fmt::format("x{}", i));
  }
  Step(0.5);
  EXPECT_EQ(server_->Counters().lobbies, 5u);
  EXPECT_EQ(Limited(Limit::AppVersions), 1001u);
  EXPECT_LE(LogLines("limit app_versions"), 2u);

  // Once everybody is gone the lobbies are, and new versions are welcome.
  peers.clear();
  Step(3);
  EXPECT_EQ(server_->Counters().clients, 0u);
  EXPECT_EQ(server_->Counters().lobbies, 0u);
  EXPECT_TRUE(hello("v9", "eu"));
}

TEST_F(LobbyTest, LobbyOfARoomStaysWhileItsRoomLivesAndGoesAfter) {
  TestClient& a = InRoom("a", "r");
  EXPECT_EQ(server_->Counters().lobbies, 1u);
  TestClient& b = Connected("b", "v2");
  EXPECT_EQ(server_->Counters().lobbies, 2u);
  b->Disconnect();
  Step(0.2);
  EXPECT_EQ(server_->Counters().lobbies, 1u);
  ASSERT_TRUE(a->LeaveRoom());
  Step(0.2);
  ASSERT_TRUE(a->JoinLobby());
  Step(0.2);
  EXPECT_TRUE(a->InLobby());
  a->Disconnect();
  Step(0.2);
  EXPECT_EQ(server_->Counters().lobbies, 0u);
  EXPECT_EQ(server_->Counters().rooms, 0u);
}

class RegionLimitTest : public LimitTest {
 protected:
  RegionLimitTest() : LimitTest(Options()) {}
  static ServerOptions Options() {
    ServerOptions o;
    o.regions = {"eu", "us"};
    return o;
  }
};

TEST_F(RegionLimitTest, UnknownRegionsAreCountedAndMakeNoLobby) {
  for (int i = 0; i < 50; ++i) {
    RawPeer raw(net_);
    raw.Hello("v1", fmt::format("r{}", i));
  }
  Step(0.5);
  EXPECT_EQ(Limited(Limit::UnknownRegion), 50u);
  EXPECT_EQ(server_->Counters().lobbies, 0u);
  EXPECT_EQ(LogLines("limit unknown_region"), 1u);
}

// --- traffic -----------------------------------------------------------------------------

class TrafficLimitTest : public LimitTest {
 protected:
  TrafficLimitTest() : LimitTest(Options()) {}
  static ServerOptions Options() {
    ServerOptions o;
    o.message_rate = 100;
    o.message_burst = 200;
    o.byte_rate = 64 * 1024;
    o.byte_burst = 128 * 1024;
    o.max_queued_bytes_per_client = 64 * 1024;
    o.slow_reader_grace = 2.0;
    return o;
  }
  static Bytes Event(size_t payload) {
    Bytes b;
    EncodeRaiseEvent(1, Receivers::Others, Value(std::string(payload, 'x')), b);
    return b;
  }
};

TEST_F(TrafficLimitTest, FloodsOfValidMessagesAreKickedHonestRatesNever) {
  TestClient& honest = InRoom("honest", "r");
  TestClient& peer = InRoom("peer", "r");
  struct Case {
    const char* name;
    size_t payload;
    int per_tick;
    Limit limit;
  };
  const Case cases[] = {
      {"small events", 10, 20, Limit::MessageRate},
      {"large events", 6000, 2, Limit::ByteRate},
  };
  for (const Case& c : cases) {
    RawPeer raw(net_);
    IntoRoom(raw, "r");
    for (int tick = 0; tick < 200 && !raw.disconnected; ++tick) {
      for (int i = 0; i < c.per_tick; ++i) raw.Send(Event(c.payload));
      Tick();
      raw.Drain();
    }
    EXPECT_EQ(KickOf(raw), KickReason::RateLimited) << c.name;
    EXPECT_EQ(Limited(c.limit), 1u) << c.name;
  }
  // 30 events a second of 1 KB for ten seconds: inside the budget.
  for (int i = 0; i < 300; ++i) {
    ASSERT_TRUE(honest->RaiseEvent(2, Value(std::string(1000, 'h'))));
    Step(1.0 / 30);
  }
  EXPECT_TRUE(honest->InRoom());
  EXPECT_TRUE(peer->InRoom());
  EXPECT_EQ(std::count_if(peer.rec.events.begin(), peer.rec.events.end(),
                          [](const EventData& e) { return e.code == 2; }),
            300);
}

TEST_F(TrafficLimitTest, AReaderThatStaysBehindIsDroppedOneThatCatchesUpIsNot) {
  TestClient& sender = InRoom("sender", "r");
  TestClient& reader = InRoom("reader", "r");
  RawPeer slow(net_);
  RawPeer late(net_);
  IntoRoom(slow, "r");
  IntoRoom(late, "r");
  slow.Drain();
  late.Drain();
  // 40 KB/s to everybody; the two raw peers stop reading.
  for (int i = 0; i < 400; ++i) {
    ASSERT_TRUE(sender->RaiseEvent(3, Value(std::string(1000, 's'))));
    Step(0.025);
    if (i % 80 == 79) late.Drain();  // over the limit for less than the grace each time
  }
  slow.Drain();
  late.Drain();
  EXPECT_EQ(KickOf(slow), KickReason::SlowReader);
  EXPECT_FALSE(KickOf(late).has_value());
  EXPECT_TRUE(reader->InRoom());
  EXPECT_EQ(Limited(Limit::SlowReader), 1u);
}

class UnreadBudgetTest : public LimitTest {
 protected:
  UnreadBudgetTest() : LimitTest(Options()) {}
  static ServerOptions Options() {
    ServerOptions o;
    o.max_queued_bytes_per_client = 64 * 1024;
    o.slow_reader_grace = 2.0;
    o.max_queued_bytes_total = 80 * 1024;
    return o;
  }
};

TEST_F(UnreadBudgetTest, OverTheServersBudgetTheBiggestBacklogGoesAtOnce) {
  TestClient& sender = InRoom("sender", "r");
  RawPeer big(net_), small(net_);
  IntoRoom(big, "r");
  big.Drain();
  auto send = [&] {
    ASSERT_TRUE(sender->RaiseEvent(3, Value(std::string(1000, 's'))));
    Step(0.025);
  };
  for (int i = 0; i < 20; ++i) send();  // `big` is 20 KB behind
  IntoRoom(small, "r");
  small.Drain();
  // Both fall further behind, each below its own limit; together they pass the server's.
  int sent = 0;
  while (Limited(Limit::SlowReader) == 0 && sent < 60) {
    send();
    ++sent;
  }
  EXPECT_LE(sent, 40);  // `big` at 60 KB: before either passes its own 64 KB
  Step(0.1);            // the kick's way to the peer
  big.Drain();
  small.Drain();
  EXPECT_EQ(KickOf(big), KickReason::SlowReader);
  EXPECT_FALSE(KickOf(small).has_value());
  EXPECT_EQ(Limited(Limit::SlowReader), 1u);
  EXPECT_TRUE(sender->InRoom());
}

// --- buffers -----------------------------------------------------------------------------

class BufferLimitTest : public LimitTest {
 protected:
  BufferLimitTest() : LimitTest(Options()) {}
  static ServerOptions Options() {
    ServerOptions o;
    o.max_buffered_bytes_per_room = 24 * 1024;
    o.max_buffered_bytes_total = 40 * 1024;
    return o;
  }
  // Spawns objects of about 4 KB until one is refused; returns how many were kept.
  int SpawnUntilRefused(TestClient& c) {
    const uint64_t before = Rejected(RejectReason::BadArgument);
    for (int i = 0; i < 20; ++i) {
      c->Instantiate("P", {}, {}, Value(std::string(4000, 'b')));
      Step(0.05);
      if (Rejected(RejectReason::BadArgument) > before) return i;
    }
    return -1;
  }
};

TEST_F(BufferLimitTest, RoomsAndTheServerHoldABoundedReplayAndFreeItWithTheRoom) {
  TestClient& a = InRoom("a", "r1");
  EXPECT_EQ(SpawnUntilRefused(a), 6);  // the room's 24 KB
  EXPECT_EQ(Limited(Limit::RoomBuffer), 1u);
  TestClient& b = InRoom("b", "r2");
  EXPECT_EQ(SpawnUntilRefused(b), 4);  // what the server's 40 KB leaves
  EXPECT_EQ(Limited(Limit::ServerBuffer), 1u);
  EXPECT_LE(server_->Counters().buffered_bytes, 40u * 1024);
  ASSERT_TRUE(a->LeaveRoom());
  Step(0.2);
  EXPECT_EQ(SpawnUntilRefused(b), 2);  // r2's own 24 KB is the limit now
  EXPECT_EQ(Limited(Limit::RoomBuffer), 2u);
  ASSERT_TRUE(b->LeaveRoom());
  Step(0.2);
  EXPECT_EQ(server_->Counters().buffered_bytes, 0u);
}

}  // namespace
}  // namespace room::test
