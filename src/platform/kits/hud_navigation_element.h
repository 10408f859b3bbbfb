#pragma once
// A target of the HUD navigation system: while this component is active its object gets a
// marker on the HUD, placed over the object when it is on screen (if showOnscreen) and at the
// screen's edge, pointing toward it, when it is off screen or behind the camera.
#include <string>

#include "platform/engine/component.h"
#include "platform/engine/object.h"
#include "platform/engine/ui/graphic.h"
#include "platform/engine/ui/image.h"

namespace kits {

class HUDNavigationElement : public engine::Component {
 public:
  bool showOffscreen = true;
  bool showOnscreen = false;
  bool showDistance = true;  // a "12m" label under the marker
  float maxDistance = 0;     // metres from the player; 0 = any distance
  engine::Sprite markerSprite;
  engine::Sprite arrowSprite;  // drawn at the edge, turned toward the target
  engine::Color markerColor = engine::Color(1, 1, 1, 1);

  // The marker under the system's panel, made when the system first places it; null before.
  // Children: "Arrow" (Image), "DistancePlate" (Image) and "Distance" (Text).
  engine::Ref<engine::GameObject> Marker() const { return marker_; }
  bool IsOffscreen() const { return offscreen_; }

  void OnEnable() override;
  void OnDisable() override;
  void OnDestroy() override;

 private:
  friend class HUDNavigationSystem;
  engine::Ref<engine::GameObject> marker_;
  bool offscreen_ = false;
  float distance_ = 0;  // metres from the player when last placed
};

}  // namespace kits
