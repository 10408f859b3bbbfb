#pragma once
// The neighbour's figure: a big man in a bright green shirt and blue-grey trousers, one mesh per
// body part for the kit's jointed humanoid (kits::BuildNeighbour). Unlike the hunters (dark
// uniforms, guns) he is bare-handed, taller and broader.
#include "platform/kits/humanoid.h"

namespace scenes::content {

const kits::HumanoidLook& NeighbourLook();
// His size and weight for kits::BuildNeighbour.
kits::HumanoidSettings NeighbourBuild();

}  // namespace scenes::content
