#pragma once
// A public field whose every write is reported to its owner (`owner.Written()`), so that a
// reader can pass over what was not written since it last looked. It reads as the value it
// holds. A vector's parts are read through value(): a write of one part would go unseen, so
// none compiles (`field.x = 1` is an error; assign the whole).
#include <type_traits>

namespace engine {

template <class T, class Owner, bool = std::is_class_v<T>>
class Watched;

// Vectors and quaternions: the value itself, so that every glm function takes the field.
template <class T, class Owner>
class Watched<T, Owner, true> : public T {
 public:
  Watched(Owner& owner, const T& value) : T(value), owner_(&owner) {}
  Watched(const Watched&) = delete;
  Watched& operator=(const Watched& value) { return *this = static_cast<const T&>(value); }
  Watched& operator=(const T& value) {
    T::operator=(value);
    owner_->Written();
    return *this;
  }
  template <class U>
  Watched& operator+=(const U& value) {
    T::operator+=(value);
    owner_->Written();
    return *this;
  }
  template <class U>
  Watched& operator-=(const U& value) {
    T::operator-=(value);
    owner_->Written();
    return *this;
  }
  template <class U>
  Watched& operator*=(const U& value) {
    T::operator*=(value);
    owner_->Written();
    return *this;
  }
  template <class U>
  Watched& operator/=(const U& value) {
    T::operator/=(value);
    owner_->Written();
    return *this;
  }

  const T& value() const { return *this; }
  auto operator[](int i) const { return T::operator[](i); }
  void x() = delete;
  void y() = delete;
  void z() = delete;
  void w() = delete;

 private:
  Owner* owner_;
};

// Numbers and flags.
template <class T, class Owner>
class Watched<T, Owner, false> {
 public:
  Watched(Owner& owner, T value) : value_(value), owner_(&owner) {}
  Watched(const Watched&) = delete;
  Watched& operator=(const Watched& value) { return *this = value.value_; }
  Watched& operator=(T value) {
    value_ = value;
    owner_->Written();
    return *this;
  }
  Watched& operator+=(T value) { return *this = value_ + value; }
  Watched& operator-=(T value) { return *this = value_ - value; }
  Watched& operator*=(T value) { return *this = value_ * value; }
  Watched& operator/=(T value) { return *this = value_ / value; }
  operator T() const { return value_; }
  T value() const { return value_; }

 private:
  T value_;
  Owner* owner_;
};

}  // namespace engine
