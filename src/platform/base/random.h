#pragma once
// The random generator of the game, its bots and the simulator. The standard distributions are
// left out on purpose: each standard library maps bits to ranges its own way, so a seed would
// replay only with the library it was recorded on. Here both the generator and every mapping
// are written out, and a seed gives the same draws with any compiler.
//
// Generator: PCG32 (XSH-RR output of a 64-bit LCG; O'Neill, "PCG: A Family of Simple Fast
// Space-Efficient Statistically Good Algorithms for Random Number Generation", 2014), seeded
// the way its reference seeding function does.
// Mappings, and the 32-bit words each takes:
//  - Below(n) [0, n): Lemire's multiply-shift with rejection (no modulo bias); 1 word, more
//    only when one is rejected (fewer than n in 2^32 words).
//  - Range(a, b) [a, b) and RangeInclusive(a, b) [a, b]: Below on the width.
//  - Unit() [0, 1): the top 24 bits times 2^-24; 1 word. UnitClosed() [0, 1]: the top 24
//    bits over 2^24 - 1; 1 word. UnitDouble() [0, 1): 53 bits of two words (first word high).
//  - Uniform(a, b) [a, b) and UniformClosed(a, b) [a, b]: a + (b - a) * unit, kept inside.
//  - Normal(sigma): Box-Muller's cosine branch on two UnitDouble draws (4 words); its log and
//    cos are the C library's, the one place a platform's maths enters.
#include <cassert>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>

namespace engine {

class Rng {
 public:
  // `stream` picks one of 2^63 independent sequences; the seed a place in it.
  explicit Rng(uint64_t seed = 1, uint64_t stream = 0) : inc_((stream << 1) | 1u) {
    Next();
    state_ += seed;
    Next();
  }

  uint32_t Next() {
    const uint64_t old = state_;
    state_ = old * 6364136223846793005ull + inc_;
    const auto xorshifted = static_cast<uint32_t>(((old >> 18) ^ old) >> 27);
    const auto rot = static_cast<uint32_t>(old >> 59);
    return (xorshifted >> rot) | (xorshifted << ((32u - rot) & 31u));
  }

  // [0, n); n must be at least 1.
  uint32_t Below(uint32_t n) {
    assert(n > 0 && "Rng::Below needs a non-empty range");
    uint64_t m = uint64_t{Next()} * n;
    auto low = static_cast<uint32_t>(m);
    if (low < n) {
      const uint32_t threshold = (0u - n) % n;  // 2^32 mod n: the words that would bias
      while (low < threshold) {
        m = uint64_t{Next()} * n;
        low = static_cast<uint32_t>(m);
      }
    }
    return static_cast<uint32_t>(m >> 32);
  }

  // [0, n) for container indices; n must be in [1, 2^32].
  size_t Index(size_t n) {
    assert(n > 0 && n - 1 <= std::numeric_limits<uint32_t>::max() && "Rng::Index out of range");
    if (n - 1 == std::numeric_limits<uint32_t>::max()) return Next();
    return Below(static_cast<uint32_t>(n));
  }

  // [a, b); a when b <= a (nothing drawn).
  int Range(int a, int b) {
    if (b <= a) return a;
    const auto width = static_cast<uint32_t>(int64_t{b} - a);
    return static_cast<int>(int64_t{a} + Below(width));
  }

  // [a, b]; a when b < a (nothing drawn).
  int RangeInclusive(int a, int b) {
    if (b < a) return a;
    const int64_t width = int64_t{b} - a + 1;
    const uint32_t offset =
        width > std::numeric_limits<uint32_t>::max() ? Next() : Below(static_cast<uint32_t>(width));
    return static_cast<int>(int64_t{a} + offset);
  }

  float Unit() { return static_cast<float>(Next() >> 8) * 0x1p-24f; }
  float UnitClosed() { return static_cast<float>(Next() >> 8) / 16777215.0f; }
  double UnitDouble() {
    const uint64_t high = Next();
    const uint64_t word = (high << 32) | Next();
    return static_cast<double>(word >> 11) * 0x1p-53;
  }

  // [a, b); a when b <= a (nothing drawn).
  float Uniform(float a, float b) { return b <= a ? a : HalfOpen(a, b, a + (b - a) * Unit()); }
  double Uniform(double a, double b) {
    return b <= a ? a : HalfOpen(a, b, a + (b - a) * UnitDouble());
  }
  // [a, b]; a when b <= a (nothing drawn).
  float UniformClosed(float a, float b) {
    if (b <= a) return a;
    const float r = a + (b - a) * UnitClosed();
    return r > b ? b : r;
  }

  // Normally distributed with mean 0.
  float Normal(float sigma) {
    const double u1 = 1.0 - UnitDouble();  // (0, 1]: the logarithm stays finite
    const double u2 = UnitDouble();
    const double z = std::sqrt(-2.0 * std::log(u1)) * std::cos(6.283185307179586 * u2);
    return static_cast<float>(z * sigma);
  }

 private:
  // a + (b - a) * u can round up to b when b - a is a few steps of a's precision.
  template <class T>
  static T HalfOpen(T a, T b, T r) {
    return r < b ? r : std::nextafter(b, a);
  }

  uint64_t state_ = 0;
  uint64_t inc_;
};

}  // namespace engine
