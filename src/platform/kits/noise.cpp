/*
 * Stores noises with rising ids, so each listener can remember the last id it handled and ask only
 * for newer ones.
 */
#include "platform/kits/noise.h"

#include <cmath>

#include "platform/engine/app.h"
#include "platform/engine/game_object.h"

namespace kits {

NoiseBoard& NoiseBoard::Of(engine::App& app) {
  return app.State<NoiseBoard>();
}

void NoiseBoard::Make(const engine::Vector3& position, float radius, engine::GameObject* source) {
  // The negated comparison also catches a NaN radius.
  if (!(radius > 0) || !std::isfinite(radius) || !std::isfinite(position.x) ||
      !std::isfinite(position.y) || !std::isfinite(position.z))
    return;
  const double now = app_.Time();
  // Old noises are dropped only when a new one is made, so Since has to check the age again.
  std::erase_if(noises_, [&](const Noise& n) { return now - n.time > keepSeconds; });
  Noise n;
  n.id = next_id_++;
  n.position = position;
  n.radius = radius;
  n.time = now;
  n.source = source;
  noises_.push_back(std::move(n));
}

std::vector<Noise> NoiseBoard::Since(uint64_t after) const {
  std::vector<Noise> out;
  const double now = app_.Time();
  for (const Noise& n : noises_)
    if (n.id > after && now - n.time <= keepSeconds) out.push_back(n);
  return out;
}

void MakeNoise(engine::App& app, const engine::Vector3& position, float radius,
               engine::GameObject* source) {
  NoiseBoard::Of(app).Make(position, radius, source);
}

}  // namespace kits
