#pragma once
// A value or the reason there is none: the result of operations whose failure is expected
// (hostile wire data, a full room). C++20 has no std::expected; this is the small subset used.
#include <utility>
#include <variant>

#include "platform/base/check.h"

namespace room {

template <class E>
struct Unexpected {
  E error;
};
template <class E>
Unexpected<E> Fail(E error) {
  return Unexpected<E>{error};
}

template <class T, class E>
class Expected {
 public:
  Expected(T value) : v_(std::in_place_index<0>, std::move(value)) {}
  Expected(Unexpected<E> u) : v_(std::in_place_index<1>, u.error) {}

  bool has_value() const { return v_.index() == 0; }
  explicit operator bool() const { return has_value(); }

  // Reading the value of a failed result is a programmer error.
  T& value() & {
    PH_CHECK(has_value(), "value() of a failed result");
    return std::get<0>(v_);
  }
  const T& value() const& {
    PH_CHECK(has_value(), "value() of a failed result");
    return std::get<0>(v_);
  }
  T&& value() && {
    PH_CHECK(has_value(), "value() of a failed result");
    return std::get<0>(std::move(v_));
  }
  T& operator*() & { return value(); }
  const T& operator*() const& { return value(); }
  T* operator->() { return &value(); }
  const T* operator->() const { return &value(); }

  E error() const {
    PH_CHECK(!has_value(), "error() of a result that holds a value");
    return std::get<1>(v_);
  }

 private:
  std::variant<T, E> v_;
};

}  // namespace room
