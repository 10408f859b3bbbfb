/*
 * Turns counter snapshots into Prometheus text and serves text over HTTP. A static table of
 * families pairs each metric's name, type and help with a function that reads its figure from a
 * snapshot. FormatMetrics walks that table and AppendSample writes one line per figure, so a new
 * metric needs just a new table entry. The endpoint does not know the table: it calls whatever
 * text function it was given, once per request, on an HTTP thread.
 */
#include "server/metrics.h"

#include <functional>
#include <thread>
#include <variant>

#include <fmt/format.h>
#include <httplib.h>

namespace prophunt_server {

namespace {

using Value = std::variant<uint64_t, double>;

// A metric family. Either one sample per server (`value`), or one per index of a by-reason
// array, told apart by `label`.
struct Family {
  // The three strings are kept as bare pointers, so they must outlive the table; string literals
  // do.
  const char* name;
  const char* type;
  const char* help;
  // Left empty in by-reason families, so check label before calling it.
  std::function<Value(const MetricsSnapshot&)> value;
  // Null marks a family with one sample per server. When it is set, count, label_value and at must
  // be set as well, because FormatMetrics then uses all three.
  const char* label = nullptr;
  size_t count = 0;
  const char* (*label_value)(size_t) = nullptr;
  std::function<uint64_t(const MetricsSnapshot&, size_t)> at;
};

// Leaves label null, which makes FormatMetrics call value. ByReason starts from the same base and
// then fills in the label fields.
Family Single(const char* name, const char* type, const char* help,
              std::function<Value(const MetricsSnapshot&)> value) {
  Family f{name, type, help, std::move(value), nullptr, 0, nullptr, nullptr};
  return f;
}
// The member pointer records which field to read, not its value. With &C::rooms_created, each call
// returns rooms_created of the snapshot passed in at that moment.
Family Counter(const char* name, const char* help, uint64_t room::ServerCounters::*field) {
  return Single(name, "counter", help,
                [field](const MetricsSnapshot& s) { return Value(s.server.*field); });
}
// Differs from Counter just in the declared type: a gauge may fall, while Prometheus takes a
// falling counter for a restart.
Family Gauge(const char* name, const char* help, uint64_t room::ServerCounters::*field) {
  return Single(name, "gauge", help,
                [field](const MetricsSnapshot& s) { return Value(s.server.*field); });
}
// Reads the transport half of the snapshot. The type is a parameter because these statistics
// include both running totals and current levels.
Family Transport(const char* name, const char* type, const char* help,
                 uint64_t room::EnetTransportStats::*field) {
  return Single(name, type, help,
                [field](const MetricsSnapshot& s) { return Value(s.transport.*field); });
}
// N is deduced from the array field, so a longer array yields more samples with no change here.
// Reason appears in no argument and must be named by the caller. Its values have to follow the
// array's order from 0, since index i is cast straight to Reason to find the label text.
template <class Reason, size_t N>
Family ByReason(const char* name, const char* help, const char* label,
                std::array<uint64_t, N> room::ServerCounters::*field) {
  Family f = Single(name, "counter", help, nullptr);
  f.label = label;
  f.count = N;
  // Captures nothing, which lets it convert to the plain function pointer that label_value is.
  f.label_value = [](size_t i) { return room::ToString(static_cast<Reason>(i)); };
  f.at = [field](const MetricsSnapshot& s, size_t i) { return (s.server.*field)[i]; };
  return f;
}

// The table is built on the first call and then shared; C++ makes that initialization safe when
// threads race to it. Its order is the order of the output.
const std::vector<Family>& Families() {
  using C = room::ServerCounters;
  using T = room::EnetTransportStats;
  static const std::vector<Family> families = {
      Gauge("prophunt_clients", "Clients connected now.", &C::clients),
      Gauge("prophunt_rooms", "Rooms alive now.", &C::rooms),
      Counter("prophunt_connections_total", "Clients connected since start.",
              &C::connections_total),
      Counter("prophunt_rooms_created_total", "Rooms created.", &C::rooms_created),
      Counter("prophunt_rooms_removed_total", "Rooms removed.", &C::rooms_removed),
      Counter("prophunt_messages_in_total", "Messages received from clients.", &C::messages_in),
      Counter("prophunt_messages_out_total", "Messages sent, one per receiver.", &C::messages_out),
      Counter("prophunt_bytes_in_total", "Message bytes received.", &C::bytes_in),
      Counter("prophunt_bytes_out_total", "Message bytes sent, per receiver.", &C::bytes_out),
      Counter("prophunt_relayed_events_total", "Room events relayed.", &C::relayed_events),
      Counter("prophunt_kicked_total", "Clients disconnected by the server.", &C::kicked),
      Counter("prophunt_hellos_refused_total", "Hellos refused (protocol or region).",
              &C::hellos_refused),
      ByReason<room::RejectReason>("prophunt_rejected_messages_total",
                                   "Messages refused, by reason.", "reason", &C::rejected),
      Counter("prophunt_handoffs_total", "Clients the master sent to a game server.", &C::handoffs),
      ByReason<room::TokenRefusal>("prophunt_join_tokens_refused_total",
                                   "Creates and joins a game server refused, by token fault.",
                                   "reason", &C::tokens_refused),
      ByReason<room::Limit>(
          "prophunt_limited_total",
          "Connections, hellos, clients and messages turned away by a limit, by limit.", "limit",
          &C::limited),
      Gauge("prophunt_lobbies", "Lobbies (region and app version) alive now.", &C::lobbies),
      Gauge("prophunt_buffered_bytes", "Spawns and buffered calls held for joiners.",
            &C::buffered_bytes),
      Gauge("prophunt_queued_bytes_max", "Most bytes one client left unread.",
            &C::queued_bytes_max),
      Transport("prophunt_transport_malformed_packets_total", "counter",
                "Packets whose framing was bad; their rest was dropped.", &T::malformed_packets),
      Transport("prophunt_transport_bad_datagrams_total", "counter",
                "UDP datagrams dropped unread (too short, or for no live peer).",
                &T::bad_datagrams),
      Transport("prophunt_transport_packets_in_total", "counter", "ENet packets received.",
                &T::packets_in),
      Transport("prophunt_transport_packets_out_total", "counter",
                "ENet packets created (one shared packet counts once).", &T::packets_out),
      Transport("prophunt_transport_datagrams_in_total", "counter", "UDP datagrams received.",
                &T::datagrams_in),
      Transport("prophunt_transport_datagrams_out_total", "counter", "UDP datagrams sent.",
                &T::datagrams_out),
      Transport("prophunt_transport_dropped_sends_total", "counter",
                "Messages never sent, per receiver (too large, or refused by ENet).",
                &T::dropped_sends),
      Transport("prophunt_transport_dropped_bytes_total", "counter",
                "Bytes of the messages never sent, per receiver.", &T::dropped_bytes),
      Transport("prophunt_transport_queued_commands", "gauge",
                "ENet commands waiting to go or to be acknowledged, all peers.",
                &T::queued_commands),
      Transport("prophunt_transport_max_peer_queued_commands", "gauge",
                "ENet commands waiting for the worst peer.", &T::max_peer_queued_commands),
      Transport("prophunt_transport_queued_batch_bytes", "gauge",
                "Bytes held in per-peer send batches.", &T::queued_batch_bytes),
      Single("prophunt_directory_errors_total", "counter",
             "Failed reads and writes of the shared room directory.",
             [](const MetricsSnapshot& s) { return Value(s.directory_errors); }),
      Single("prophunt_uptime_seconds", "gauge", "Seconds since start.",
             [](const MetricsSnapshot& s) { return Value(s.uptime_seconds); }),
  };
  return families;
}

// Label values may hold anything; the format escapes these three.
void AppendLabelValue(std::string& out, std::string_view value) {
  // A single pass over the input, so a backslash added as an escape is not escaped again. The
  // value a"b comes out as a\"b, and a lone backslash as two.
  for (char c : value) {
    if (c == '\\')
      out += "\\\\";
    else if (c == '"')
      out += "\\\"";
    else if (c == '\n')
      out += "\\n";
    else
      out += c;
  }
}

// Writes one line, for instance prophunt_rooms{role="game"} 3, or prophunt_rooms 3 when there are
// no labels at all. A null extra_label means extra_value is ignored. Label keys are written as
// they are, so they must already be valid label names; values are escaped.
void AppendSample(std::string& out, const char* name,
                  const std::vector<std::pair<std::string, std::string>>& labels,
                  const char* extra_label, std::string_view extra_value, Value value) {
  out += name;
  if (!labels.empty() || extra_label != nullptr) {
    out += '{';
    bool first = true;
    // Both the server's labels and the extra one go through here and share first, so commas fall
    // between pairs whichever of the two sources is empty.
    auto label = [&](std::string_view key, std::string_view v) {
      if (!first) out += ',';
      first = false;
      out += key;
      out += "=\"";
      AppendLabelValue(out, v);
      out += '"';
    };
    for (const auto& [key, v] : labels) label(key, v);
    if (extra_label != nullptr) label(extra_label, extra_value);
    out += '}';
  }
  // Visiting keeps the stored type: counters print as whole integers, without the rounding a
  // double would bring above 2^53.
  std::visit([&](auto v) { fmt::format_to(std::back_inserter(out), " {}\n", v); }, value);
}

}  // namespace

// Families are the outer loop because the format wants all samples of a metric together under a
// single HELP and TYPE. With two servers, prophunt_rooms gets one header and two lines. An empty
// span gives headers alone.
std::string FormatMetrics(std::span<const LabeledMetrics> servers) {
  std::string out;
  for (const Family& f : Families()) {
    fmt::format_to(std::back_inserter(out), "# HELP {0} {1}\n# TYPE {0} {2}\n", f.name, f.help,
                   f.type);
    for (const LabeledMetrics& server : servers) {
      if (f.label == nullptr) {
        AppendSample(out, f.name, server.labels, nullptr, {}, f.value(server.snapshot));
        continue;
      }
      // Reasons that are still zero get a sample too, so each series exists before its first
      // event.
      for (size_t i = 0; i < f.count; ++i)
        AppendSample(out, f.name, server.labels, f.label, f.label_value(i),
                     f.at(server.snapshot, i));
    }
  }
  return out;
}

std::string FormatMetrics(const MetricsSnapshot& snapshot) {
  // The span points at this local, which lives until the text has been built.
  const LabeledMetrics one{{}, snapshot};
  return FormatMetrics(std::span(&one, 1));
}

// Lives on the heap, so its address stays the same when the owning pointer moves from Start into
// the endpoint.
struct MetricsEndpoint::Impl {
  httplib::Server http;
  std::thread thread;
};

std::unique_ptr<MetricsEndpoint> MetricsEndpoint::Start(const std::string& bind, uint16_t port,
                                                        std::function<std::string()> text,
                                                        std::string* error) {
  auto impl = std::make_unique<Impl>();
  // The handler owns text for as long as the server exists. Whatever text reads must tolerate
  // being read while the event loops run.
  impl->http.Get("/metrics",
                 [text = std::move(text)](const httplib::Request&, httplib::Response& response) {
                   response.set_content(text(), "text/plain; version=0.0.4");
                 });
  // Both branches end in one convention: the bound port on success, a value of 0 or less on
  // failure. Port 0 yields the number the system picked, while a fixed port yields itself or -1.
  const int bound = port == 0 ? impl->http.bind_to_any_port(bind)
                              : (impl->http.bind_to_port(bind, port) ? port : -1);
  if (bound <= 0) {
    if (error != nullptr) *error = fmt::format("cannot bind the metrics port {}:{}", bind, port);
    return nullptr;
  }
  // Binding is already done, so a bind error reaches the caller and the port is known before the
  // thread starts. The thread holds a pointer into Impl, which must therefore outlive it.
  impl->thread = std::thread([http = &impl->http] { http->listen_after_bind(); });
  // The constructor is private, which rules out make_unique.
  return std::unique_ptr<MetricsEndpoint>(
      new MetricsEndpoint(std::move(impl), static_cast<uint16_t>(bound)));
}

MetricsEndpoint::MetricsEndpoint(std::unique_ptr<Impl> impl, uint16_t port)
    : impl_(std::move(impl)), port_(port) {}

MetricsEndpoint::~MetricsEndpoint() {
  // Must come before the join: the thread sits in listen_after_bind until the server is stopped.
  // The join in turn comes before impl_ is destroyed, as the thread still uses http.
  impl_->http.stop();
  if (impl_->thread.joinable()) impl_->thread.join();
}

}  // namespace prophunt_server
