/*
 * The rules all step through the text with one decoder, so they agree on where a character starts
 * and ends. The decoder moves forward by at least one byte per call, even on malformed input,
 * which guarantees that their loops finish.
 */
#include "menus/name_rules.h"

#include <array>
#include <cstdint>

namespace menus {
namespace {

// Decodes the code point starting at `i` (advancing `i`); a malformed byte reads as itself.
uint32_t NextCodePoint(std::string_view s, size_t& i) {
  const auto b = static_cast<unsigned char>(s[i]);
  int extra = b >= 0xF0 ? 3 : b >= 0xE0 ? 2 : b >= 0xC0 ? 1 : 0;
  if (b >= 0x80 && b < 0xC0) extra = 0;
  if (extra > 0 && i + extra >= s.size()) extra = 0;  // cut short
  // Masks off the length bits of the lead byte. For C3 A9, extra is 1 and the mask 0x1F, leaving
  // 3; the loop then makes (3 << 6) | 0x29 = 0xE9.
  uint32_t cp = extra == 0 ? b : b & (0x3F >> extra);
  for (int k = 1; k <= extra; ++k) {
    const auto c = static_cast<unsigned char>(s[i + k]);
    if ((c & 0xC0) != 0x80) {
      // Steps over the lead byte only, so the byte that broke the sequence is decoded afresh.
      ++i;
      return b;
    }
    cp = (cp << 6) | (c & 0x3F);
  }
  i += 1 + extra;
  return cp;
}

bool IsWhiteSpace(uint32_t cp) {
  if (cp == ' ' || (cp >= 0x09 && cp <= 0x0D)) return true;
  constexpr std::array<uint32_t, 8> kSingles = {0x85,   0xA0,   0x1680, 0x2028,
                                                0x2029, 0x202F, 0x205F, 0x3000};
  for (uint32_t s : kSingles)
    if (cp == s) return true;
  return cp >= 0x2000 && cp <= 0x200A;
}

}  // namespace

std::string TrimWhiteSpace(std::string_view utf8) {
  size_t begin = 0, end = 0;
  bool seen = false;
  for (size_t i = 0; i < utf8.size();) {
    const size_t at = i;
    if (!IsWhiteSpace(NextCodePoint(utf8, i))) {
      if (!seen) begin = at;
      seen = true;
      // Moves past each non-blank character, so inner blanks stay: " a b " gives begin 1 and end
      // 4, hence "a b".
      end = i;
    }
  }
  return seen ? std::string(utf8.substr(begin, end - begin)) : std::string();
}

size_t CharacterCount(std::string_view utf8) {
  size_t n = 0;
  for (size_t i = 0; i < utf8.size(); ++n) NextCodePoint(utf8, i);
  return n;
}

bool IsNameTooShort(std::string_view name) {
  return CharacterCount(TrimWhiteSpace(name)) < 3;
}

std::string_view CutToBytes(std::string_view utf8, size_t max_bytes) {
  size_t fits = 0;
  for (size_t i = 0; i < utf8.size();) {
    NextCodePoint(utf8, i);
    // With a limit of 2, "a" ends at 1 and a following two-byte character at 3, so only 1 byte is
    // kept.
    if (i > max_bytes) break;
    fits = i;
  }
  return utf8.substr(0, fits);
}

}  // namespace menus
