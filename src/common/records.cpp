/*
 * Names the two state enumerations as text. Neither switch has a default, so an integer kept from
 * an event that matches no case reaches the final return and reads "unknown".
 */
#include "common/records.h"

namespace common {

const char* ToString(GameState state) {
  switch (state) {
    case GameState::Waiting:
      return "Waiting";
    case GameState::Starting:
      return "Starting";
    case GameState::Playing:
      return "Playing";
    case GameState::Ending:
      return "Ending";
  }
  return "unknown";
}

const char* ToString(RoundState state) {
  switch (state) {
    case RoundState::neutral:
      return "neutral";
    case RoundState::Hunter:
      return "Hunter";
    case RoundState::Prop:
      return "Prop";
  }
  return "unknown";
}

}  // namespace common
