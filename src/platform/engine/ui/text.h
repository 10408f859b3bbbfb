#pragma once
#include <string>
#include <utility>

#include "platform/engine/ui/graphic.h"

namespace engine {

enum class TextAnchor {
  UpperLeft,
  UpperCenter,
  UpperRight,
  MiddleLeft,
  MiddleCenter,
  MiddleRight,
  LowerLeft,
  LowerCenter,
  LowerRight,
};

class Text : public Graphic {
 public:
  std::string text;  // UTF-8
  int fontSize = 14;
  TextAnchor alignment = TextAnchor::UpperLeft;

  void SetText(std::string value) { text = std::move(value); }
};

}  // namespace engine
