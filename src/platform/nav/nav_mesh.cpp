/*
 * Builds a walkable polygon mesh from triangles with Recast and answers path and proximity queries
 * on it with Detour. Build voxelizes the geometry, filters and erodes the walkable cells, traces
 * them into polygons and packs those into a Detour mesh with one query object. Each stage consumes
 * the previous stage's result, so their order is fixed. The queries first snap their points to
 * polygons through Impl::Nearest, and share the query object and the filter that Build prepared.
 */
#include "platform/nav/nav_mesh.h"

#include <DetourNavMesh.h>
#include <DetourNavMeshBuilder.h>
#include <DetourNavMeshQuery.h>
#include <Recast.h>

#include <algorithm>
#include <chrono>
#include <cmath>

namespace nav {

namespace {

// Build sets this bit on walkable polygons and puts it in the query filter; the two must agree or
// queries find nothing.
constexpr unsigned short kWalkFlag = 1;
// Caps both the polygons a path may cross and its corners, and sizes the stack buffers in
// FindPath. A route over more polygons is cut short of the goal and so reported as no path.
constexpr int kMaxPolys = 512;
// Size of the query's search node pool. A search that runs out of nodes yields a partial path,
// which FindPath rejects.
constexpr int kMaxNodes = 4096;

// This and the deleters below let unique_ptr release Recast's objects on every early return from
// Build.
struct HeightfieldDeleter {
  void operator()(rcHeightfield* p) const { rcFreeHeightField(p); }
};
struct CompactDeleter {
  void operator()(rcCompactHeightfield* p) const { rcFreeCompactHeightfield(p); }
};
struct ContourDeleter {
  void operator()(rcContourSet* p) const { rcFreeContourSet(p); }
};
struct PolyDeleter {
  void operator()(rcPolyMesh* p) const { rcFreePolyMesh(p); }
};
struct DetailDeleter {
  void operator()(rcPolyMeshDetail* p) const { rcFreePolyMeshDetail(p); }
};

bool Fail(std::string* error, const char* what) {
  if (error) *error = what;
  return false;
}

}  // namespace

// Vertices are not shared between triangles: each call appends three, and the indices simply count
// up from the old size.
void Geometry::AddTriangle(const Vector3& a, const Vector3& b, const Vector3& c) {
  const int base = static_cast<int>(vertices.size());
  vertices.insert(vertices.end(), {a, b, c});
  indices.insert(indices.end(), {base, base + 1, base + 2});
}

void Geometry::AddBox(const glm::mat4& frame, const Vector3& center, const Vector3& half) {
  const int base = static_cast<int>(vertices.size());
  // The bits of i pick the corner's signs: bit 0 for x, bit 1 for y, bit 2 for z. Corner 5 (binary
  // 101) is +x, -y, +z. The face table relies on this numbering.
  for (int i = 0; i < 8; ++i) {
    const Vector3 corner(i & 1 ? half.x : -half.x, i & 2 ? half.y : -half.y,
                         i & 4 ? half.z : -half.z);
    vertices.push_back(Vector3(frame * glm::vec4(center + corner, 1)));
  }
  // Faces as corner quads, counter-clockwise seen from outside.
  static constexpr int kFaces[6][4] = {{0, 2, 3, 1}, {4, 5, 7, 6}, {0, 1, 5, 4},
                                       {2, 6, 7, 3}, {0, 4, 6, 2}, {1, 3, 7, 5}};
  // A mirroring frame turns the winding over.
  const bool mirrored = glm::determinant(glm::mat3(frame)) < 0;
  // Each quad is split along its q[0]-q[2] diagonal: the top face {2, 6, 7, 3} gives 2,6,7 and
  // 2,7,3, whose normals point up. Swapping the last two indices restores that under mirroring;
  // otherwise the slope test would see floors as facing down.
  for (const auto& f : kFaces) {
    const int q[4] = {base + f[0], base + f[1], base + f[2], base + f[3]};
    if (mirrored)
      indices.insert(indices.end(), {q[0], q[2], q[1], q[0], q[3], q[2]});
    else
      indices.insert(indices.end(), {q[0], q[1], q[2], q[0], q[2], q[3]});
  }
}

// Owns the Detour objects. The query points into the mesh, so it is freed first; both free
// functions accept null, which lets a half-built Impl be destroyed.
struct NavMesh::Impl {
  dtNavMesh* mesh = nullptr;
  dtNavMeshQuery* query = nullptr;
  dtQueryFilter filter;
  float height = 2;
  ~Impl() {
    dtFreeNavMeshQuery(query);
    dtFreeNavMesh(mesh);
  }
  // The polygon nearest to `p` within the box, with its nearest point.
  dtPolyRef Nearest(const Vector3& p, const Vector3& half, Vector3& on) const {
    dtPolyRef ref = 0;
    float pos[3] = {p.x, p.y, p.z}, ext[3] = {half.x, half.y, half.z}, out[3];
    // Detour reports success with a zero reference when no polygon lies in the box, so both are
    // tested. `on` is left untouched on failure.
    if (dtStatusFailed(query->findNearestPoly(pos, ext, &filter, &ref, out)) || !ref) return 0;
    on = Vector3(out[0], out[1], out[2]);
    return ref;
  }
};

NavMesh::NavMesh(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
// Defined here because destroying the unique_ptr needs the complete Impl, which the header only
// declares.
NavMesh::~NavMesh() = default;

std::unique_ptr<NavMesh> NavMesh::Build(const Geometry& geometry, const BuildSettings& s,
                                        std::string* error) {
  const auto started = std::chrono::steady_clock::now();
  const int nv = static_cast<int>(geometry.vertices.size());
  const int nt = static_cast<int>(geometry.TriangleCount());
  // Must come before the address of vertices[0] is taken, which needs a non-empty vector.
  if (nt == 0) return Fail(error, "no geometry"), nullptr;
  const float* verts = &geometry.vertices[0].x;
  static_assert(sizeof(Vector3) == 3 * sizeof(float));

  rcConfig cfg{};
  cfg.cs = s.cellSize;
  cfg.ch = s.cellHeight;
  cfg.walkableSlopeAngle = s.maxSlopeDegrees;
  // Recast wants these three in whole cells. Height and radius round up and climb rounds down, so
  // rounding never overstates where the agent fits. The defaults give 18 cells of height, 3 of
  // climb (from 3.5) and 3 of radius (from 2.67).
  cfg.walkableHeight = static_cast<int>(std::ceil(s.agentHeight / s.cellHeight));
  cfg.walkableClimb = static_cast<int>(std::floor(s.agentClimb / s.cellHeight));
  cfg.walkableRadius = static_cast<int>(std::ceil(s.agentRadius / s.cellSize));
  cfg.maxEdgeLen = static_cast<int>(12.0f / s.cellSize);
  cfg.maxSimplificationError = 1.3f;
  // Square metres become a cell count: the defaults give 4 / 0.0225, truncated to 177 cells.
  cfg.minRegionArea = static_cast<int>(s.minRegionArea / (s.cellSize * s.cellSize));
  cfg.mergeRegionArea = 400;
  cfg.maxVertsPerPoly = 6;
  cfg.detailSampleDist = s.cellSize * 6;
  cfg.detailSampleMaxError = s.cellHeight;
  rcCalcBounds(verts, nv, cfg.bmin, cfg.bmax);
  rcCalcGridSize(cfg.bmin, cfg.bmax, cfg.cs, &cfg.width, &cfg.height);
  // A grid this large means a collider far out of the level; refuse rather than eat memory.
  if (static_cast<long long>(cfg.width) * cfg.height > 16'000'000)
    return Fail(error, "geometry too wide for the cell size"), nullptr;

  rcContext ctx(false);
  std::unique_ptr<rcHeightfield, HeightfieldDeleter> solid(rcAllocHeightfield());
  if (!solid || !rcCreateHeightfield(&ctx, *solid, cfg.width, cfg.height, cfg.bmin, cfg.bmax,
                                     cfg.cs, cfg.ch))
    return Fail(error, "heightfield"), nullptr;
  // Zero is Recast's unwalkable area; the marking call changes only triangles within the slope
  // limit. The others are still rasterized, as obstacles.
  std::vector<unsigned char> areas(nt, 0);
  rcMarkWalkableTriangles(&ctx, cfg.walkableSlopeAngle, verts, nv, geometry.indices.data(), nt,
                          areas.data());
  if (!rcRasterizeTriangles(&ctx, verts, nv, geometry.indices.data(), areas.data(), nt, *solid,
                            cfg.walkableClimb))
    return Fail(error, "rasterize"), nullptr;
  // This filter can make low obstacles walkable again, while the next two only remove spans, so it
  // runs first and its additions still face the ledge and headroom checks.
  rcFilterLowHangingWalkableObstacles(&ctx, cfg.walkableClimb, *solid);
  rcFilterLedgeSpans(&ctx, cfg.walkableHeight, cfg.walkableClimb, *solid);
  rcFilterWalkableLowHeightSpans(&ctx, cfg.walkableHeight, *solid);

  std::unique_ptr<rcCompactHeightfield, CompactDeleter> chf(rcAllocCompactHeightfield());
  if (!chf ||
      !rcBuildCompactHeightfield(&ctx, cfg.walkableHeight, cfg.walkableClimb, *solid, *chf))
    return Fail(error, "compact heightfield"), nullptr;
  // The compact field holds its own copy of the spans, so the larger structure can go before the
  // remaining stages allocate.
  solid.reset();
  // Pulls the walkable area back from walls and edges by the agent's radius, so a path can treat
  // the agent as a point. Regions are built from the eroded area, so this must come first.
  if (!rcErodeWalkableArea(&ctx, cfg.walkableRadius, *chf)) return Fail(error, "erode"), nullptr;
  if (!rcBuildDistanceField(&ctx, *chf) ||
      !rcBuildRegions(&ctx, *chf, 0, cfg.minRegionArea, cfg.mergeRegionArea))
    return Fail(error, "regions"), nullptr;
  std::unique_ptr<rcContourSet, ContourDeleter> contours(rcAllocContourSet());
  if (!contours ||
      !rcBuildContours(&ctx, *chf, cfg.maxSimplificationError, cfg.maxEdgeLen, *contours))
    return Fail(error, "contours"), nullptr;
  std::unique_ptr<rcPolyMesh, PolyDeleter> poly(rcAllocPolyMesh());
  if (!poly || !rcBuildPolyMesh(&ctx, *contours, cfg.maxVertsPerPoly, *poly))
    return Fail(error, "polygons"), nullptr;
  if (poly->npolys == 0) return Fail(error, "nothing walkable"), nullptr;
  std::unique_ptr<rcPolyMeshDetail, DetailDeleter> detail(rcAllocPolyMeshDetail());
  if (!detail || !rcBuildPolyMeshDetail(&ctx, *poly, *chf, cfg.detailSampleDist,
                                        cfg.detailSampleMaxError, *detail))
    return Fail(error, "detail mesh"), nullptr;
  // Recast leaves the flags at zero, and the query filter would then exclude every polygon.
  for (int i = 0; i < poly->npolys; ++i) poly->flags[i] = poly->areas[i] ? kWalkFlag : 0;

  dtNavMeshCreateParams params{};
  params.verts = poly->verts;
  params.vertCount = poly->nverts;
  params.polys = poly->polys;
  params.polyAreas = poly->areas;
  params.polyFlags = poly->flags;
  params.polyCount = poly->npolys;
  params.nvp = poly->nvp;
  params.detailMeshes = detail->meshes;
  params.detailVerts = detail->verts;
  params.detailVertsCount = detail->nverts;
  params.detailTris = detail->tris;
  params.detailTriCount = detail->ntris;
  // Detour takes these three in metres, unlike the cell counts in cfg.
  params.walkableHeight = s.agentHeight;
  params.walkableRadius = s.agentRadius;
  params.walkableClimb = s.agentClimb;
  rcVcopy(params.bmin, poly->bmin);
  rcVcopy(params.bmax, poly->bmax);
  params.cs = cfg.cs;
  params.ch = cfg.ch;
  params.buildBvTree = true;
  unsigned char* data = nullptr;
  int size = 0;
  if (!dtCreateNavMeshData(&params, &data, &size)) return Fail(error, "mesh data"), nullptr;

  auto impl = std::make_unique<Impl>();
  impl->height = s.agentHeight;
  impl->mesh = dtAllocNavMesh();
  // With DT_TILE_FREE_DATA the mesh owns the buffer and frees it along with itself.
  if (!impl->mesh || dtStatusFailed(impl->mesh->init(data, size, DT_TILE_FREE_DATA))) {
    if (!impl->mesh) dtFree(data);  // init takes the data, even when it fails
    return Fail(error, "mesh init"), nullptr;
  }
  impl->query = dtAllocNavMeshQuery();
  if (!impl->query || dtStatusFailed(impl->query->init(impl->mesh, kMaxNodes)))
    return Fail(error, "query init"), nullptr;
  impl->filter.setIncludeFlags(kWalkFlag);

  std::unique_ptr<NavMesh> out(new NavMesh(std::move(impl)));
  out->settings_ = s;
  out->stats_.triangles = static_cast<size_t>(nt);
  out->stats_.polygons = poly->npolys;
  out->stats_.milliseconds =
      std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started)
          .count();
  return out;
}

// Snaps both ends, searches for a chain of polygons between them, then pulls that chain tight into
// corner points.
std::optional<std::vector<Vector3>> NavMesh::FindPath(const Vector3& start,
                                                      const Vector3& end) const {
  const Vector3 reach(1.0f, settings_.agentHeight, 1.0f);
  Vector3 from, to;
  const dtPolyRef a = impl_->Nearest(start, reach, from);
  const dtPolyRef b = impl_->Nearest(end, reach, to);
  if (!a || !b) return std::nullopt;
  dtPolyRef polys[kMaxPolys];
  int count = 0;
  const dtStatus status =
      impl_->query->findPath(a, b, &from.x, &to.x, &impl_->filter, polys, &count, kMaxPolys);
  // A partial path ends short of the goal: the goal is on another island.
  if (dtStatusFailed(status) || count == 0 || polys[count - 1] != b) return std::nullopt;
  float corners[kMaxPolys * 3];
  int n = 0;
  if (dtStatusFailed(impl_->query->findStraightPath(&from.x, &to.x, polys, count, corners,
                                                    nullptr, nullptr, &n, kMaxPolys)))
    return std::nullopt;
  std::vector<Vector3> out;
  out.reserve(static_cast<size_t>(n));
  for (int i = 0; i < n; ++i)
    out.emplace_back(corners[3 * i], corners[3 * i + 1], corners[3 * i + 2]);
  return out;
}

// The search box is at least agent height tall: with the default agent, a reach of 0.5 still looks
// 1.8 m up and down.
std::optional<Vector3> NavMesh::NearestPoint(const Vector3& point, float reach) const {
  Vector3 on;
  if (!impl_->Nearest(point, Vector3(reach, std::max(reach, settings_.agentHeight), reach), on))
    return std::nullopt;
  return on;
}

bool NavMesh::IsOnMesh(const Vector3& point, float distance) const {
  Vector3 on;
  if (!impl_->Nearest(point, Vector3(distance), on)) return false;
  // The search box reaches farther at its corners than `distance`: an offset of (0.4, 0, 0.4) fits
  // a 0.5 box but is 0.57 m away, so the true length decides.
  return glm::length(on - point) <= distance;
}

}  // namespace nav
