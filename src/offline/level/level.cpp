/*
 * Switches off a time-trial level's listed objects as it wakes, and turns a level's waypoint group
 * into positions; without a group the route is empty.
 */
#include "offline/level/level.h"

#include "platform/engine/object_helpers.h"

namespace offline {

void LevelTimeTrial::Awake() {
  for (const auto& object : ObjectToDisable) engine::SetActive(object, false);
}

std::vector<engine::Vector3> PatrolRoute(Level& level) {
  std::vector<engine::Vector3> route;
  if (!level.neighbourWP) return route;
  for (engine::Transform* point : level.neighbourWP->transform().Children())
    route.push_back(point->Position());
  return route;
}

}  // namespace offline
