// The ENet transports over real sockets on 127.0.0.1. Every wait is a deadline loop that
// services the sockets until a condition holds; nothing sleeps for a fixed time.
#include <enet/enet.h>
#include <gtest/gtest.h>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <deque>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "platform/room/enet/enet_client_transport.h"
#include "platform/room/enet/enet_server_transport.h"
#include "platform/room/enet/framing.h"

namespace room {
namespace {

using Bytes = std::vector<uint8_t>;
using Clock = std::chrono::steady_clock;
using Kind = TransportEvent::Kind;
namespace framing = enet_framing;

// An upper bound, spent only when a condition never comes true; a passing wait ends as soon as its
// condition holds.
constexpr auto kDeadline = std::chrono::seconds(10);

// Builds a payload that depends only on n and size, so a test can rebuild the expected bytes
// instead of keeping them. From four bytes up, the first four hold n in little-endian order:
// Message(1, 6) is 1, 0, 0, 0, 35, 36. Shorter ones keep only the pattern, so Message(1, 1) is the
// single byte 31.
Bytes Message(uint32_t n, size_t size) {
  Bytes b(size);
  for (size_t i = 0; i < size; ++i) b[i] = static_cast<uint8_t>(n * 31 + i);
  if (size >= 4) {
    for (int i = 0; i < 4; ++i) b[i] = static_cast<uint8_t>(n >> (8 * i));
  }
  return b;
}

// A raw ENet peer for ends that misbehave: it sends arbitrary packets or vanishes.
struct RawClient {
  // Owned here; null once the client has vanished. The peer belongs to the host and is invalid
  // after the host is destroyed.
  ENetHost* host = nullptr;
  ENetPeer* peer = nullptr;
  bool connected = false;
  // Only starts the handshake, with one peer and two channels; connected turns true in a later
  // Service call.
  explicit RawClient(uint16_t port) {
    host = enet_host_create(nullptr, 1, 2, 0, 0);
    ENetAddress address{};
    enet_address_set_host_ip(&address, "127.0.0.1");
    address.port = port;
    peer = enet_host_connect(host, &address, 2, 0);
  }
  ~RawClient() {
    if (host != nullptr) enet_host_destroy(host);
  }
  // Handles whatever is pending without blocking. A received packet belongs to the caller and has
  // to be destroyed here.
  void Service() {
    ENetEvent event;
    while (host != nullptr && enet_host_service(host, &event, 0) > 0) {
      if (event.type == ENET_EVENT_TYPE_CONNECT) connected = true;
      if (event.type == ENET_EVENT_TYPE_RECEIVE) enet_packet_destroy(event.packet);
    }
  }
  // Sends the bytes as they are, without adding the transport's framing, so the test chooses the
  // kind byte itself. ENet copies the data into the packet, and the flush puts it on the wire at
  // once.
  void SendRaw(const Bytes& packet, uint8_t channel = 0) {
    enet_peer_send(peer, channel,
                   enet_packet_create(packet.data(), packet.size(), ENET_PACKET_FLAG_RELIABLE));
    enet_host_flush(host);
  }
  // Gone without a word: the other end can only time out.
  void Vanish() {
    enet_host_destroy(host);
    // Turns later Service calls into no-ops and keeps the destructor from destroying the host
    // twice.
    host = nullptr;
  }
};

// Holds one server, any number of clients and the events each end has reported. A test starts the
// server, adds clients and then pumps until a condition over the collected events holds. Events
// pile up until a test clears them, so counts cover everything since the start or the last clear.
class EnetTransportTest : public ::testing::Test {
 protected:
  void StartServer(EnetServerOptions options = {}) {
    options.bind_host = "127.0.0.1";
    // Port 0 lets the system pick a free port, so runs do not collide; clients learn it from
    // server_->port(). Host and port given by the caller are overwritten.
    options.port = 0;
    std::string error;
    server_ = EnetServerTransport::Create(options, &error);
    ASSERT_NE(server_, nullptr) << error;
  }

  // A fresh batched server and no clients, for each case of a table.
  void RestartBatched() {
    // The clients go before the server they are connected to is replaced. The events go as well,
    // since conditions that count them would otherwise be met by the previous case.
    clients_.clear();
    client_events_.clear();
    server_events_.clear();
    EnetServerOptions options;
    options.batch = true;
    StartServer(options);
  }

  // Needs a running server, whose port it reads.
  EnetClientOptions ClientOptions() const {
    EnetClientOptions options;
    options.host = "127.0.0.1";
    options.port = server_->port();
    return options;
  }

  // Returns the index shared by clients_ and client_events_, which grow together. Adding a client
  // may move the event lists, so references into client_events_ do not survive this call.
  size_t AddClient(EnetClientOptions options) {
    clients_.push_back(std::make_unique<EnetClientTransport>(options));
    client_events_.emplace_back();
    return clients_.size() - 1;
  }
  size_t AddClient() { return AddClient(ClientOptions()); }

  void PumpOnce() {
    // The server is gone in tests that let it vanish; the clients are still polled then.
    if (server_) {
      // Sleeps until traffic arrives or half a millisecond passes, which keeps the loop from
      // spinning.
      server_->Wait(std::chrono::microseconds(500));
      server_->Poll(server_events_);
    }
    for (size_t i = 0; i < clients_.size(); ++i) {
      if (clients_[i]) clients_[i]->Poll(client_events_[i]);
    }
    for (RawClient* raw : raw_) raw->Service();
  }

  // Returns true as soon as done holds, without servicing if it already does, and false once the
  // limit has passed. Tests also pass a condition that is never true with a short limit, to keep
  // the sockets serviced for that long and show that nothing more arrives.
  bool PumpUntil(const std::function<bool()>& done, Clock::duration limit = kDeadline) {
    const auto deadline = Clock::now() + limit;
    while (!done()) {
      if (Clock::now() > deadline) return false;
      PumpOnce();
    }
    return true;
  }

