#pragma once
// Wire format of the bare ENet relay: one message per ENet packet on channel 0 (reliable,
// ordered). The first byte is the kind; no codec, no rooms beyond an index.
#include <cstdint>

namespace enet_relay {

enum Kind : uint8_t {
  kJoin = 1,    // client -> server: u32 room index (little-endian)
  kJoined = 2,  // server -> client: u32 room index, the client is now a member
  kEvent = 3,   // both ways: opaque bytes, relayed unchanged to the other members of the room
};

constexpr size_t kJoinSize = 5;
constexpr uint32_t kMaxRooms = 1u << 20;

}  // namespace enet_relay
