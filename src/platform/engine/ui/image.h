#pragma once
#include <string>

#include "platform/engine/ui/clamped.h"
#include "platform/engine/ui/graphic.h"

namespace engine {

// A sprite by asset name; the renderer resolves the name. Empty = none.
struct Sprite {
  std::string name;
  explicit operator bool() const { return !name.empty(); }
  bool operator==(const Sprite&) const = default;
};

class Image : public Graphic {
 public:
  enum class Type { Simple, Filled };

  Sprite sprite;
  Type type = Type::Simple;
  // Filled images show this fraction (health bars, meters).
  Clamped01 fillAmount = 1.0f;
};

}  // namespace engine
