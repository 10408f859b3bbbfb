#pragma once
// Tagged little-endian binary form of room::Value, and the byte reader/writer that the
// protocol builds on. Wire data is hostile: every decoder checks lengths against the input
// and the limits, and returns an error instead of asserting or reading out of bounds.
//
// Layout of one value: a one-byte tag (ValueType), then
//   null: nothing            bool: one byte, 0 or 1     byte: one byte
//   int16/int32/int64: 2/4/8 bytes two's complement     float/double: 4/8 bytes IEEE 754
//   vector3: x y z floats    quaternion: x y z w floats
//   string/bytes: varint length, then that many bytes
//   array: varint count, then that many values
// A varint is unsigned LEB128 of at most 5 bytes, shortest form only.
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <string_view>

#include "platform/room/expected.h"
#include "platform/room/value.h"

namespace room {

// Fixed-width fields are copied in host order, which is the wire order on every target we build.
static_assert(std::endian::native == std::endian::little, "the codec assumes a little-endian host");

struct CodecLimits {
  size_t max_depth = 16;            // nesting of arrays; a flat array has depth 1
  size_t max_string = 8 * 1024;     // bytes of one string
  size_t max_bytes = 60 * 1024;     // bytes of one byte array
  size_t max_array = 4096;          // elements of one array
  size_t max_elements = 16 * 1024;  // values in one decoded tree, arrays included
};

enum class CodecError : uint8_t {
  None,
  Truncated,   // input ended inside a value
  UnknownTag,  // tag byte is not a ValueType
  BadBool,     // bool byte other than 0 or 1
  BadVarint,   // longer than 5 bytes, above 32 bits, or not the shortest form
  TooDeep,     // arrays nested beyond max_depth
  StringTooLong,
  BytesTooLong,
  ArrayTooLong,
  TooManyElements,
  TrailingBytes,  // a whole-buffer decode found bytes after the value
};
const char* ToString(CodecError error);

template <class T>
using CodecResult = Expected<T, CodecError>;

// Appends the encoding of `value` to `out`.
void Encode(const Value& value, Bytes& out);
Bytes Encode(const Value& value);
// Size Encode would append.
size_t EncodedSize(const Value& value);
// Whether `value` stays within the limits (what a receiver would accept).
CodecError CheckLimits(const Value& value, const CodecLimits& limits = {});

// Decodes exactly one value filling all of `data`.
CodecResult<Value> Decode(std::span<const uint8_t> data, const CodecLimits& limits = {});

// Reads fixed-width fields, varints, strings and values from a byte span. The first failure
// is kept and every later read returns a zero value, so callers check ok() once at the end.
class Reader {
 public:
  explicit Reader(std::span<const uint8_t> data) : data_(data) {}

  bool ok() const { return error_ == CodecError::None; }
  CodecError error() const { return error_; }
  size_t position() const { return pos_; }
  size_t remaining() const { return data_.size() - pos_; }
  bool AtEnd() const { return pos_ == data_.size(); }
  void Fail(CodecError error) {
    if (error_ == CodecError::None) error_ = error;
  }

  uint8_t U8();
  bool Bool();
  int16_t I16();
  uint16_t U16();
  int32_t I32();
  uint32_t U32();
  int64_t I64();
  float F32();
  double F64();
  uint32_t Varint();
  engine::Vector3 Vec3();
  engine::Quaternion Quat();
  // A varint-prefixed string, viewing the input; fails with StringTooLong above max_len.
  std::string_view Str(size_t max_len);
  // `n` raw bytes, viewing the input.
  std::span<const uint8_t> Raw(size_t n);

  // One value, decoded.
  Value ReadValue(const CodecLimits& limits);
  // One value, checked against the limits without building it, as a view of its encoding.
  // The relay uses this to forward payloads without decoding them.
  std::span<const uint8_t> SkipValue(const CodecLimits& limits);

 private:
  bool Need(size_t n);
  Value ReadValueAt(const CodecLimits& limits, size_t depth, size_t& elements);
  void SkipValueAt(const CodecLimits& limits, size_t depth, size_t& elements);

  std::span<const uint8_t> data_;
  size_t pos_ = 0;
  CodecError error_ = CodecError::None;
};

// Appends fixed-width fields, varints, strings and values to a byte vector.
class Writer {
 public:
  explicit Writer(Bytes& out) : out_(out) {}

  void U8(uint8_t v) { out_.push_back(v); }
  void Bool(bool v) { out_.push_back(v ? 1 : 0); }
  void I16(int16_t v) { Put(&v, 2); }
  void U16(uint16_t v) { Put(&v, 2); }
  void I32(int32_t v) { Put(&v, 4); }
  void U32(uint32_t v) { Put(&v, 4); }
  void I64(int64_t v) { Put(&v, 8); }
  void F32(float v) { Put(&v, 4); }
  void F64(double v) { Put(&v, 8); }
  void Varint(uint32_t v);
  void Vec3(const engine::Vector3& v);
  void Quat(const engine::Quaternion& q);
  void Str(std::string_view s);
  void Raw(std::span<const uint8_t> bytes) { out_.insert(out_.end(), bytes.begin(), bytes.end()); }
  void WriteValue(const Value& v) { Encode(v, out_); }

  size_t size() const { return out_.size(); }
  Bytes& buffer() { return out_; }

 private:
  // Grown, then copied into: GCC 12 takes a range insert into an empty vector for an overflow.
  void Put(const void* p, size_t n) {
    const size_t at = out_.size();
    out_.resize(at + n);
    std::memcpy(out_.data() + at, p, n);
  }
  Bytes& out_;
};

}  // namespace room
