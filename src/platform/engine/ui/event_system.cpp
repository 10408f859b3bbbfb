/*
 * Turns pointer, scroll and text input into handler calls on UI objects. A raycast picks the
 * topmost graphic under the position, and FindEventHandler then finds the object that takes a
 * given event. Each pointer id has its own state: PointerDown records the press and drag targets,
 * MoveStep decides when a drag begins, and PointerUp delivers the release, click and end of drag.
 * Moves and releases are ignored unless that pointer is pressed. Text, backspace and submit go to
 * the one selected object instead of a position.
 */
#include "platform/engine/ui/event_system.h"

#include <algorithm>

#include "platform/engine/app.h"
#include "platform/engine/ui/canvas.h"
#include "platform/engine/ui/canvas_group.h"
#include "platform/engine/ui/graphic.h"
#include "platform/engine/ui/rect_transform.h"
#include "platform/engine/ui/scroll_rect.h"

namespace engine {
namespace {

// Returns the object that took the event, which may differ from the one passed in, or null when no
// handler was found and nothing was called.
template <class H, class F>
GameObject* ExecuteHierarchy(GameObject* object, F&& f) {
  GameObject* handler = FindEventHandler<H>(object);
  if (handler) ExecuteEvent<H>(*handler, f);
  return handler;
}

}  // namespace

// These Send functions deliver a single event without touching the per-pointer state. PointerDown
// uses the returned handler as its press target.
GameObject* SendPointerDown(GameObject& target, PointerEventData& data) {
  return ExecuteHierarchy<IPointerDownHandler>(&target, [&](auto& h) { h.OnPointerDown(data); });
}
GameObject* SendPointerUp(GameObject& target, PointerEventData& data) {
  return ExecuteHierarchy<IPointerUpHandler>(&target, [&](auto& h) { h.OnPointerUp(data); });
}
GameObject* SendPointerClick(GameObject& target, PointerEventData& data) {
  return ExecuteHierarchy<IPointerClickHandler>(&target, [&](auto& h) { h.OnPointerClick(data); });
}
GameObject* SendBeginDrag(GameObject& target, PointerEventData& data) {
  return ExecuteHierarchy<IBeginDragHandler>(&target, [&](auto& h) { h.OnBeginDrag(data); });
}
GameObject* SendDrag(GameObject& target, PointerEventData& data) {
  return ExecuteHierarchy<IDragHandler>(&target, [&](auto& h) { h.OnDrag(data); });
}
GameObject* SendEndDrag(GameObject& target, PointerEventData& data) {
  return ExecuteHierarchy<IEndDragHandler>(&target, [&](auto& h) { h.OnEndDrag(data); });
}

// Sets app_ on every call, so the state is bound to its app before any member uses it.
EventSystem& EventSystem::Of(App& app) {
  EventSystem& es = app.State<EventSystem>();
  es.app_ = &app;
  return es;
}

EventSystem& EventSystem::Current() {
  return Of(App::Current());
}

namespace {

// A row scrolled out of its scroll view is not drawn, so it takes no taps either.
bool Hits(const Graphic& g, Vector2 position) {
  if (!g.raycastTarget || !CanvasGroup::AllowsRaycasts(g.gameObject()) ||
      !ScreenRectOf(g.gameObject()).Contains(position))
    return false;
  // Read only when ClipRectOf returns true; a graphic with no clip needs to pass just the earlier
  // tests.
  Rect clip;
  return !ClipRectOf(g.gameObject(), &clip) || clip.Contains(position);
}

}  // namespace

// Hands out a reference to a member reused by the next call, so finish with the list before
// raycasting again.
const std::vector<Graphic*>& EventSystem::Graphics() const {
  Canvas::CollectGraphicsInDrawOrder(*app_, graphics_, roots_);
  return graphics_;
}

std::vector<GameObject*> EventSystem::RaycastAll(Vector2 position) const {
  std::vector<GameObject*> hits;
  const std::vector<Graphic*>& graphics = Graphics();
  // Draw order is back to front, so walking it in reverse puts the topmost hit first.
  for (auto it = graphics.rbegin(); it != graphics.rend(); ++it) {
    if (!Hits(**it, position)) continue;
    GameObject* o = &(*it)->gameObject();
    // An object with two graphics is one hit.
    if (std::find(hits.begin(), hits.end(), o) == hits.end()) hits.push_back(o);
  }
  return hits;
}

// RaycastAll's first hit without building the list: it runs on every pointer move.
GameObject* EventSystem::Raycast(Vector2 position) const {
  const std::vector<Graphic*>& graphics = Graphics();
  for (auto it = graphics.rbegin(); it != graphics.rend(); ++it)
    if (Hits(**it, position)) return &(*it)->gameObject();
  return nullptr;
}

void EventSystem::PointerDown(Vector2 position, int pointerId, PointerButton button) {
  App::Scope scope(*app_);
  PointerState& state = pointers_[pointerId];
  if (state.pressed) PointerUp(state.data.position, pointerId);  // a lost release
  state.pressed = true;
  PointerEventData& d = state.data;
  // Starts from fresh data so that no drag flag or target from an earlier press of this pointer
  // carries over.
  d = PointerEventData{};
  d.pointerId = pointerId;
  d.button = button;
  d.position = d.pressPosition = position;
  d.eligibleForClick = true;
  GameObject* hit = Raycast(position);
  d.pointerEnter = hit;
  d.rawPointerPress = hit;

  // Pressing anything but the selected object deselects it (an input field ends its edit).
  if (FindEventHandler<ISelectHandler>(hit) != selected_.Get()) SetSelectedGameObject(nullptr);

  GameObject* press = hit ? SendPointerDown(*hit, d) : nullptr;
  // An object that handles clicks but not presses still has to become the press target, or
  // PointerUp would have nothing to click.
  if (!press) press = FindEventHandler<IPointerClickHandler>(hit);
  d.pointerPress = press;
  // Only a candidate at this point: OnBeginDrag waits until the pointer has travelled far enough.
  d.pointerDrag = FindEventHandler<IDragHandler>(hit);
}

// Updates position and hover, then starts or continues a drag. PointerUp also uses it, so a
// release at a new position counts as a last move.
void EventSystem::MoveStep(PointerState& state, Vector2 position) {
  PointerEventData& d = state.data;
  d.delta = position - d.position;
  d.position = position;
  d.pointerEnter = Raycast(position);
  // Hover has already been refreshed, since objects can move under a still pointer, but a drag
  // needs real movement.
  if (d.delta == Vector2(0)) return;
  GameObject* drag = d.pointerDrag.Get();
  if (!drag) return;
  if (!d.dragging) {
    const Vector2 travel = position - d.pressPosition;
    // Compares squares to avoid a root. With a threshold of 10, travel of (6, 8) gives 100 against
    // 100 and starts the drag, while (6, 7) gives 85 and does not. Travel is measured from the
    // press, so slow movement adds up.
    if (glm::dot(travel, travel) < pixelDragThreshold * pixelDragThreshold) return;
    ExecuteEvent<IBeginDragHandler>(*drag, [&](auto& h) { h.OnBeginDrag(d); });
    d.dragging = true;
  }
  // When a press on one object turns into a drag of another, such as a button inside a scroll
  // view, the pressed object gets its release now and loses its click. Clearing pointerPress keeps
  // PointerUp from releasing it twice. If both are the same object, the press stays.
  if (d.pointerPress.Get() != drag) {
    if (GameObject* press = d.pointerPress.Get())
      ExecuteEvent<IPointerUpHandler>(*press, [&](auto& h) { h.OnPointerUp(d); });
    d.eligibleForClick = false;
    d.pointerPress = nullptr;
    d.rawPointerPress = nullptr;
  }
  // Read again because the handlers called above may have destroyed the drag target.
  if (GameObject* target = d.pointerDrag.Get())
    ExecuteEvent<IDragHandler>(*target, [&](auto& h) { h.OnDrag(d); });
}

void EventSystem::PointerMove(Vector2 position, int pointerId) {
  // Uses find rather than indexing, so a move from an unknown pointer creates no entry.
  auto it = pointers_.find(pointerId);
  if (it == pointers_.end() || !it->second.pressed) return;
  App::Scope scope(*app_);
  MoveStep(it->second, position);
}

void EventSystem::PointerUp(Vector2 position, int pointerId) {
  auto it = pointers_.find(pointerId);
  if (it == pointers_.end() || !it->second.pressed) return;
  App::Scope scope(*app_);
  PointerState& state = it->second;
  PointerEventData& d = state.data;
  // Lets a drag receive the final stretch of movement before it ends.
  if (position != d.position) MoveStep(state, position);
  d.delta = Vector2(0);
  d.pointerEnter = Raycast(position);
  // Marked released first: a handler may start a new press of this pointer.
  state.pressed = false;
  // Local copies keep the calls below aimed at the targets held at release, even if a handler
  // changes the event data. They are tested before each use.
  const Ref<GameObject> press = d.pointerPress;
  const Ref<GameObject> drag = d.pointerDrag;
  const bool was_dragging = d.dragging;
  if (press) ExecuteEvent<IPointerUpHandler>(*press, [&](auto& h) { h.OnPointerUp(d); });
  // A click needs the release to land on the same click handler as the press. Sliding off a button
  // before letting go sends it OnPointerUp but no click.
  if (press && d.eligibleForClick &&
      FindEventHandler<IPointerClickHandler>(d.pointerEnter.Get()) == press.Get())
    ExecuteEvent<IPointerClickHandler>(*press, [&](auto& h) { h.OnPointerClick(d); });
  if (drag && was_dragging) ExecuteEvent<IEndDragHandler>(*drag, [&](auto& h) { h.OnEndDrag(d); });
  d.dragging = false;
  d.eligibleForClick = false;
  d.pointerPress = d.rawPointerPress = d.pointerDrag = nullptr;
}

bool EventSystem::IsPointerPressed(int pointerId) const {
  auto it = pointers_.find(pointerId);
  return it != pointers_.end() && it->second.pressed;
}

// Gives null once the pointer is released, even though its entry remains in the map.
const PointerEventData* EventSystem::Pointer(int pointerId) const {
  auto it = pointers_.find(pointerId);
  return it != pointers_.end() && it->second.pressed ? &it->second.data : nullptr;
}

GameObject* EventSystem::Tap(Vector2 position, int pointerId) {
  // Taken before the press, because handlers may change what lies under the position. The result
  // is the graphic's object, not necessarily the one that handled the tap.
  GameObject* hit = Raycast(position);
  PointerDown(position, pointerId);
  PointerUp(position, pointerId);
  return hit;
}

// Aims at the centre of the target's screen rectangle; if something else covers that point, it
// takes the tap and is returned instead.
GameObject* EventSystem::Tap(const GameObject& target, int pointerId) {
  return Tap(ScreenRectOf(target).Center(), pointerId);
}

void EventSystem::Drag(Vector2 from, Vector2 to, int steps, int pointerId) {
  // Counts below 1 become a single move. Four steps from 0 to 100 visit 25, 50, 75 and 100.
  steps = std::max(steps, 1);
  PointerDown(from, pointerId);
  for (int i = 1; i <= steps; ++i)
    PointerMove(from + (to - from) * (static_cast<float>(i) / static_cast<float>(steps)),
                pointerId);
  PointerUp(to, pointerId);
}

GameObject* EventSystem::Scroll(Vector2 position, Vector2 notches, int pointerId) {
  App::Scope scope(*app_);
  GameObject* hit = Raycast(position);
  GameObject* handler = FindEventHandler<IScrollHandler>(hit);
  if (!handler) return nullptr;
  // Uses temporary event data, so scrolling leaves a press or drag in progress under the same id
  // undisturbed.
  PointerEventData d;
  d.pointerId = pointerId;
  d.position = position;
  d.pointerEnter = hit;
  ExecuteEvent<IScrollHandler>(*handler, [&](auto& h) { h.OnScroll(d, notches); });
  return handler;
}

void EventSystem::SetSelectedGameObject(GameObject* object) {
  if (object == selected_.Get()) return;
  App::Scope scope(*app_);
  const Ref<GameObject> previous = selected_;
  // Changed before either notification, so handlers that ask see the new selection.
  selected_ = object;
  if (previous) ExecuteEvent<IDeselectHandler>(*previous, [](auto& h) { h.OnDeselect(); });
  // OnDeselect may itself have selected something else; OnSelect is sent only if this object is
  // still the selected one.
  if (object && selected_.Get() == object)
    ExecuteEvent<ISelectHandler>(*object, [](auto& h) { h.OnSelect(); });
}

// Input with nothing selected is dropped, as it is for backspace and submit below.
void EventSystem::SendText(const std::string& utf8) {
  if (GameObject* o = selected_.Get()) {
    App::Scope scope(*app_);
    ExecuteEvent<ITextInputHandler>(*o, [&](auto& h) { h.OnTextInput(utf8); });
  }
}

void EventSystem::SendBackspace() {
  if (GameObject* o = selected_.Get()) {
    App::Scope scope(*app_);
    ExecuteEvent<ITextInputHandler>(*o, [](auto& h) { h.OnBackspace(); });
  }
}

void EventSystem::SendSubmit() {
  if (GameObject* o = selected_.Get()) {
    App::Scope scope(*app_);
    ExecuteEvent<ISubmitHandler>(*o, [](auto& h) { h.OnSubmit(); });
  }
}

}  // namespace engine
