#include "loadtest/room_connections.h"

#include <sys/epoll.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <vector>

#include "platform/room/enet/enet_client_transport.h"
#include "platform/room/protocol.h"

namespace loadtest {

namespace {

constexpr uint8_t kEventCode = 1;
const char* const kAppVersion = "prophunt-loadtest";

class RoomConnections final : public Connections {
 public:
  RoomConnections(std::string host, uint16_t port) : host_(std::move(host)), port_(port) {
    epoll_ = epoll_create1(EPOLL_CLOEXEC);
  }
  ~RoomConnections() override { close(epoll_); }

  void Open(std::span<const ClientSlot> slots) override {
    room::EnetClientOptions options;
    options.host = host_;
    options.port = port_;
    // Many connections opening at once: give the handshakes time rather than fail them.
    options.timeout_min_ms = 10000;
    for (size_t i = 0; i < slots.size(); ++i) {
      Client& c = clients_.emplace_back();
      c.slot = slots[i];
      c.room_name = "load-" + std::to_string(slots[i].room);
      c.transport = std::make_unique<room::EnetClientTransport>(options);
      int fd = c.transport->socket_handle();
      if (fd >= 0) {
        epoll_event ev{};
        ev.events = EPOLLIN;
        ev.data.u64 = i;
        epoll_ctl(epoll_, EPOLL_CTL_ADD, fd, &ev);
      }
    }
  }

  void Poll(std::chrono::microseconds timeout, Sink& sink) override {
    epoll_event events[256];
    timespec wait{0, static_cast<long>(timeout.count()) * 1000};
    int n = epoll_pwait2(epoll_, events, 256, &wait, nullptr);
    if (n < 0 && errno == ENOSYS) {
      n = epoll_wait(epoll_, events, 256, static_cast<int>((timeout.count() + 999) / 1000));
    }
    for (int i = 0; i < n; ++i) Service(static_cast<uint32_t>(events[i].data.u64), sink);
    // ENet's timers (resends, pings, acknowledgements of quiet links) need every host serviced
    // now and then, readable or not.
    uint64_t now = MonotonicNs();
    if (now >= next_sweep_ns_) {
      next_sweep_ns_ = now + 10000000;
      for (uint32_t i = 0; i < clients_.size(); ++i) Service(i, sink);
    }
  }

  void Send(uint32_t local, std::span<const uint8_t> payload) override {
    Client& c = clients_[local];
    if (!c.in_room) return;
    out_.clear();
    room::EncodeRaiseEvent(kEventCode, room::Receivers::Others,
                           room::MakeArray(room::Bytes(payload.begin(), payload.end())), out_);
    c.transport->Send(room::Channel::Reliable, out_);
    c.transport->Flush();
  }

  void Flush() override {}

  void Close() override {
    for (Client& c : clients_) {
      if (c.in_room) {
        out_.clear();
        room::EncodeLeaveRoom(false, out_);
        c.transport->Send(room::Channel::Reliable, out_);
      }
      c.transport->Disconnect();
    }
    const uint64_t deadline = MonotonicNs() + 2000000000ull;
    std::vector<room::TransportEvent> ignored;
    while (MonotonicNs() < deadline) {
      bool open = false;
      for (Client& c : clients_) {
        if (c.transport->closed()) continue;
        open = true;
        ignored.clear();
        c.transport->Poll(ignored);
      }
      if (!open) break;
      usleep(500);
    }
  }

 private:
  struct Client {
    ClientSlot slot;
    std::string room_name;
    std::unique_ptr<room::EnetClientTransport> transport;
    bool in_room = false;
    bool gone = false;
  };

  void Service(uint32_t local, Sink& sink) {
    Client& c = clients_[local];
    if (c.gone) return;
    events_.clear();
    c.transport->Poll(events_);
    for (room::TransportEvent& e : events_) {
      switch (e.kind) {
        case room::TransportEvent::Kind::Connected: {
          out_.clear();
          room::EncodeHello(room::HelloMsg{room::kProtocolVersion, kAppVersion, "",
                                           "load-" + std::to_string(c.slot.global), ""},
                            out_);
          c.transport->Send(room::Channel::Reliable, out_);
          c.transport->Flush();
          break;
        }
        case room::TransportEvent::Kind::Received:
          Handle(local, e.data, sink);
          break;
        case room::TransportEvent::Kind::Disconnected:
          c.gone = true;
          c.in_room = false;
          std::fprintf(stderr, "client %u disconnected: %s\n", c.slot.global,
                       room::ToString(e.cause));
          sink.Closed(local);
          break;
      }
    }
  }

  void SendCreate(Client& c) {
    room::CreateRoomMsg create;
    create.name = c.room_name;
    out_.clear();
    room::EncodeCreateRoom(create, out_);
    c.transport->Send(room::Channel::Reliable, out_);
    c.transport->Flush();
  }

  void Handle(uint32_t local, std::span<const uint8_t> message, Sink& sink) {
    Client& c = clients_[local];
    if (message.empty()) return;
    room::Reader r(message.subspan(1));
    switch (static_cast<room::MessageType>(message[0])) {
      case room::MessageType::Welcome:
        // Every slot asks to create the room; all but the first are told it exists and join.
        SendCreate(c);
        break;
      case room::MessageType::OperationFailed: {
        room::OperationFailedMsg failed;
        if (!room::DecodeOperationFailed(r, failed)) break;
        if (failed.code == room::ErrorCode::RoomNameTaken) {
          out_.clear();
          room::EncodeJoinRoom(c.room_name, out_);
          c.transport->Send(room::Channel::Reliable, out_);
          c.transport->Flush();
        } else if (failed.code == room::ErrorCode::RoomNotFound) {
          SendCreate(c);  // the room went away between the two answers
        } else {
          std::fprintf(stderr, "client %u: %s failed: %s\n", c.slot.global,
                       room::ToString(failed.operation), failed.message.c_str());
        }
        break;
      }
      case room::MessageType::JoinedRoom:
        c.in_room = true;
        sink.Joined(local);
        break;
      case room::MessageType::EventRelay: {
        room::EventRelayView relay;
        if (!room::DecodeEventRelay(r, limits_, relay) || relay.code != kEventCode) {
          sink.Received(local, {});
          break;
        }
        // Decoded as a game client would: the whole value, then its one byte-array element.
        auto value = room::Decode(relay.payload, limits_);
        const room::ValueArray* array = value ? value->If<room::ValueArray>() : nullptr;
        const room::Bytes* bytes =
            array != nullptr && array->size() == 1 ? (*array)[0].If<room::Bytes>() : nullptr;
        if (bytes == nullptr) {
          sink.Received(local, {});
          break;
        }
        sink.Received(local, *bytes);
        break;
      }
      case room::MessageType::Kick:
      case room::MessageType::HelloRejected:
      case room::MessageType::Error:
        std::fprintf(stderr, "client %u: server said %s\n", c.slot.global,
                     room::ToString(static_cast<room::MessageType>(message[0])));
        break;
      default:
        break;  // actors joining and leaving, room lists: not part of the workload
    }
  }

  std::string host_;
  uint16_t port_;
  int epoll_ = -1;
  std::vector<Client> clients_;
  std::vector<room::TransportEvent> events_;
  room::Bytes out_;
  room::CodecLimits limits_;
  uint64_t next_sweep_ns_ = 0;
};

}  // namespace

std::unique_ptr<Connections> MakeRoomConnections(const std::string& host, uint16_t port) {
  return std::make_unique<RoomConnections>(host, port);
}

}  // namespace loadtest
