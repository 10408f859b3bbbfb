/*
 * Converts modes to and from text through the shared name table; the number written for an
 * unlisted value does not parse back.
 */
#include "common/game_mode.h"

namespace common {

std::string ToString(GameMode mode) {
  const std::string_view name = NameOf(mode);
  return name.empty() ? std::to_string(static_cast<int32_t>(mode)) : std::string(name);
}

std::optional<GameMode> GameModeFromString(std::string_view name) {
  for (size_t i = 0; i < kGameModeNames.size(); ++i)
    if (name == kGameModeNames[i]) return static_cast<GameMode>(i);
  return std::nullopt;
}

}  // namespace common
