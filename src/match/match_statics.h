#pragma once
// Per-App values that other subsystems name as statics of their own classes, kept here so the
// match does not depend on them (the lobby depends on the match, not the reverse).
#include <functional>

#include "match/records.h"

namespace match {

// The local player's profile: NetworkConnectionManager.myProfile of the lobby, which returns
// this same object. Empty name, level 1, xp 0 until the lobby fills it.
ProfileData& LocalProfile();

// GameSettings.IsAwayTeam: the local player's side in the online modes, true = red.
class GameSettings {
 public:
  GameSettings() = delete;
  static bool& IsAwayTeam();
};

// How the match reaches the advert manager without depending on it: the advert manager (or
// whoever builds the App) installs ShowAdds here; while none is installed there is no advert
// manager and nothing is shown.
struct AdvertHooks {
  std::function<void()> ShowAdds;
};
AdvertHooks& Adverts();

}  // namespace match
