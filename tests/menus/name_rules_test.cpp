#include <gtest/gtest.h>

#include "menus/name_rules.h"

namespace {

struct NameCase {
  const char* typed;
  bool tooShort;
  const char* trimmed;
};

class NameRules : public testing::TestWithParam<NameCase> {};

TEST_P(NameRules, TrimsWhiteSpaceAndCountsCharacters) {
  const NameCase& c = GetParam();
  EXPECT_EQ(menus::IsNameTooShort(c.typed), c.tooShort) << "'" << c.typed << "'";
  EXPECT_EQ(menus::TrimWhiteSpace(c.typed), c.trimmed);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, NameRules,
    testing::Values(NameCase{"", true, ""}, NameCase{"   ", true, ""},
                    NameCase{"  ab  ", true, "ab"}, NameCase{" abc ", false, "abc"},
                    NameCase{"a b", false, "a b"}, NameCase{"\tab\n", true, "ab"},
                    // Three characters of two bytes each: counted as three, not six.
                    NameCase{"\xC3\xA9\xC3\xA9\xC3\xA9", false, "\xC3\xA9\xC3\xA9\xC3\xA9"},
                    // Ideographic and no-break spaces around two letters.
                    NameCase{"\xE3\x80\x80"
                             "ab"
                             "\xC2\xA0",
                             true, "ab"},
                    // A stray continuation byte is one character, never swallowed.
                    NameCase{"ab\x80", false, "ab\x80"}));

}  // namespace
