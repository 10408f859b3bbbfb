/*
 * Culls a frame's draw items and groups the rest into instanced batches, for a camera or for a
 * shadow map. Both builders collect item indices in the scratch order, sort them so that items to
 * be merged are neighbours, and let Emit turn each run into one batch. Batches point into the
 * shared instance list by index, so several builds can append to it. StillCasters follows shadow
 * casters from frame to frame: Track comes first, then Rebuild if it returned true, both with the
 * same items.
 */
#include "platform/render/draw_list.h"

#include <algorithm>

namespace render {

Frustum Frustum::From(const glm::mat4& m) {
  // Rows of the matrix (glm is column-major): plane = row3 +/- row_i.
  auto row = [&](int i) { return glm::vec4(m[0][i], m[1][i], m[2][i], m[3][i]); };
  Frustum f;
  // A point is inside OpenGL clip space when -w <= x <= w, and likewise for y and z. Row 3 plus
  // row 0 is the left half of that test, x + w >= 0.
  f.planes = {row(3) + row(0), row(3) - row(0), row(3) + row(1),
              row(3) - row(1), row(3) + row(2), row(3) - row(2)};
  // With unit normals, a plane's dot product with a point is a true distance that can be compared
  // with a radius.
  for (auto& p : f.planes) p /= glm::length(glm::vec3(p));
  return f;
}

// Rejects a sphere only when it lies wholly behind one plane. Near a corner it may pass one that
// is just outside, which costs a draw but loses nothing visible.
bool Frustum::Sees(const glm::vec3& c, float radius) const {
  for (const auto& p : planes)
    if (glm::dot(glm::vec3(p), c) + p.w < -radius) return false;
  return true;
}

bool Frustum::SeesSwept(const glm::vec3& c, float radius, const glm::vec3& direction,
                        float length) const {
  const glm::vec3 end = c + direction * length;
  // Outside a plane only if both ends of the sweep are: the segment between stays out too.
  for (const auto& p : planes)
    if (glm::dot(glm::vec3(p), c) + p.w < -radius && glm::dot(glm::vec3(p), end) + p.w < -radius)
      return false;
  return true;
}

namespace {

bool SameLook(const DrawItem& a, const DrawItem& b) {
  return a.mesh == b.mesh && a.texture == b.texture && a.flags == b.flags;
}

// Compares the same three fields as SameLook, so sorting by it puts items with equal looks side by
// side, as Emit needs.
bool LookBefore(const DrawItem& a, const DrawItem& b) {
  if (a.mesh != b.mesh) return a.mesh < b.mesh;
  if (a.texture != b.texture) return a.texture < b.texture;
  return a.flags < b.flags;
}

using OrderIt = std::vector<uint32_t>::const_iterator;

// Walks [begin, end) and appends one batch per run of items equal under `same`.
template <class Same>
void Emit(const std::vector<DrawItem>& items, const std::vector<float>& distance, OrderIt begin,
          OrderIt end, Same same, std::vector<Instance>& instances, std::vector<Batch>& out) {
  for (OrderIt i = begin; i != end;) {
    const DrawItem& head = items[*i];
    // `first` is the instance count before this run is added. With 10 instances present, a run of
    // two and then a run of one give first 10 with count 2, and first 12 with count 1.
    Batch b{head.mesh, head.texture, head.flags, static_cast<int>(instances.size()), 0,
            head.triangles, distance[*i]};
    OrderIt j = i;
    // The head matches itself, so j moves on by at least one and the outer loop ends.
    for (; j != end && same(head, items[*j]); ++j) {
      const DrawItem& it = items[*j];
      instances.push_back(Instance{it.model, it.color, it.emission});
    }
    b.count = static_cast<int>(j - i);
    out.push_back(b);
    i = j;
  }
}

}  // namespace

void BuildCameraBatches(const std::vector<DrawItem>& items, const CameraView& view,
                        BatchScratch& scratch, std::vector<Instance>& instances,
                        std::vector<Batch>& opaque, std::vector<Batch>& transparent) {
  auto& order = scratch.order;
  auto& distance = scratch.distance;
  order.clear();
  // Indexed by item, not by place in the order. Culled items keep old values here, which are not
  // read because their indices never enter the order.
  distance.resize(items.size());
  for (uint32_t i = 0; i < items.size(); ++i) {
    const DrawItem& it = items[i];
    const float d = glm::length(it.center - view.position);
    // A layer outside 0 to 31 uses layer 0's distance instead of reading past the array.
    const int layer = it.layer >= 0 && it.layer < 32 ? it.layer : 0;
    if (d > view.cullDistance[layer]) continue;
    if (!view.frustum.Sees(it.center, it.radius)) continue;
    distance[i] = d;
    order.push_back(i);
  }
  // Partition may shuffle each half, which does not matter because both are sorted next.
  auto split = std::partition(order.begin(), order.end(), [&](uint32_t i) {
    return !(items[i].flags & kTransparent);
  });
  std::sort(order.begin(), split, [&](uint32_t a, uint32_t b) {
    if (!SameLook(items[a], items[b])) return LookBefore(items[a], items[b]);
    return distance[a] < distance[b];
  });
  std::sort(split, order.end(), [&](uint32_t a, uint32_t b) {
    // Blending needs farther surfaces drawn first. Equal distances fall back to the item index, so
    // the order does not depend on how the sort treats ties.
    if (distance[a] != distance[b]) return distance[a] > distance[b];
    return a < b;
  });
  // The caller's list may already hold batches, and only those added here are sorted.
  const size_t first_opaque = opaque.size();
  Emit(items, distance, order.cbegin(), OrderIt(split), SameLook, instances, opaque);
  // Whole batches can change places without touching the instances, since each carries its own
  // range.
  std::sort(opaque.begin() + static_cast<std::ptrdiff_t>(first_opaque), opaque.end(),
            [](const Batch& a, const Batch& b) { return a.nearest < b.nearest; });
  // Only neighbours in depth order merge. Look A at 9 m, B at 7 m and A at 5 m stay three batches,
  // because joining the two A's would break the order.
  Emit(items, distance, OrderIt(split), order.cend(), SameLook, instances, transparent);
}

static bool Casts(const DrawItem& it) {
  return (it.flags & kCastShadows) && !(it.flags & kTransparent);
}

void BuildShadowBatches(const std::vector<DrawItem>& items, const Frustum& light,
                        const CasterFilter& filter, BatchScratch& scratch,
                        std::vector<Instance>& instances, std::vector<Batch>& casters) {
  auto& order = scratch.order;
  order.clear();
  // Emit reads a distance for each batch, and shadow batches have no use for one, so all are zero.
  scratch.distance.assign(items.size(), 0.0f);
  for (uint32_t i = 0; i < items.size(); ++i) {
    const DrawItem& it = items[i];
    if (!Casts(it)) continue;
    // The flags are read by item index, so they must have been made from this same item list.
    if (filter.still && ((*filter.still)[i] != 0) != filter.wantStill) continue;
    if (!light.Sees(it.center, it.radius)) continue;
    if (const ShadowReceivers* r = filter.receivers) {
      const bool seen = std::any_of(r->views.begin(), r->views.end(), [&](const Frustum& f) {
        return f.SeesSwept(it.center, it.radius, r->direction, r->reach);
      });
      if (!seen) continue;
    }
    order.push_back(i);
  }
  // Grouping by mesh alone gives fewer batches than grouping by look. A batch's texture and flags
  // are then just those of its first item.
  std::sort(order.begin(), order.end(),
            [&](uint32_t a, uint32_t b) { return items[a].mesh < items[b].mesh; });
  Emit(items, scratch.distance, order.cbegin(), order.cend(),
       [](const DrawItem& a, const DrawItem& b) { return a.mesh == b.mesh; }, instances, casters);
}

bool StillCasters::Track(const std::vector<DrawItem>& items) {
  ++frame_;
  still_.assign(items.size(), 0);
  bool stale = false;
  int stillSeen = 0;
  for (size_t i = 0; i < items.size(); ++i) {
    const DrawItem& it = items[i];
    if (!Casts(it)) continue;
    auto [found, added] = tracks_.try_emplace(it.key);
    Track_& t = found->second;
    // The previous frame must have seen the caster too, so a gap of even one frame restarts its
    // count. Colour and texture are not compared, and a change in them does not restart it.
    const bool same = !added && t.seen + 1 == frame_ && t.mesh == it.mesh &&
                      t.meshSerial == it.meshSerial && t.flags == it.flags && t.model == it.model;
    if (same) {
      // Just still long enough: the set is made again to take it in.
      if (!t.still && t.unchanged + 1 == kStillFrames) stale = true;
      // The cap means the moment of reaching 30 is reported once only, so a caller that skips
      // Rebuild then is not told again for this caster. One first seen in frame 1 and left alone
      // reaches 30 in frame 31.
      t.unchanged = std::min(t.unchanged + 1, kStillFrames);
    } else {
      if (t.still) {
        stale = true;
        t.still = false;
        // The caster leaves the set at once, so this frame's flags already list it among the
        // moving ones.
        --count_;
      }
      t.mesh = it.mesh;
      t.meshSerial = it.meshSerial;
      t.flags = it.flags;
      t.model = it.model;
      t.unchanged = 0;
    }
    t.seen = frame_;
    // A caster that has just been still long enough reads 0 here until Rebuild admits it.
    still_[i] = t.still;
    stillSeen += t.still;
  }
  // One of the set that was not seen this frame is gone (or no longer casts).
  if (stillSeen < count_) stale = true;
  return stale;
}

void StillCasters::Rebuild(const std::vector<DrawItem>& items) {
  for (auto it = tracks_.begin(); it != tracks_.end();) {
    // Entries that the last Track did not see are dropped here, which is what keeps the map from
    // growing as objects come and go.
    if (it->second.seen != frame_) {
      it = tracks_.erase(it);
    } else {
      // Membership is granted only here, so the set grows only when the kept map is about to be
      // drawn again.
      it->second.still = it->second.unchanged >= kStillFrames;
      ++it;
    }
  }
  count_ = 0;
  // Refreshes the per-item flags and the count, since those from Track describe the set before
  // this rebuild.
  for (size_t i = 0; i < items.size() && i < still_.size(); ++i) {
    if (!Casts(items[i])) continue;
    const auto found = tracks_.find(items[i].key);
    still_[i] = found != tracks_.end() && found->second.still;
    count_ += still_[i];
  }
}

}  // namespace render

