#pragma once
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

std::string ToString(GameMode mode);
std::optional<GameMode> GameModeFromString(std::string_view name);

}  // namespace common
