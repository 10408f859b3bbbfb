#pragma once
// room::Value: one boxed element of a room event payload, remote call argument list or room
// property. It holds exactly one of thirteen types and keeps that type across the wire: an
// int16 sent is an int16 received, because receivers treat a wrong element type as an error.
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "platform/base/math.h"

namespace room {

class Value;
using ValueArray = std::vector<Value>;
using Bytes = std::vector<uint8_t>;

// Wire tags; the numbers are part of the protocol.
enum class ValueType : uint8_t {
  Null = 0,
  Bool = 1,
  Byte = 2,
  Int16 = 3,
  Int32 = 4,
  Int64 = 5,
  Float = 6,
  Double = 7,
  String = 8,
  Vector3 = 9,
  Quaternion = 10,
  Bytes = 11,
  Array = 12,
};
inline constexpr int kValueTypeCount = 13;

// "null", "bool", "byte", "int16", "int32", "int64", "float", "double", "string", "vector3",
// "quaternion", "bytes", "array".
const char* TypeName(ValueType type);

class Value {
 public:
  // Order matches ValueType, so index() is the tag.
  using Storage =
      std::variant<std::monostate, bool, uint8_t, int16_t, int32_t, int64_t, float, double,
                   std::string, engine::Vector3, engine::Quaternion, Bytes, ValueArray>;

  Value() = default;
  Value(std::nullptr_t) {}
  Value(bool v) : v_(v) {}
  Value(uint8_t v) : v_(v) {}
  Value(int16_t v) : v_(v) {}
  Value(int32_t v) : v_(v) {}
  Value(int64_t v) : v_(v) {}
  Value(float v) : v_(v) {}
  Value(double v) : v_(v) {}
  Value(std::string v) : v_(std::move(v)) {}
  Value(std::string_view v) : v_(std::string(v)) {}
  Value(const char* v) : v_(std::string(v)) {}
  Value(const engine::Vector3& v) : v_(v) {}
  Value(const engine::Quaternion& v) : v_(v) {}
  Value(Bytes v) : v_(std::move(v)) {}
  Value(ValueArray v) : v_(std::move(v)) {}

  ValueType Type() const { return static_cast<ValueType>(v_.index()); }
  bool IsNull() const { return v_.index() == 0; }

  // The stored value when it has exactly type T, else null. No conversions: an int16 is not
  // an int32.
  template <class T>
  const T* If() const {
    return std::get_if<T>(&v_);
  }
  template <class T>
  T* If() {
    return std::get_if<T>(&v_);
  }
  template <class T>
  bool Is() const {
    return std::holds_alternative<T>(v_);
  }

  const Storage& Raw() const { return v_; }

  // Same type and same contents; floats compare by bit pattern, so a NaN equals itself and
  // -0.0 differs from 0.0 (what a round trip must preserve).
  friend bool operator==(const Value& a, const Value& b);
  friend bool operator!=(const Value& a, const Value& b) { return !(a == b); }

 private:
  Storage v_;
};

// Builds an array value from elements: MakeArray(int32_t{1}, "bob", true).
template <class... A>
Value MakeArray(A&&... elements) {
  ValueArray array;
  array.reserve(sizeof...(A));
  (array.emplace_back(std::forward<A>(elements)), ...);
  return Value(std::move(array));
}

// Readable one-line form for logs and tools, e.g. [int32 1, string "bob", bool true].
std::string ToDebugString(const Value& value);

}  // namespace room
