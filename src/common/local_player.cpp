/*
 * Hands out mutable references into one record per App, so a write through either accessor is what
 * later readers see.
 */
#include "common/local_player.h"

#include "platform/engine/app.h"

namespace common {

namespace {
struct LocalPlayer {
  ProfileData myProfile;
  bool IsAwayTeam = false;
};
LocalPlayer& Of() {
  return engine::App::Current().State<LocalPlayer>();
}
}  // namespace

ProfileData& myProfile() {
  return Of().myProfile;
}
bool& GameSettings::IsAwayTeam() {
  return Of().IsAwayTeam;
}

}  // namespace common
