#pragma once
// Device input as the game reads it. The window (or a bot) writes it before each frame.
#include <map>
#include <set>
#include <string>

#include "platform/base/math.h"

namespace engine {

struct Input {
  // Named axes: "Horizontal", "Vertical" (-1..1), "Mouse X", "Mouse Y" (look delta this frame).
  float GetAxis(const std::string& name) const {
    auto it = axes.find(name);
    return it == axes.end() ? 0.0f : it->second;
  }
  void SetAxis(const std::string& name, float value) { axes[name] = value; }

  bool GetButton(const std::string& name) const { return held.count(name) != 0; }
  bool GetButtonDown(const std::string& name) const { return pressed.count(name) != 0; }
  bool GetButtonUp(const std::string& name) const { return released.count(name) != 0; }
  void PressButton(const std::string& name) {
    if (held.insert(name).second) pressed.insert(name);
  }
  void ReleaseButton(const std::string& name) {
    if (held.erase(name)) released.insert(name);
  }

  Vector2 mousePosition = Vector2(0);

  // Called by the App at the end of each frame: one-frame edges and look deltas are spent.
  void EndFrame() {
    pressed.clear();
    released.clear();
    axes["Mouse X"] = 0;
    axes["Mouse Y"] = 0;
  }

  std::map<std::string, float> axes;
  std::set<std::string> held, pressed, released;
};

}  // namespace engine
