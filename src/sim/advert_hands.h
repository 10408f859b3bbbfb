#pragma once
// What a player does when a full-screen advert lies over the game: a rewarded video is watched
// to its end, an interstitial is closed as soon as its close button shows.
#include "sim/hands.h"

namespace sim {

enum class AdvertStep {
  None,      // no advert on screen
  Watching,  // an advert is up and cannot be closed yet
  Closed,    // its close button was tapped
};

AdvertStep DealWithAdvert(Hands& hands);

}  // namespace sim
