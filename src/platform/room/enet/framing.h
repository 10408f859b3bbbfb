#pragma once
// Packet framing shared by the ENet server and client transports (private to this folder).
//
// Every ENet packet starts with a kind byte:
//   kSingle: the rest of the packet is one message (the common case, no length needed);
//   kBatch:  frames follow, each a varint length (unsigned LEB128, at most 5 bytes, shortest
//            form) and that many bytes; a sender's queued messages leave in one packet.
// Received packets are hostile: a bad kind, a bad varint, a zero or too long length, or a
// length past the end drops the rest of the packet; frames before the fault are delivered.
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "platform/room/transport.h"

namespace room::enet_framing {

inline constexpr uint8_t kSingle = 0;
inline constexpr uint8_t kBatch = 1;

// A batch grows to about one datagram; past that, batching saves nothing.
inline constexpr size_t kBatchBytes = 1200;

// Data of ENet's disconnect command, so the other side can tell a request from a timeout
// (ENet reports a timeout with 0).
inline constexpr uint32_t kDisconnectByClient = 1;
inline constexpr uint32_t kDisconnectByServer = 2;

// Appends the varint of `value` to `out`; returns the bytes written.
inline size_t PutVarint(uint32_t value, std::vector<uint8_t>& out) {
  size_t n = 0;
  do {
    uint8_t byte = value & 0x7F;
    value >>= 7;
    out.push_back(byte | (value != 0 ? 0x80 : 0));
    ++n;
  } while (value != 0);
  return n;
}

inline size_t VarintSize(uint32_t value) {
  size_t n = 1;
  while (value >= 0x80) {
    value >>= 7;
    ++n;
  }
  return n;
}

// Reads a varint at data[pos]; false (pos unchanged) when truncated, over 32 bits, longer
// than 5 bytes or not in shortest form.
inline bool GetVarint(std::span<const uint8_t> data, size_t& pos, uint32_t& value) {
  uint64_t v = 0;
  size_t at = pos;
  for (int i = 0; i < 5; ++i) {
    if (at >= data.size()) return false;
    uint8_t byte = data[at++];
    v |= static_cast<uint64_t>(byte & 0x7F) << (7 * i);
    if ((byte & 0x80) == 0) {
      if (v > 0xFFFFFFFFull) return false;
      if (i > 0 && byte == 0) return false;  // a trailing zero group: not the shortest form
      value = static_cast<uint32_t>(v);
      pos = at;
      return true;
    }
  }
  return false;
}

enum class SplitResult : uint8_t { Ok, Empty, BadKind, BadLength };

// Calls on_message(std::span<const uint8_t>) for each message of `packet` in order, at most
// `max_message` bytes each. Returns why it stopped early, if it did.
template <class OnMessage>
SplitResult SplitPacket(std::span<const uint8_t> packet, size_t max_message,
                        OnMessage&& on_message) {
  if (packet.empty()) return SplitResult::Empty;
  if (packet[0] == kSingle) {
    std::span<const uint8_t> message = packet.subspan(1);
    if (message.empty() || message.size() > max_message) return SplitResult::BadLength;
    on_message(message);
    return SplitResult::Ok;
  }
  if (packet[0] != kBatch) return SplitResult::BadKind;
  size_t pos = 1;
  if (pos == packet.size()) return SplitResult::BadLength;  // a batch of nothing
  while (pos < packet.size()) {
    uint32_t length = 0;
    if (!GetVarint(packet, pos, length) || length == 0 || length > max_message ||
        length > packet.size() - pos) {
      return SplitResult::BadLength;
    }
    on_message(packet.subspan(pos, length));
    pos += length;
  }
  return SplitResult::Ok;
}

// One packet received on ENet channel `channel_id` (1 is the unreliable one): its messages
// appended to `out` as Received events from `peer`. `stats` counts the packet and its messages
// (packets_in, messages_in), and the packet in malformed_packets when its framing is bad.
template <class Stats>
void ReceivePacket(std::span<const uint8_t> packet, uint8_t channel_id, PeerId peer,
                   size_t max_message, std::vector<TransportEvent>& out, Stats& stats) {
  stats.packets_in++;
  const Channel channel = channel_id == 1 ? Channel::Unreliable : Channel::Reliable;
  const SplitResult result = SplitPacket(packet, max_message, [&](std::span<const uint8_t> m) {
    TransportEvent& e = out.emplace_back();
    e.kind = TransportEvent::Kind::Received;
    e.peer = peer;
    e.channel = channel;
    e.data.assign(m.begin(), m.end());
    stats.messages_in++;
  });
  if (result != SplitResult::Ok) stats.malformed_packets++;
}

}  // namespace room::enet_framing
