#pragma once
// Routes pointer input to the UI: one per App (EventSystem::Of(app)). The window, touch input
// and bots feed it presses, moves and releases in screen pixels; it hit-tests the canvases
// (top-most raycast target first) and sends down, up, click, begin-drag, drag and end-drag to
// the nearest handler, as the classic UI event system does:
//  - down goes to the nearest down handler (or else click handler) above the object hit;
//  - a drag starts once the pointer has moved pixelDragThreshold from the press; if the drag
//    handler is not the press handler, the press gets its up event then and no click follows;
//  - on release the press handler gets up, then click if the release is over the same handler.
// Calls are handled at once with the App selected as current.
#include <map>
#include <string>
#include <vector>

#include "platform/engine/game_object.h"
#include "platform/engine/ui/pointer_events.h"

namespace engine {

class App;

// The nearest object from `object` upward with an active, enabled component implementing H.
template <class H>
GameObject* FindEventHandler(GameObject* object) {
  for (GameObject* o = object; o;
       o = o->transform().Parent() ? &o->transform().Parent()->gameObject() : nullptr) {
    for (const auto& c : o->Components())
      if (dynamic_cast<H*>(c.get()) && c->IsActiveAndEnabled()) return o;
  }
  return nullptr;
}

// Calls `f` on every active, enabled H of `object`; true when there was one.
template <class H, class F>
bool ExecuteEvent(GameObject& object, F&& f) {
  bool any = false;
  // By index: a handler may add components.
  for (size_t i = 0; i < object.Components().size(); ++i) {
    Component* c = object.Components()[i].get();
    if (H* h = dynamic_cast<H*>(c); h && c->IsActiveAndEnabled()) {
      f(*h);
      any = true;
    }
  }
  return any;
}

// Direct dispatch for tests and bots: the event goes to the nearest handler from `target`
// upward. Returns the object that handled it, or null.
GameObject* SendPointerDown(GameObject& target, PointerEventData& data);
GameObject* SendPointerUp(GameObject& target, PointerEventData& data);
GameObject* SendPointerClick(GameObject& target, PointerEventData& data);
GameObject* SendBeginDrag(GameObject& target, PointerEventData& data);
GameObject* SendDrag(GameObject& target, PointerEventData& data);
GameObject* SendEndDrag(GameObject& target, PointerEventData& data);

class EventSystem {
 public:
  static EventSystem& Of(App& app);
  static EventSystem& Current();  // of App::Current()

  // Pixels a press must travel before it becomes a drag.
  float pixelDragThreshold = 10.0f;

  // Every raycast target under `position`, top-most first.
  std::vector<GameObject*> RaycastAll(Vector2 position) const;
  GameObject* Raycast(Vector2 position) const;

  void PointerDown(Vector2 position, int pointerId = kMousePointerId,
                   PointerButton button = PointerButton::Left);
  void PointerMove(Vector2 position, int pointerId = kMousePointerId);
  // Moves to `position` first when the pointer is elsewhere.
  void PointerUp(Vector2 position, int pointerId = kMousePointerId);
  bool IsPointerPressed(int pointerId = kMousePointerId) const;
  // The live event data of a pressed pointer, or null.
  const PointerEventData* Pointer(int pointerId = kMousePointerId) const;

  // Press and release at one place; returns the object hit.
  GameObject* Tap(Vector2 position, int pointerId = kMousePointerId);
  // Taps the centre of `target` on screen, as a player would; whatever is on top there takes it.
  GameObject* Tap(const GameObject& target, int pointerId = kMousePointerId);
  // Press at `from`, `steps` equal moves to `to`, release there.
  void Drag(Vector2 from, Vector2 to, int steps = 4, int pointerId = kMousePointerId);

  // The mouse wheel at `position`: the nearest scroll handler above the top-most hit takes it.
  // Returns that handler's object, or null.
  GameObject* Scroll(Vector2 position, Vector2 notches, int pointerId = kMousePointerId);

  // Selection (the focused input field or last pressed control).
  GameObject* currentSelectedGameObject() const { return selected_.Get(); }
  void SetSelectedGameObject(GameObject* object);
  // Keyboard: typed UTF-8 text, backspace and enter go to the selected object.
  void SendText(const std::string& utf8);
  void SendBackspace();
  void SendSubmit();

 private:
  struct PointerState {
    PointerEventData data;
    bool pressed = false;
  };
  void MoveStep(PointerState& state, Vector2 position);

  App* app_ = nullptr;
  std::map<int, PointerState> pointers_;
  Ref<GameObject> selected_;
};

}  // namespace engine
