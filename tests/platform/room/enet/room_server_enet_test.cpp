// room::Server over the ENet server transport, driven by protocol clients over the ENet client
// transport on 127.0.0.1: the path a game client and prophunt-server take, batched or not.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/room/client.h"
#include "platform/room/enet/enet_client_transport.h"
#include "platform/room/enet/enet_server_transport.h"
#include "platform/room/protocol.h"
#include "platform/room/server.h"

namespace room {
namespace {

using Clock = std::chrono::steady_clock;

// Records what one connection receives, so that tests can wait on the fields and compare them
// afterwards.
struct ProtocolClient {
  std::unique_ptr<EnetClientTransport> transport;
  std::vector<TransportEvent> events;
  size_t seen = 0;  // events handled so far
  bool welcomed = false;
  bool disconnected = false;
  DisconnectCause cause = DisconnectCause::None;
  // Stays 0 until JoinedRoom arrives; Join waits for it to change.
  int32_t actor = 0;
  std::vector<MessageType> types;
  struct Relay {
    uint8_t code;
    int32_t sender;
  };
  std::vector<Relay> relays;
  std::vector<Bytes> payloads;
  std::vector<int32_t> left;

  // Flushes at once, so each message leaves by itself. A test that wants several queued together
  // calls the transport's Send directly and flushes once at the end.
  void Send(const Bytes& message) {
    transport->Send(Channel::Reliable, message);
    transport->Flush();
  }

  // Handles the events that came in since the last call. The list is never cleared, so seen marks
  // where to resume. A failed ASSERT returns before seen advances, so the next call meets the same
  // event again.
  void Pump() {
    transport->Poll(events);
    for (; seen < events.size(); ++seen) {
      const TransportEvent& e = events[seen];
      if (e.kind == TransportEvent::Kind::Disconnected) {
        disconnected = true;
        cause = e.cause;
      }
      // An empty message has no type byte, and both e.data[0] and subspan(1) below need one.
      if (e.kind != TransportEvent::Kind::Received || e.data.empty()) continue;
      auto type = static_cast<MessageType>(e.data[0]);
      types.push_back(type);
      Reader r(std::span<const uint8_t>(e.data).subspan(1));
      if (type == MessageType::Welcome) welcomed = true;
      if (type == MessageType::JoinedRoom) {
        JoinedRoomMsg m;
        ASSERT_TRUE(DecodeJoinedRoom(r, {}, m));
        actor = m.local_actor;
      }
      if (type == MessageType::EventRelay) {
        EventRelayView v;
        ASSERT_TRUE(DecodeEventRelay(r, {}, v));
        payloads.emplace_back(v.payload.begin(), v.payload.end());
        // Pushed together with the payload, so relays[i] and payloads[i] describe the same event.
        relays.push_back({v.code, v.sender});
      }
      if (type == MessageType::ActorLeft) left.push_back(r.I32());
    }
  }
};

// The parameter chooses the mode: true batches in the transport and leaves flushing to PumpUntil,
// false has the server flush on each service.
class RoomServerOverEnet : public ::testing::TestWithParam<bool> {
 protected:
  void SetUp() override {
    EnetServerOptions options;
    options.batch = GetParam();
    std::string error;
    auto transport = EnetServerTransport::Create(options, &error);
    ASSERT_NE(transport, nullptr) << error;
    // Keeps a plain pointer before ownership moves into the server; it is usable only as long as
    // server_ keeps the transport alive.
    transport_ = transport.get();
    ServerOptions server_options;
    // The opposite of options.batch, so in either mode exactly one side does the flushing.
    server_options.flush_each_service = !GetParam();
    // Kept low so that the ten malformed messages of the garbage test go well past it.
    server_options.max_strikes = 5;
    server_options.log = [](LogLevel, std::string_view) {};
    server_ = std::make_unique<Server>(std::move(transport), server_options);
  }

  // The returned reference survives later calls: the vector may move its unique_ptrs as it grows,
  // but not the clients they point to.
  ProtocolClient& AddClient() {
    EnetClientOptions options;
    options.port = transport_->port();
    clients_.push_back(std::make_unique<ProtocolClient>());
    clients_.back()->transport = std::make_unique<EnetClientTransport>(options);
    return *clients_.back();
  }

