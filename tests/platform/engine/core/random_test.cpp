// The generator's words and mappings are pinned to values computed from PCG32's published
// definition outside this code, so a seed draws the same with any compiler and library.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <vector>

#include "platform/engine/app.h"
#include "platform/base/random.h"

namespace {

using engine::Rng;

TEST(RngTest, WordsMatchThePcg32Reference) {
  // pcg32 seeded with 42 on stream 54, as in the reference demo.
  Rng rng(42, 54);
  for (uint32_t want :
       {0xa15c02b7u, 0x7b47f409u, 0xba1d3330u, 0x83d2f293u, 0xbfa4784bu, 0xcbed606eu})
    EXPECT_EQ(rng.Next(), want);
  Rng first(7);  // stream 0, the App's
  for (uint32_t want : {0xf2393151u, 0x7fbbcd3au, 0xa3537acfu, 0xc9ca4c3fu})
    EXPECT_EQ(first.Next(), want);
}

TEST(RngTest, MappingsMatchTheirDefinitions) {
  Rng small(42, 54);
  for (uint32_t want : {3u, 2u, 4u, 3u, 4u, 4u, 4u, 3u}) EXPECT_EQ(small.Below(6), want);
  // 2^32 mod n = 2^30 - 1 words are refused; the second word (low half 994571273) is one,
  // so the second value comes from the third word.
  Rng big(42, 54);
  for (uint32_t want : {2030371337u, 2341856868u, 1658729966u, 2411420216u})
    EXPECT_EQ(big.Below(3u * (1u << 30) + 1u), want);
  Rng unit(42, 54);
  for (float want :
       {0.6303101778030396f, 0.4815666675567627f, 0.727008044719696f, 0.5149375200271606f})
    EXPECT_EQ(unit.Unit(), want);
  Rng wide(42, 54);
  EXPECT_EQ(wide.UnitDouble(), 0.6303102205231708);
  Rng normal(42, 54);
  EXPECT_NEAR(normal.Normal(1.0f), -0.20309084057841564, 1e-6);
}

TEST(RngTest, AppDrawsFromItsSeedOnStreamZero) {
  engine::AppOptions o;
  o.seed = 42;
  engine::App app(std::move(o));
  for (int want : {131, 755, 583, 210, 937, 633}) EXPECT_EQ(app.RandomInt(0, 1000), want);
}

// Seeds whose first word has its top 24 bits all set, or all clear (found by a search once).
constexpr uint64_t kTopWordSeed = 72881114;    // 0xffffff25
constexpr uint64_t kBottomWordSeed = 7926452;  // 0x00000089

TEST(RngTest, UnitEndsAreAsDeclared) {
  EXPECT_EQ(Rng(kTopWordSeed).Next(), 0xffffff25u);
  EXPECT_EQ(Rng(kTopWordSeed).Unit(), 1.0f - 0x1p-24f);
  EXPECT_EQ(Rng(kTopWordSeed).UnitClosed(), 1.0f);
  EXPECT_EQ(Rng(kTopWordSeed).UniformClosed(0.0f, 8.0f), 8.0f);
  EXPECT_EQ(Rng(kTopWordSeed).UniformClosed(0.95f, 1.0f), 1.0f);
  // 0.95 + 0.05 * (1 - 2^-24) rounds to 1.
  EXPECT_LT(Rng(kTopWordSeed).Uniform(0.95f, 1.0f), 1.0f);
  EXPECT_EQ(Rng(kBottomWordSeed).Next(), 0x00000089u);
  EXPECT_EQ(Rng(kBottomWordSeed).Unit(), 0.0f);
  EXPECT_EQ(Rng(kBottomWordSeed).UnitClosed(), 0.0f);
  EXPECT_EQ(Rng(kBottomWordSeed).Uniform(-4.0f, 4.0f), -4.0f);
}

struct IntCase {
  int a, b;
  bool inclusive;
  int lowest, highest;  // what many draws reach
};

TEST(RngTest, IntegerRangesKeepTheirEnds) {
  const IntCase cases[] = {
      {0, 6, false, 0, 5}, {1, 6, true, 1, 6}, {-3, 3, false, -3, 2}, {-3, 3, true, -3, 3},
      {0, 1, false, 0, 0}, {4, 4, true, 4, 4}, {0, 2, false, 0, 1},   {0, 998, true, 0, 998},
  };
  for (const IntCase& c : cases) {
    Rng rng(99);
    int lo = INT_MAX, hi = INT_MIN;
    for (int i = 0; i < 20000; ++i) {
      const int v = c.inclusive ? rng.RangeInclusive(c.a, c.b) : rng.Range(c.a, c.b);
      lo = std::min(lo, v);
      hi = std::max(hi, v);
    }
    EXPECT_EQ(lo, c.lowest) << c.a << ".." << c.b << (c.inclusive ? " inclusive" : "");
    EXPECT_EQ(hi, c.highest) << c.a << ".." << c.b << (c.inclusive ? " inclusive" : "");
  }
}

TEST(RngTest, EmptyRangesGiveTheirStartAndDrawNothing) {
  Rng rng(5), twin(5);
  EXPECT_EQ(rng.Range(5, 5), 5);
  EXPECT_EQ(rng.Range(7, 2), 7);
  EXPECT_EQ(rng.RangeInclusive(7, 6), 7);
  EXPECT_EQ(rng.Uniform(2.0f, 2.0f), 2.0f);
  EXPECT_EQ(rng.UniformClosed(3.0f, 1.0f), 3.0f);
  EXPECT_EQ(rng.Next(), twin.Next());
}

TEST(RngTest, WholeIntRangesStayInside) {
  Rng rng(11);
  bool negative = false, positive = false;
  for (int i = 0; i < 1000; ++i) {
    const int v = rng.RangeInclusive(INT_MIN, INT_MAX);
    negative = negative || v < 0;
    positive = positive || v > 0;
    EXPECT_LT(rng.Range(INT_MIN, INT_MAX), INT_MAX);
  }
  EXPECT_TRUE(negative && positive);
}

TEST(RngTest, HalfOpenFloatsNeverRoundUpToTheirEnd) {
  // Two representable values apart: a + (b - a) * u rounds to b for half of all u.
  const float a = 16777216.0f, b = 16777218.0f;
  const double da = 9007199254740992.0, db = 9007199254740994.0;
  Rng rng(3);
  for (int i = 0; i < 200; ++i) {
    EXPECT_EQ(rng.Uniform(a, b), a);
    EXPECT_EQ(rng.Uniform(da, db), da);
  }
  for (int i = 0; i < 5000; ++i) {
    const float u = rng.Unit(), c = rng.UnitClosed(), s = rng.UniformClosed(0.95f, 1.0f);
    const double d = rng.UnitDouble();
    EXPECT_TRUE(u >= 0.0f && u < 1.0f) << u;
    EXPECT_TRUE(c >= 0.0f && c <= 1.0f) << c;
    EXPECT_TRUE(s >= 0.95f && s <= 1.0f) << s;
    EXPECT_TRUE(d >= 0.0 && d < 1.0) << d;
  }
}

// Pearson's statistic of `counts` against equal shares.
double ChiSquare(const std::vector<int>& counts) {
  double total = 0;
  for (int c : counts) total += c;
  const double expected = total / static_cast<double>(counts.size());
  double chi = 0;
  for (int c : counts) chi += (c - expected) * (c - expected) / expected;
  return chi;
}

TEST(RngTest, SmallRangesAreEven) {
  Rng rng(2024);
  std::vector<int> die(6, 0), coin(2, 0);
  for (int i = 0; i < 60000; ++i) {
    ++die[static_cast<size_t>(rng.Range(0, 6))];
    ++coin[static_cast<size_t>(rng.RangeInclusive(0, 1))];
  }
  // 0.1 % critical values of the chi-square distribution with 5 and 1 degrees of freedom.
  EXPECT_LT(ChiSquare(die), 20.52);
  EXPECT_LT(ChiSquare(coin), 10.83);
}

TEST(RngTest, WideRangesHaveNoModuloOrMultiplyBias) {
  // n = 3 * 2^30: a modulo folds [0, 2^30) twice, and a multiply-shift without rejection
  // gives every third value twice the words; thirds and residues mod 3 show either.
  const uint32_t n = 3u * (1u << 30);
  Rng rng(77);
  std::vector<int> thirds(3, 0), residues(3, 0);
  for (int i = 0; i < 30000; ++i) {
    const uint32_t v = rng.Below(n);
    ASSERT_LT(v, n);
    ++thirds[v >> 30];
    ++residues[v % 3];
  }
  // 0.1 % critical value with 2 degrees of freedom.
  EXPECT_LT(ChiSquare(thirds), 13.82);
  EXPECT_LT(ChiSquare(residues), 13.82);
}

TEST(RngTest, NormalHasItsSpread) {
  Rng rng(8);
  const int n = 40000;
  double sum = 0, squares = 0;
  for (int i = 0; i < n; ++i) {
    const double z = rng.Normal(2.0f);
    sum += z;
    squares += z * z;
  }
  const double mean = sum / n;
  EXPECT_NEAR(mean, 0.0, 0.05);  // 5 standard errors
  EXPECT_NEAR(std::sqrt(squares / n - mean * mean), 2.0, 0.05);
}

}  // namespace
