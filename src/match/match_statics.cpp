/*
 * Hands out references into one Statics block held by the current App, so a write through them is
 * seen by later callers.
 */
#include "match/match_statics.h"

#include "platform/engine/app.h"

namespace match {

namespace {
struct Statics {
  ProfileData myProfile;
  bool IsAwayTeam = false;
  AdvertHooks adverts;
};
Statics& Of() {
  return engine::App::Current().State<Statics>();
}
}  // namespace

ProfileData& LocalProfile() {
  return Of().myProfile;
}
bool& GameSettings::IsAwayTeam() {
  return Of().IsAwayTeam;
}
AdvertHooks& Adverts() {
  return Of().adverts;
}

}  // namespace match