  // Services server and clients (flushing batches as the server app does) until `done`.
  bool PumpUntil(const std::function<bool()>& done) {
    // The deadline runs on real time, while now_ is a made-up clock that gains one millisecond per
    // pass. A stuck test therefore ends after about ten seconds, whatever the server's clock says.
    const auto deadline = Clock::now() + std::chrono::seconds(10);
    while (!done()) {
      if (Clock::now() > deadline) return false;
      transport_->Wait(std::chrono::microseconds(500));
      now_ += 0.001;
      server_->Service(now_);
      // Comes after Service and before the clients are pumped, so that replies just queued are
      // sent in this pass. Without it, batched replies would have no flush from this loop.
      if (GetParam()) transport_->Flush();
      for (auto& c : clients_) c->Pump();
    }
    return true;
  }

  // Connects, says hello and enters room `name` (the first creates it).
  ProtocolClient& Join(const std::string& name, const std::string& nickname) {
    ProtocolClient& c = AddClient();
    // EXPECT rather than ASSERT, because ASSERT can't be used in a function that returns a value.
    // After a timeout the function therefore carries on, and later steps may fail too.
    EXPECT_TRUE(PumpUntil([&] { return c.transport->connected(); }));
    Bytes out;
    EncodeHello(HelloMsg{kProtocolVersion, "test", "eu", nickname, ""}, out);
    c.Send(out);
    EXPECT_TRUE(PumpUntil([&] { return c.welcomed; }));
    out.clear();
    // Decides by the server's total room count, not by the name, so a test using this helper must
    // keep to a single room.
    if (server_->Counters().rooms == 0) {
      CreateRoomMsg create;
      create.name = name;
      EncodeCreateRoom(create, out);
    } else {
      EncodeJoinRoom(name, out);
    }
    c.Send(out);
    EXPECT_TRUE(PumpUntil([&] { return c.actor != 0; }));
    return c;
  }

