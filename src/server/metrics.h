#pragma once
// Prometheus text exposition of the server's counters. The event loop publishes a snapshot;
// the HTTP thread only ever reads the latest one, under the lock.
#include <mutex>
#include <string>

#include "platform/room/enet/enet_server_transport.h"
#include "platform/room/server.h"

namespace prophunt_server {

struct MetricsSnapshot {
  room::ServerCounters server;
  room::EnetTransportStats transport;
  double uptime_seconds = 0;
  uint64_t directory_errors = 0;  // failed reads and writes of the room directory
};

std::string FormatMetrics(const MetricsSnapshot& snapshot);

class MetricsBoard {
 public:
  void Publish(const MetricsSnapshot& snapshot) {
    std::lock_guard lock(mutex_);
    latest_ = snapshot;
  }
  MetricsSnapshot Read() const {
    std::lock_guard lock(mutex_);
    return latest_;
  }

 private:
  mutable std::mutex mutex_;
  MetricsSnapshot latest_;
};

}  // namespace prophunt_server
