#pragma once
// The device input names the first-person kit and the prop movement kit read. Players, the
// touch controls and bots all write these through engine::Input, so a bot drives the real kit.
namespace kits::input {

inline constexpr const char* kHorizontal = "Horizontal";  // axis -1..1, strafe
inline constexpr const char* kVertical = "Vertical";      // axis -1..1, forward
inline constexpr const char* kMouseX = "Mouse X";         // look delta this frame
inline constexpr const char* kMouseY = "Mouse Y";

inline constexpr const char* kFire = "Fire";
inline constexpr const char* kReload = "Reload";
inline constexpr const char* kZoom = "Zoom";  // held
inline constexpr const char* kJump = "Jump";
inline constexpr const char* kSprint = "Sprint";  // held
inline constexpr const char* kMelee = "Melee";
inline constexpr const char* kDrop = "Drop";  // throws the current weapon away
inline constexpr const char* kNextWeapon = "NextWeapon";
inline constexpr const char* kPreviousWeapon = "PreviousWeapon";

}  // namespace kits::input
