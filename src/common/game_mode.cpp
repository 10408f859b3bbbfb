#include "common/game_mode.h"

namespace common {

namespace {
constexpr const char* kNames[] = {"Level", "HomeSmash", "PropHunt", "CaptureArea", "neutral"};
}

std::string ToString(GameMode mode) {
  auto i = static_cast<int32_t>(mode);
  return i >= 0 && i < 5 ? kNames[i] : std::to_string(i);
}

std::optional<GameMode> GameModeFromString(std::string_view name) {
  for (int i = 0; i < 5; ++i)
    if (name == kNames[i]) return static_cast<GameMode>(i);
  return std::nullopt;
}

}  // namespace common