  static size_t Count(const std::vector<TransportEvent>& events, Kind kind) {
    return static_cast<size_t>(std::count_if(
        events.begin(), events.end(), [&](const TransportEvent& e) { return e.kind == kind; }));
  }
  // Copies the payloads of one channel in arrival order; messages from different peers are mixed.
  static std::vector<Bytes> Received(const std::vector<TransportEvent>& events, Channel channel) {
    std::vector<Bytes> out;
    for (const TransportEvent& e : events) {
      if (e.kind == Kind::Received && e.channel == channel) out.push_back(e.data);
    }
    return out;
  }

  // Connects n clients; returns their server-side ids in order.
  std::vector<PeerId> ConnectClients(size_t n) {
    // Connects one client at a time and waits for both ends, so that the ids come in the order of
    // the clients. If a wait runs out, the result is shorter than n, which is why callers check
    // its size.
    std::vector<PeerId> ids;
    for (size_t i = 0; i < n; ++i) {
      size_t c = AddClient();
      // Only events after this point count, so earlier connections are not taken for this one.
      size_t before = server_events_.size();
      EXPECT_TRUE(PumpUntil([&] {
        return clients_[c]->connected() &&
               Count({server_events_.begin() + static_cast<long>(before), server_events_.end()},
                     Kind::Connected) == 1;
      }));
      for (size_t k = before; k < server_events_.size(); ++k) {
        if (server_events_[k].kind == Kind::Connected) ids.push_back(server_events_[k].peer);
      }
    }
    return ids;
  }

