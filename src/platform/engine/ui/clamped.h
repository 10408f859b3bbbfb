#pragma once
// A float that stays in 0..1 however it is written (fill amounts, group alpha), so game code
// can assign plain values: `image.fillAmount = hp / maxHp;`.
#include <algorithm>

namespace engine {

class Clamped01 {
 public:
  Clamped01(float v = 0.0f) : v_(Clamp(v)) {}
  Clamped01& operator=(float v) {
    v_ = Clamp(v);
    return *this;
  }
  Clamped01& operator+=(float d) { return *this = v_ + d; }
  Clamped01& operator-=(float d) { return *this = v_ - d; }
  operator float() const { return v_; }

 private:
  // NaN reads as 0: a division by a zero maximum must not poison the renderer.
  static float Clamp(float v) { return v > 0.0f ? std::min(v, 1.0f) : 0.0f; }
  float v_;
};

}  // namespace engine
