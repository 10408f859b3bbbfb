/*
 * Turns Value trees into bytes and back, with a third path that walks the encoding without
 * building a tree. Encoding appends through a Writer and applies no limits; CheckLimits tests a
 * tree against them separately. Reading moves one cursor through the input, and Need guards the
 * bytes before they are touched. The recursive walks pass a depth by value and an element count by
 * reference, so nesting is measured per branch while the count covers the whole tree. Encode,
 * EncodedSize, ReadValueAt and SkipValueAt each spell out the layout, so a change to one must be
 * made in all four.
 */
#include "platform/room/codec.h"

namespace room {

const char* ToString(CodecError error) {
  switch (error) {
    case CodecError::None:
      return "none";
    case CodecError::Truncated:
      return "truncated";
    case CodecError::UnknownTag:
      return "unknown tag";
    case CodecError::BadBool:
      return "bad bool";
    case CodecError::BadVarint:
      return "bad varint";
    case CodecError::TooDeep:
      return "nested too deep";
    case CodecError::StringTooLong:
      return "string too long";
    case CodecError::BytesTooLong:
      return "byte array too long";
    case CodecError::ArrayTooLong:
      return "array too long";
    case CodecError::TooManyElements:
      return "too many elements";
    case CodecError::TrailingBytes:
      return "trailing bytes";
  }
  // Reached for a number outside the enum. The switch has no default, so compilers can warn when a
  // new error lacks a name.
  return "unknown";
}

// --- encoding ---------------------------------------------------------------------------

void Writer::Varint(uint32_t v) {
  // Seven bits go out per byte, lowest first, with the top bit set while more follow. 300 gives
  // 0xAC (low bits 0x2C plus the flag), then 0x02. Stopping as soon as the rest fits in seven bits
  // yields the shortest form, which Reader::Varint insists on.
  while (v >= 0x80) {
    out_.push_back(static_cast<uint8_t>(v | 0x80));
    v >>= 7;
  }
  out_.push_back(static_cast<uint8_t>(v));
}

void Writer::Vec3(const engine::Vector3& v) {
  F32(v.x);
  F32(v.y);
  F32(v.z);
}

void Writer::Quat(const engine::Quaternion& q) {
  F32(q.x);
  F32(q.y);
  F32(q.z);
  F32(q.w);
}

void Writer::Str(std::string_view s) {
  Varint(static_cast<uint32_t>(s.size()));
  out_.insert(out_.end(), s.begin(), s.end());
}

// Arrays recurse into the same buffer, so each element carries its own tag and an array may mix
// types. The unchecked dereferences of If rely on the switch having matched the stored type.
void Encode(const Value& value, Bytes& out) {
  Writer w(out);
  w.U8(static_cast<uint8_t>(value.Type()));
  switch (value.Type()) {
    case ValueType::Null:
      return;
    case ValueType::Bool:
      w.Bool(*value.If<bool>());
      return;
    case ValueType::Byte:
      w.U8(*value.If<uint8_t>());
      return;
    case ValueType::Int16:
      w.I16(*value.If<int16_t>());
      return;
    case ValueType::Int32:
      w.I32(*value.If<int32_t>());
      return;
    case ValueType::Int64:
      w.I64(*value.If<int64_t>());
      return;
    case ValueType::Float:
      w.F32(*value.If<float>());
      return;
    case ValueType::Double:
      w.F64(*value.If<double>());
      return;
    case ValueType::String:
      w.Str(*value.If<std::string>());
      return;
    case ValueType::Vector3:
      w.Vec3(*value.If<engine::Vector3>());
      return;
    case ValueType::Quaternion:
      w.Quat(*value.If<engine::Quaternion>());
      return;
    case ValueType::Bytes: {
      const auto& b = *value.If<Bytes>();
      w.Varint(static_cast<uint32_t>(b.size()));
      w.Raw(b);
      return;
    }
    case ValueType::Array: {
      const auto& a = *value.If<ValueArray>();
      w.Varint(static_cast<uint32_t>(a.size()));
      for (const Value& e : a) Encode(e, out);
      return;
    }
  }
}

Bytes Encode(const Value& value) {
  Bytes out;
  // Sizing first costs an extra walk of the tree but spares the buffer from regrowing while it is
  // filled.
  out.reserve(EncodedSize(value));
  Encode(value, out);
  return out;
}

namespace {

// Must count bytes the way Writer::Varint emits them: 127 takes one, 128 takes two.
size_t VarintSize(size_t v) {
  size_t n = 1;
  while (v >= 0x80) {
    v >>= 7;
    ++n;
  }
  return n;
}

// Depth is the number of arrays around this value, 0 at the top. With max_depth 16, sixteen nested
// arrays pass and a seventeenth gives TooDeep. The count includes the arrays themselves, so an
// array of three numbers uses four elements.
CodecError CheckAt(const Value& v, const CodecLimits& limits, size_t depth, size_t& elements) {
  if (++elements > limits.max_elements) return CodecError::TooManyElements;
  switch (v.Type()) {
    case ValueType::String:
      return v.If<std::string>()->size() > limits.max_string ? CodecError::StringTooLong
                                                             : CodecError::None;
    case ValueType::Bytes:
      return v.If<Bytes>()->size() > limits.max_bytes ? CodecError::BytesTooLong : CodecError::None;
    case ValueType::Array: {
      if (depth + 1 > limits.max_depth) return CodecError::TooDeep;
      const auto& a = *v.If<ValueArray>();
      if (a.size() > limits.max_array) return CodecError::ArrayTooLong;
      for (const Value& e : a) {
        CodecError err = CheckAt(e, limits, depth + 1, elements);
        if (err != CodecError::None) return err;
      }
      return CodecError::None;
    }
    default:
      return CodecError::None;
  }
}

}  // namespace

// Each size includes the tag byte. A three-character string takes 1 + 1 + 3 = 5 bytes, and an
// array of two Int32 takes 1 + 1 + 2 * 5 = 12.
size_t EncodedSize(const Value& value) {
  switch (value.Type()) {
    case ValueType::Null:
      return 1;
    case ValueType::Bool:
    case ValueType::Byte:
      return 2;
    case ValueType::Int16:
      return 3;
    case ValueType::Int32:
    case ValueType::Float:
      return 5;
    case ValueType::Int64:
    case ValueType::Double:
      return 9;
    case ValueType::Vector3:
      return 13;
    case ValueType::Quaternion:
      return 17;
    case ValueType::String: {
      size_t n = value.If<std::string>()->size();
      return 1 + VarintSize(n) + n;
    }
    case ValueType::Bytes: {
      size_t n = value.If<Bytes>()->size();
      return 1 + VarintSize(n) + n;
    }
    case ValueType::Array: {
      const auto& a = *value.If<ValueArray>();
      size_t n = 1 + VarintSize(a.size());
      for (const Value& e : a) n += EncodedSize(e);
      return n;
    }
  }
  return 1;
}

CodecError CheckLimits(const Value& value, const CodecLimits& limits) {
  size_t elements = 0;
  return CheckAt(value, limits, 0, elements);
}

// --- decoding ---------------------------------------------------------------------------

bool Reader::Need(size_t n) {
  if (error_ != CodecError::None) return false;
  // Comparing with what is left, rather than adding n to pos_, cannot overflow for a huge n. The
  // subtraction is sound because pos_ stays within the data.
  if (data_.size() - pos_ < n) {
    Fail(CodecError::Truncated);
    return false;
  }
  return true;
}

// Expands to a whole function body, returns included. The copy goes through memcpy because the
// cursor may sit at any alignment. On failure the result is zero and the cursor stays put.
#define ROOM_READ_FIXED(T, n)              \
  T v{};                                   \
  if (!Need(n)) return v;                  \
  std::memcpy(&v, data_.data() + pos_, n); \
  pos_ += n;                               \
  return v

uint8_t Reader::U8() {
  ROOM_READ_FIXED(uint8_t, 1);
}
int16_t Reader::I16() {
  ROOM_READ_FIXED(int16_t, 2);
}
uint16_t Reader::U16() {
  ROOM_READ_FIXED(uint16_t, 2);
}
int32_t Reader::I32() {
  ROOM_READ_FIXED(int32_t, 4);
}
uint32_t Reader::U32() {
  ROOM_READ_FIXED(uint32_t, 4);
}
int64_t Reader::I64() {
  ROOM_READ_FIXED(int64_t, 8);
}
float Reader::F32() {
  ROOM_READ_FIXED(float, 4);
}
double Reader::F64() {
  ROOM_READ_FIXED(double, 8);
}

#undef ROOM_READ_FIXED

bool Reader::Bool() {
  // A failed read gives 0, which passes the range test, so the earlier error stands and the result
  // is false.
  uint8_t b = U8();
  if (b > 1) {
    Fail(CodecError::BadBool);
    return false;
  }
  return b == 1;
}

uint32_t Reader::Varint() {
  uint32_t result = 0;
  // Undoes Writer::Varint: 0xAC 0x02 gives 44 + (2 << 7) = 300. Each break leads to BadVarint
  // below.
  for (int i = 0; i < 5; ++i) {
    if (!Need(1)) return 0;
    uint8_t b = data_[pos_++];
    // The fifth byte carries only the top 4 bits of a 32-bit value.
    if (i == 4 && b > 0x0f) break;
    result |= static_cast<uint32_t>(b & 0x7f) << (7 * i);
    if (!(b & 0x80)) {
      // A final zero byte adds nothing, so 0x80 0x00 is refused as a longer spelling of 0. A lone
      // 0x00 is valid, hence the test on i.
      if (i > 0 && b == 0) break;  // not the shortest form
      return result;
    }
  }
  Fail(CodecError::BadVarint);
  return 0;
}

engine::Vector3 Reader::Vec3() {
  // Separate initialisers run left to right. Calls placed directly in the constructor's argument
  // list could run in any order and mix up the components.
  float x = F32(), y = F32(), z = F32();
  return engine::Vector3(x, y, z);
}

engine::Quaternion Reader::Quat() {
  float x = F32(), y = F32(), z = F32(), w = F32();
  // The wire has w last, but the constructor takes it first.
  return engine::Quaternion(w, x, y, z);
}

std::string_view Reader::Str(size_t max_len) {
  uint32_t n = Varint();
  if (!ok()) return {};
  // The limit is tested before the input length, so an oversized prefix reports StringTooLong even
  // if the bytes are missing too.
  if (n > max_len) {
    Fail(CodecError::StringTooLong);
    return {};
  }
  if (!Need(n)) return {};
  // Points into the input, so it is valid only as long as that buffer is.
  std::string_view s(reinterpret_cast<const char*>(data_.data() + pos_), n);
  pos_ += n;
  return s;
}

std::span<const uint8_t> Reader::Raw(size_t n) {
  if (!Need(n)) return {};
  auto s = data_.subspan(pos_, n);
  pos_ += n;
  return s;
}

Value Reader::ReadValue(const CodecLimits& limits) {
  // The element budget starts afresh for each top-level value, not once per Reader.
  size_t elements = 0;
  Value v = ReadValueAt(limits, 0, elements);
  // A failure deep inside leaves a partly built tree, which is dropped here for a null value.
  if (!ok()) return Value();
  return v;
}

Value Reader::ReadValueAt(const CodecLimits& limits, size_t depth, size_t& elements) {
  if (++elements > limits.max_elements) {
    Fail(CodecError::TooManyElements);
    return Value();
  }
  uint8_t tag = U8();
  if (!ok()) return Value();
  switch (static_cast<ValueType>(tag)) {
    case ValueType::Null:
      return Value();
    case ValueType::Bool:
      return Value(Bool());
    case ValueType::Byte:
      return Value(U8());
    case ValueType::Int16:
      return Value(I16());
    case ValueType::Int32:
      return Value(I32());
    case ValueType::Int64:
      return Value(I64());
    case ValueType::Float:
      return Value(F32());
    case ValueType::Double:
      return Value(F64());
    case ValueType::String:
      // Copies the view, so the decoded value does not depend on the input buffer.
      return Value(std::string(Str(limits.max_string)));
    case ValueType::Vector3:
      return Value(Vec3());
    case ValueType::Quaternion:
      return Value(Quat());
    case ValueType::Bytes: {
      uint32_t n = Varint();
      if (!ok()) return Value();
      if (n > limits.max_bytes) {
        Fail(CodecError::BytesTooLong);
        return Value();
      }
      // If the bytes are short, raw is empty and the error is set; ReadValue then discards the
      // empty result.
      auto raw = Raw(n);
      return Value(Bytes(raw.begin(), raw.end()));
    }
    case ValueType::Array: {
      if (depth + 1 > limits.max_depth) {
        Fail(CodecError::TooDeep);
        return Value();
      }
      uint32_t n = Varint();
      if (!ok()) return Value();
      if (n > limits.max_array) {
        Fail(CodecError::ArrayTooLong);
        return Value();
      }
      // Every element takes at least one byte, so a count beyond the input is a lie that
      // must not size an allocation.
      if (n > remaining()) {
        Fail(CodecError::Truncated);
        return Value();
      }
      ValueArray a;
      a.reserve(n);
      // Testing ok() ends the loop at the first bad element instead of adding null values up to n.
      for (uint32_t i = 0; i < n && ok(); ++i)
        a.push_back(ReadValueAt(limits, depth + 1, elements));
      if (!ok()) return Value();
      return Value(std::move(a));
    }
  }
  // Known tags return inside the switch, so getting here means the byte matched none of them.
  Fail(CodecError::UnknownTag);
  return Value();
}

std::span<const uint8_t> Reader::SkipValue(const CodecLimits& limits) {
  // Taken before the tag is read, so the returned view is a complete encoding that can be
  // forwarded as it is.
  size_t start = pos_;
  size_t elements = 0;
  SkipValueAt(limits, 0, elements);
  if (!ok()) return {};
  return data_.subspan(start, pos_ - start);
}

// Has to accept the same input as ReadValueAt, or a value could pass here and then fail when
// decoded.
void Reader::SkipValueAt(const CodecLimits& limits, size_t depth, size_t& elements) {
  if (++elements > limits.max_elements) {
    Fail(CodecError::TooManyElements);
    return;
  }
  uint8_t tag = U8();
  if (!ok()) return;
  switch (static_cast<ValueType>(tag)) {
    case ValueType::Null:
      return;
    case ValueType::Bool:
      // Read as a bool rather than skipped as one raw byte, so that values other than 0 and 1 are
      // still refused.
      Bool();
      return;
    case ValueType::Byte:
      Raw(1);
      return;
    case ValueType::Int16:
      Raw(2);
      return;
    case ValueType::Int32:
    case ValueType::Float:
      Raw(4);
      return;
    case ValueType::Int64:
    case ValueType::Double:
      Raw(8);
      return;
    case ValueType::Vector3:
      Raw(12);
      return;
    case ValueType::Quaternion:
      Raw(16);
      return;
    case ValueType::String:
      Str(limits.max_string);
      return;
    case ValueType::Bytes: {
      uint32_t n = Varint();
      if (!ok()) return;
      if (n > limits.max_bytes) {
        Fail(CodecError::BytesTooLong);
        return;
      }
      Raw(n);
      return;
    }
    case ValueType::Array: {
      if (depth + 1 > limits.max_depth) {
        Fail(CodecError::TooDeep);
        return;
      }
      uint32_t n = Varint();
      if (!ok()) return;
      if (n > limits.max_array) {
        Fail(CodecError::ArrayTooLong);
        return;
      }
      // The count needs no comparison with the remaining input, since nothing is allocated from
      // it; a false count runs into a failed read and stops.
      for (uint32_t i = 0; i < n && ok(); ++i) SkipValueAt(limits, depth + 1, elements);
      return;
    }
  }
  Fail(CodecError::UnknownTag);
}

CodecResult<Value> Decode(std::span<const uint8_t> data, const CodecLimits& limits) {
  Reader r(data);
  Value v = r.ReadValue(limits);
  if (!r.ok()) return Fail(r.error());
  // Checked after ok(), so an error inside the value takes precedence. A null followed by one more
  // byte gives TrailingBytes.
  if (!r.AtEnd()) return Fail(CodecError::TrailingBytes);
  return v;
}

}  // namespace room
