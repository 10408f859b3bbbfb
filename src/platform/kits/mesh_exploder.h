#pragma once
// The mesh exploding kit: an object's shown meshes burst into pieces (chunks of their triangles,
// each closed into a shell so it looks solid, in the material's colour) that fly with physics,
// fade out and are removed; the blast pushes nearby rigid bodies. Pieces are capped per burst
// and per App, so a chain of bursts cannot bring the frame down: past the App's cap the oldest
// pieces go first.
#include <cstdint>
#include <vector>

#include "platform/base/math.h"
#include "platform/engine/component.h"
#include "platform/engine/object.h"

namespace engine {
class App;
class GameObject;
}  // namespace engine

namespace kits {

struct BurstSettings {
  int maxPieces = 14;          // this burst
  float lifetime = 3.0f;       // seconds a piece lives, the fade included
  float fadeTime = 1.0f;       // seconds of fading at its end
  float pieceSpeed = 5.0f;     // m/s outward from the blast centre
  float spin = 8.0f;           // rad/s at most, random axis
  float density = 300.0f;      // kg per cubic metre of a piece's box
  float thickness = 0.35f;     // shell depth, as a share of the way to the piece's centre
  bool hideOriginal = true;    // disables the object's renderers and colliders
  int pieceLayer = 0;
  // The push on nearby bodies (not the pieces): `pushForce` N·s at the centre falling linearly
  // to 0 at `pushRadius`, lifted by `pushUpwards` metres.
  float pushRadius = 5.0f;
  float pushForce = 30.0f;
  float pushUpwards = 0.5f;
  int pushMask = -1;
};

struct BurstResult {
  int pieces = 0;
  int pushed = 0;  // rigid bodies the blast pushed
};

// Bursts every enabled MeshRenderer of `object` and its children, the blast at `center` (world).
BurstResult ExplodeMesh(engine::GameObject& object, const engine::Vector3& center,
                        const BurstSettings& settings = {});

// Pushes every dynamic body with a collider in the sphere once (Impulse, linear fall-off).
// Bodies of `ignore` and its children are left alone. Returns how many it pushed.
int ExplosionPush(engine::App& app, const engine::Vector3& center, float radius, float force,
                  float upwards = 0.0f, int layer_mask = -1, engine::GameObject* ignore = nullptr);

// The App's live pieces and their cap.
class BurstPieces {
 public:
  static BurstPieces& Of(engine::App& app);
  int cap = 120;
  int Live() const { return static_cast<int>(live_.size()); }

 private:
  friend class BurstPiece;
  friend BurstResult ExplodeMesh(engine::GameObject&, const engine::Vector3&,
                                 const BurstSettings&);
  std::vector<engine::Ref<engine::GameObject>> live_;  // oldest first
};

// One flying piece: fades its material over the last `fadeTime`, then destroys its object.
class BurstPiece : public engine::Component {
 public:
  float lifetime = 3.0f;
  float fadeTime = 1.0f;
  float Age() const { return age_; }
  float Alpha() const;  // 1 until the fade starts

  void Start() override;
  void Update() override;
  void OnDestroy() override;

 private:
  float age_ = 0;
  float base_alpha_ = 1;
};

}  // namespace kits
