#pragma once
// The models of the game: the five disguise kinds (the map objects props hide among), the
// furniture of the house, the yard, the hunters' figure and their guns. Each is built once per
// process and shared (meshes are immutable), so many Apps in one process cost one copy.
#include <string>

#include "platform/engine/game_object.h"
#include "scenes/content/mesh_builder.h"

namespace scenes::content {

// "Vase", "Lamp", "Television", "Bottle", "FlowerPot"; the "...Fixed" names of the rounds'
// copies show the same model. Null for any other name.
const Model* DisguiseModel(const std::string& kind);
// The kind of map object a name shows: "Vase" for "Vase", "VaseFixed" or "Vase (12)".
std::string DisguiseKind(const std::string& name);

// Furniture and yard pieces, standing on y = 0, facing +Z.
enum class Piece {
  Table, Chair, Sofa, Shelf, Bed, Counter, Fridge, Stove, TvStand, Tree, Bush, Fence,
  Rug, Desk, Wardrobe, Count
};
const Model& PieceModel(Piece piece);

// A hunter's body parts (each limb its own model so it can swing) and the guns.
enum class FigurePart { Torso, Head, UpperArm, LowerArm, Leg, Count };
const Model& FigureModel(FigurePart part, int team);
// A gun's look: 0 pistol, 1 shotgun, 2 rifle, 3 sniper, 4 carbine; its third-person animation
// type picks it, and the M4 is the rifle-handled carbine. Barrel along +Z, the grip at the origin.
int GunLook(int animationType, const std::string& name);
const Model& GunModel(int look);
float GunLength(int look);  // from the grip to the muzzle, metres
const Model& MuzzleFlashModel();

// Shows `model` on `object`: one MeshRenderer per part.
void Show(engine::GameObject& object, const Model& model);

}  // namespace scenes::content
