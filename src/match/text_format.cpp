#include "match/text_format.h"

#include <fmt/format.h>

namespace match {

std::string Format00(int64_t value) {
  if (value < 0) {
    // Magnitude as unsigned, so the lowest int64 does not overflow.
    const uint64_t magnitude = uint64_t{0} - static_cast<uint64_t>(value);
    return fmt::format("-{:02d}", magnitude);
  }
  return fmt::format("{:02d}", value);
}

std::string MinutesSeconds(int32_t seconds) {
  return Format00(seconds / 60) + ":" + Format00(seconds % 60);
}

}  // namespace match