  EnetServerTransport* transport_ = nullptr;
  std::unique_ptr<Server> server_;
  std::vector<std::unique_ptr<ProtocolClient>> clients_;
  double now_ = 0;
};

// Queues 50 events and flushes once. Each payload is 100 bytes filled with its index, so a lost,
// repeated or swapped event makes the comparison with sent fail.
TEST_P(RoomServerOverEnet, EventsReachOthersInOrderStampedWithTheSender) {
  ProtocolClient& a = Join("r", "a");
  ProtocolClient& b = Join("r", "b");
  ProtocolClient& c = Join("r", "c");
  ASSERT_EQ(server_->Counters().clients, 3u);
  std::vector<Bytes> sent;
  for (int i = 0; i < 50; ++i) {
    Value payload = MakeArray(Bytes(100, static_cast<uint8_t>(i)));
    Bytes out;
    EncodeRaiseEvent(7, Receivers::Others, payload, out);
    a.transport->Send(Channel::Reliable, out);
    sent.push_back(Encode(payload));
  }
  a.transport->Flush();
  ASSERT_TRUE(PumpUntil([&] { return b.payloads.size() == 50 && c.payloads.size() == 50; }));
  for (ProtocolClient* r : {&b, &c}) {
    EXPECT_EQ(r->payloads, sent);
    for (const ProtocolClient::Relay& v : r->relays) {
      EXPECT_EQ(v.sender, a.actor);
      EXPECT_EQ(v.code, 7);
    }
  }
  // Receivers::Others leaves out the sender. By now both other clients have had all 50 events.
  EXPECT_TRUE(a.payloads.empty());
}

TEST_P(RoomServerOverEnet, AGarbageSenderIsKickedAndTheRoomCarriesOn) {
  ProtocolClient& a = Join("r", "a");
  ProtocolClient& bad = Join("r", "bad");
  // The type byte is valid but the single byte after it doesn't make a whole event, so each
  // message counts as malformed.
  for (int i = 0; i < 10; ++i) bad.Send(Bytes{static_cast<uint8_t>(MessageType::RaiseEvent), 1});
  // Waits for both ends, since the kicked client and the remaining one learn of it through
  // separate connections.
  ASSERT_TRUE(PumpUntil([&] { return bad.disconnected && a.left.size() == 1; }));
  EXPECT_EQ(bad.cause, DisconnectCause::ServerRequest);
  EXPECT_EQ(bad.types.back(), MessageType::Kick);
  EXPECT_EQ(a.left[0], bad.actor);
  // With a limit of five strikes the sixth bad message brings the kick. A lower bound is used
  // because the other four may or may not be counted.
  EXPECT_GE(server_->Counters().rejected[static_cast<size_t>(RejectReason::Malformed)], 6u);
  EXPECT_EQ(server_->Counters().kicked, 1u);

  // A newcomer joins the same room and raises an event, which shows that the kick left the room
  // working.
  ProtocolClient& b = Join("r", "b");
  Bytes out;
  EncodeRaiseEvent(1, Receivers::Others, MakeArray(int32_t{5}), out);
  b.Send(out);
  ASSERT_TRUE(PumpUntil([&] { return a.payloads.size() == 1; }));
  EXPECT_EQ(a.relays[0].sender, b.actor);
}

TEST_P(RoomServerOverEnet, ALeaverIsAnnouncedToTheRoom) {
  ProtocolClient& a = Join("r", "a");
  ProtocolClient& b = Join("r", "b");
  b.transport->Disconnect();
  ASSERT_TRUE(PumpUntil([&] { return a.left.size() == 1; }));
  EXPECT_EQ(a.left[0], b.actor);
  EXPECT_EQ(server_->Counters().clients, 1u);
  // Only the leaver's connection ends; the one that stayed must not be dropped along with it.
  EXPECT_FALSE(a.disconnected);
}

TEST_P(RoomServerOverEnet, WhatAClientSentJustBeforeItDisconnectsStillArrives) {
  ProtocolClient& watcher = Join("r", "w");
  EnetClientOptions options;
  options.port = transport_->port();
  // Each sender raises one event and drops its connection in the same breath, as a player
  // does who reports something and quits; it is serviced on afterwards, as a client is.
  constexpr int kSenders = 12;
  for (int i = 0; i < kSenders; ++i) {
    Client sender([options] { return std::make_unique<EnetClientTransport>(options); });
    sender.SetLogSink([](LogLevel, std::string_view) {});
    sender.Settings().app_version = "test";
    sender.Settings().region = "eu";
    sender.Service(now_);
    ASSERT_TRUE(sender.ConnectUsingSettings());
    ASSERT_TRUE(PumpUntil([&] {
      // This client isn't in clients_, so PumpUntil doesn't service it; the condition has to do so
      // on every pass.
      sender.Service(now_);
      return sender.State() == ClientState::ConnectedToMaster;
    }));
    ASSERT_TRUE(sender.JoinRoom("r"));
    ASSERT_TRUE(PumpUntil([&] {
      sender.Service(now_);
      return sender.InRoom();
    }));
    ASSERT_TRUE(sender.RaiseEvent(static_cast<uint8_t>(10 + i), Value(int32_t{i})));
    // No Service call comes between raising the event and disconnecting, which is the case under
    // test.
    sender.Disconnect();
    // Taken before pumping starts again, so this sender's departure can't be missed. Waiting for
    // it also ends each round before the next sender joins, which fixes the order of the codes.
    const size_t left = watcher.left.size();
    ASSERT_TRUE(PumpUntil([&] {
      sender.Service(now_);
      return watcher.left.size() > left;
    }));
  }
  std::vector<uint8_t> codes;
  for (const auto& r : watcher.relays) codes.push_back(r.code);
  std::vector<uint8_t> expected;
  for (int i = 0; i < kSenders; ++i) expected.push_back(static_cast<uint8_t>(10 + i));
  // Compares the whole list, 10 to 21 in order, so one lost or repeated event is enough to fail.
  EXPECT_EQ(codes, expected);
}

// Runs each test twice, once per mode, with the mode as the name suffix.
INSTANTIATE_TEST_SUITE_P(Modes, RoomServerOverEnet, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "Batched" : "Unbatched"; });

}  // namespace
}  // namespace room
