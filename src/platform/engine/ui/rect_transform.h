#pragma once
// The rectangle of a UI object inside its parent's rectangle. Geometry follows the classic
// model: the anchors are fractions of the parent rectangle, the pivot a fraction of this one,
// anchoredPosition places the pivot relative to the anchors, sizeDelta is the size beyond the
// anchors' spread, and Transform::localScale scales the rectangle (and its children) about the
// pivot. Units are canvas units; a root canvas maps them to pixels through its scale factor.
// Rotation is not modelled.
#include "platform/engine/component.h"
#include "platform/base/math.h"

namespace engine {

class GameObject;

// Axis-aligned rectangle; Contains is half-open so neighbours never both take a point.
struct Rect {
  Vector2 min = Vector2(0);
  Vector2 max = Vector2(0);

  Vector2 Size() const { return max - min; }
  Vector2 Center() const { return (min + max) * 0.5f; }
  float Width() const { return max.x - min.x; }
  float Height() const { return max.y - min.y; }
  bool Contains(Vector2 p) const {
    return p.x >= min.x && p.x < max.x && p.y >= min.y && p.y < max.y;
  }
};

class RectTransform : public Component {
 public:
  Vector2 anchoredPosition = Vector2(0);
  Vector2 sizeDelta = Vector2(100);
  Vector2 anchorMin = Vector2(0.5f);
  Vector2 anchorMax = Vector2(0.5f);
  Vector2 pivot = Vector2(0.5f);

  // The object's RectTransform, added when it has none.
  static RectTransform& Of(GameObject& object);

  Vector3 localScale() const;
  void SetLocalScale(const Vector3& scale);

  int GetSiblingIndex() const;
  void SetSiblingIndex(int index);
  void SetAsLastSibling();
  void SetAsFirstSibling();

  // Size in this rectangle's own units (before its scale), from the parent's size.
  Vector2 Size() const;
  // This rectangle in its own units relative to its pivot.
  Rect rect() const;
  // On screen, in pixels.
  Rect ScreenRect() const;

  // Anchors at the parent's corners, no offsets: fills the parent.
  void StretchToParent();
};

// Screen rectangle of any object: a root canvas covers the screen, an object without a
// RectTransform takes its parent's rectangle, an object under no canvas is placed as if on a
// screen-sized canvas with scale factor 1.
Rect ScreenRectOf(const GameObject& object);

}  // namespace engine
