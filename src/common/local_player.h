#pragma once
// Per-App values about the local player that the lobby, the match and the players all read.
#include "common/records.h"

namespace common {

// NetworkConnectionManager.myProfile: the lobby fills it, the match announces it. Empty name,
// level 1, xp 0 until then.
ProfileData& myProfile();

// GameSettings.IsAwayTeam: the local player's side in the online modes, true = red.
class GameSettings {
 public:
  GameSettings() = delete;
  static bool& IsAwayTeam();
};

}  // namespace common
