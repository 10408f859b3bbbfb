#pragma once
// Pointer event data and the handler interfaces a component implements to receive them. The
// event system delivers each event to the nearest object, from the one hit upward, that has an
// active and enabled component implementing the interface; every such component on that
// object receives it.
#include <string>

#include "platform/base/math.h"
#include "platform/engine/object.h"

namespace engine {

class GameObject;

enum class PointerButton { Left, Right, Middle };

// The mouse is pointer -1; touches use their finger ids (0, 1, ...).
inline constexpr int kMousePointerId = -1;

struct PointerEventData {
  int pointerId = kMousePointerId;
  PointerButton button = PointerButton::Left;
  Vector2 position = Vector2(0);       // screen pixels, origin bottom-left
  Vector2 delta = Vector2(0);          // movement since this pointer's previous event
  Vector2 pressPosition = Vector2(0);  // where the press began
  bool dragging = false;
  bool eligibleForClick = false;
  Ref<GameObject> pointerEnter;     // what is under the pointer now
  Ref<GameObject> rawPointerPress;  // what the press hit
  Ref<GameObject> pointerPress;     // the handler that took the press
  Ref<GameObject> pointerDrag;      // the handler that takes the drag
};

struct IPointerDownHandler {
  virtual ~IPointerDownHandler() = default;
  virtual void OnPointerDown(PointerEventData& data) = 0;
};
struct IPointerUpHandler {
  virtual ~IPointerUpHandler() = default;
  virtual void OnPointerUp(PointerEventData& data) = 0;
};
struct IPointerClickHandler {
  virtual ~IPointerClickHandler() = default;
  virtual void OnPointerClick(PointerEventData& data) = 0;
};
struct IBeginDragHandler {
  virtual ~IBeginDragHandler() = default;
  virtual void OnBeginDrag(PointerEventData& data) = 0;
};
struct IDragHandler {
  virtual ~IDragHandler() = default;
  virtual void OnDrag(PointerEventData& data) = 0;
};
struct IEndDragHandler {
  virtual ~IEndDragHandler() = default;
  virtual void OnEndDrag(PointerEventData& data) = 0;
};
// The mouse wheel over an object: `notches` positive y is away from the player (scroll up).
struct IScrollHandler {
  virtual ~IScrollHandler() = default;
  virtual void OnScroll(PointerEventData& data, Vector2 notches) = 0;
};
// Selection: the selected object receives typed text and submit (see EventSystem).
struct ISelectHandler {
  virtual ~ISelectHandler() = default;
  virtual void OnSelect() = 0;
};
struct IDeselectHandler {
  virtual ~IDeselectHandler() = default;
  virtual void OnDeselect() = 0;
};
struct ITextInputHandler {
  virtual ~ITextInputHandler() = default;
  virtual void OnTextInput(const std::string& utf8) = 0;
  virtual void OnBackspace() = 0;
};
struct ISubmitHandler {
  virtual ~ISubmitHandler() = default;
  virtual void OnSubmit() = 0;
};

}  // namespace engine
