// The loopback transport on its own: timing, order, loss, sequencing, link faults.
#include <gtest/gtest.h>

#include "platform/room/loopback.h"

namespace room {
namespace {

// A server and one client on a network of their own. The network is declared first because the
// other two are made from it, and it is destroyed after them. The tests give the options in the
// order latency, jitter, loss, timeout, seed, with times in seconds.
struct Pair {
  LoopbackNetwork net;
  std::unique_ptr<LoopbackServerTransport> server;
  std::unique_ptr<LoopbackClientTransport> client;
  explicit Pair(LoopbackOptions o) : net(o), server(net.Listen()), client(net.Connect()) {}

  std::vector<TransportEvent> ServerPoll() {
    std::vector<TransportEvent> out;
    server->Poll(out);
    return out;
  }
  std::vector<TransportEvent> ClientPoll() {
    std::vector<TransportEvent> out;
    client->Poll(out);
    return out;
  }
};

// Packs the low 24 bits, lowest byte first: 2000 becomes D0 07 00.
std::vector<uint8_t> Numbered(uint32_t n) {
  return std::vector<uint8_t>{uint8_t(n), uint8_t(n >> 8), uint8_t(n >> 16)};
}
// Undoes Numbered. It reads three bytes without checking the length, so it is only for the data of
// received messages.
uint32_t Number(const std::vector<uint8_t>& b) {
  return b[0] | (b[1] << 8) | (b[2] << 16);
}

TEST(Loopback, LatencyIsOneWayAndTheHandshakeComesFirst) {
  Pair p({0.05, 0, 0, 1.0, 1});
  p.client->Send(Channel::Reliable, Numbered(1));  // before the link is up: queued behind it
  p.net.SetTime(0.049);
  EXPECT_TRUE(p.ServerPoll().empty());
  p.net.SetTime(0.05);
  auto in = p.ServerPoll();
  ASSERT_EQ(in.size(), 2u);
  EXPECT_EQ(in[0].kind, TransportEvent::Kind::Connected);
  EXPECT_EQ(in[0].peer, p.client->Peer());
  EXPECT_EQ(in[1].kind, TransportEvent::Kind::Received);
  EXPECT_TRUE(p.ClientPoll().empty());
  // The client hears of the connection a full round trip after asking: 0.05 to the server and 0.05
  // back.
  p.net.SetTime(0.1);
  auto back = p.ClientPoll();
  ASSERT_EQ(back.size(), 1u);
  EXPECT_EQ(back[0].kind, TransportEvent::Kind::Connected);
}

TEST(Loopback, ARoundTripIsTwiceTheOneWayLatency) {
  for (double latency : {0.0, 0.15, 0.4}) {
    Pair p({latency, 0, 0, 1.0, 1});
    EXPECT_DOUBLE_EQ(p.client->RoundTripSeconds(), 2 * latency);
  }
}

struct Conditions {
  double latency, jitter, loss;
};

class LoopbackConditions : public testing::TestWithParam<Conditions> {};

// Reliable: all of it, in order, whatever the jitter and loss. Unreliable: never duplicated,
// never backwards, and lost at about the configured rate.
TEST_P(LoopbackConditions, ReliableIsCompleteAndOrderedUnreliableIsSequenced) {
  const Conditions c = GetParam();
  // The 5 second timeout is longer than the whole run of about 3 seconds, so silence cannot end
  // the link midway.
  Pair p({c.latency, c.jitter, c.loss, 5.0, 99});
  const PeerId peer = p.client->Peer();
  double t = 0;
  std::vector<uint32_t> reliable, unreliable;
  for (uint32_t i = 0; i < 2000; ++i) {
    t += 0.001;
    p.net.SetTime(t);
    // The first sends go out at 0.001, before the handshake can have crossed a slower link, and
    // they still count towards the totals below.
    p.server->Send(std::span<const PeerId>(&peer, 1), Channel::Reliable, Numbered(i));
    p.server->Send(std::span<const PeerId>(&peer, 1), Channel::Unreliable, Numbered(i));
    for (auto& e : p.ClientPoll())
      if (e.kind == TransportEvent::Kind::Received)
        (e.channel == Channel::Reliable ? reliable : unreliable).push_back(Number(e.data));
  }
  // Lets packets still in flight land: at a latency of 0.05, one sent at 2.0 is not due before
  // 2.05.
  p.net.SetTime(t + 1.0);
  for (auto& e : p.ClientPoll())
    if (e.kind == TransportEvent::Kind::Received)
      (e.channel == Channel::Reliable ? reliable : unreliable).push_back(Number(e.data));
  ASSERT_EQ(reliable.size(), 2000u);
  for (uint32_t i = 0; i < 2000; ++i) ASSERT_EQ(reliable[i], i);
  // Strictly greater rules out a repeated number as well as an older one.
  for (size_t i = 1; i < unreliable.size(); ++i) ASSERT_GT(unreliable[i], unreliable[i - 1]);
  const double kept = unreliable.size() / 2000.0;
  if (c.loss == 0 && c.jitter == 0) {
    EXPECT_EQ(unreliable.size(), 2000u);
  }
  // A loss of 0.3 without jitter must keep between 0.65 and 0.75, or 1300 to 1500 of 2000. Jitter
  // also costs packets that a newer one has overtaken, so there the lower bound is only 0.1, while
  // the upper one stays.
  EXPECT_LE(kept, 1.0 - c.loss + 0.05);
  EXPECT_GE(kept, c.jitter > 0 ? 0.1 : 1.0 - c.loss - 0.05);
}

// Each row is latency, jitter, loss: a perfect link, latency alone, then loss and jitter
// separately, and last both together.
INSTANTIATE_TEST_SUITE_P(Table, LoopbackConditions,
                         testing::Values(Conditions{0, 0, 0}, Conditions{0.02, 0, 0},
                                         Conditions{0.02, 0, 0.3}, Conditions{0.02, 0.04, 0},
                                         Conditions{0.05, 0.05, 0.5}));

TEST(Loopback, SameSeedSameRunOtherSeedOtherRun) {
  // Returns the numbers that got through. Packets still in flight after the last step are left
  // out, which is the same for each run and so does not disturb the comparison.
  auto run = [](uint64_t seed) {
    Pair p({0.01, 0.02, 0.4, 5.0, seed});
    const PeerId peer = p.client->Peer();
    std::vector<uint32_t> got;
    for (uint32_t i = 0; i < 500; ++i) {
      p.net.SetTime(i * 0.001);
      p.server->Send(std::span<const PeerId>(&peer, 1), Channel::Unreliable, Numbered(i));
      for (auto& e : p.ClientPoll())
        if (e.kind == TransportEvent::Kind::Received) got.push_back(Number(e.data));
    }
    return got;
  };
  EXPECT_EQ(run(5), run(5));
  EXPECT_NE(run(5), run(6));
}

TEST(Loopback, DisconnectsArriveAfterWhatWasSentAndWithTheirCause) {
  {
    Pair p({0.01, 0, 0, 1.0, 1});
    p.net.SetTime(0.1);
    // Both sides take their Connected event here, so the polls below return only what happens
    // afterwards.
    p.ServerPoll();
    p.ClientPoll();
    const PeerId peer = p.client->Peer();
    p.server->Send(std::span<const PeerId>(&peer, 1), Channel::Reliable, Numbered(7));
    p.server->Disconnect(peer);
    p.net.SetTime(0.2);
    auto in = p.ClientPoll();
    ASSERT_EQ(in.size(), 2u);
    EXPECT_EQ(Number(in[0].data), 7u);  // the reason goes out before the door closes
    EXPECT_EQ(in[1].cause, DisconnectCause::ServerRequest);
    EXPECT_TRUE(p.ServerPoll().empty());  // the server asked; it is not told again
  }
  {
    Pair p({0.01, 0, 0, 1.0, 1});
    p.net.SetTime(0.1);
    p.ServerPoll();
    p.client->Disconnect();
    p.net.SetTime(0.2);
    auto in = p.ServerPoll();
    ASSERT_EQ(in.size(), 1u);
    EXPECT_EQ(in[0].cause, DisconnectCause::ClientRequest);
  }
  {
    Pair p({0.01, 0, 0, 1.0, 1});
    p.net.SetTime(0.1);
    p.ServerPoll();
    p.client.reset();  // the device vanished: only the timeout tells
    // The client went at 0.1 and the timeout is 1 second, so 0.5 is too early for the server to
    // know and 1.2 is late enough.
    p.net.SetTime(0.5);
    EXPECT_TRUE(p.ServerPoll().empty());
    p.net.SetTime(1.2);
    auto in = p.ServerPoll();
    ASSERT_EQ(in.size(), 1u);
    EXPECT_EQ(in[0].cause, DisconnectCause::Timeout);
  }
  {
    Pair p({0.01, 0, 0, 1.0, 1});
    p.net.SetTime(0.1);
    p.ServerPoll();
    p.ClientPoll();
    // The cut works in both directions and tells neither side: the two messages sent after it
    // never arrive, and the single event each side gets is the timeout.
    p.net.CutLink(p.client->Peer());
    const PeerId peer = p.client->Peer();
    p.server->Send(std::span<const PeerId>(&peer, 1), Channel::Reliable, Numbered(1));
    p.client->Send(Channel::Reliable, Numbered(2));
    p.net.SetTime(1.2);
    auto s = p.ServerPoll();
    auto c = p.ClientPoll();
    ASSERT_EQ(s.size(), 1u);
    ASSERT_EQ(c.size(), 1u);
    EXPECT_EQ(s[0].cause, DisconnectCause::Timeout);
    EXPECT_EQ(c[0].cause, DisconnectCause::Timeout);
  }
  {
    // Built without Pair, which would open a server. Nothing listens under this name, so the link
    // never comes up and the cause is ConnectFailed, not Timeout.
    LoopbackNetwork net({0.01, 0, 0, 1.0, 1});
    auto lonely = net.Connect("nobody");
    net.SetTime(1.5);
    std::vector<TransportEvent> in;
    lonely->Poll(in);
    ASSERT_EQ(in.size(), 1u);
    EXPECT_EQ(in[0].cause, DisconnectCause::ConnectFailed);
  }
}

TEST(Loopback, ServerGoneLooksLikeSilence) {
  Pair p({0.01, 0, 0, 1.0, 1});
  p.net.SetTime(0.1);
  // Takes the client's Connected event, so that the empty poll at 0.5 really means the client has
  // not noticed yet.
  p.ClientPoll();
  p.server.reset();
  p.net.SetTime(0.5);
  EXPECT_TRUE(p.ClientPoll().empty());
  p.net.SetTime(1.2);
  auto in = p.ClientPoll();
  ASSERT_EQ(in.size(), 1u);
  EXPECT_EQ(in[0].cause, DisconnectCause::Timeout);
  // Once the link has timed out, the network must not keep packets queued for an end that no
  // longer exists.
  EXPECT_EQ(p.net.PacketsInFlight(), 0u);
}

}  // namespace
}  // namespace room
