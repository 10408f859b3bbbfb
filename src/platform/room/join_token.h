#pragma once
// Join tokens: the master server sends a client to a game server with one. It names the room,
// the user, the game server and an expiry, and is signed with HMAC-SHA256 under a key both
// servers read from their configuration, so a client cannot pick a game server or room the
// master did not send it to. Each token carries a random nonce, so it is good for one join,
// and names the run of the game server it was made for: a game server restarted under the same
// id has forgotten the nonces it saw, so it takes only tokens made for its own run.
#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "platform/room/codec.h"
#include "platform/room/protocol.h"

namespace room {

inline constexpr size_t kMinTokenKeyBytes = 32;
inline constexpr size_t kTokenNonceBytes = 16;
inline constexpr size_t kMaxTokenBytes = 512;

struct JoinClaims {
  MessageType operation = MessageType::JoinRoom;  // CreateRoom or JoinRoom on the game server
  std::string room;
  std::string user_id;
  uint32_t game_server = 0;
  double expires_at = 0;  // in the servers' shared clock, seconds
  std::array<uint8_t, kTokenNonceBytes> nonce{};
  uint64_t instance = 0;  // the game server's run, as it announced itself to the master
};

enum class TokenRefusal : uint8_t {
  Missing,      // a create or join on a game server without a token
  Forged,       // malformed, or the signature does not match
  Expired,
  Replayed,     // its nonce was used already
  WrongServer,  // signed for another game server, or for an earlier run of this one
  WrongJoin,    // another room, user or operation than the one it names
  Count,
};
inline constexpr size_t kTokenRefusalCount = static_cast<size_t>(TokenRefusal::Count);
const char* ToString(TokenRefusal refusal);

// HMAC-SHA256 of `data` under `key`.
std::array<uint8_t, 32> HmacSha256(std::span<const uint8_t> key, std::span<const uint8_t> data);

// Fresh random nonce from the system's generator.
std::array<uint8_t, kTokenNonceBytes> RandomNonce();
// A game server's run: random and never 0, fresh on every start.
uint64_t RandomInstance();

Bytes SignJoinToken(const JoinClaims& claims, std::span<const uint8_t> key);
// The claims when the signature holds and the token parses; the caller checks the rest.
std::optional<JoinClaims> OpenJoinToken(std::span<const uint8_t> token,
                                        std::span<const uint8_t> key);

}  // namespace room
