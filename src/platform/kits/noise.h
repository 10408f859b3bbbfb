#pragma once
// Noises AI characters can hear: the game reports shots, breaking items and the like with a
// position and a radius (how far it carries). One board per App; AIs read what was made since
// they last looked.
#include <cstdint>
#include <vector>

#include "platform/base/math.h"
#include "platform/engine/object.h"

namespace engine {
class App;
class GameObject;
}  // namespace engine

namespace kits {

struct Noise {
  uint64_t id = 0;  // rises by one per noise
  engine::Vector3 position = engine::Vector3(0);
  float radius = 0;  // metres it carries
  double time = 0;   // game time made
  engine::Ref<engine::GameObject> source;  // who made it; may be null
};

class NoiseBoard {
 public:
  explicit NoiseBoard(engine::App& app) : app_(app) {}
  static NoiseBoard& Of(engine::App& app);

  // Kept for `keepSeconds` of game time. A radius of 0 or less, or a non-finite position, is
  // no noise.
  void Make(const engine::Vector3& position, float radius, engine::GameObject* source = nullptr);
  // Noises with an id above `after`, oldest first.
  std::vector<Noise> Since(uint64_t after) const;
  uint64_t LastId() const { return next_id_ - 1; }
  float keepSeconds = 2.0f;

 private:
  engine::App& app_;
  std::vector<Noise> noises_;
  uint64_t next_id_ = 1;
};

// Shorthand: NoiseBoard::Of(app).Make(...).
void MakeNoise(engine::App& app, const engine::Vector3& position, float radius,
               engine::GameObject* source = nullptr);

}  // namespace kits
