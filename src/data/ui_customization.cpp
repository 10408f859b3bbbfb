/*
 * Lets a player rearrange the on-screen controls by editing a twin of each one and then copying
 * the result across. At start-up Awake applies the stored layout if one was saved. Pressing a
 * twin's drag handle puts its number in the editor's index, which decides the twin that the size
 * and opacity sliders change, while dragging moves the twin directly. SaveData carries twins to
 * the real controls and the store, Exit copies positions the other way, and ResetData returns both
 * to factory placement. Drags, resizes and loaded layouts all finish in KeepOnScreen.
 */
#include "data/ui_customization.h"

#include <algorithm>
#include <cmath>

#include "data/stored_keys.h"
#include "platform/engine/app.h"
#include "platform/engine/log.h"
#include "platform/engine/object_helpers.h"
#include "platform/engine/transform.h"
#include "platform/engine/ui/image.h"
#include "platform/kits/touch_controls.h"

namespace data {
namespace {

// Kept in the App's state rather than in a global, so Instance finds the editor belonging to
// whichever App is current.
struct CustomizationStatics {
  engine::Ref<UICustomization> instance;
};

constexpr int kTintedControls = 6;  // controls 6 and on keep their own tint
constexpr float kLockedMinY = 190;

// Null covers both a missing child and a child without an Image, so callers need a single test.
engine::Image* ChildImage(engine::RectTransform& rt, int i) {
  engine::Transform& t = rt.gameObject().transform();
  return i < t.ChildCount() ? t.GetChild(i).gameObject().GetComponent<engine::Image>() : nullptr;
}

// Child 0 is the marker that DragWindow shows during a drag, so the opacity is read from child 1.
// A twin with no image there counts as fully opaque.
float Opacity(engine::RectTransform& twin) {
  engine::Image* image = ChildImage(twin, 1);
  return image ? image->color.a : 1.0f;
}

// Starts at child 1 so that the drag marker on child 0 keeps its own colour.
void TintTwin(engine::RectTransform& twin, const engine::Color& c) {
  engine::Transform& t = twin.gameObject().transform();
  for (int i = 1; i < t.ChildCount(); ++i)
    if (auto* image = t.GetChild(i).gameObject().GetComponent<engine::Image>()) image->color = c;
}

// The kit animators of a real control: a button animator on child 0, or joystick animators on
// children 0 and 1.
void TintControl(engine::RectTransform& control, const engine::Color& c) {
  engine::Transform& t = control.gameObject().transform();
  if (t.ChildCount() == 0) return;
  if (auto* b = t.GetChild(0).gameObject().GetComponent<kits::ButtonAnimator>()) {
    b->SetColor(c);
    return;
  }
  // The bound also serves a control with a single child, where asking for child 1 would go out of
  // range.
  for (int i = 0; i < std::min(2, t.ChildCount()); ++i)
    if (auto* j = t.GetChild(i).gameObject().GetComponent<kits::JoystickAnimator>())
      j->SetColor(c);
}

// NaN is tested first because std::clamp compares, and every comparison with NaN is false, so it
// would pass through. A stored scale of 3.5 becomes 2 and a NaN scale becomes 1; both differ from
// v, so both are logged.
float Within(float v, float lo, float hi, float fallback, const char* what, int i) {
  const float clean = std::isnan(v) ? fallback : std::clamp(v, lo, hi);
  if (clean != v) engine::LogWarning("stored {} of control {} was {}; using {}", what, i, v, clean);
  return clean;
}

}  // namespace

UICustomization* UICustomization::Instance() {
  engine::App* app = engine::App::CurrentOrNull();
  return app ? app->State<CustomizationStatics>().instance.Get() : nullptr;
}

void UICustomization::Awake() {
  app().State<CustomizationStatics>().instance = this;
  if (app().Settings().GetInt(keys::IsPositionChanged, 0) == 1) LoadLayout();
}

void UICustomization::KeepOnScreen(engine::RectTransform& rt) {
  engine::Canvas* canvas = rt.gameObject().GetComponentInParent<engine::Canvas>();
  if (!canvas) return;
  // A scene's layout loads before its canvas has first followed the screen size: measured
  // with a stale scale factor, the screen's bounds in canvas units would be wrong.
  canvas->rootCanvas().ApplyScaler();
  // Both rectangles are in screen units. With a screen from 0 to 1920 and a control from 1900 to
  // 2000, the shift is 1920 - 2000 = -80; at a scale factor of 2 the anchored position then moves
  // by -40.
  const engine::Rect screen = engine::RectTransform::Of(canvas->gameObject()).ScreenRect();
  const engine::Rect r = rt.ScreenRect();
  engine::Vector2 shift(0);
  for (int a = 0; a < 2; ++a) {
    // Must come before the edge tests: an oversized control cannot satisfy both edges, and
    // aligning one would push the other further out.
    if (r.max[a] - r.min[a] >= screen.max[a] - screen.min[a])
      shift[a] = screen.Center()[a] - r.Center()[a];  // larger than the screen: centre it
    else if (r.min[a] < screen.min[a])
      shift[a] = screen.min[a] - r.min[a];
    else if (r.max[a] > screen.max[a])
      shift[a] = screen.max[a] - r.max[a];
  }
  const float scale = canvas->scaleFactor > 0 ? canvas->scaleFactor : 1.0f;
  rt.anchoredPosition += shift / scale;
}

void UICustomization::LoadLayout() {
  engine::SettingsStore& store = app().Settings();
  for (int i = 0; i < static_cast<int>(uiButtons.size()); ++i) {
    UIButtons& b = uiButtons[i];
    if (!b.controllButton || !b.dragableButton) continue;
    // A layout saved before this control existed has none of its keys: it keeps the scene's
    // placement rather than reading scale 0 and opacity 0.
    const bool stored = store.HasKey(keys::ControlPositionX(i)) &&
                        store.HasKey(keys::ControlPositionY(i)) &&
                        store.HasKey(keys::ControlScaleX(i)) &&
                        store.HasKey(keys::ControlTransparency(i));
    if (!stored) {
      engine::LogInfo("control {} has no stored layout; factory placement kept", i);
      continue;
    }
    // The limits also stop infinities, which would turn into NaN when KeepOnScreen subtracts
    // edges. KeepOnScreen does the real fitting afterwards.
    const engine::Vector2 pos(
        Within(store.GetFloat(keys::ControlPositionX(i)), -1e6f, 1e6f, b.vectorPosition.x,
               "positionX", i),
        Within(store.GetFloat(keys::ControlPositionY(i)), -1e6f, 1e6f, b.vectorPosition.y,
               "positionY", i));
    // Only the X scale is part of the stored check above, so Y and Z need a default of 1 of their
    // own.
    const engine::Vector3 scale(
        Within(store.GetFloat(keys::ControlScaleX(i)), kMinScale, kMaxScale, 1, "scaleX", i),
        Within(store.GetFloat(keys::ControlScaleY(i), 1), kMinScale, kMaxScale, 1, "scaleY", i),
        Within(store.GetFloat(keys::ControlScaleZ(i), 1), kMinScale, kMaxScale, 1, "scaleZ", i));
    // Position and scale are both set before KeepOnScreen, because the rectangle it measures
    // depends on them.
    for (engine::RectTransform* rt : {b.dragableButton.Get(), b.controllButton.Get()}) {
      rt->anchoredPosition = pos;
      rt->SetLocalScale(scale);
      KeepOnScreen(*rt);
    }
    color.a = Within(store.GetFloat(keys::ControlTransparency(i)), kMinOpacity, 1, 1,
                     "Transparency", i);
    if (i < kTintedControls) TintControl(*b.controllButton, color);
  }
}

void UICustomization::CustomizeControll() {
  engine::SetActive(drageableUICanvas, true);
  engine::SetActive(playerControllCanvas, false);
}

// Null when the index is out of range or the entry has no twin; the slider handlers then do
// nothing.
UICustomization::UIButtons* UICustomization::Selected() {
  if (index < 0 || index >= static_cast<int>(uiButtons.size())) return nullptr;
  UIButtons& b = uiButtons[index];
  return b.dragableButton ? &b : nullptr;
}

// Changes the twin alone, so the real control keeps its size until SaveData. A value of 2.6 is
// applied as 2; NaN is refused because clamping would not remove it.
void UICustomization::ButtonSize(float value) {
  UIButtons* b = Selected();
  if (!b || std::isnan(value)) return;
  const float v = std::clamp(value, kMinScale, kMaxScale);
  b->dragableButton->SetLocalScale(engine::Vector3(v));
  KeepOnScreen(*b->dragableButton);
}

void UICustomization::ButtonTranparency(float value) {
  UIButtons* b = Selected();
  if (!b || std::isnan(value)) return;
  color.a = std::clamp(value, kMinOpacity, 1.0f);
  TintTwin(*b->dragableButton, color);
}

// Opacity comes from the twin's own image, since the shared color holds only the last value
// applied to any control.
void UICustomization::StoreTwin(int i) {
  engine::RectTransform& twin = *uiButtons[i].dragableButton;
  engine::SettingsStore& store = app().Settings();
  store.SetFloat(keys::ControlPositionX(i), twin.anchoredPosition.x);
  store.SetFloat(keys::ControlPositionY(i), twin.anchoredPosition.y);
  const engine::Vector3 s = twin.localScale();
  store.SetFloat(keys::ControlScaleX(i), s.x);
  store.SetFloat(keys::ControlScaleY(i), s.y);
  store.SetFloat(keys::ControlScaleZ(i), s.z);
  store.SetFloat(keys::ControlTransparency(i), Opacity(twin));
}

void UICustomization::SaveData() {
  app().Settings().SetInt(keys::IsPositionChanged, 1);
  for (int i = 0; i < static_cast<int>(uiButtons.size()); ++i) {
    UIButtons& b = uiButtons[i];
    if (!b.controllButton || !b.dragableButton) continue;
    b.controllButton->anchoredPosition = b.dragableButton->anchoredPosition;
    b.controllButton->SetLocalScale(b.dragableButton->localScale());
    // Each twin's own image colour is used, not the shared color, so controls faded to different
    // levels stay different. A twin without that image leaves the real control's tint alone.
    if (i < kTintedControls)
      if (engine::Image* image = ChildImage(*b.dragableButton, 1))
        TintControl(*b.controllButton, image->color);
    StoreTwin(i);
  }
  app().Settings().Save();
  engine::SetActive(drageableUICanvas, false);
  engine::SetActive(playerControllCanvas, true);
}

// Writes the factory values to the store too, through StoreTwin, and leaves the canvases as they
// are so that editing can go on.
void UICustomization::ResetData() {
  color.a = 1;
  for (int i = 0; i < static_cast<int>(uiButtons.size()); ++i) {
    UIButtons& b = uiButtons[i];
    if (!b.controllButton || !b.dragableButton) continue;
    const engine::Vector2 factory(b.vectorPosition.x, b.vectorPosition.y);
    for (engine::RectTransform* rt : {b.dragableButton.Get(), b.controllButton.Get()}) {
      rt->anchoredPosition = factory;
      rt->SetLocalScale(engine::Vector3(1));
    }
    TintTwin(*b.dragableButton, color);
    if (i < kTintedControls) TintControl(*b.controllButton, color);
    StoreTwin(i);
  }
}

// Runs opposite to SaveData: positions go from the real controls back to the twins, and nothing is
// stored.
void UICustomization::Exit() {
  for (UIButtons& b : uiButtons)
    if (b.controllButton && b.dragableButton)
      b.dragableButton->anchoredPosition = b.controllButton->anchoredPosition;
  engine::SetActive(drageableUICanvas, false);
  engine::SetActive(playerControllCanvas, true);
}

// References that are already set win; the parent only fills in the empty ones.
void DragWindow::Awake() {
  engine::Transform* parent = gameObject().transform().Parent();
  if (!dragRectTransform && parent) dragRectTransform = &engine::RectTransform::Of(parent->gameObject());
  if (!canvas && parent) canvas = parent->gameObject().GetComponentInParent<engine::Canvas>();
}

void DragWindow::Marker(bool shown) {
  if (!dragRectTransform) return;
  engine::Transform& t = dragRectTransform->gameObject().transform();
  if (t.ChildCount() > 0) t.GetChild(0).gameObject().SetActive(shown);
}

void DragWindow::OnPointerDown(engine::PointerEventData&) {
  if (!dragRectTransform) return;
  dragRectTransform->SetAsLastSibling();
  UICustomization* editor = UICustomization::Instance();
  if (!editor) return;
  // Has to precede the slider updates: a change callback leading to ButtonSize would otherwise
  // resize the previously selected twin.
  editor->index = index;
  if (editor->buttonSize) editor->buttonSize->SetValue(dragRectTransform->localScale().x);
  if (editor->transparency) editor->transparency->SetValue(Opacity(*dragRectTransform));
}

void DragWindow::OnBeginDrag(engine::PointerEventData&) {
  Marker(true);
}

void DragWindow::OnEndDrag(engine::PointerEventData&) {
  Marker(false);
}

void DragWindow::OnDrag(engine::PointerEventData& data) {
  if (!dragRectTransform) return;
  // The pointer delta is divided by the scale factor to get canvas units: 30 pixels at a factor of
  // 1.5 move the twin by 20.
  const float scale = canvas && canvas->scaleFactor > 0 ? canvas->scaleFactor : 1.0f;
  dragRectTransform->anchoredPosition += data.delta / scale;
  if (isLockAcnhorPosition && dragRectTransform->anchoredPosition.y < kLockedMinY)
    dragRectTransform->anchoredPosition.y = kLockedMinY;
  UICustomization::KeepOnScreen(*dragRectTransform);
}

}  // namespace data
