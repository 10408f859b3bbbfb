/*
 * Checks the value codec from both directions: values must survive Encode and Decode unchanged,
 * and damaged or oversized wire data must fail with a particular CodecError. Two parameterized
 * suites hold the tables, one of values and one of raw bytes, and each also runs
 * Reader::SkipValue, which walks a value without building it and must agree with Decode. The
 * remaining tests tighten CodecLimits and check that CheckLimits, which looks at a value before it
 * is sent, gives the same verdict as decoding it.
 */
#include "platform/room/codec.h"

#include <cmath>
#include <limits>

#include <gtest/gtest.h>

namespace room {
namespace {

using engine::Quaternion;
using engine::Vector3;

// Wraps the int 7 in the given number of arrays, so Nested(2) is [[7]]. With the default limits
// depth 16 still decodes and 17 is TooDeep.
Value Nested(size_t depth) {
  Value v = int32_t{7};
  for (size_t i = 0; i < depth; ++i) v = MakeArray(std::move(v));
  return v;
}

struct RoundTripCase {
  const char* name;
  Value value;
  ValueType type;
};

class CodecRoundTrip : public testing::TestWithParam<RoundTripCase> {};

TEST_P(CodecRoundTrip, KeepsTypeAndBits) {
  const RoundTripCase& c = GetParam();
  // Guards the table itself: a C++ literal that converted to another Value type would otherwise
  // test the wrong encoding unnoticed.
  ASSERT_EQ(c.value.Type(), c.type);
  Bytes wire = Encode(c.value);
  // EncodedSize has to predict the length exactly.
  EXPECT_EQ(wire.size(), EncodedSize(c.value));
  auto back = Decode(wire);
  ASSERT_TRUE(back.has_value()) << ToString(back.error());
  EXPECT_EQ(back->Type(), c.type);
  EXPECT_EQ(*back, c.value) << ToDebugString(*back) << " vs " << ToDebugString(c.value);
  // The relay's skip must agree with the decoder on where a value ends.
  Reader r(wire);
  EXPECT_EQ(r.SkipValue({}).size(), wire.size());
  EXPECT_TRUE(r.ok());
}

// NaN compares unequal to itself as a float, so the round trip passes only because Value equality
// does not use plain float comparison.
const float kNaN = std::numeric_limits<float>::quiet_NaN();

// The names become test names, so they must be unique and consist of letters, digits and
// underscores. The binary string is built with an explicit length of 4; without it the embedded
// zero byte would end it after "a".
INSTANTIATE_TEST_SUITE_P(
    AllTypes, CodecRoundTrip,
    testing::Values(
        RoundTripCase{"null", Value(), ValueType::Null},
        RoundTripCase{"false", Value(false), ValueType::Bool},
        RoundTripCase{"true", Value(true), ValueType::Bool},
        RoundTripCase{"byte", Value(uint8_t{255}), ValueType::Byte},
        RoundTripCase{"int16", Value(int16_t{-32768}), ValueType::Int16},
        RoundTripCase{"int16_small", Value(int16_t{3}), ValueType::Int16},
        RoundTripCase{"int32", Value(std::numeric_limits<int32_t>::min()), ValueType::Int32},
        RoundTripCase{"int64", Value(std::numeric_limits<int64_t>::max()), ValueType::Int64},
        RoundTripCase{"float", Value(16.66667f), ValueType::Float},
        RoundTripCase{"float_neg_zero", Value(-0.0f), ValueType::Float},
        RoundTripCase{"float_nan", Value(kNaN), ValueType::Float},
        RoundTripCase{"float_inf", Value(std::numeric_limits<float>::infinity()), ValueType::Float},
        RoundTripCase{"double", Value(1.0 / 3.0), ValueType::Double},
        RoundTripCase{"string_empty", Value(""), ValueType::String},
        RoundTripCase{"string", Value("Player 417"), ValueType::String},
        RoundTripCase{"string_binary", Value(std::string("a\0b\xff", 4)), ValueType::String},
        RoundTripCase{"string_200", Value(std::string(200, 'x')), ValueType::String},
        RoundTripCase{"vector3", Value(Vector3(1.5f, -2.0f, 1e30f)), ValueType::Vector3},
        RoundTripCase{"quaternion", Value(Quaternion(0.5f, 0.1f, -0.2f, 0.3f)),
                      ValueType::Quaternion},
        RoundTripCase{"bytes_empty", Value(Bytes{}), ValueType::Bytes},
        RoundTripCase{"bytes", Value(Bytes{0, 1, 2, 0xff}), ValueType::Bytes},
        RoundTripCase{"array_empty", Value(ValueArray{}), ValueType::Array},
        RoundTripCase{"array_mixed",
                      MakeArray("bob", int32_t{1}, int16_t{0}, true, Value(), Bytes{9},
                                MakeArray(false, int32_t{0}, int32_t{0}, Value())),
                      ValueType::Array},
        RoundTripCase{"array_max_depth", Nested(16), ValueType::Array}),
    [](const testing::TestParamInfo<RoundTripCase>& info) { return info.param.name; });

TEST(Codec, ElementTypesStayDistinct) {
  // Same number, different types: receivers must see which one was sent.
  Value a = MakeArray(int16_t{5}, int32_t{5}, int64_t{5}, uint8_t{5}, 5.0f, 5.0);
  auto back = Decode(Encode(a));
  ASSERT_TRUE(back.has_value());
  // Refers into back, which must outlive it.
  const auto& e = *back->If<ValueArray>();
  EXPECT_TRUE(e[0].Is<int16_t>());
  EXPECT_TRUE(e[1].Is<int32_t>());
  EXPECT_TRUE(e[2].Is<int64_t>());
  EXPECT_TRUE(e[3].Is<uint8_t>());
  EXPECT_TRUE(e[4].Is<float>());
  EXPECT_TRUE(e[5].Is<double>());
  EXPECT_NE(e[0], e[1]);
  // If returns null on a type mismatch and never converts, so an int32 cannot be read as an int16.
  EXPECT_EQ(e[1].If<int16_t>(), nullptr);
}

struct MalformedCase {
  const char* name;
  Bytes wire;
  CodecError error;
};

class CodecMalformed : public testing::TestWithParam<MalformedCase> {};

TEST_P(CodecMalformed, FailsWithReason) {
  const MalformedCase& c = GetParam();
  auto v = Decode(c.wire);
  ASSERT_FALSE(v.has_value());
  EXPECT_EQ(v.error(), c.error);
  // SkipValue stops at the end of the first value, so it cannot notice bytes after it; only
  // Decode, which expects the whole buffer to be one value, reports TrailingBytes.
  if (c.error != CodecError::TrailingBytes) {
    Reader r(c.wire);
    r.SkipValue({});
    EXPECT_EQ(r.error(), c.error);
  }
}

// Encode applies no depth limit, so it can produce input that Decode must refuse.
Bytes DeepWire(size_t depth) {
  return Encode(Nested(depth));
}

// Puts the type tag in front of the given bytes; rest is a copy, so the caller's buffer is
// untouched.
Bytes WithTag(uint8_t tag, Bytes rest) {
  rest.insert(rest.begin(), tag);
  return rest;
}

// Each entry breaks one rule, and its name says which. A count or length that promises more than
// the buffer holds must end as Truncated, while one above its limit is reported as too long even
// though its contents are missing too.
INSTANTIATE_TEST_SUITE_P(
    Table, CodecMalformed,
    testing::Values(
        MalformedCase{"empty", {}, CodecError::Truncated},
        MalformedCase{"unknown_tag", {13}, CodecError::UnknownTag},
        MalformedCase{"tag_ff", {0xff}, CodecError::UnknownTag},
        MalformedCase{"bool_2", {1, 2}, CodecError::BadBool},
        MalformedCase{"int32_short", {4, 1, 2, 3}, CodecError::Truncated},
        MalformedCase{"int64_short", {5, 1, 2, 3, 4, 5, 6, 7}, CodecError::Truncated},
        MalformedCase{"quat_short", WithTag(10, Bytes(15, 0)), CodecError::Truncated},
        MalformedCase{"string_len_past_end", {8, 5, 'a', 'b'}, CodecError::Truncated},
        MalformedCase{"string_len_missing", {8}, CodecError::Truncated},
        MalformedCase{"varint_overlong", {8, 0x80, 0x00}, CodecError::BadVarint},
        MalformedCase{
            "varint_six_bytes", {11, 0xff, 0xff, 0xff, 0xff, 0xff, 0x01}, CodecError::BadVarint},
        MalformedCase{
            "varint_above_32_bits", {11, 0xff, 0xff, 0xff, 0xff, 0x1f}, CodecError::BadVarint},
        MalformedCase{"string_too_long", WithTag(8, {0x81, 0x40}), CodecError::StringTooLong},
        MalformedCase{"bytes_too_long", WithTag(11, {0x81, 0x80, 0x04}), CodecError::BytesTooLong},
        MalformedCase{"array_too_long", {12, 0x81, 0x20}, CodecError::ArrayTooLong},
        MalformedCase{"array_count_lies", {12, 100, 0, 0}, CodecError::Truncated},
        MalformedCase{
            "array_max_u32", {12, 0xff, 0xff, 0xff, 0xff, 0x0f}, CodecError::ArrayTooLong},
        MalformedCase{"too_deep", DeepWire(17), CodecError::TooDeep},
        MalformedCase{"bad_inside_array", {12, 2, 0, 1, 7}, CodecError::BadBool},
        MalformedCase{"trailing", {0, 0}, CodecError::TrailingBytes}),
    [](const testing::TestParamInfo<MalformedCase>& info) { return info.param.name; });

TEST(Codec, ElementBudgetCountsNestedValues) {
  CodecLimits limits;
  // The budget covers the whole message, arrays included, and not each array by itself.
  limits.max_elements = 10;
  // 1 outer + 3 inner arrays + 6 leaves = 10 values: allowed; one more leaf is not.
  Value ok = MakeArray(MakeArray(1, 2), MakeArray(3, 4), MakeArray(5, 6));
  EXPECT_TRUE(Decode(Encode(ok), limits).has_value());
  EXPECT_EQ(CheckLimits(ok, limits), CodecError::None);
  // 1 outer + 3 inner arrays + 7 leaves = 11 values, one above the budget.
  Value over = MakeArray(MakeArray(1, 2), MakeArray(3, 4), MakeArray(5, 6, 7));
  auto r = Decode(Encode(over), limits);
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error(), CodecError::TooManyElements);
  EXPECT_EQ(CheckLimits(over, limits), CodecError::TooManyElements);
}

// Runs each value through both CheckLimits and Decode with the same limits, so a sender that
// checks first never emits what a receiver with those limits would refuse.
TEST(Codec, CheckLimitsMatchesDecoder) {
  CodecLimits limits;
  limits.max_string = 4;
  limits.max_array = 2;
  // Depth counts nested arrays: [[1]] has two and passes, [[[1]]] has three and fails.
  limits.max_depth = 2;
  struct Case {
    Value v;
    CodecError expected;
  } cases[] = {
      {Value("abcd"), CodecError::None},
      {Value("abcde"), CodecError::StringTooLong},
      {MakeArray(1, 2), CodecError::None},
      {MakeArray(1, 2, 3), CodecError::ArrayTooLong},
      {MakeArray(MakeArray(1)), CodecError::None},
      {MakeArray(MakeArray(MakeArray(1))), CodecError::TooDeep},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(CheckLimits(c.v, limits), c.expected) << ToDebugString(c.v);
    // Encode takes no limits, which lets the oversized values reach the decoder.
    auto d = Decode(Encode(c.v), limits);
    EXPECT_EQ(d.has_value() ? CodecError::None : d.error(), c.expected) << ToDebugString(c.v);
  }
}

TEST(Codec, EveryTruncationOfAValidMessageFails) {
  Value v = MakeArray("name", int32_t{3}, Vector3(1, 2, 3), Bytes{1, 2, 3},
                      MakeArray(int16_t{1}, 2.5, Quaternion(1, 0, 0, 0)));
  Bytes wire = Encode(v);
  // Covers every proper prefix, from the empty one to one byte short. The outer array announces
  // five elements, so a cut anywhere leaves something owed and must read as Truncated, never as a
  // shorter valid value.
  for (size_t n = 0; n < wire.size(); ++n) {
    auto r = Decode(std::span<const uint8_t>(wire.data(), n));
    ASSERT_FALSE(r.has_value()) << "prefix of " << n << " bytes decoded";
    EXPECT_EQ(r.error(), CodecError::Truncated);
  }
}

TEST(Codec, DebugStringNamesTypes) {
  Value v = MakeArray(int32_t{1}, "bob", true, Value(), int16_t{-2}, uint8_t{7}, Bytes{0xab},
                      Vector3(1, 2, 3));
  EXPECT_EQ(ToDebugString(v),
            "array [int32 1, string \"bob\", bool true, null, int16 -2, byte 7, bytes[1] ab, "
            "vector3 (1, 2, 3)]");
  // Quotes are escaped with a backslash and control characters as \x with two hex digits, so a
  // debug string stays on one line.
  EXPECT_EQ(ToDebugString(Value("a\"\n")), "string \"a\\\"\\x0a\"");
  // Walks the whole enum, so a new ValueType without a name fails here.
  for (int t = 0; t < kValueTypeCount; ++t)
    EXPECT_STRNE(TypeName(static_cast<ValueType>(t)), "unknown");
}

TEST(Codec, ReaderFieldsFailStickyOnShortInput) {
  Bytes wire;
  Writer w(wire);
  w.I32(-5);
  w.Str("hi");
  Reader r(wire);
  EXPECT_EQ(r.I32(), -5);
  EXPECT_EQ(r.Str(16), "hi");
  EXPECT_TRUE(r.AtEnd());
  // Nothing is left to read: the field returns zero and records the error instead of reading past
  // the end. Callers may read several fields and check the error once afterwards.
  EXPECT_EQ(r.U16(), 0);
  EXPECT_EQ(r.error(), CodecError::Truncated);
  EXPECT_EQ(r.I32(), 0);  // later reads stay zero after the first failure
}

}  // namespace
}  // namespace room
