// prophunt-server's event loop on its own thread, as the executable runs it: a real client over
// ENet, the metrics endpoint over HTTP, and the shutdown every client must hear.
#include <gtest/gtest.h>
#include <httplib.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <thread>

#include "platform/room/enet/enet_client_transport.h"
#include "platform/room/protocol.h"
#include "server/server_loop.h"

namespace {

using Clock = std::chrono::steady_clock;

// The parameter is the send interval in milliseconds, so every test runs once for each value
// listed at the end.
class ServerLoopTest : public ::testing::TestWithParam<int> {
 protected:
  void SetUp() override {
    prophunt_server::ServerConfig config;
    config.bind = "127.0.0.1";
    config.port = 0;
    config.metrics_port = 0;
    config.send_interval_ms = GetParam();
    // Called after the defaults are set and before the loop is created, so an override has the
    // last word. SetUp runs on a fully built object, which is why the virtual call reaches the
    // derived class.
    Configure(config);
    std::string error;
    loop_ = prophunt_server::ServerLoop::Create(config, &error);
    ASSERT_NE(loop_, nullptr) << error;
    thread_ = std::thread([this] { loop_->Run(stop_); });
  }
  virtual void Configure(prophunt_server::ServerConfig&) {}
  void TearDown() override {
    // The shutdown test has already stopped and joined by now. Setting the flag again is harmless
    // and the joinable check skips the second join.
    stop_.store(true);
    if (thread_.joinable()) thread_.join();
  }

  // Polls the client until `done` or a generous deadline.
  bool PumpUntil(room::EnetClientTransport& client, const std::function<bool()>& done) {
    const auto deadline = Clock::now() + std::chrono::seconds(10);
    while (!done()) {
      if (Clock::now() > deadline) return false;
      client.Wait(std::chrono::milliseconds(1));
      // Events pile up in events_ for the whole test, and nothing clears them. Conditions can
      // therefore wait for several messages that arrive in different rounds.
      client.Poll(events_);
    }
    return true;
  }
  // Looks through everything received so far, so once true it stays true. The empty check guards
  // the read of the type byte.
  bool Got(room::MessageType type) const {
    for (const room::TransportEvent& e : events_) {
      if (e.kind == room::TransportEvent::Kind::Received && !e.data.empty() &&
          e.data[0] == static_cast<uint8_t>(type)) {
        return true;
      }
    }
    return false;
  }
  // Gives an empty string if the request fails. The searches then find nothing and the loops
  // around them ask again.
  std::string Metrics() {
    httplib::Client http("127.0.0.1", loop_->metrics_port());
    auto response = http.Get("/metrics");
    return response && response->status == 200 ? response->body : std::string();
  }

  // Says hello and asks for room "r"; the answer comes with a later pump.
  static void SendHelloAndCreateRoom(room::EnetClientTransport& client) {
    // Only hands the messages over. Callers follow up with Flush and then pump for the answer.
    room::Bytes out;
    room::EncodeHello(room::HelloMsg{room::kProtocolVersion, "test", "", "me", ""}, out);
    client.Send(room::Channel::Reliable, out);
    out.clear();
    room::CreateRoomMsg create;
    create.name = "r";
    room::EncodeCreateRoom(create, out);
    client.Send(room::Channel::Reliable, out);
  }

