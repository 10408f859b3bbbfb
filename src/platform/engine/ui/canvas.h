#pragma once
// A canvas is the root of a UI tree. A root canvas covers the screen; its scale factor maps
// canvas units to pixels. Canvases draw in sortingOrder (then creation order); a nested canvas
// draws with its parent unless it overrides sorting.
#include <vector>

#include "platform/engine/component.h"
#include "platform/base/math.h"

namespace engine {

class App;
class Graphic;

class Canvas : public Component {
 public:
  enum class ScaleMode { ConstantPixelSize, ScaleWithScreenSize };
  // How ScaleWithScreenSize fits the reference resolution: blend the two ratios by
  // matchWidthOrHeight, or Expand (the canvas is never smaller than the reference, so a layout
  // inside it stays on screen at any aspect ratio), or Shrink (never larger).
  enum class ScreenMatchMode { MatchWidthOrHeight, Expand, Shrink };

  float scaleFactor = 1.0f;
  // ScaleWithScreenSize: scaleFactor follows the screen, blending the width ratio (match 0)
  // and the height ratio (match 1) geometrically, refreshed each frame and on a screen resize.
  ScaleMode uiScaleMode = ScaleMode::ConstantPixelSize;
  Vector2 referenceResolution = Vector2(1920, 1080);
  float matchWidthOrHeight = 0.0f;
  ScreenMatchMode screenMatchMode = ScreenMatchMode::MatchWidthOrHeight;
  int sortingOrder = 0;
  bool overrideSorting = false;  // nested canvases only

  bool IsRootCanvas() const;
  // The top-most canvas above (or at) this one; its scale factor applies to the whole tree.
  Canvas& rootCanvas();
  void ApplyScaler();

  void Update() override { ApplyScaler(); }

  // Every drawable graphic of the App, back to front: the one order shared by the renderer
  // and pointer hit testing.
  static std::vector<Graphic*> GraphicsInDrawOrder(App& app);
};

}  // namespace engine
