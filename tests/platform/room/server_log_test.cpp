// What a hostile client can make the server log: a flood of refused tokens, rejected messages
// or failed joins gives the first line of its kind, then one line per ten seconds with a
// count, while the counters keep every one. Virtual time on the loopback network.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "platform/room/join_token.h"
#include "room_fixture.h"

namespace room {
namespace {

using test::RawPeer;

const std::vector<uint8_t> kKey(32, 'k');

struct Harness {
  explicit Harness(ServerOptions options) : net({0.01, 0, 0, 2.0, 7}) {
    options.max_strikes = 1000;  // the flood stays connected: only the log throttle is at work
    options.log = [this](LogLevel, std::string_view line) { log.emplace_back(line); };
    server = std::make_unique<Server>(net.Listen(), std::move(options));
  }
  void Step(double seconds) {
    for (const double end = now + seconds; now < end - 1e-9;) {
      now += 0.005;
      net.SetTime(now);
      server->Service(now);
    }
  }
  size_t Lines(std::string_view part) const {
    return std::count_if(log.begin(), log.end(), [&](const std::string& line) {
      return line.find(part) != std::string::npos;
    });
  }

  LoopbackNetwork net;
  std::unique_ptr<Server> server;
  std::vector<std::string> log;
  double now = 0;
};

ServerOptions GameServer() {
  ServerOptions o;
  o.game_server_id = 1;
  o.token_key = kKey;
  return o;
}

// A create under a token signed with another key.
Bytes ForgedCreate() {
  const JoinClaims claims{MessageType::CreateRoom, "r", "raw-id", 1, 1e12, RandomNonce()};
  Bytes inner, out;
  CreateRoomMsg create;
  create.name = "r";
  EncodeCreateRoom(create, inner);
  EncodeJoinWithToken(SignJoinToken(claims, std::vector<uint8_t>(32, 'x')), inner, out);
  return out;
}

TEST(ServerLogTest, AFloodGetsOneLinePerKindPerTenSecondsAndEveryOneIsCounted) {
  using C = const ServerCounters&;
  const struct {
    const char* name;
    ServerOptions options;
    std::function<Bytes()> message;
    const char* line;
    std::function<uint64_t(C)> counted;  // none: the failure has no counter of its own
  } cases[] = {
      {"forged token", GameServer(), ForgedCreate, "join token Forged",
       [](C c) { return c.tokens_refused[size_t(TokenRefusal::Forged)]; }},
      {"event outside a room",
       {},
       [] {
         Bytes b;
         EncodeRaiseEvent(7, Receivers::Others, Value("x"), b);
         return b;
       },
       "not_in_room",
       [](C c) { return c.rejected[size_t(RejectReason::NotInRoom)]; }},
      {"join of no room",
       {},
       [] {
         Bytes b;
         EncodeJoinRoom("nowhere", b);
         return b;
       },
       "JoinRoom failed",
       nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Harness h(c.options);
    RawPeer raw(h.net);
    raw.Hello();
    h.Step(0.1);
    for (int i = 0; i < 30; ++i) raw.Send(c.message());
    h.Step(0.5);
    if (c.counted) {
      EXPECT_EQ(c.counted(h.server->Counters()), 30u);
    }
    EXPECT_EQ(h.Lines(c.line), 1u);
    h.Step(10);
    raw.Send(c.message());
    h.Step(0.1);
    ASSERT_EQ(h.Lines(c.line), 2u);
    auto last = std::find_if(h.log.rbegin(), h.log.rend(), [&](const std::string& line) {
      return line.find(c.line) != std::string::npos;
    });
    EXPECT_NE(last->find("(29 more since the last line)"), std::string::npos) << *last;
    raw.Drain();
    EXPECT_FALSE(raw.disconnected);
  }
}

// A nickname or room name is the client's text: it must not start a line of its own.
TEST(ServerLogTest, ALineBreakInAClientsTextForgesNoLine) {
  Harness h({});
  RawPeer raw(h.net);
  Bytes b;
  EncodeHello(HelloMsg{kProtocolVersion, "v1", "eu", "m\nroom 'x' removed", "id"}, b);
  raw.Send(b);
  b.clear();
  CreateRoomMsg create;
  create.name = "r\r\nlimit idle: forged";
  EncodeCreateRoom(create, b);
  raw.Send(b);
  h.Step(0.5);
  ASSERT_GE(h.Lines("room 'r??limit idle: forged' created"), 1u);
  for (const std::string& line : h.log) {
    EXPECT_EQ(line.find_first_of("\r\n"), std::string::npos) << line;
  }
}

}  // namespace
}  // namespace room