  std::unique_ptr<EnetServerTransport> server_;
  std::vector<TransportEvent> server_events_;
  std::vector<std::unique_ptr<EnetClientTransport>> clients_;
  std::vector<std::vector<TransportEvent>> client_events_;
  // Not owned: tests push the address of a local RawClient and take it out again to stop servicing
  // it.
  std::vector<RawClient*> raw_;
};

TEST_F(EnetTransportTest, ClientMessagesArriveInOrderOnTheirChannel) {
  StartServer();
  std::vector<PeerId> ids = ConnectClients(1);
  ASSERT_EQ(ids.size(), 1u);
  EXPECT_EQ(client_events_[0].front().kind, Kind::Connected);
  // Sizes around the datagram size and ENet's fragmentation.
  const std::vector<size_t> sizes = {1, 100, 1199, 1400, 5000, 64 * 1024};
  std::vector<Bytes> sent;
  // Cycles through the six sizes, 20 messages of each, so small messages directly follow
  // fragmented ones and must not overtake them.
  for (uint32_t n = 0; n < 120; ++n) {
    sent.push_back(Message(n, sizes[n % sizes.size()]));
    clients_[0]->Send(Channel::Reliable, sent.back());
  }
  clients_[0]->Send(Channel::Unreliable, Message(999, 40));
  clients_[0]->Flush();
  ASSERT_TRUE(
      PumpUntil([&] { return Received(server_events_, Channel::Reliable).size() == sent.size(); }));
  EXPECT_EQ(Received(server_events_, Channel::Reliable), sent);
  ASSERT_TRUE(PumpUntil([&] { return Received(server_events_, Channel::Unreliable).size() == 1; }));
  EXPECT_EQ(Received(server_events_, Channel::Unreliable)[0], Message(999, 40));
  for (const TransportEvent& e : server_events_) EXPECT_EQ(e.peer, ids[0]);
}

TEST_F(EnetTransportTest, MessagesSentWhileConnectingGoOutOnceConnected) {
  StartServer();
  size_t c = AddClient();
  // Nothing has been pumped since AddClient, so the handshake cannot have finished and both
  // messages have to be queued.
  clients_[c]->Send(Channel::Reliable, Message(1, 10));
  clients_[c]->Send(Channel::Reliable, Message(2, 10));
  ASSERT_TRUE(PumpUntil([&] { return Received(server_events_, Channel::Reliable).size() == 2; }));
  EXPECT_EQ(Received(server_events_, Channel::Reliable),
            (std::vector<Bytes>{Message(1, 10), Message(2, 10)}));
}

// Unbatched and batched, a multi-peer send reaches exactly its peers, in order, and messages
// too big to share a datagram still arrive whole.
class EnetServerSendTest : public EnetTransportTest, public ::testing::WithParamInterface<bool> {};

TEST_P(EnetServerSendTest, ReachesExactlyTheNamedPeersInOrder) {
  const bool batch = GetParam();
  EnetServerOptions options;
  options.batch = batch;
  StartServer(options);
  std::vector<PeerId> ids = ConnectClients(4);
  ASSERT_EQ(ids.size(), 4u);
  // Leaves out ids[1], which must receive none of these messages.
  const std::vector<PeerId> to = {ids[0], ids[2], ids[3]};
  const std::vector<size_t> sizes = {100, 1, 900, 3000, 100, 64 * 1024, 7};
  std::vector<Bytes> reliable;
  // Ten rounds of the seven sizes. Small messages stand next to ones too large for a shared
  // datagram, so a batch must be closed before a large message goes out or the order would break.
  for (uint32_t n = 0; n < 70; ++n) {
    reliable.push_back(Message(n, sizes[n % sizes.size()]));
    server_->Send(to, Channel::Reliable, reliable.back());
  }
  // Gives the left-out client one message of its own: its arrival shows that the link works, so
  // the absence of the others means something.
  server_->Send(std::vector<PeerId>{ids[1]}, Channel::Reliable, Message(500, 10));
  server_->Send(to, Channel::Unreliable, Message(600, 30));
  server_->Flush();
  for (size_t c : {0u, 2u, 3u}) {
    ASSERT_TRUE(PumpUntil([&] {
      return Received(client_events_[c], Channel::Reliable).size() == reliable.size() &&
             Received(client_events_[c], Channel::Unreliable).size() == 1;
    })) << "client "
        << c;
    EXPECT_EQ(Received(client_events_[c], Channel::Reliable), reliable);
    EXPECT_EQ(Received(client_events_[c], Channel::Unreliable)[0], Message(600, 30));
  }
  ASSERT_TRUE(
      PumpUntil([&] { return Received(client_events_[1], Channel::Reliable).size() == 1; }));
  EXPECT_EQ(Received(client_events_[1], Channel::Reliable)[0], Message(500, 10));
  EXPECT_TRUE(Received(client_events_[1], Channel::Unreliable).empty());
  if (batch) {
    // Fewer packets than messages shows that some messages really shared one.
    EXPECT_LT(clients_[0]->stats().packets_in, clients_[0]->stats().messages_in);
  } else {
    EXPECT_EQ(clients_[0]->stats().packets_in, clients_[0]->stats().messages_in);
  }
}

TEST_P(EnetServerSendTest, BatchedMessagesWaitForFlush) {
  EnetServerOptions options;
  options.batch = GetParam();
  StartServer(options);
  std::vector<PeerId> ids = ConnectClients(1);
  server_->Send(ids, Channel::Reliable, Message(1, 50));
  // Without a flush, a batching server holds the message however long the sockets are serviced.
  bool arrived = PumpUntil([&] { return !Received(client_events_[0], Channel::Reliable).empty(); },
                           std::chrono::milliseconds(300));
  // Unbatched, the message goes out without a flush; batched, the wait has to run its full 300 ms.
  EXPECT_EQ(arrived, !GetParam());
  server_->Flush();
  ASSERT_TRUE(PumpUntil([&] { return !Received(client_events_[0], Channel::Reliable).empty(); }));
  EXPECT_EQ(Received(client_events_[0], Channel::Reliable), std::vector<Bytes>{Message(1, 50)});
  // Small messages queued within one interval leave as one packet (about one datagram each).
  const size_t packets_before = clients_[0]->stats().packets_in;
  std::vector<Bytes> sent;
  // Batched, each message costs 51 bytes with its length byte. After the kind byte, 23 frames fit
  // (1 + 23 * 51 = 1174) and a 24th would make 1225, so 40 messages split into 23 and 17.
  for (uint32_t n = 0; n < 40; ++n) {
    sent.push_back(Message(n, 50));
    server_->Send(ids, Channel::Reliable, sent.back());
  }
  server_->Flush();
  ASSERT_TRUE(
      PumpUntil([&] { return Received(client_events_[0], Channel::Reliable).size() == 41; }));
  std::vector<Bytes> got = Received(client_events_[0], Channel::Reliable);
  // Skips the message sent before the 40.
  EXPECT_EQ(std::vector<Bytes>(got.begin() + 1, got.end()), sent);
  // 40 frames of 51 bytes fill two 1200-byte batches.
  EXPECT_EQ(clients_[0]->stats().packets_in - packets_before, GetParam() ? 2u : 40u);
}

TEST_F(EnetTransportTest, FlushSharesSendEveryBatchOncePerCycle) {
  EnetServerOptions options;
  options.batch = true;
  StartServer(options);
  std::vector<PeerId> ids = ConnectClients(5);
  ASSERT_EQ(ids.size(), 5u);
  for (uint32_t n = 0; n < 3; ++n) server_->Send(ids, Channel::Reliable, Message(n, 20));
  // Counts the clients that hold all three messages; one with only some of them does not count.
  auto delivered = [&] {
    size_t clients = 0;
    for (auto& events : client_events_) clients += Received(events, Channel::Reliable).size() == 3;
    return clients;
  };
  // Flushes the first of three shares. Five peers spread over three shares, so one share must
  // serve some of them but not all.
  server_->FlushShare(0, 3);
  PumpUntil([&] { return delivered() > 0; });
  // Gives batches of the other shares time to show up, if they had been sent by mistake.
  PumpUntil([] { return false; }, std::chrono::milliseconds(50));
  const size_t after_one_share = delivered();
  EXPECT_GT(after_one_share, 0u);
  EXPECT_LT(after_one_share, 5u);
  server_->FlushShare(1, 3);
  server_->FlushShare(2, 3);
  ASSERT_TRUE(PumpUntil([&] { return delivered() == 5; }));
  // Each client has the three messages exactly once, so no share flushed a batch again.
  for (auto& events : client_events_) {
    EXPECT_EQ(Received(events, Channel::Reliable),
              (std::vector<Bytes>{Message(0, 20), Message(1, 20), Message(2, 20)}));
  }
}

INSTANTIATE_TEST_SUITE_P(Modes, EnetServerSendTest, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "Batched" : "Unbatched"; });

TEST_F(EnetTransportTest, DisconnectCausesAreReported) {
  EnetServerOptions options;
  // Short limits, so that the vanished client below is noticed in well under a second.
  options.timeout_min_ms = 200;
  options.timeout_max_ms = 400;
  StartServer(options);
  std::vector<PeerId> ids = ConnectClients(2);
  ASSERT_EQ(ids.size(), 2u);

  // A client's own request; it sees nothing itself.
  clients_[0]->Disconnect();
  ASSERT_TRUE(PumpUntil([&] { return Count(server_events_, Kind::Disconnected) == 1; }));
  EXPECT_EQ(server_events_.back().peer, ids[0]);
  EXPECT_EQ(server_events_.back().cause, DisconnectCause::ClientRequest);
  ASSERT_TRUE(PumpUntil([&] { return clients_[0]->closed(); }));
  EXPECT_EQ(Count(client_events_[0], Kind::Disconnected), 0u);

  // The server's request, after a message that must still arrive first; no event on the server.
  server_->Send(std::vector<PeerId>{ids[1]}, Channel::Reliable, Message(7, 20));
  server_->Disconnect(ids[1]);
  server_->Flush();
  ASSERT_TRUE(PumpUntil([&] { return Count(client_events_[1], Kind::Disconnected) == 1; }));
  // Connected, the message, and Disconnected.
  ASSERT_GE(client_events_[1].size(), 3u);
  EXPECT_EQ(client_events_[1][client_events_[1].size() - 2].data, Message(7, 20));
  EXPECT_EQ(client_events_[1].back().cause, DisconnectCause::ServerRequest);
  // Keeps servicing for a while to show that the server's own request produces no event on the
  // server; the count stays at the one from the first client.
  PumpUntil([] { return false; }, std::chrono::milliseconds(100));
  EXPECT_EQ(Count(server_events_, Kind::Disconnected), 1u);
  EXPECT_EQ(server_->connected_peers(), 0u);

  // A client that vanishes times out on the server.
  RawClient raw(server_->port());
  raw_.push_back(&raw);
  // Earlier connections are still in the list, so the new one is recognised by the count going up.
  size_t before = Count(server_events_, Kind::Connected);
  ASSERT_TRUE(PumpUntil(
      [&] { return raw.connected && Count(server_events_, Kind::Connected) == before + 1; }));
  // Stops the fixture from servicing the client that is about to go.
  raw_.clear();
  raw.Vanish();
  // The second one: the first came from the client that asked to leave.
  ASSERT_TRUE(PumpUntil([&] { return Count(server_events_, Kind::Disconnected) == 2; }));
  EXPECT_EQ(server_events_.back().cause, DisconnectCause::Timeout);
}

TEST_F(EnetTransportTest, ClientSeesTimeoutWhenTheServerVanishes) {
  StartServer();
  EnetClientOptions options = ClientOptions();
  options.timeout_min_ms = 200;
  options.timeout_max_ms = 400;
  size_t c = AddClient(options);
  ASSERT_TRUE(PumpUntil(
      [&] { return clients_[c]->connected() && Count(server_events_, Kind::Connected) == 1; }));
  server_.reset();
  // Gives the client something that needs an acknowledgement, so the missing server is noticed by
  // the short timeout set above.
  clients_[c]->Send(Channel::Reliable, Message(1, 10));  // unacknowledged from now on
  ASSERT_TRUE(PumpUntil([&] { return Count(client_events_[c], Kind::Disconnected) == 1; }));
  EXPECT_EQ(client_events_[c].back().cause, DisconnectCause::Timeout);
  EXPECT_TRUE(clients_[c]->closed());
}

TEST_F(EnetTransportTest, ConnectFailsWithoutAServerOrAnAddress) {
  StartServer();
  // Borrowed from a server that is then destroyed, which gives a port nobody listens on.
  const uint16_t port = server_->port();
  server_.reset();  // the port is now closed
  EnetClientOptions unreachable;
  unreachable.port = port;
  unreachable.timeout_min_ms = 200;
  unreachable.timeout_max_ms = 400;
  // The three cases fail at different points: no answer from the port, no port to connect to, and
  // a host name that cannot be resolved. All must look the same to the caller.
  EnetClientOptions no_port = unreachable;
  no_port.port = 0;
  EnetClientOptions bad_name = unreachable;
  bad_name.host = "no such host.invalid";
  for (const EnetClientOptions& options : {unreachable, no_port, bad_name}) {
    size_t c = AddClient(options);
    // A message queued before the failure must not lead to a further event: exactly one is
    // expected.
    clients_[c]->Send(Channel::Reliable, Message(1, 10));
    ASSERT_TRUE(PumpUntil([&] { return !client_events_[c].empty(); })) << options.host;
    ASSERT_EQ(client_events_[c].size(), 1u);
    EXPECT_EQ(client_events_[c][0].kind, Kind::Disconnected);
    EXPECT_EQ(client_events_[c][0].cause, DisconnectCause::ConnectFailed);
    EXPECT_TRUE(clients_[c]->closed());
  }
}

TEST_F(EnetTransportTest, PeerIdsAreNotReusedAndSendsToGoneIdsAreDropped) {
  EnetServerOptions options;
  options.max_clients = 1;  // the second connection must take the first one's ENet slot
  StartServer(options);
  std::vector<PeerId> first = ConnectClients(1);
  ASSERT_EQ(first.size(), 1u);
  server_->Disconnect(first[0]);
  // The only slot has to be free again before the next client tries to connect.
  ASSERT_TRUE(PumpUntil([&] { return clients_[0]->closed(); }));
  // This client becomes clients_[1]; the closed one keeps index 0.
  std::vector<PeerId> second = ConnectClients(1);
  ASSERT_EQ(second.size(), 1u);
  EXPECT_NE(first[0], second[0]);
  // A send naming the old id reaches nobody (and the packet nobody took is freed).
  server_->Send(first, Channel::Reliable, Message(1, 10));
  server_->Send(second, Channel::Reliable, Message(2, 10));
  server_->Flush();
  ASSERT_TRUE(PumpUntil([&] { return !Received(client_events_[1], Channel::Reliable).empty(); }));
  // Time for the message to the old id to arrive, had it been passed on to the client now in the
  // slot.
  PumpUntil([] { return false; }, std::chrono::milliseconds(50));
  EXPECT_EQ(Received(client_events_[1], Channel::Reliable), std::vector<Bytes>{Message(2, 10)});
  server_->Disconnect(first[0]);  // stale: no effect on the live client
  PumpUntil([] { return false; }, std::chrono::milliseconds(50));
  EXPECT_TRUE(clients_[1]->connected());
}

TEST_P(EnetServerSendTest, AnOversizedSendIsCountedAndLoggedPerReceiver) {
  EnetServerOptions options;
  options.batch = GetParam();
  options.max_message_size = 1000;
  std::vector<std::string> log;
  options.log = [&](LogLevel, std::string_view line) { log.emplace_back(line); };
  StartServer(options);
  std::vector<PeerId> ids = ConnectClients(2);
  ASSERT_EQ(ids.size(), 2u);
  // One byte over the limit, to two receivers: two dropped sends and 2 * 1001 = 2002 dropped
  // bytes, but a single log line.
  server_->Send(ids, Channel::Reliable, Message(1, 1001));
  server_->Send(ids, Channel::Reliable, Message(2, 1000));  // at the limit: goes
  server_->Flush();
  ASSERT_TRUE(PumpUntil([&] { return !Received(client_events_[1], Channel::Reliable).empty(); }));
  EXPECT_EQ(Received(client_events_[1], Channel::Reliable), std::vector<Bytes>{Message(2, 1000)});
  EXPECT_EQ(server_->stats().dropped_sends, 2u);
  EXPECT_EQ(server_->stats().dropped_bytes, 2002u);
  ASSERT_EQ(log.size(), 1u);
  EXPECT_NE(log[0].find("1001 bytes to 2 peer(s)"), std::string::npos) << log[0];
}

TEST_F(EnetTransportTest, DatagramsENetDropsUnreadAreCounted) {
  EnetServerOptions options;
  options.max_clients = 4;
  StartServer(options);
  std::vector<PeerId> ids = ConnectClients(1);
  ASSERT_EQ(ids.size(), 1u);
  // A plain UDP socket, since an ENet host would not send malformed datagrams.
  ENetSocket udp = enet_socket_create(ENET_SOCKET_TYPE_DATAGRAM);
  ASSERT_NE(udp, ENET_SOCKET_NULL);
  ENetAddress to{};
  enet_address_set_host_ip(&to, "127.0.0.1");
  to.port = server_->port();
  // Too short; a slot past the host's peers; slot 0 (the live client) from another address;
  // a free slot.
  const std::vector<Bytes> bad = {{0x01}, {0x00, 0x63, 0, 0}, {0x00, 0x00, 0, 0}, {0x00, 0x03, 0, 0}};
  for (const Bytes& d : bad) {
    ENetBuffer buffer{const_cast<uint8_t*>(d.data()), d.size()};
    ASSERT_EQ(enet_socket_send(udp, &to, &buffer, 1), static_cast<int>(d.size()));
  }
  // The wait ends at four or more; the equality after it catches a datagram counted twice.
  EXPECT_TRUE(PumpUntil([&] { return server_->stats().bad_datagrams >= bad.size(); }));
  EXPECT_EQ(server_->stats().bad_datagrams, bad.size());
  enet_socket_destroy(udp);
  // The client's own traffic is never counted.
  clients_[0]->Send(Channel::Reliable, Message(1, 10));
  clients_[0]->Flush();
  ASSERT_TRUE(PumpUntil([&] { return !Received(server_events_, Channel::Reliable).empty(); }));
  EXPECT_EQ(server_->stats().bad_datagrams, bad.size());
}

TEST_F(EnetTransportTest, HostilePacketsDeliverTheirGoodPrefixAndHarmNoOne) {
  EnetServerOptions options;
  options.max_message_size = 1000;
  StartServer(options);
  // This client shares the server with the misbehaving one and must not be affected by it.
  std::vector<PeerId> good = ConnectClients(1);
  RawClient raw(server_->port());
  raw_.push_back(&raw);
  ASSERT_TRUE(
      PumpUntil([&] { return raw.connected && Count(server_events_, Kind::Connected) == 2; }));
  // Drops the connection events, so what follows holds only the outcome of the packets below.
  server_events_.clear();
  const std::vector<Bytes> packets = {
      {},                                      // empty
      {9, 1, 2, 3},                            // unknown kind
      {framing::kSingle},                      // no message
      {framing::kBatch, 2, 'a', 'b', 9, 'c'},  // "ab", then a frame past the end
      {framing::kBatch, 1, 'd', 0, 1, 'e'},    // "d", then a zero length
      {framing::kBatch, 0xE9, 0x07, 'x'},      // a frame of 1001 bytes: over the limit
      {framing::kSingle, 'f'},
  };
  for (const Bytes& p : packets) raw.SendRaw(p);
  // The kind byte and a message of 1001 bytes, one over the limit.
  Bytes oversized(1 + 1001, 'z');
  oversized[0] = framing::kSingle;
  raw.SendRaw(oversized);
  clients_[0]->Send(Channel::Reliable, Message(3, 10));
  clients_[0]->Flush();
  // Four in all: "ab", "d" and "f" from the raw client and one message from the good one.
  ASSERT_TRUE(PumpUntil([&] { return Received(server_events_, Channel::Reliable).size() >= 4; }));
  // Allows anything that should have been dropped to turn up.
  PumpUntil([] { return false; }, std::chrono::milliseconds(50));
  std::vector<Bytes> from_raw, from_good;
  for (const TransportEvent& e : server_events_) {
    if (e.kind != Kind::Received) continue;
    (e.peer == good[0] ? from_good : from_raw).push_back(e.data);
  }
  EXPECT_EQ(from_raw, (std::vector<Bytes>{{'a', 'b'}, {'d'}, {'f'}}));
  EXPECT_EQ(from_good, std::vector<Bytes>{Message(3, 10)});
  // Seven of the eight raw packets; only the one carrying "f" is well formed. A packet counts even
  // if its first frames were delivered.
  EXPECT_EQ(server_->stats().malformed_packets, 7u);
  // Malformed packets are dropped without ending the connection.
  EXPECT_EQ(Count(server_events_, Kind::Disconnected), 0u);
}

TEST_F(EnetTransportTest, ClientDropsTheRestOfHostileServerPackets) {
  // A raw ENet server plays the hostile end.
  ENetAddress address{};
  enet_address_set_host_ip(&address, "127.0.0.1");
  address.port = 0;
  ENetHost* host = enet_host_create(&address, 4, 2, 0, 0);
  ASSERT_NE(host, nullptr);
  ENetAddress bound{};
  // Port 0 let the system choose, so the real port is read back from the socket.
  enet_socket_get_address(host->socket, &bound);
  EnetClientOptions options;
  options.port = bound.port;
  options.max_message_size = 100;
  EnetClientTransport client(options);
  std::vector<TransportEvent> events;
  ENetPeer* peer = nullptr;
  // Stands in for PumpUntil, which knows only the fixture's own server. The service call waits up
  // to a millisecond, which paces the loop; the peer is learned from the connect event.
  auto pump = [&](const std::function<bool()>& done) {
    const auto deadline = Clock::now() + kDeadline;
    while (!done() && Clock::now() < deadline) {
      ENetEvent event;
      while (enet_host_service(host, &event, 1) > 0) {
        if (event.type == ENET_EVENT_TYPE_CONNECT) peer = event.peer;
        if (event.type == ENET_EVENT_TYPE_RECEIVE) enet_packet_destroy(event.packet);
      }
      client.Poll(events);
    }
    return done();
  };
  ASSERT_TRUE(pump([&] { return peer != nullptr && client.connected(); }));
  const std::vector<Bytes> packets = {
      {framing::kBatch, 1, 'a', 0x80},  // "a", then a truncated varint
      {framing::kBatch, 101},           // over the limit (and past the end)
      {3},                              // unknown kind
      {framing::kBatch, 1, 'b', 1, 'c'},
  };
  for (const Bytes& p : packets) {
    enet_peer_send(peer, 0, enet_packet_create(p.data(), p.size(), ENET_PACKET_FLAG_RELIABLE));
  }
  enet_host_flush(host);
  // "a" comes from a packet that breaks off after it, "b" and "c" from the intact one at the end.
  ASSERT_TRUE(pump([&] { return Received(events, Channel::Reliable).size() == 3; }));
  EXPECT_EQ(Received(events, Channel::Reliable), (std::vector<Bytes>{{'a'}, {'b'}, {'c'}}));
  // All but the last packet, and the client stays connected through them.
  EXPECT_EQ(client.stats().malformed_packets, 3u);
  EXPECT_TRUE(client.connected());
  enet_host_destroy(host);
}

TEST_F(EnetTransportTest, OneAddressHoldsOnlyItsShareOfPeers) {
  EnetServerOptions options;
  options.max_clients = 8;
  options.max_peers_per_address = 3;
  StartServer(options);
  // Five clients from one address: there are slots for eight, so only the limit per address can
  // hold some of them back.
  for (int i = 0; i < 5; ++i) AddClient();
  ASSERT_TRUE(PumpUntil([&] { return Count(server_events_, Kind::Connected) >= 3; }));
  // The others' handshakes are ignored: nothing more connects while they keep trying.
  PumpUntil([] { return false; }, std::chrono::milliseconds(500));
  EXPECT_EQ(Count(server_events_, Kind::Connected), 3u);
  EXPECT_EQ(server_->connected_peers(), 3u);
  for (const TransportEvent& e : server_events_)
    if (e.kind == Kind::Connected) {
      EXPECT_EQ(e.address, "127.0.0.1");
    }
}

TEST_F(EnetTransportTest, UnreadBytesAreReportedAndDroppedWithThePeer) {
  StartServer();
  RawClient raw(server_->port());
  raw_.push_back(&raw);
  ASSERT_TRUE(PumpUntil([&] { return raw.connected && Count(server_events_, Kind::Connected); }));
  // The connection is the only event so far, so the last one names the new peer.
  const PeerId id = server_events_.back().peer;
  raw_.clear();  // stops reading and acknowledging
  const PeerId ids[] = {id};
  // 300 messages of 1000 bytes to a peer that no longer answers.
  for (uint32_t i = 0; i < 300; ++i) server_->Send(ids, Channel::Reliable, Message(i, 1000));
  server_->Flush();
  PumpUntil([] { return false; }, std::chrono::milliseconds(100));
  // Bytes already put on the wire still count until they are acknowledged, so the sum stays at
  // 300,000 or more even after a flush and 100 ms of servicing.
  EXPECT_GE(server_->QueuedBytes(id), 300u * 1000);
  raw_.push_back(&raw);  // reads again: the backlog drains
  EXPECT_TRUE(PumpUntil([&] { return server_->QueuedBytes(id) == 0; }));
  raw_.clear();
  for (uint32_t i = 0; i < 100; ++i) server_->Send(ids, Channel::Reliable, Message(i, 1000));
  server_->Flush();
  EXPECT_GT(server_->QueuedBytes(id), 0u);
  // Takes effect in the call itself: without any pumping in between, the backlog is gone and the
  // peer is no longer counted.
  server_->DisconnectNow(id);
  EXPECT_EQ(server_->QueuedBytes(id), 0u);
  EXPECT_EQ(server_->connected_peers(), 0u);
}

}  // namespace
}  // namespace room

