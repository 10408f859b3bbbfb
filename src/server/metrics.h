#pragma once
// Prometheus text exposition of the servers' counters. Each event loop publishes a snapshot;
// the HTTP thread only ever reads the latest one, under the lock.
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "platform/room/enet/enet_server_transport.h"
#include "platform/room/server.h"

namespace prophunt_server {

struct MetricsSnapshot {
  room::ServerCounters server;
  room::EnetTransportStats transport;
  double uptime_seconds = 0;
  uint64_t directory_errors = 0;  // failed reads and writes of the room directory
};

// One server's figures and the labels that tell it from the others of its process, e.g.
// {{"role", "game"}, {"game_server", "2"}}.
struct LabeledMetrics {
  std::vector<std::pair<std::string, std::string>> labels;
  MetricsSnapshot snapshot;
};

// A lone server: every sample without labels.
std::string FormatMetrics(const MetricsSnapshot& snapshot);
// Several servers in one exposition: each family once, a sample per server with its labels.
std::string FormatMetrics(std::span<const LabeledMetrics> servers);

class MetricsBoard {
 public:
  void Publish(const MetricsSnapshot& snapshot) {
    std::lock_guard lock(mutex_);
    latest_ = snapshot;
  }
  MetricsSnapshot Read() const {
    std::lock_guard lock(mutex_);
    MetricsSnapshot s = latest_;
    s.directory_errors += directory_errors_.load(std::memory_order_relaxed);
    return s;
  }
  // From any thread: the directory client is not on the event loop. Read() adds these to
  // what the loop published.
  void CountDirectoryError() { directory_errors_.fetch_add(1, std::memory_order_relaxed); }

 private:
  mutable std::mutex mutex_;
  MetricsSnapshot latest_;
  std::atomic<uint64_t> directory_errors_{0};
};

// GET /metrics over HTTP on a thread of its own, answered with `text()` from that thread.
class MetricsEndpoint {
 public:
  // Port 0 picks a free one. nullptr with *error when the port cannot be bound.
  static std::unique_ptr<MetricsEndpoint> Start(const std::string& bind, uint16_t port,
                                                std::function<std::string()> text,
                                                std::string* error);
  ~MetricsEndpoint();
  uint16_t port() const { return port_; }

 private:
  struct Impl;
  explicit MetricsEndpoint(std::unique_ptr<Impl> impl, uint16_t port);
  std::unique_ptr<Impl> impl_;
  uint16_t port_;
};

}  // namespace prophunt_server
