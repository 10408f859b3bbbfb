/*
 * Signs and opens join tokens: a body of version, operation, names, ids, expiry and nonce, then 32
 * bytes of HMAC over that body. SignJoinToken and OpenJoinToken must handle the fields in the same
 * order, and opening checks the signature before it parses any field. Expiry and reuse are left to
 * the caller.
 */
#include "platform/room/join_token.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/rand.h>

#include "platform/base/check.h"

namespace room {

namespace {
// First byte of the signed body. A change of the field layout needs a new value, so that tokens of
// another layout are refused, not misread.
constexpr uint8_t kTokenVersion = 2;
constexpr size_t kMacBytes = 32;
}  // namespace

const char* ToString(TokenRefusal refusal) {
  switch (refusal) {
    case TokenRefusal::Missing:
      return "Missing";
    case TokenRefusal::Forged:
      return "Forged";
    case TokenRefusal::Expired:
      return "Expired";
    case TokenRefusal::Replayed:
      return "Replayed";
    case TokenRefusal::WrongServer:
      return "WrongServer";
    case TokenRefusal::WrongJoin:
      return "WrongJoin";
    case TokenRefusal::Count:
      break;
  }
  return "Unknown";
}

std::array<uint8_t, 32> HmacSha256(std::span<const uint8_t> key, std::span<const uint8_t> data) {
  std::array<uint8_t, 32> mac{};
  unsigned int length = 0;
  const uint8_t* done = HMAC(EVP_sha256(), key.data(), static_cast<int>(key.size()), data.data(),
                             data.size(), mac.data(), &length);
  PH_CHECK(done != nullptr && length == mac.size(), "HMAC-SHA256 failed");
  return mac;
}

std::array<uint8_t, kTokenNonceBytes> RandomNonce() {
  std::array<uint8_t, kTokenNonceBytes> nonce{};
  PH_CHECK(RAND_bytes(nonce.data(), static_cast<int>(nonce.size())) == 1,
           "no random bytes for a token nonce");
  return nonce;
}

uint64_t RandomInstance() {
  uint64_t instance = 0;
  // Zero is the unset instance in JoinClaims, so a zero draw is drawn again.
  while (instance == 0)
    PH_CHECK(RAND_bytes(reinterpret_cast<uint8_t*>(&instance), sizeof instance) == 1,
             "no random bytes for a game server instance");
  return instance;
}

Bytes SignJoinToken(const JoinClaims& claims, std::span<const uint8_t> key) {
  Bytes token;
  Writer w(token);
  w.U8(kTokenVersion);
  w.U8(static_cast<uint8_t>(claims.operation));
  w.Str(claims.room);
  w.Str(claims.user_id);
  w.U32(claims.game_server);
  w.I64(static_cast<int64_t>(claims.instance));
  w.F64(claims.expires_at);
  w.Raw(claims.nonce);
  // The MAC covers what the writer has put into token so far, so it is taken before being appended
  // itself.
  const auto mac = HmacSha256(key, token);
  w.Raw(mac);
  return token;
}

std::optional<JoinClaims> OpenJoinToken(std::span<const uint8_t> token,
                                        std::span<const uint8_t> key) {
  // Exactly 32 bytes would leave no body; for fewer, the subtraction below would wrap.
  if (token.size() <= kMacBytes || token.size() > kMaxTokenBytes) return std::nullopt;
  const auto body = token.first(token.size() - kMacBytes);
  const auto mac = HmacSha256(key, body);
  // Compares in constant time, so the duration does not tell how many leading bytes matched.
  if (CRYPTO_memcmp(mac.data(), token.data() + body.size(), kMacBytes) != 0) return std::nullopt;
  Reader r(body);
  JoinClaims c;
  if (r.U8() != kTokenVersion) return std::nullopt;
  c.operation = static_cast<MessageType>(r.U8());
  c.room = std::string(r.Str(kMaxNameLength));
  c.user_id = std::string(r.Str(kMaxUserIdLength));
  c.game_server = r.U32();
  c.instance = static_cast<uint64_t>(r.I64());
  c.expires_at = r.F64();
  auto nonce = r.Raw(kTokenNonceBytes);
  if (!r.ok() || !r.AtEnd()) return std::nullopt;
  std::copy(nonce.begin(), nonce.end(), c.nonce.begin());
  // The cast from the raw byte can yield any value, so only the two operations a token may name
  // pass.
  if (c.operation != MessageType::CreateRoom && c.operation != MessageType::JoinRoom)
    return std::nullopt;
  return c;
}

}  // namespace room
