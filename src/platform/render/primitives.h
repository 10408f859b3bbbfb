#pragma once
// Simple procedural meshes (unit sized, centred on the origin unless said otherwise) for tests,
// benchmarks and blocking out places. Faces wind counter-clockwise around their outward normal.
#include "platform/engine/render/mesh_renderer.h"
#include "platform/engine/world.h"

namespace render {

// A 1 x 1 x 1 box; each face has its own vertices so edges stay sharp.
engine::MeshHandle MakeBox();
// A 1 x 1 square in the XZ plane facing +Y; uv repeats `tiles` times.
engine::MeshHandle MakePlane(float tiles = 1.0f);
// A cylinder of radius 0.5 and height 1 with caps, `segments` around.
engine::MeshHandle MakeCylinder(int segments = 16);
// A sphere of radius 0.5.
engine::MeshHandle MakeSphere(int segments = 16, int rings = 10);

// A new object showing `mesh` at a local position and scale, under `parent` when given.
engine::MeshRenderer& PlaceMesh(engine::World& world, const engine::MeshHandle& mesh,
                                const engine::Vector3& position, const engine::Vector3& scale,
                                const engine::Color& color, engine::Transform* parent = nullptr);

}  // namespace render
