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

enum class FontStyle { Normal, Bold };

class Text : public Graphic {
 public:
  enum class Overflow { Wrap, Overflow };

  std::string text;  // UTF-8
  int fontSize = 14;
  FontStyle fontStyle = FontStyle::Normal;
  TextAnchor alignment = TextAnchor::UpperLeft;
  // Wrap breaks lines at the rectangle's width; Overflow keeps each line whole.
  Overflow horizontalOverflow = Overflow::Wrap;
  // Best fit: the largest size in [min, max] at which the text fits its rectangle.
  bool resizeTextForBestFit = false;
  int resizeTextMinSize = 10;
  int resizeTextMaxSize = 40;

  void SetText(std::string value) { text = std::move(value); }
};

}  // namespace engine
