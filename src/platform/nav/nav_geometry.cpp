/*
 * Turns an App's live scene into world-space triangles, builds a navigation mesh from them and
 * keeps it for the App. BuildForScene runs the whole chain: GatherStatic collects the geometry,
 * NavMesh::Build makes the mesh, the outcome is logged, and SetCurrent stores a success in the
 * per-App slot that Current reads.
 */
#include "platform/nav/nav_geometry.h"

#include <fmt/format.h>

#include "platform/engine/app.h"
#include "platform/engine/game_object.h"
#include "platform/engine/render/mesh_renderer.h"
#include "platform/engine/world.h"
#include "platform/physics/physics.h"

namespace nav {

namespace {

// Shared ownership keeps a mesh alive for callers still holding it after SetCurrent replaces or
// clears it.
struct Slot {
  std::shared_ptr<NavMesh> mesh;
};

bool OnLayer(const engine::GameObject& object, int mask) {
  return engine::LayerMask::Contains(mask, object.layer());
}

}  // namespace

Geometry GatherStatic(engine::App& app, const GatherSettings& gather) {
  Geometry out;
  for (const auto& object : app.Objects().All()) {
    if (!object->ActiveInHierarchy() || object->PendingDestroy()) continue;
    const glm::mat4 frame = object->transform().LocalToWorld();
    // Boxes attached to a rigidbody are left out because they can move after the mesh is built.
    // AddBox takes half extents, hence the 0.5.
    if (OnLayer(*object, gather.colliderLayers))
      for (engine::BoxCollider* box : object->GetComponents<engine::BoxCollider>())
        if (box->Enabled() && !box->isTrigger && !box->attachedRigidbody())
          out.AddBox(frame, box->center, box->size * 0.5f);
    if (OnLayer(*object, gather.meshLayers))
      for (engine::MeshRenderer* shown : object->GetComponents<engine::MeshRenderer>()) {
        if (!shown->Enabled() || !shown->mesh) continue;
        const engine::Mesh& mesh = *shown->mesh;
        // A mesh's indices count from its own first vertex, so they are shifted past the vertices
        // already gathered: with 8 in `out`, index 2 becomes 10.
        const int base = static_cast<int>(out.vertices.size());
        for (const engine::Vertex& v : mesh.vertices)
          out.vertices.push_back(engine::Vector3(frame * glm::vec4(v.position, 1)));
        for (uint32_t i : mesh.indices) out.indices.push_back(base + static_cast<int>(i));
      }
  }
  return out;
}

std::shared_ptr<NavMesh> BuildForScene(engine::App& app, const GatherSettings& gather,
                                       const BuildSettings& build) {
  const Geometry geometry = GatherStatic(app, gather);
  std::string error;
  std::shared_ptr<NavMesh> mesh = NavMesh::Build(geometry, build, &error);
  // A failed build returns before SetCurrent, so the App keeps whatever mesh it had.
  if (!mesh) {
    app.GetLog().Write(engine::LogLevel::Error,
                       fmt::format("nav: no navigation mesh from {} triangles: {}",
                                   geometry.TriangleCount(), error),
                       app.Time());
    return nullptr;
  }
  app.GetLog().Write(engine::LogLevel::Info,
                     fmt::format("nav: {} polygons from {} triangles in {:.1f} ms",
                                 mesh->stats().polygons, mesh->stats().triangles,
                                 mesh->stats().milliseconds),
                     app.Time());
  SetCurrent(app, mesh);
  return mesh;
}

void SetCurrent(engine::App& app, std::shared_ptr<NavMesh> mesh) {
  app.State<Slot>().mesh = std::move(mesh);
}

std::shared_ptr<NavMesh> Current(engine::App& app) {
  return app.State<Slot>().mesh;
}

}  // namespace nav
