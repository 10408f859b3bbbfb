#pragma once
// The text rules that the name entry, the online name field and the custom room screen share.
#include <cstddef>
#include <string>
#include <string_view>

namespace menus {

// Without leading and trailing white space: ASCII blanks, tabs and line breaks, and the
// Unicode space characters (no-break space, ideographic space, ...).
std::string TrimWhiteSpace(std::string_view utf8);

// Characters (code points) of UTF-8 text; a stray byte counts as one.
size_t CharacterCount(std::string_view utf8);

// Fewer than 3 characters once white space is trimmed.
bool IsNameTooShort(std::string_view name);

// The most UTF-8 bytes of a player name: what the room service takes as a nickname.
inline constexpr size_t kMaxNameBytes = 64;

// The longest start of `utf8` within `max_bytes` that ends between characters.
std::string_view CutToBytes(std::string_view utf8, size_t max_bytes);

}  // namespace menus
