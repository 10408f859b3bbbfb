#pragma once
#include <string>
#include <vector>

namespace engine {

struct QualitySettings {
  std::vector<std::string> names = {"Low", "Medium", "High"};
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