namespace room {
namespace {

TEST_F(EnetTransportTest, AClientKnowsItsRoundTripOnlyOnceConnected) {
  StartServer();
  AddClient();
  // A negative value stands for "not known", so callers have to check the sign before using it.
  EXPECT_LT(clients_[0]->RoundTripSeconds(), 0) << "connecting: not known yet";
  ASSERT_TRUE(PumpUntil([&] { return clients_[0]->connected(); }));
  const double rtt = clients_[0]->RoundTripSeconds();
  EXPECT_GE(rtt, 0);
  EXPECT_LT(rtt, 1.0) << "127.0.0.1";
}

}  // namespace
TEST_F(EnetTransportTest, AClientSendsFromTheLocalAddressItIsGiven) {
  StartServer();
  const struct {
    const char* bind;
    const char* seen;  // the peer's address on the server
  } cases[] = {{"", "127.0.0.1"}, {"127.0.0.2", "127.0.0.2"}, {"127.0.0.3", "127.0.0.3"}};
  for (const auto& c : cases) {
    EnetClientOptions options = ClientOptions();
    options.bind_host = c.bind;
    AddClient(options);
    // Nothing has been pumped since AddClient, so the new connection is not in this count yet.
    const size_t before = Count(server_events_, Kind::Connected);
    ASSERT_TRUE(PumpUntil([&] { return Count(server_events_, Kind::Connected) > before; })) << c.bind;
    for (const TransportEvent& e : server_events_) {
      // Looks up the connect event of the peer that arrived last, which is this case's client.
      if (e.kind == Kind::Connected && e.peer == server_events_.back().peer) {
        EXPECT_EQ(e.address, c.seen) << c.bind;
      }
    }
  }
  EnetClientOptions bad = ClientOptions();
  bad.bind_host = "not an address";
  const size_t i = AddClient(bad);
  // An address that cannot be bound shows up as an event from Poll, like any other failed
  // connection.
  ASSERT_TRUE(PumpUntil([&] { return !client_events_[i].empty(); }));
  EXPECT_EQ(client_events_[i].front().cause, DisconnectCause::ConnectFailed);
}

// Batched, what a peer sent is acknowledged in the flush after it is read, in the datagram of
// that peer's batch when it has one (which then leaves whatever the peer's share); nothing
// is acknowledged on its own in the read itself.
TEST_F(EnetTransportTest, BatchedAcknowledgementsRideInTheSendersBatch) {
  struct Case {
    const char* name;
    std::vector<size_t> relay_to;  // clients the server answers the sender's message to
    uint64_t datagrams;            // the server sends from its read through the flush
  };
  const std::vector<Case> cases = {
      {"nothing to send", {}, 1},        // the acknowledgement alone
      {"to the sender", {0}, 1},         // riding in the sender's batch
      {"to another", {1}, 1},            // the other's batch waits for its share
      {"to both", {0, 1}, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RestartBatched();
    std::vector<PeerId> ids = ConnectClients(2);
    ASSERT_EQ(ids.size(), 2u);
    // Acknowledgements left over from connecting would otherwise add to the datagram counts below.
    PumpUntil([] { return false; }, std::chrono::milliseconds(100));  // handshakes settle
    clients_[0]->Send(Channel::Reliable, Message(7, 40));
    clients_[0]->Flush();
    // Waits until the client's datagram is there but does not read it, so the counters can be
    // noted before Poll does.
    ASSERT_TRUE(server_->Wait(std::chrono::seconds(2)));
    const EnetTransportStats before = server_->stats();
    server_events_.clear();
    server_->Poll(server_events_);
    ASSERT_EQ(Received(server_events_, Channel::Reliable), std::vector<Bytes>{Message(7, 40)});
    // Reading alone sends nothing; the acknowledgement is held back for the flush.
    EXPECT_EQ(server_->stats().datagrams_out, before.datagrams_out);
    EXPECT_EQ(server_->stats().datagrams_in, before.datagrams_in + 1);  // its own markers aside
    // The text of the message depends on its receiver, and its size of 30 leaves room for the
    // acknowledgement in the same datagram.
    for (size_t to : c.relay_to)
      server_->Send(std::vector<PeerId>{ids[to]}, Channel::Reliable, Message(8 + to, 30));
    server_->FlushShare(999, 1000);  // a share with neither client in it
    // One in each case. For "to another" it is the acknowledgement alone, as the other client's
    // batch is still held; for "to both" it is the sender's batch with the acknowledgement in it.
    EXPECT_EQ(server_->stats().datagrams_out - before.datagrams_out, c.datagrams);
    const bool to_sender = std::count(c.relay_to.begin(), c.relay_to.end(), 0u) > 0;
    const bool to_other = std::count(c.relay_to.begin(), c.relay_to.end(), 1u) > 0;
    if (to_sender) {
      ASSERT_TRUE(PumpUntil([&] { return !Received(client_events_[0], Channel::Reliable).empty(); }));
    }
    if (to_other) {
      // Shows that the other client's batch really waits: nothing arrives in 100 ms, and the full
      // flush then delivers it.
      PumpUntil([] { return false; }, std::chrono::milliseconds(100));
      EXPECT_TRUE(Received(client_events_[1], Channel::Reliable).empty());
      server_->Flush();
      ASSERT_TRUE(PumpUntil([&] { return !Received(client_events_[1], Channel::Reliable).empty(); }));
    }
  }
}

// A UDP relay between the clients and the server that holds every datagram for a one-way
// delay and drops a share of them, both ways; serviced from the test's pump.
class LossyLink {
 public:
  // Opens the socket the clients talk to and reads back the port the system gave it; the server's
  // address is fixed to loopback.
  LossyLink(uint16_t server_port, std::chrono::milliseconds delay, double loss, uint32_t seed)
      : delay_(delay), loss_(loss), random_(seed) {
    server_.sin_family = AF_INET;
    server_.sin_port = htons(server_port);
    server_.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    front_ = OpenSocket();
    sockaddr_in bound{};
    socklen_t length = sizeof bound;
    getsockname(front_, reinterpret_cast<sockaddr*>(&bound), &length);
    port_ = ntohs(bound.sin_port);
  }
  ~LossyLink() {
    close(front_);
    for (auto& c : clients_) close(c.back);
  }
  uint16_t port() const { return port_; }
  uint64_t dropped() const { return dropped_; }

  // Takes in what clients sent, then what the server sent, and finally forwards the datagrams
  // whose delay is over. It never blocks, so the test has to call it in every round; otherwise the
  // delay grows beyond the one asked for.
  void Service() {
    const auto now = Clock::now();
    uint8_t buffer[2048];
    sockaddr_in from{};
    socklen_t length = sizeof from;
    // recvfrom overwrites length with the size of the address it stored, so it is set again for
    // each call.
    for (ssize_t n; (n = recvfrom(front_, buffer, sizeof buffer, 0,
                                  reinterpret_cast<sockaddr*>(&from), &length)) > 0;
         length = sizeof from) {
      // Each client is passed on from a socket of its own, so the server sees separate source
      // ports and its answers can be told apart.
      Hold(Back(from), server_, buffer, static_cast<size_t>(n), now);
    }
    for (auto& c : clients_) {
      for (ssize_t n; (n = recv(c.back, buffer, sizeof buffer, 0)) > 0;)
        Hold(front_, c.address, buffer, static_cast<size_t>(n), now);
    }
    // The delay is constant and the clock never runs backwards, so the queue is ordered by due
    // time and looking at the front is enough.
    while (!held_.empty() && held_.front().due <= now) {
      const Held& h = held_.front();
      sendto(h.socket, h.data.data(), h.data.size(), 0,
             reinterpret_cast<const sockaddr*>(&h.to), sizeof h.to);
      held_.pop_front();
    }
  }

 private:
  struct Client {
    sockaddr_in address;
    int back;  // the client's own socket toward the server
  };
  struct Held {
    Clock::time_point due;
    int socket;
    sockaddr_in to;
    Bytes data;
  };
  // Non-blocking, so the receive loops end when a socket is empty. The port is left at zero, which
  // lets the system choose one.
  static int OpenSocket() {
    const int fd = socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK, 0);
    sockaddr_in any{};
    any.sin_family = AF_INET;
    any.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(fd, reinterpret_cast<const sockaddr*>(&any), sizeof any);
    return fd;
  }
  // Finds the client by address and port, and opens a socket for it when its first datagram
  // arrives.
  int Back(const sockaddr_in& client) {
    for (auto& c : clients_) {
      if (c.address.sin_port == client.sin_port && c.address.sin_addr.s_addr == client.sin_addr.s_addr)
        return c.back;
    }
    clients_.push_back({client, OpenSocket()});
    return clients_.back().back;
  }
  void Hold(int socket, const sockaddr_in& to, const uint8_t* data, size_t size,
            Clock::time_point now) {
    // The draw is at least 0 and below 1, so a loss of 0 drops nothing and 0.1 drops about one in
    // ten. It is made once per datagram, in either direction.
    if (std::uniform_real_distribution<double>(0, 1)(random_) < loss_) {
      dropped_++;
      return;
    }
    held_.push_back({now + delay_, socket, to, Bytes(data, data + size)});
  }

  std::chrono::milliseconds delay_;
  double loss_;
  std::mt19937 random_;
  sockaddr_in server_{};
  int front_ = -1;
  uint16_t port_ = 0;
  std::vector<Client> clients_;
  // In order of due time; Service relies on this.
  std::deque<Held> held_;
  uint64_t dropped_ = 0;
};

// The batched relay as the server loop runs it (read, answer, flush one share of four per
// round) over a link of 150 ms one way: every message reaches every other member, once and
// in order, with and without loss, the acknowledgements riding in the batches.
TEST_F(EnetTransportTest, BatchedRelayLosesNothingAt150MsOneWayAndUnderLoss) {
  for (double loss : {0.0, 0.1}) {
    SCOPED_TRACE(loss);
    RestartBatched();
    LossyLink link(server_->port(), std::chrono::milliseconds(150), loss, 19);
    constexpr size_t kClients = 4;
    constexpr uint32_t kMessages = 40;
    EnetClientOptions client = ClientOptions();
    // Connects to the link instead of the server, so all traffic passes through the delay and the
    // loss.
    client.port = link.port();
    // Filled in the order the connections complete, which need not be the order of the clients.
    std::vector<PeerId> ids;
    for (size_t i = 0; i < kClients; ++i) AddClient(client);
    uint32_t share = 0, sent = 0;
    // Each receiver's messages by sender, in arrival order.
    auto got = [&](size_t c) {
      // Rebuilt from all events on each call. The first payload byte is the sender's index and the
      // second the message number, so both have to fit in a byte.
      std::vector<std::vector<uint32_t>> from(kClients);
      for (const Bytes& b : Received(client_events_[c], Channel::Reliable))
        from[b[0]].push_back(b[1]);
      return from;
    };
    auto complete = [&] {
      // Needs 40 messages from each of the three others at every receiver, 4 * 3 * 40 = 480
      // deliveries.
      for (size_t c = 0; c < kClients; ++c)
        for (size_t s = 0; s < kClients; ++s)
          if (s != c && got(c)[s].size() < kMessages) return false;
      return true;
    };
    auto next_send = Clock::now();
    // This loop has its own deadline because it does the work of the pump itself: the link needs
    // servicing and the server has to answer between read and flush.
    const auto deadline = Clock::now() + std::chrono::seconds(60);
    while (!complete()) {
      ASSERT_LT(Clock::now(), deadline) << "dropped " << link.dropped();
      link.Service();
      server_->Wait(std::chrono::microseconds(500));
      // Marks where the new events begin, so that no message is relayed twice.
      const size_t seen = server_events_.size();
      server_->Poll(server_events_);
      for (size_t e = seen; e < server_events_.size(); ++e) {
        const TransportEvent& ev = server_events_[e];
        if (ev.kind == Kind::Connected) ids.push_back(ev.peer);
        if (ev.kind != Kind::Received) continue;
        // Everyone except the sender, which is why each client must end up with nothing from
        // itself.
        std::vector<PeerId> others;
        for (PeerId id : ids)
          if (id != ev.peer) others.push_back(id);
        server_->Send(others, Channel::Reliable, ev.data);
      }
      // One share per round, so a given peer's batch may wait up to four rounds unless it leaves
      // earlier with an acknowledgement.
      server_->FlushShare(share, 4);
      share = (share + 1) % 4;
      for (size_t i = 0; i < kClients; ++i) clients_[i]->Poll(client_events_[i]);
      // Messages start only when all are connected; one relayed earlier would miss the clients
      // still joining, and the run could never complete.
      bool all_connected = ids.size() == kClients;
      for (auto& c : clients_) all_connected = all_connected && c->connected();
      // Every 10 ms, each client raises its next message: [sender, number].
      if (all_connected && sent < kMessages && Clock::now() >= next_send) {
        for (size_t i = 0; i < kClients; ++i)
          clients_[i]->Send(Channel::Reliable, Bytes{static_cast<uint8_t>(i),
                                                     static_cast<uint8_t>(sent), 1, 2, 3});
        ++sent;
        next_send = Clock::now() + std::chrono::milliseconds(10);
      }
    }
    for (size_t c = 0; c < kClients; ++c) {
      for (size_t s = 0; s < kClients; ++s) {
        if (s == c) continue;
        std::vector<uint32_t> in_order(kMessages);
        for (uint32_t n = 0; n < kMessages; ++n) in_order[n] = n;
        // Comparing with the full sequence 0 to 39 finds a repeated or swapped message as well as
        // a missing one.
        EXPECT_EQ(got(c)[s], in_order) << "receiver " << c << " sender " << s;
      }
      EXPECT_TRUE(got(c)[c].empty());
    }
    if (loss > 0) {
      // Without this the lossy case could pass on a link that dropped nothing.
      EXPECT_GT(link.dropped(), 0u);
    }
    // Neither the 300 ms round trip nor the loss may make the server give up on a client.
    EXPECT_EQ(server_->stats().disconnects, 0u);
  }
}

}  // namespace room
