#pragma once
// The relay load workload (shared bench notes, WORKLOAD.md): R rooms of C clients, each client
// sending E events/s for D s to the other members of its room, then a drain, then one JSON line.
// The harness owns the schedule, the checks and the measurements; a relay under test only
// supplies `Connections`, so the bare ENet relay and the room service are measured alike.
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>

#include <nlohmann/json.hpp>

namespace CLI {
class App;
}

namespace loadtest {

constexpr size_t kPayloadSize = 100;
constexpr uint32_t kPayloadMagic = 0x31545645;  // bytes "EVT1"

struct Payload {
  uint32_t sender = 0;  // global client id g = room * C + slot
  uint32_t seq = 0;     // per sender, 0-based
  uint32_t room = 0;
  uint64_t send_ns = 0;  // CLOCK_MONOTONIC
};

void WritePayload(const Payload& payload, std::span<uint8_t, kPayloadSize> out);
// nullopt when `bytes` is not a well-formed payload (length, magic or filler wrong).
std::optional<Payload> ReadPayload(std::span<const uint8_t> bytes);

uint64_t MonotonicNs();

struct Params {
  int rooms = 50;
  int clients = 10;  // per room
  double rate = 20;  // events per second per client
  double seconds = 10;
  double drain = 5;
  double join_timeout = 60;
  int threads = 4;  // load worker threads
  uint64_t seed = 1;

  int Clients() const { return rooms * clients; }
  int64_t EventsPerClient() const;
};

void AddWorkloadOptions(CLI::App& app, Params& params);

struct ClientSlot {
  uint32_t global = 0;
  uint32_t room = 0;
  uint32_t slot = 0;
};

// How a client reached its room.
struct JoinInfo {
  uint64_t lobby_ns = 0;    // MonotonicNs when it stood in the lobby and asked; 0: no lobby
  bool handed_off = false;  // joined on a game server the master sent it to
  uint32_t retries = 0;     // joins asked again, e.g. at a game server its room had not reached
};

// What a driver reports while it is polled, on the polling worker's thread.
class Sink {
 public:
  // The server confirmed the client's place in its room.
  virtual void Joined(uint32_t local, const JoinInfo& info) = 0;
  // An event raised by another client arrived; `payload` is its 100 opaque bytes.
  virtual void Received(uint32_t local, std::span<const uint8_t> payload) = 0;
  // The client's connection closed without the harness asking.
  virtual void Closed(uint32_t local) = 0;

 protected:
  ~Sink() = default;
};

// The connections of one worker thread; every call comes from that thread.
class Connections {
 public:
  virtual ~Connections() = default;
  // Starts connecting every client and joining it to its room; local index i is clients[i].
  virtual void Open(std::span<const ClientSlot> clients) = 0;
  // Waits up to `timeout` for network activity, then reports everything that arrived.
  virtual void Poll(std::chrono::microseconds timeout, Sink& sink) = 0;
  // Raises one event with `payload` to the other members of the client's room, reliable.
  virtual void Send(uint32_t local, std::span<const uint8_t> payload) = 0;
  // Pushes what Send queued onto the wire.
  virtual void Flush() = 0;
  // Leaves and disconnects every client; returns when done or after a short grace time.
  virtual void Close() = 0;
};

using ConnectionsFactory = std::function<std::unique_ptr<Connections>(int worker)>;

// Where the server's CPU and memory are read from /proc.
struct ServerTarget {
  int pid = 0;  // 0: not known, server figures are left out
  int tid = 0;  // nonzero: only this thread's CPU counts (a server embedded in this process)
};

// Runs the workload and returns the report, in WORKLOAD.md's field order.
nlohmann::ordered_json Run(const Params& params, const ConnectionsFactory& factory,
                           const ServerTarget& server);

// Prints {"impl": impl, ...report} as one line on stdout; returns the exit code (0 when ok).
int PrintReport(const std::string& impl, const nlohmann::ordered_json& report);

}  // namespace loadtest
