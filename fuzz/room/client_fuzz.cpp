// Arbitrary bytes as server messages to a Client that is connected and in a room with one
// networked object bound: a broken or hostile server must not crash the client. Input is a
// sequence of [u16 length][message bytes]; each message is preceded by a well-formed one
// when the first input byte is odd, so the fuzzer also mixes valid state changes in.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <deque>
#include <memory>

#include "platform/room/client.h"
#include "platform/room/protocol.h"

namespace {

struct Link {
  std::deque<room::TransportEvent> in;
};

class FakeClientTransport : public room::ClientTransport {
 public:
  explicit FakeClientTransport(std::shared_ptr<Link> link) : link_(std::move(link)) {}
  void Poll(std::vector<room::TransportEvent>& out) override {
    while (!link_->in.empty()) {
      out.push_back(std::move(link_->in.front()));
      link_->in.pop_front();
    }
  }
  void Send(room::Channel, std::span<const uint8_t>) override {}
  void Disconnect() override {}
  void Flush() override {}

 private:
  std::shared_ptr<Link> link_;
};

void Push(Link& link, room::TransportEvent::Kind kind, room::Bytes data = {}) {
  room::TransportEvent e{};
  e.kind = kind;
  e.data = std::move(data);
  link.in.push_back(std::move(e));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  auto link = std::make_shared<Link>();
  room::Client client([link] { return std::make_unique<FakeClientTransport>(link); });
  client.SetSpawner([](const room::NetworkObject&) {});
  client.SetDespawner([](const room::NetworkObject&) {});
  client.SetSceneLoader([](const std::string&) {});
  client.Settings().automatically_sync_scene = true;
  client.ConnectUsingSettings();
  Push(*link, room::TransportEvent::Kind::Connected);
  room::Bytes welcome;
  room::EncodeString(room::MessageType::Welcome, "eu", welcome);
  Push(*link, room::TransportEvent::Kind::Received, welcome);
  double now = 0.01;
  client.Service(now);
  client.CreateRoom("R", {});
  room::JoinedRoomMsg joined;
  joined.created = true;
  joined.name = "R";
  joined.local_actor = 1;
  joined.master_actor = 1;
  joined.actors = {{1, "me", ""}, {2, "other", ""}};
  room::Bytes j;
  room::EncodeJoinedRoom(joined, j);
  Push(*link, room::TransportEvent::Kind::Received, j);
  client.Service(now += 0.01);
  int32_t view = client.Instantiate("P", {}, {});
  client.BindView(view, room::ViewHandlers{[](const room::RemoteCallInfo&) {},
                                           [](room::SerializationStream& s) {
                                             if (s.IsWriting())
                                               s.SendNext(int32_t{1});
                                             else
                                               s.ReceiveNext();
                                           }});

  const bool mix = size > 0 && (data[0] & 1);
  size_t i = size > 0 ? 1 : 0;
  while (i + 2 <= size) {
    size_t len = data[i] | (size_t(data[i + 1]) << 8);
    i += 2;
    if (len > size - i) len = size - i;
    if (mix) {
      room::Bytes valid;
      room::EncodeActorJoined(room::ActorInfo{int32_t(3 + i), "n", ""}, valid);
      Push(*link, room::TransportEvent::Kind::Received, valid);
    }
    Push(*link, room::TransportEvent::Kind::Received, room::Bytes(data + i, data + i + len));
    i += len;
    client.Service(now += 0.05);
  }
  Push(*link, room::TransportEvent::Kind::Disconnected);
  client.Service(now += 0.05);
  return 0;
}
