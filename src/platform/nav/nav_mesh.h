#pragma once
// A navigation mesh: where an upright agent of a given radius and height can walk, built from
// triangles (usually a scene's static colliders, see nav_geometry.h), and the queries characters
// need on it: a path of corner points, the nearest point on the mesh, whether a point is on it.
//
// The mesh is immutable once built; queries keep a scratch search state, so one mesh answers
// one caller at a time (every App runs on one thread).
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/base/math.h"

namespace nav {

using engine::Vector3;

// World triangles, counter-clockwise seen from the walkable side.
struct Geometry {
  std::vector<Vector3> vertices;
  std::vector<int> indices;  // three per triangle

  void AddTriangle(const Vector3& a, const Vector3& b, const Vector3& c);
  // A box of half extents `half` placed by `frame` (may scale and rotate).
  void AddBox(const glm::mat4& frame, const Vector3& center, const Vector3& half);
  size_t TriangleCount() const { return indices.size() / 3; }
};

struct BuildSettings {
  float cellSize = 0.15f;         // horizontal voxel, metres
  float cellHeight = 0.1f;        // vertical voxel, metres
  float agentRadius = 0.4f;       // kept from walls, metres
  float agentHeight = 1.8f;       // headroom needed, metres
  float agentClimb = 0.35f;       // steps it walks up, metres
  float maxSlopeDegrees = 45.0f;  // steeper surfaces are walls
  float minRegionArea = 4.0f;     // smaller islands are dropped, square metres
};

struct BuildStats {
  size_t triangles = 0;  // input
  int polygons = 0;      // on the mesh
  double milliseconds = 0;
};

class NavMesh {
 public:
  ~NavMesh();
  NavMesh(const NavMesh&) = delete;
  NavMesh& operator=(const NavMesh&) = delete;

  // Null with `error` set when the geometry gives no walkable surface or Recast fails.
  static std::unique_ptr<NavMesh> Build(const Geometry& geometry, const BuildSettings& settings,
                                        std::string* error = nullptr);

  // The corners from `start` to `end` (both snapped onto the mesh, first and last included),
  // or nothing when either is off the mesh or `end` cannot be reached from `start`.
  std::optional<std::vector<Vector3>> FindPath(const Vector3& start, const Vector3& end) const;
  // The nearest point of the mesh within `reach` metres (vertically up to agent height).
  std::optional<Vector3> NearestPoint(const Vector3& point, float reach = 2.0f) const;
  // A point of the mesh lies within `distance` metres of `point`.
  bool IsOnMesh(const Vector3& point, float distance = 0.5f) const;

  const BuildSettings& settings() const { return settings_; }
  const BuildStats& stats() const { return stats_; }

 private:
  struct Impl;
  explicit NavMesh(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
  BuildSettings settings_;
  BuildStats stats_;
};

}  // namespace nav
