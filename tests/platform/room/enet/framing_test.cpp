/*
 * Runs SplitPacket and the varint helpers on hand-built byte strings, with no network involved.
 * The first test feeds a table of packets through SplitPacket and compares both the result code
 * and the messages handed to the callback. Good frames are built with PutVarint, while malformed
 * ones are spelled out as raw bytes. The second test encodes lengths and reads them back, checking
 * that the size helpers agree.
 */
#include "platform/room/enet/framing.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace room::enet_framing {
namespace {

using Bytes = std::vector<uint8_t>;

struct Case {
  const char* name;
  Bytes packet;
  size_t max_message;
  std::vector<Bytes> messages;  // delivered, in order
  SplitResult result;
};

// Prefixes the message with its length as a varint: {10, 11, 12} becomes {3, 10, 11, 12}, and a
// 300-byte message gets a two-byte prefix.
Bytes Frame(const Bytes& message) {
  Bytes out;
  PutVarint(static_cast<uint32_t>(message.size()), out);
  out.insert(out.end(), message.begin(), message.end());
  return out;
}

Bytes Concat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

// In a batch, frames ahead of the bad one are still delivered, and nothing after it is. The
// overlong case encodes 3 in two bytes and supplies exactly three bytes, so only the encoding can
// be at fault. The huge length case lifts the limit to SIZE_MAX, leaving the bytes remaining as
// the only ground for refusal.
TEST(EnetFraming, SplitsGoodPacketsAndDropsTheRestOfBadOnes) {
  const Bytes a{10, 11, 12}, b{20}, big(300, 7);
  const std::vector<Case> cases = {
      {"single", {kSingle, 10, 11, 12}, 100, {a}, SplitResult::Ok},
      {"single at the limit", Concat({{kSingle}, big}), 300, {big}, SplitResult::Ok},
      {"single over the limit", Concat({{kSingle}, big}), 299, {}, SplitResult::BadLength},
      {"single with nothing", {kSingle}, 100, {}, SplitResult::BadLength},
      {"empty packet", {}, 100, {}, SplitResult::Empty},
      {"unknown kind", {7, 1, 2}, 100, {}, SplitResult::BadKind},
      {"batch of three",
       Concat({{kBatch}, Frame(a), Frame(b), Frame(big)}),
       300,
       {a, b, big},
       SplitResult::Ok},
      {"batch of nothing", {kBatch}, 100, {}, SplitResult::BadLength},
      {"frame past the end",
       Concat({{kBatch}, Frame(a), {5, 1, 2}}),
       100,
       {a},
       SplitResult::BadLength},
      {"zero length frame",
       Concat({{kBatch}, Frame(a), {0}, Frame(b)}),
       100,
       {a},
       SplitResult::BadLength},
      {"frame over the limit",
       Concat({{kBatch}, Frame(b), Frame(big), Frame(a)}),
       299,
       {b},
       SplitResult::BadLength},
      {"truncated varint", Concat({{kBatch}, Frame(b), {0x80}}), 100, {b}, SplitResult::BadLength},
      {"overlong varint", Concat({{kBatch}, {0x83, 0x00}, a}), 100, {}, SplitResult::BadLength},
      {"six byte varint",
       {kBatch, 0x81, 0x80, 0x80, 0x80, 0x80, 0x00},
       100,
       {},
       SplitResult::BadLength},
      {"varint above 32 bits",
       {kBatch, 0xFF, 0xFF, 0xFF, 0xFF, 0x7F},
       100,
       {},
       SplitResult::BadLength},
      {"huge length",
       Concat({{kBatch, 0xFF, 0xFF, 0xFF, 0xFF, 0x0F}, a}),
       SIZE_MAX,
       {},
       SplitResult::BadLength},
  };
  for (const Case& c : cases) {
    std::vector<Bytes> got;
    SplitResult result = SplitPacket(c.packet, c.max_message, [&](std::span<const uint8_t> m) {
      // The span owns nothing, so the bytes are copied for the comparison after the call.
      got.emplace_back(m.begin(), m.end());
    });
    EXPECT_EQ(result, c.result) << c.name;
    EXPECT_EQ(got, c.messages) << c.name;
  }
}

// The values sit on both sides of each 7-bit step, such as 127 (one byte) and 128 (two bytes).
TEST(EnetFraming, VarintRoundTripsAtEveryWidth) {
  for (uint32_t value : {0u, 1u, 127u, 128u, 16383u, 16384u, 2097151u, 2097152u, 268435455u,
                         268435456u, 0xFFFFFFFFu}) {
    Bytes out;
    size_t written = PutVarint(value, out);
    EXPECT_EQ(written, out.size());
    EXPECT_EQ(written, VarintSize(value));
    size_t pos = 0;
    uint32_t back = 0;
    ASSERT_TRUE(GetVarint(out, pos, back)) << value;
    EXPECT_EQ(back, value);
    // The read position must land just past the varint, since that is where a frame's body starts.
    EXPECT_EQ(pos, out.size());
  }
}

}  // namespace
}  // namespace room::enet_framing
