/*
 * Turns Values into readable text and decides when two of them are equal. Both jobs switch on the
 * type tag first and then read the payload through If<T>(), dereferencing the pointer unchecked
 * because the tag has already settled which alternative is held. Printing appends to one string
 * handed down by reference, so a nested array writes into the same buffer as its parent.
 */
#include "platform/room/value.h"

#include <fmt/format.h>

namespace room {

const char* TypeName(ValueType type) {
  switch (type) {
    case ValueType::Null:
      return "null";
    case ValueType::Bool:
      return "bool";
    case ValueType::Byte:
      return "byte";
    case ValueType::Int16:
      return "int16";
    case ValueType::Int32:
      return "int32";
    case ValueType::Int64:
      return "int64";
    case ValueType::Float:
      return "float";
    case ValueType::Double:
      return "double";
    case ValueType::String:
      return "string";
    case ValueType::Vector3:
      return "vector3";
    case ValueType::Quaternion:
      return "quaternion";
    case ValueType::Bytes:
      return "bytes";
    case ValueType::Array:
      return "array";
  }
  // Reached only for a number outside the enum. The switch has no default, so a compiler can warn
  // when a new enumerator lacks a name.
  return "unknown";
}

namespace {

template <class F>
bool SameBits(F a, F b) {
  // The usual == would follow floating-point rules instead of comparing the stored bits. Two NaNs
  // with different payload bits therefore count as different.
  return std::memcmp(&a, &b, sizeof(F)) == 0;
}

void AppendQuoted(std::string& out, std::string_view s) {
  out += '"';
  // Unsigned, so bytes from 0x80 up stay positive and print as two hex digits. A newline becomes
  // \x0a and a UTF-8 é becomes \xc3\xa9, which keeps the output plain ASCII on one line.
  for (unsigned char c : s) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c < 0x20 || c >= 0x7f) {
      out += fmt::format("\\x{:02x}", c);
    } else {
      out += static_cast<char>(c);
    }
  }
  out += '"';
}

void AppendDebug(std::string& out, const Value& v) {
  out += TypeName(v.Type());
  switch (v.Type()) {
    case ValueType::Null:
      return;
    case ValueType::Bool:
      out += *v.If<bool>() ? " true" : " false";
      return;
    case ValueType::Byte:
      out += fmt::format(" {}", *v.If<uint8_t>());
      return;
    case ValueType::Int16:
      out += fmt::format(" {}", *v.If<int16_t>());
      return;
    case ValueType::Int32:
      out += fmt::format(" {}", *v.If<int32_t>());
      return;
    case ValueType::Int64:
      out += fmt::format(" {}", *v.If<int64_t>());
      return;
    case ValueType::Float:
      out += fmt::format(" {}", *v.If<float>());
      return;
    case ValueType::Double:
      out += fmt::format(" {}", *v.If<double>());
      return;
    case ValueType::String:
      out += ' ';
      AppendQuoted(out, *v.If<std::string>());
      return;
    case ValueType::Vector3: {
      const auto& p = *v.If<engine::Vector3>();
      out += fmt::format(" ({}, {}, {})", p.x, p.y, p.z);
      return;
    }
    case ValueType::Quaternion: {
      const auto& q = *v.If<engine::Quaternion>();
      out += fmt::format(" (x {}, y {}, z {}, w {})", q.x, q.y, q.z, q.w);
      return;
    }
    case ValueType::Bytes: {
      const auto& b = *v.If<Bytes>();
      // The length follows the name directly: bytes 1 and 255 print as "bytes[2] 01ff", an empty
      // blob as "bytes[0]", and a 40-byte blob shows 64 hex digits and then "...".
      out += fmt::format("[{}]", b.size());
      if (!b.empty()) out += ' ';
      // Long blobs are cut: the line is for reading, not for reconstructing.
      const size_t shown = b.size() < 32 ? b.size() : 32;
      for (size_t i = 0; i < shown; ++i) out += fmt::format("{:02x}", b[i]);
      if (shown < b.size()) out += "...";
      return;
    }
    case ValueType::Array: {
      const auto& a = *v.If<ValueArray>();
      out += " [";
      for (size_t i = 0; i < a.size(); ++i) {
        if (i) out += ", ";
        // Each element writes its own type name, so an array of int32 1 and true reads "array
        // [int32 1, bool true]".
        AppendDebug(out, a[i]);
      }
      out += ']';
      return;
    }
  }
}

}  // namespace

bool operator==(const Value& a, const Value& b) {
  // Must come first: with different types, b.If<T>() below would be null. It also makes int32 1
  // and int64 1 unequal.
  if (a.Type() != b.Type()) return false;
  switch (a.Type()) {
    case ValueType::Float:
      return SameBits(*a.If<float>(), *b.If<float>());
    case ValueType::Double:
      return SameBits(*a.If<double>(), *b.If<double>());
    case ValueType::Vector3: {
      const auto& p = *a.If<engine::Vector3>();
      const auto& q = *b.If<engine::Vector3>();
      return SameBits(p.x, q.x) && SameBits(p.y, q.y) && SameBits(p.z, q.z);
    }
    case ValueType::Quaternion: {
      const auto& p = *a.If<engine::Quaternion>();
      const auto& q = *b.If<engine::Quaternion>();
      return SameBits(p.x, q.x) && SameBits(p.y, q.y) && SameBits(p.z, q.z) && SameBits(p.w, q.w);
    }
    default:
      // The variant compares the held alternatives. For an array that compares the lengths and
      // then calls this operator on the elements, so floats inside arrays follow the bit rule too.
      return a.Raw() == b.Raw();
  }
}

std::string ToDebugString(const Value& value) {
  std::string out;
  AppendDebug(out, value);
  return out;
}

}  // namespace room
