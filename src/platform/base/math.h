#pragma once
// Vector and rotation types shared by the engine, physics and the room codec.
#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>

namespace engine {

using Vector2 = glm::vec2;
using Vector3 = glm::vec3;
using Quaternion = glm::quat;  // w, x, y, z; identity is Quaternion(1, 0, 0, 0)

inline Quaternion IdentityRotation() {
  return Quaternion(1.0f, 0.0f, 0.0f, 0.0f);
}
// Rotation from Euler angles in degrees (x pitch, y yaw, z roll).
inline Quaternion Euler(float x, float y, float z) {
  return Quaternion(glm::radians(Vector3(x, y, z)));
}

}  // namespace engine
