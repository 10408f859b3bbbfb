#pragma once
// The HUD navigation system: one per scene, on the object tagged "HudNavigation". It needs the
// player's camera (projection) and the player's transform (distances); the game hands both
// over when the local player is created. Markers of the active HUDNavigationElements are kept
// under `markerPanel` (a full-screen UI rectangle) in LateUpdate.
#include <vector>

#include "platform/engine/camera.h"
#include "platform/engine/component.h"
#include "platform/engine/object.h"

namespace kits {

class HUDNavigationElement;

class HUDNavigationSystem : public engine::Component {
 public:
  engine::Ref<engine::Camera> PlayerCamera;
  engine::Ref<engine::GameObject> PlayerController;  // its transform; the camera's when null
  engine::Ref<engine::GameObject> markerPanel;       // this object when null
  float borderPadding = 40.0f;  // canvas units between an edge marker and the panel's edge
  // Canvas units: some 23 px at an 800x450 window; the distance label is half as tall.
  float markerSize = 56.0f;

  void ChangePlayerCamera(engine::Camera* camera) { PlayerCamera = camera; }
  void ChangePlayerController(engine::Transform* player);
  // Off: every marker is hidden until switched on again.
  void EnableSystem(bool enabled);
  bool IsEnabled() const { return enabled_; }

  // The active elements of this App, in the order they became active.
  static std::vector<HUDNavigationElement*> Elements(engine::App& app);

  void LateUpdate() override;
  void OnDisable() override;

 private:
  // Positions the element's marker; false (and the marker hidden) when it shows nothing.
  bool Place(HUDNavigationElement& element, engine::GameObject& panel);
  engine::GameObject& MarkerOf(HUDNavigationElement& element, engine::GameObject& panel);
  void Declutter(std::vector<HUDNavigationElement*>& shown) const;
  void HideAll();
  bool enabled_ = true;
};

}  // namespace kits
