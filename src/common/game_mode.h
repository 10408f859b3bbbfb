#pragma once
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace common {

// The selected mode. In room properties it travels as its name.
enum class GameMode : int32_t {
  Level = 0,
  HomeSmash = 1,
  PropHunt = 2,
  CaptureArea = 3,
  neutral = 4
};

// Every mode's name, by value: the one table that names modes both ways.
inline constexpr std::array<std::string_view, 5> kGameModeNames = {"Level", "HomeSmash", "PropHunt",
                                                                   "CaptureArea", "neutral"};

// The mode's name; empty for a value beyond the list.
constexpr std::string_view NameOf(GameMode mode) {
  const auto i = static_cast<int32_t>(mode);
  return i >= 0 && i < static_cast<int32_t>(kGameModeNames.size()) ? kGameModeNames[i]
                                                                   : std::string_view();
}

// The mode's name; a value beyond the list as its number.
std::string ToString(GameMode mode);
std::optional<GameMode> GameModeFromString(std::string_view name);

}  // namespace common
