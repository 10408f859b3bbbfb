#pragma once
// The looks of the level mode's destroyable items, one per item kind, standing on y = 0 and
// facing +Z. A car's wheels are apart from its body: a burning car throws them off.
#include <vector>

#include "data/item_id.h"
#include "scenes/content/mesh_builder.h"

namespace scenes::content {

// The intact look of an item kind (a car's without its wheels).
const Model& ItemModel(data::ItemId kind);
// The burnt shell a car shows after its fire.
const engine::Material& BurntCarMaterial();
const Model& WheelModel();
const Model& FireModel();
// Where a car kind's wheels sit, left side first then right, front to back (two a side).
struct WheelSpots {
  std::vector<Vector3> left, right;
};
WheelSpots CarWheels(data::ItemId kind);
bool IsCar(data::ItemId kind);

}  // namespace scenes::content
