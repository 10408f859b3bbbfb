#include "server/server_loop.h"

#include "server/directory_link.h"

#include <algorithm>
#include <chrono>
#include <thread>

#include <fmt/format.h>
#include <fmt/ranges.h>
#include <spdlog/spdlog.h>

#include "platform/room/enet/enet_server_transport.h"
#include "platform/room/protocol.h"
#include "platform/room/server.h"

namespace prophunt_server {

using Clock = std::chrono::steady_clock;

room::LogSink PrefixedLog(room::LogSink sink, std::string prefix) {
  return [sink = std::move(sink), prefix = std::move(prefix)](room::LogLevel level,
                                                              std::string_view line) {
    const std::string text = prefix + std::string(line);
    if (sink) return sink(level, text);
    switch (level) {
      case room::LogLevel::Debug:
        return spdlog::debug("{}", text);
      case room::LogLevel::Info:
        return spdlog::info("{}", text);
      case room::LogLevel::Warning:
        return spdlog::warn("{}", text);
      case room::LogLevel::Error:
        return spdlog::error("{}", text);
    }
  };
}

struct ServerLoop::Impl {
  ServerConfig config;
  std::unique_ptr<DirectoryLink> directory;  // outlives `server`, whose callbacks use it
  room::EnetServerTransport* transport = nullptr;  // owned by `server`
  std::unique_ptr<room::Server> server;
  room::LogSink log;
  std::string role;                  // "master", "game server N", or empty for a lone server
  std::vector<uint32_t> registered;  // master: game servers that have reported

  template <class... A>
  void Info(fmt::format_string<A...> f, A&&... a) {
    const std::string line = fmt::format(f, std::forward<A>(a)...);
    log(room::LogLevel::Info, role.empty() ? line : role + ": " + line);
  }
};

std::unique_ptr<ServerLoop> ServerLoop::Create(const ServerConfig& config, std::string* error) {
  auto impl = std::make_unique<Impl>();
  impl->config = config;
  impl->log = config.log ? config.log : PrefixedLog(nullptr, "");
  if (!config.game_servers.empty())
    impl->role = "master";
  else if (config.game_server_id)
    impl->role = fmt::format("game server {}", *config.game_server_id);
  // Every line says which server of the process wrote it.
  const room::LogSink tagged =
      impl->role.empty() ? impl->log : PrefixedLog(config.log, impl->role + ": ");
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
  transport_options.log = tagged;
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
  if (config.game_server_id) options.game_server_instance = room::RandomInstance();
  options.report = config.report;
  options.token_key = config.token_key;
  options.token_lifetime = config.token_lifetime_s;
  if (config.directory) {
    std::optional<DirectoryLink::GameServer> game;
    if (config.game_server_id)
      game = DirectoryLink::GameServer{
          *config.game_server_id, fmt::format("{}:{}", config.public_host, impl->transport->port()),
          options.game_server_instance, config.max_clients};
    impl->directory = std::make_unique<DirectoryLink>(config.directory, config.directory_timing,
                                                      game, config.token_lifetime_s);
    DirectoryLink* link = impl->directory.get();
    if (game) {
      options.report = [link](room::GameServerReport report) { link->Report(report); };
    } else {
      options.master = true;
      options.claim_room_name = [link](uint64_t ticket, const std::string& region,
                                       const std::string& version, const std::string& name) {
        link->Claim(ticket, region, version, name);
      };
    }
  }
  options.log = tagged;
  impl->server = std::make_unique<room::Server>(std::move(transport), options);

  std::unique_ptr<ServerLoop> loop(new ServerLoop(std::move(impl)));
  if (config.metrics_port) {
    MetricsBoard* board = &loop->board_;
    loop->endpoint_ = MetricsEndpoint::Start(
        config.metrics_bind, *config.metrics_port, [board] { return FormatMetrics(board->Read()); },
        error);
    if (!loop->endpoint_) return nullptr;
  }
  return loop;
}

ServerLoop::ServerLoop(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
ServerLoop::~ServerLoop() = default;

uint16_t ServerLoop::port() const {
  return impl_->transport->port();
}
uint64_t ServerLoop::instance() const {
  return impl_->server->Options().game_server_instance;
}
uint16_t ServerLoop::metrics_port() const {
  return endpoint_ ? endpoint_->port() : 0;
}

void ServerLoop::Post(room::GameServerReport report) {
  std::lock_guard lock(inbox_mutex_);
  inbox_.push_back(std::move(report));
}

void ServerLoop::Run(const std::atomic<bool>& stop) {
  Impl& m = *impl_;
  const auto start = m.config.epoch.value_or(Clock::now());
  // The server's clock: seconds since start, or wall-clock seconds (see ServerConfig).
  const double clock_base =
      m.config.wall_clock
          ? std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch())
                    .count() -
                std::chrono::duration<double>(Clock::now() - start).count()
          : 0.0;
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
  const ServerConfig& c = m.config;
  const std::string regions =
      c.regions.empty() ? "any" : fmt::format("{}", fmt::join(c.regions, ","));
  if (!c.game_servers.empty()) {
    m.Info("listening on {}:{} with {} game servers (regions: {}, max clients {})", c.bind, port(),
           c.game_servers.size(), regions, c.max_clients);
  } else {
    m.Info("listening on {}:{} (regions: {}, max clients {}, send interval {} ms{})", c.bind,
           port(), regions, c.max_clients, c.send_interval_ms,
           metrics_port() != 0 ? fmt::format(", metrics on {}:{}", c.metrics_bind, metrics_port())
                               : std::string());
  }
  auto publish = [&](Clock::time_point now) {
    MetricsSnapshot snapshot{m.server->Counters(), m.transport->stats(),
                             std::chrono::duration<double>(now - start).count()};
    if (m.directory) snapshot.directory_errors = m.directory->errors();
    board_.Publish(snapshot);
    if (!m.config.publish_rooms) return;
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
    for (const room::GameServerReport& report : reports) {
      const auto known = std::find_if(c.game_servers.begin(), c.game_servers.end(),
                                      [&](const auto& g) { return g.id == report.server; });
      if (known != c.game_servers.end() && std::find(m.registered.begin(), m.registered.end(),
                                                     report.server) == m.registered.end()) {
        m.registered.push_back(report.server);
        m.Info("game server {} registered at {}", report.server, known->address);
      }
      m.server->ApplyReport(report);
    }
    reports.clear();
    const double seconds = clock_base + std::chrono::duration<double>(now - start).count();
    if (m.directory && !m.config.game_server_id) m.directory->Apply(*m.server, seconds);
    m.server->Service(seconds);
    if (batch) {
      m.transport->FlushShare(share, shares);
      share = (share + 1) % shares;
    }
    if (now >= next_publish) {
      publish(now);
      next_publish = now + std::chrono::milliseconds(100);
    }
  }
  m.Info("shutting down: {} clients, {} rooms", m.server->Counters().clients,
         m.server->Counters().rooms);
  if (m.directory) m.directory->Stop();  // a game server leaves the directory at once
  m.server->Shutdown();
  m.transport->Drain(std::chrono::milliseconds(1000));
  publish(Clock::now());
  const room::EnetTransportStats& t = m.transport->stats();
  m.Info("stopped: datagrams in {} out {}; ENet packets in {} out {}", t.datagrams_in,
         t.datagrams_out, t.packets_in, t.packets_out);
}

}  // namespace prophunt_server
