#pragma once
// The street south of the house's yard: a two-lane road with its markings, pavements and
// kerbs on both sides, street lamps, and the row of houses across the road. The level mode's
// street items stand on the near pavement and in the parking lane.
#include "scenes/content/house.h"

namespace scenes::content {

inline constexpr float kStreetNearKerbZ = -31.0f;  // the near pavement runs from the fence to here
inline constexpr float kStreetFarKerbZ = -45.0f;

const Layout& StreetLayout();

}  // namespace scenes::content
