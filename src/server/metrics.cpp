#include "server/metrics.h"

#include <fmt/format.h>

namespace prophunt_server {

namespace {

template <class T>
void Metric(std::string& out, const char* name, const char* type, const char* help, T value) {
  fmt::format_to(std::back_inserter(out), "# HELP {0} {1}\n# TYPE {0} {2}\n{0} {3}\n", name, help,
                 type, value);
}

}  // namespace

std::string FormatMetrics(const MetricsSnapshot& s) {
  std::string out;
  const room::ServerCounters& c = s.server;
  Metric(out, "prophunt_clients", "gauge", "Clients connected now.", c.clients);
  Metric(out, "prophunt_rooms", "gauge", "Rooms alive now.", c.rooms);
  Metric(out, "prophunt_connections_total", "counter", "Clients connected since start.",
         c.connections_total);
  Metric(out, "prophunt_rooms_created_total", "counter", "Rooms created.", c.rooms_created);
  Metric(out, "prophunt_rooms_removed_total", "counter", "Rooms removed.", c.rooms_removed);
  Metric(out, "prophunt_messages_in_total", "counter", "Messages received from clients.",
         c.messages_in);
  Metric(out, "prophunt_messages_out_total", "counter", "Messages sent, one per receiver.",
         c.messages_out);
  Metric(out, "prophunt_bytes_in_total", "counter", "Message bytes received.", c.bytes_in);
  Metric(out, "prophunt_bytes_out_total", "counter", "Message bytes sent, per receiver.",
         c.bytes_out);
  Metric(out, "prophunt_relayed_events_total", "counter", "Room events relayed.", c.relayed_events);
  Metric(out, "prophunt_kicked_total", "counter", "Clients disconnected by the server.", c.kicked);
  Metric(out, "prophunt_hellos_refused_total", "counter",
         "Hellos refused (protocol or region).", c.hellos_refused);
  out +=
      "# HELP prophunt_rejected_messages_total Messages refused, by reason.\n"
      "# TYPE prophunt_rejected_messages_total counter\n";
  for (size_t i = 0; i < room::kRejectReasonCount; ++i) {
    fmt::format_to(std::back_inserter(out),
                   "prophunt_rejected_messages_total{{reason=\"{}\"}} {}\n",
                   room::ToString(static_cast<room::RejectReason>(i)), c.rejected[i]);
  }
  Metric(out, "prophunt_handoffs_total", "counter", "Clients the master sent to a game server.",
         c.handoffs);
  out +=
      "# HELP prophunt_join_tokens_refused_total Creates and joins a game server refused, by "
      "token fault.\n"
      "# TYPE prophunt_join_tokens_refused_total counter\n";
  for (size_t i = 0; i < room::kTokenRefusalCount; ++i)
    fmt::format_to(std::back_inserter(out),
                   "prophunt_join_tokens_refused_total{{reason=\"{}\"}} {}\n", room::ToString(static_cast<room::TokenRefusal>(i)), c.tokens_refused[i]);
  out +=
      "# HELP prophunt_limited_total Connections, hellos, clients and messages turned away by "
      "a limit, by limit.\n"
      "# TYPE prophunt_limited_total counter\n";
  for (size_t i = 0; i < room::kLimitCount; ++i) {
    fmt::format_to(std::back_inserter(out), "prophunt_limited_total{{limit=\"{}\"}} {}\n",
                   room::ToString(static_cast<room::Limit>(i)), c.limited[i]);
  }
  Metric(out, "prophunt_lobbies", "gauge", "Lobbies (region and app version) alive now.",
         c.lobbies);
  Metric(out, "prophunt_buffered_bytes", "gauge", "Spawns and buffered calls held for joiners.",
         c.buffered_bytes);
  Metric(out, "prophunt_queued_bytes_max", "gauge", "Most bytes one client left unread.",
         c.queued_bytes_max);
  const room::EnetTransportStats& t = s.transport;
  Metric(out, "prophunt_transport_malformed_packets_total", "counter",
         "Packets whose framing was bad; their rest was dropped.", t.malformed_packets);
  Metric(out, "prophunt_transport_bad_datagrams_total", "counter",
         "UDP datagrams dropped unread (too short, or for no live peer).", t.bad_datagrams);
  Metric(out, "prophunt_transport_packets_in_total", "counter", "ENet packets received.",
         t.packets_in);
  Metric(out, "prophunt_transport_packets_out_total", "counter",
         "ENet packets created (one shared packet counts once).", t.packets_out);
  Metric(out, "prophunt_transport_datagrams_in_total", "counter", "UDP datagrams received.",
         t.datagrams_in);
  Metric(out, "prophunt_transport_datagrams_out_total", "counter", "UDP datagrams sent.",
         t.datagrams_out);
  Metric(out, "prophunt_transport_dropped_sends_total", "counter",
         "Messages never sent, per receiver (too large, or refused by ENet).", t.dropped_sends);
  Metric(out, "prophunt_transport_dropped_bytes_total", "counter",
         "Bytes of the messages never sent, per receiver.", t.dropped_bytes);
  Metric(out, "prophunt_transport_queued_commands", "gauge",
         "ENet commands waiting to go or to be acknowledged, all peers.", t.queued_commands);
  Metric(out, "prophunt_transport_max_peer_queued_commands", "gauge",
         "ENet commands waiting for the worst peer.", t.max_peer_queued_commands);
  Metric(out, "prophunt_transport_queued_batch_bytes", "gauge",
         "Bytes held in per-peer send batches.", t.queued_batch_bytes);
  Metric(out, "prophunt_directory_errors_total", "counter",
         "Reads and writes of the room directory that failed.", s.directory_errors);
  Metric(out, "prophunt_uptime_seconds", "gauge", "Seconds since start.", s.uptime_seconds);
  return out;
}

}  // namespace prophunt_server
