#include "server/server_loop.h"

#include <algorithm>
#include <chrono>
#include <thread>

#include <httplib.h>
#include <spdlog/spdlog.h>

#include "platform/room/enet/enet_server_transport.h"
#include "platform/room/protocol.h"
#include "platform/room/server.h"

namespace prophunt_server {

using Clock = std::chrono::steady_clock;

struct ServerLoop::Impl {
  ServerConfig config;
  room::EnetServerTransport* transport = nullptr;  // owned by `server`
  std::unique_ptr<room::Server> server;
  std::unique_ptr<httplib::Server> http;
  std::thread http_thread;
  uint16_t metrics_port = 0;

  ~Impl() {
    if (http) http->stop();
    if (http_thread.joinable()) http_thread.join();
  }
};

std::unique_ptr<ServerLoop> ServerLoop::Create(const ServerConfig& config, std::string* error) {
  auto impl = std::make_unique<Impl>();
  impl->config = config;
  room::EnetServerOptions transport_options;
  transport_options.bind_host = config.bind;
  transport_options.port = config.port;
  // Room for a few connections past the limit, so the server can tell them it is full.
  transport_options.max_clients = std::min<size_t>(config.max_clients + 16, 4095);
  // Twice the protocol's limit reaches the server core, which rejects and counts it; ENet
  // drops anything larger.
  transport_options.max_message_size = 2 * room::kMaxMessageSize;
  transport_options.batch = config.send_interval_ms > 0;
  transport_options.max_peers_per_address = config.max_clients_per_address;
  transport_options.log = [](room::LogLevel, std::string_view line) {
    spdlog::warn("{}", line);
  };
  auto transport = room::EnetServerTransport::Create(transport_options, error);
  if (!transport) return nullptr;
  impl->transport = transport.get();

  room::ServerOptions options;
  options.regions = config.regions;
  options.max_clients = config.max_clients;
  options.max_clients_per_address = config.max_clients_per_address;
  options.idle_timeout = config.idle_timeout_s;
  options.max_app_versions = config.max_app_versions;
  options.message_rate = config.message_rate;
  options.message_burst = 2 * config.message_rate;
  options.byte_rate = config.byte_rate;
  options.byte_burst = 4 * config.byte_rate;
  options.max_queued_bytes_per_client = config.max_queued_bytes_per_client;
  options.max_queued_bytes_total = config.max_queued_bytes_total;
  options.max_buffered_bytes_total = config.max_buffered_bytes_total;
  // With batching, the loop sends the batches itself (see Run) instead of after every Service().
  options.flush_each_service = config.send_interval_ms == 0;
  options.game_servers = config.game_servers;
  options.game_server_id = config.game_server_id;
  options.report = config.report;
  options.token_key = config.token_key;
  options.token_lifetime = config.token_lifetime_s;
  impl->server = std::make_unique<room::Server>(std::move(transport), options);

  std::unique_ptr<ServerLoop> loop(new ServerLoop(std::move(impl)));
  if (config.metrics_port) {
    Impl& m = *loop->impl_;
    m.http = std::make_unique<httplib::Server>();
    MetricsBoard* board = &loop->board_;
    m.http->Get("/metrics", [board](const httplib::Request&, httplib::Response& response) {
      response.set_content(FormatMetrics(board->Read()), "text/plain; version=0.0.4");
    });
    int port =
        *config.metrics_port == 0
            ? m.http->bind_to_any_port(config.metrics_bind)
            : (m.http->bind_to_port(config.metrics_bind, *config.metrics_port) ? *config.metrics_port
                                                                               : -1);
    if (port <= 0) {
      if (error != nullptr) {
        *error = "cannot bind the metrics port " + config.metrics_bind + ":" +
                 std::to_string(*config.metrics_port);
      }
      return nullptr;
    }
    m.metrics_port = static_cast<uint16_t>(port);
    m.http_thread = std::thread([http = m.http.get()] { http->listen_after_bind(); });
  }
  return loop;
}

ServerLoop::ServerLoop(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
ServerLoop::~ServerLoop() = default;

uint16_t ServerLoop::port() const {
  return impl_->transport->port();
}
uint16_t ServerLoop::metrics_port() const {
  return impl_->metrics_port;
}

void ServerLoop::Post(room::GameServerReport report) {
  std::lock_guard lock(inbox_mutex_);
  inbox_.push_back(std::move(report));
}

void ServerLoop::Run(const std::atomic<bool>& stop) {
  Impl& m = *impl_;
  const auto start = m.config.epoch.value_or(Clock::now());
  std::vector<room::GameServerReport> reports;
  const bool batch = m.config.send_interval_ms > 0;
  const auto interval = std::chrono::milliseconds(std::max(1, m.config.send_interval_ms));
  // Unbatched, the loop wakes for every datagram (bounded by 1 ms for the server's timers).
  // Batched, nothing leaves before its peer's flush anyway, so the loop runs a few rounds per
  // interval: read the socket, then send the batches of one share of the peers. Each peer's
  // batch still leaves once per interval, the interval's datagrams go out in several small
  // bursts, the socket buffer never holds more than a round, and ENet's passes over every
  // peer and empty receives happen a few hundred times a second instead of per datagram.
  const std::chrono::microseconds interval_us = interval;
  const auto round =
      batch ? std::max<std::chrono::microseconds>(interval_us / 4, std::chrono::milliseconds(1))
            : std::chrono::microseconds(1000);
  const uint32_t shares =
      batch ? static_cast<uint32_t>(std::max<int64_t>(1, interval_us / round)) : 1;
  uint32_t share = 0;
  auto next_round = start + round;
  auto next_publish = start;
  auto publish = [&](Clock::time_point now) {
    board_.Publish(MetricsSnapshot{m.server->Counters(), m.transport->stats(),
                                   std::chrono::duration<double>(now - start).count()});
    std::vector<room::RoomSnapshot> rooms = m.server->Rooms();
    std::lock_guard lock(rooms_mutex_);
    rooms_.swap(rooms);
  };
  while (!stop.load(std::memory_order_relaxed)) {
    auto now = Clock::now();
    if (batch) {
      if (now < next_round) {
        std::this_thread::sleep_for(next_round - now);
        now = Clock::now();
      }
      next_round += round;
      if (next_round <= now) next_round = now + round;  // fell behind: do not burst
    } else {
      m.transport->Wait(round);
      now = Clock::now();
    }
    {
      std::lock_guard lock(inbox_mutex_);
      reports.swap(inbox_);
    }
    for (const room::GameServerReport& report : reports) m.server->ApplyReport(report);
    reports.clear();
    m.server->Service(std::chrono::duration<double>(now - start).count());
    if (batch) {
      m.transport->FlushShare(share, shares);
      share = (share + 1) % shares;
    }
    if (now >= next_publish) {
      publish(now);
      next_publish = now + std::chrono::milliseconds(100);
    }
  }
  spdlog::info("shutting down: {} clients, {} rooms", m.server->Counters().clients,
               m.server->Counters().rooms);
  m.server->Shutdown();
  m.transport->Drain(std::chrono::milliseconds(1000));
  publish(Clock::now());
  const room::EnetTransportStats& t = m.transport->stats();
  spdlog::info("datagrams in {} out {}; ENet packets in {} out {}", t.datagrams_in, t.datagrams_out,
               t.packets_in, t.packets_out);
}

}  // namespace prophunt_server
