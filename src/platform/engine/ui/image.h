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
  // Filled images grow from the left (horizontal) or the bottom (vertical).
  enum class FillMethod { Horizontal, Vertical };

  Sprite sprite;
  Type type = Type::Simple;
  FillMethod fillMethod = FillMethod::Horizontal;
  // Filled images show this fraction (health bars, meters).
  Clamped01 fillAmount = 1.0f;
};

}  // namespace engine
