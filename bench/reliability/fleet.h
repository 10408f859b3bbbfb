#pragma once
// Honest clients of the room service over ENet, all driven from one thread: R rooms of C
// clients, each raising a reliable event to the others of its room E times a second. With
// churn, clients leave their room (or drop the connection) at random and come back a little
// later, throughout. Every delivery is held against who was in the room: an event must reach
// each other client that was in the room from a second before it was sent until three seconds
// after, once; nothing may reach a client outside its room.
#include <cstdint>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "platform/room/client.h"

namespace reliability {

struct FleetOptions {
  std::string host = "127.0.0.1";
  uint16_t port = 0;
  int rooms = 10;
  int clients = 10;  // per room
  double rate = 20;  // events per second per client
  // Leaves per client per minute, half of them dropped connections; 0: none.
  double churnPerMinute = 0;
  uint64_t seed = 1;
  std::string roomPrefix = "honest";
  // When above 0: this many clients per local address (127.1.N.1), so that honest clients
  // stay under the server's per-address limit; 0: all from the default address.
  int perAddress = 0;
};

struct FleetFigures {
  uint64_t sent = 0;
  uint64_t expected = 0;   // deliveries owed (see above)
  uint64_t delivered = 0;  // of those, arrived
  uint64_t lost = 0;       // owed and never arrived
  uint64_t duplicates = 0;
  uint64_t strays = 0;  // reached a client that was not in the room
  uint64_t joins = 0, leaves = 0, drops = 0, joinFailures = 0;
  uint64_t unexpectedDisconnects = 0;
  std::vector<uint64_t> latenciesNs;  // of every delivery
  std::vector<std::string> lostSamples;  // the first few lost deliveries, for people
  double P99Ms() const;
  double P50Ms() const;
};

class Fleet {
 public:
  explicit Fleet(FleetOptions options);
  ~Fleet();
  Fleet(const Fleet&) = delete;
  Fleet& operator=(const Fleet&) = delete;

  // Connects everyone and waits until all are in their rooms; false after `timeout` s.
  bool Start(double timeout);
  // Drives every client for `seconds` of wall time (sending, churning, receiving).
  void Run(double seconds);
  // Stops sending, lets deliveries arrive for `seconds`, then leaves and counts.
  FleetFigures Finish(double drain);
  // Figures so far (deliveries owed are counted in Finish only).
  uint64_t Delivered() const;
  uint64_t Sent() const { return sent_.size(); }
  // Latencies since the last call, for per-period percentiles.
  std::vector<uint64_t> TakeLatencies();

 private:
  struct Member;
  struct SentEvent {
    int32_t sender = 0;
    int32_t room = 0;
    double t = 0;  // seconds since start
  };
  void Pump(bool sending);
  double Now() const;

  FleetOptions options_;
  std::vector<std::unique_ptr<Member>> members_;
  std::vector<SentEvent> sent_;
  std::vector<std::vector<int32_t>> receivers_;  // per event id
  std::vector<uint64_t> latencies_, fresh_;
  uint64_t startNs_ = 0;
  std::mt19937_64 rng_;
  FleetFigures figures_;
};

uint64_t MonotonicNs();

}  // namespace reliability
