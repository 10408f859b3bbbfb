/*
 * Checks the join token's keyed hash against known answers, then signs one set of claims and opens
 * the result again. The hashes are compared as hex text, so a mismatch prints readably. The second
 * test tries the same signed bytes with the right key, another key, one byte missing and each byte
 * altered, and only the first of these may open.
 */
#include "platform/room/join_token.h"

#include <string>
#include <string_view>

#include <gtest/gtest.h>

namespace room {
namespace {

Bytes Of(std::string_view text) {
  return Bytes(text.begin(), text.end());
}

std::string Hex(std::span<const uint8_t> bytes) {
  static const char* digits = "0123456789abcdef";
  std::string s;
  for (uint8_t b : bytes) {
    // High half first, so 0x0b gives "0b" and leading zeros are kept.
    s += digits[b >> 4];
    s += digits[b & 15];
  }
  return s;
}

// RFC 4231 test cases 1, 2, 4 and 6 (short, ASCII, keyed with 0x01.., longer than a block).
TEST(JoinToken, HmacSha256MatchesTheRfcVectors) {
  Bytes key4;
  // Bytes 0x01 to 0x19, the 25-byte key of the third case.
  for (uint8_t i = 1; i <= 25; ++i) key4.push_back(i);
  const struct {
    Bytes key, data;
    std::string mac;
  } cases[] = {
      {Bytes(20, 0x0b), Of("Hi There"),
       "b0344c61d8db38535ca8afceaf0bf12b881dc200c9833da726e9376c2e32cff7"},
      {Of("Jefe"), Of("what do ya want for nothing?"),
       "5bdcc146bf60754e6a042426089575c75a003f089d2739839dec58b964ec3843"},
      {key4, Bytes(50, 0xcd), "82558a389a443c0ea4cc819899f2083a85f0faa3e578f8077a2e3ff46729665b"},
      {Bytes(131, 0xaa), Of("Test Using Larger Than Block-Size Key - Hash Key First"),
       "60e431591ee0b67f0d8a26aacbf5b77f8e0bc6213728c5140546040f0ee37f54"},
  };
  for (const auto& c : cases) EXPECT_EQ(Hex(HmacSha256(c.key, c.data)), c.mac);
}

TEST(JoinToken, OpensOnlyWhatTheKeySignedUntouched) {
  const Bytes key(32, 'k');
  // The last claim has the highest and lowest of its 64 bits set, so losing either half shows in
  // the instance comparison.
  JoinClaims claims{MessageType::CreateRoom, "Arena 7", "user-42", 3, 1234.5, RandomNonce(),
                    0x8000000000000001};
  const Bytes token = SignJoinToken(claims, key);

  // Must stop here on failure, as the comparisons below dereference the result.
  const auto opened = OpenJoinToken(token, key);
  ASSERT_TRUE(opened);
  EXPECT_EQ(opened->operation, claims.operation);
  EXPECT_EQ(opened->room, claims.room);
  EXPECT_EQ(opened->user_id, claims.user_id);
  EXPECT_EQ(opened->game_server, claims.game_server);
  EXPECT_EQ(opened->expires_at, claims.expires_at);
  EXPECT_EQ(opened->nonce, claims.nonce);
  EXPECT_EQ(opened->instance, claims.instance);

  EXPECT_FALSE(OpenJoinToken(token, Bytes(32, 'j'))) << "another key";
  EXPECT_FALSE(OpenJoinToken(std::span(token).first(token.size() - 1), key)) << "cut short";
  for (size_t i = 0; i < token.size(); ++i) {
    Bytes flipped = token;
    flipped[i] ^= 0x01;
    EXPECT_FALSE(OpenJoinToken(flipped, key)) << "byte " << i << " changed";
  }
  EXPECT_NE(RandomNonce(), RandomNonce());
}

}  // namespace
}  // namespace room
