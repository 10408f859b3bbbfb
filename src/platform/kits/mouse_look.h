#pragma once
// The look controller of the first-person kit, on the camera object: "Mouse X" turns `body`
// about the vertical axis, "Mouse Y" pitches this object, both scaled by the stored
// "CameraSensitivity" (read every frame, so a settings change applies at once; 2.5 when unset).
#include "platform/engine/component.h"
#include "platform/engine/object.h"

namespace kits {

inline constexpr const char* kCameraSensitivityKey = "CameraSensitivity";
inline constexpr float kDefaultCameraSensitivity = 2.5f;

class MouseLook : public engine::Component {
 public:
  engine::Ref<engine::GameObject> body;  // yaw; this object when null
  float minimumPitch = -85.0f;           // degrees, down
  float maximumPitch = 85.0f;            // degrees, up
  float sensitivityScale = 1.0f;         // a zoomed weapon lowers it
  bool inputAllowed = true;

  // Degrees per unit of look input this frame.
  float Sensitivity() const;
  float Pitch() const { return pitch_; }  // degrees, up positive
  float Yaw() const { return yaw_; }      // degrees about +Y
  void SetLook(float yaw, float pitch);

  void Start() override;
  void Update() override;

 private:
  void Apply();
  float yaw_ = 0, pitch_ = 0;
};

}  // namespace kits