  std::unique_ptr<prophunt_server::ServerLoop> loop_;
  std::atomic<bool> stop_{false};
  std::thread thread_;
  std::vector<room::TransportEvent> events_;
};

TEST_P(ServerLoopTest, ServesCountsAndTellsClientsOnShutdown) {
  room::EnetClientOptions options;
  options.port = loop_->port();
  room::EnetClientTransport client(options);
  ASSERT_TRUE(PumpUntil(client, [&] { return client.connected(); }));
  SendHelloAndCreateRoom(client);
  room::Bytes out;
  // Just the type byte with no body, which the server answers with Error and counts as malformed.
  // The client keeps its connection and room, as the figures below show.
  client.Send(room::Channel::Reliable,
              room::Bytes{static_cast<uint8_t>(room::MessageType::RaiseEvent)});
  client.Flush();
  ASSERT_TRUE(PumpUntil(
      client, [&] { return Got(room::MessageType::JoinedRoom) && Got(room::MessageType::Error); }));

  // The loop publishes a snapshot every 100 ms; wait for one that has seen all of it.
  std::string metrics;
  const auto deadline = Clock::now() + std::chrono::seconds(10);
  while (Clock::now() < deadline) {
    metrics = Metrics();
    if (metrics.find("prophunt_rejected_messages_total{reason=\"malformed\"} 1\n") !=
        std::string::npos)
      break;
    // Keeps the client's connection serviced while the test is busy with HTTP requests.
    client.Poll(events_);
  }
  EXPECT_NE(metrics.find("prophunt_clients 1\n"), std::string::npos) << metrics;
  EXPECT_NE(metrics.find("prophunt_rooms 1\n"), std::string::npos) << metrics;
  EXPECT_NE(metrics.find("prophunt_rejected_messages_total{reason=\"malformed\"} 1\n"),
            std::string::npos);
  // The sender was in room "r", so the broken message must not be counted under this reason as
  // well.
  EXPECT_NE(metrics.find("prophunt_rejected_messages_total{reason=\"not_in_room\"} 0\n"),
            std::string::npos);
  EXPECT_NE(metrics.find("# TYPE prophunt_messages_in_total counter\n"), std::string::npos);

  // Stopped while the client is still connected, to see what it is told. The Kick has to arrive
  // before the connection closes, and Disconnected has to be the last event.
  stop_.store(true);
  ASSERT_TRUE(PumpUntil(client, [&] { return client.closed(); }));
  EXPECT_TRUE(Got(room::MessageType::Kick));
  EXPECT_EQ(events_.back().kind, room::TransportEvent::Kind::Disconnected);
  EXPECT_EQ(events_.back().cause, room::DisconnectCause::ServerRequest);
  thread_.join();
}

TEST_P(ServerLoopTest, RefusedHellosAndTransportQueuesAreCounted) {
  room::EnetClientOptions options;
  options.port = loop_->port();
  room::EnetClientTransport client(options);
  ASSERT_TRUE(PumpUntil(client, [&] { return client.connected(); }));
  room::Bytes out;
  room::EncodeHello(room::HelloMsg{0, "test", "", "me", ""}, out);  // no such protocol
  client.Send(room::Channel::Reliable, out);
  client.Flush();
  ASSERT_TRUE(PumpUntil(client, [&] { return Got(room::MessageType::HelloRejected); }));
  std::string metrics;
  // The rejection can reach the client before the published figures include it, so scraping
  // repeats until the counter shows up.
  const auto deadline = Clock::now() + std::chrono::seconds(10);
  while (Clock::now() < deadline) {
    metrics = Metrics();
    if (metrics.find("prophunt_hellos_refused_total 1\n") != std::string::npos) break;
    client.Poll(events_);
  }
  EXPECT_NE(metrics.find("prophunt_hellos_refused_total 1\n"), std::string::npos) << metrics;
  // Counters that never moved must be published too, with the value 0.
  EXPECT_NE(metrics.find("prophunt_transport_dropped_sends_total 0\n"), std::string::npos);
  EXPECT_NE(metrics.find("# TYPE prophunt_transport_queued_commands gauge\n"), std::string::npos);
}

class RateLimitedLoopTest : public ServerLoopTest {
 protected:
  // Everything else stays as the base fixture set it, so message_rate is the limit that this test
  // runs into.
  void Configure(prophunt_server::ServerConfig& config) override { config.message_rate = 50; }
};

TEST_P(RateLimitedLoopTest, AFloodOfValidEventsIsKickedAndCountedByLimit) {
  room::EnetClientOptions options;
  options.port = loop_->port();
  room::EnetClientTransport client(options);
  ASSERT_TRUE(PumpUntil(client, [&] { return client.connected(); }));
  SendHelloAndCreateRoom(client);
  room::Bytes out;
  client.Flush();
  ASSERT_TRUE(PumpUntil(client, [&] { return Got(room::MessageType::JoinedRoom); }));
  // 300 events queued in one go against a rate of 50. Each is well formed and the sender is in a
  // room, so the limit is the only reason to refuse them.
  for (int i = 0; i < 300; ++i) {
    out.clear();
    room::EncodeRaiseEvent(1, room::Receivers::Others, room::Value(int32_t{i}), out);
    client.Send(room::Channel::Reliable, out);
  }
  client.Flush();
  ASSERT_TRUE(PumpUntil(client, [&] { return client.closed(); }));
  EXPECT_TRUE(Got(room::MessageType::Kick));
  // The counter has to read 1 for the one client that was cut off, not one for each event over the
  // limit.
  const std::string counted = "prophunt_limited_total{limit=\"message_rate\"} 1\n";
  std::string metrics;
  const auto deadline = Clock::now() + std::chrono::seconds(10);
  // The client is closed by now, so unlike the loops above this one has nothing to poll.
  while (Clock::now() < deadline && metrics.find(counted) == std::string::npos)
    metrics = Metrics();
  EXPECT_NE(metrics.find(counted), std::string::npos) << metrics;
  EXPECT_NE(metrics.find("prophunt_limited_total{limit=\"byte_rate\"} 0\n"), std::string::npos);
}

// The lambda turns the parameter into the test name's suffix: 0 gives "Every0ms" and 10 gives
// "Every10ms".
INSTANTIATE_TEST_SUITE_P(SendInterval, ServerLoopTest, ::testing::Values(0, 10),
                         [](const auto& info) {
                           return "Every" + std::to_string(info.param) + "ms";
                         });
// A derived fixture is a suite of its own and needs its own instantiation. The base class's tests
// are not repeated under the rate limit.
INSTANTIATE_TEST_SUITE_P(SendInterval, RateLimitedLoopTest, ::testing::Values(0, 10),
                         [](const auto& info) {
                           return "Every" + std::to_string(info.param) + "ms";
                         });

}  // namespace
