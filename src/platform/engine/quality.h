#pragma once
#include <algorithm>
#include <string>
#include <vector>

namespace engine {

// What a quality level changes in the renderer.
struct QualityPreset {
  bool shadows = true;
  int shadowMapSize = 1024;     // texels per side of the directional light's shadow map
  float resolutionScale = 1.0f; // the scene is drawn at this fraction of the window, then scaled up
};

struct QualitySettings {
  std::vector<std::string> names = {"Low", "Medium", "High"};
  std::vector<QualityPreset> presets = {{false, 512, 0.75f}, {true, 1024, 1.0f}, {true, 2048, 1.0f}};

  // The preset of the current level (the last one when there are fewer presets than names).
  const QualityPreset& Preset() const {
    static const QualityPreset kDefault;
    if (presets.empty()) return kDefault;
    return presets[std::clamp(level, 0, static_cast<int>(presets.size()) - 1)];
  }
  int GetQualityLevel() const { return level; }
  // Out-of-range indices are clamped, as a device would.
  void SetQualityLevel(int index) {
    if (names.empty()) return;
    level = index < 0                                 ? 0
            : index >= static_cast<int>(names.size()) ? static_cast<int>(names.size()) - 1
                                                      : index;
  }
  int level = 1;
};

}  // namespace engine
