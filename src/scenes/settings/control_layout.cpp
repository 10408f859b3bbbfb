/*
 * Builds the on-screen touch controls from one table, and from the same table an editor canvas
 * holding a movable twin for each control. AddTouchControls makes the real objects under a parent;
 * AddControlLayoutEditor finds them again by name, pairs each with its twin and hands the pairs,
 * the sliders and the buttons to a data::UICustomization component, which does the editing and
 * storing. The table's order ties it together, since a control's index there is also its drag
 * index and its place in the editor's list. The editor's objects are wired while inactive, and the
 * component's holder is switched on last.
 */
#include "scenes/settings/control_layout.h"

#include <string>
#include <utility>

#include "platform/engine/app.h"
#include "platform/engine/game_object.h"
#include "platform/engine/transform.h"
#include "platform/engine/ui/builders.h"
#include "platform/engine/ui/button.h"
#include "platform/engine/ui/canvas.h"
#include "platform/engine/ui/image.h"
#include "platform/engine/ui/rect_transform.h"
#include "platform/engine/world.h"
#include "platform/kits/touch_controls.h"

namespace scenes {
namespace {

// A control is a dark see-through disc (its pressable area) with a light rim, so the white
// icons read over bright and dark scenes alike; pressed, the rim fills the disc.
constexpr const char* kDiscSprite = "ui/circle";
constexpr const char* kButtonSprite = "ui/ring";
constexpr const char* kButtonPressedSprite = "ui/circle";
constexpr const char* kKnobSprite = "ui/knob";
const engine::Color kDisc(0.08f, 0.09f, 0.11f, 0.4f);
constexpr const char* kSelectedSprite = "ui/ring";

// Sets position and size alone: anchors and pivot stay as the creating call left them, so the same
// numbers land elsewhere under a rect with other anchors.
engine::RectTransform& Place(engine::GameObject& o, float x, float y, float w, float h) {
  engine::RectTransform& rt = engine::RectTransform::Of(o);
  rt.anchoredPosition = engine::Vector2(x, y);
  rt.sizeDelta = engine::Vector2(w, h);
  return rt;
}

// An image for show: with raycastTarget off, a press on it goes through to the pad or handle
// beneath, which carries the component that reacts.
engine::Image& Look(engine::GameObject& parent, const std::string& name, const char* sprite) {
  engine::Image& look = engine::CreateImage(parent, name, engine::Sprite{sprite});
  look.raycastTarget = false;
  return look;
}

// A control's pressable area: the dark disc under its animated parts.
engine::GameObject& Pad(engine::GameObject& controls, const ControlPlace& s) {
  engine::Image& pad = engine::CreateImage(controls, s.name, engine::Sprite{kDiscSprite});
  pad.color = kDisc;
  Place(pad.gameObject(), s.x, s.y, s.w, s.h);
  return pad.gameObject();
}

// Child order matters: the animated rim is made first, as child 0, and the icon and caption after
// it, so they are drawn over the rim when it turns into a full disc. Sizes follow the control's
// height and width: the 180-unit fire button gets a 90-unit icon raised by 14.4 and a caption 54
// below the middle.
void BuildButton(engine::GameObject& controls, const ControlPlace& s) {
  engine::GameObject& o = Pad(controls, s);
  o.AddComponent<kits::TouchButton>().buttonName = s.input;
  engine::Image& disc = Look(o, "Animator", kButtonSprite);
  engine::RectTransform::Of(disc.gameObject()).StretchToParent();
  auto& animator = disc.gameObject().AddComponent<kits::ButtonAnimator>();
  animator.normal = engine::Sprite{kButtonSprite};
  animator.pressed = engine::Sprite{kButtonPressedSprite};
  animator.SetColor(engine::Color(1, 1, 1, 1));
  engine::Image& icon = Look(o, "Icon", s.icon.c_str());
  Place(icon.gameObject(), 0, s.h * 0.08f, s.w * 0.5f, s.h * 0.5f);
  engine::Text& caption = engine::CreateText(o, "Text", s.caption);
  caption.color = engine::Color(1, 1, 1, 1);
  caption.alignment = engine::TextAnchor::MiddleCenter;
  // The cast drops the fraction: a height of 180 gives 25.2 and so size 25, a height of 120 gives
  // 16.8 and so size 16.
  caption.fontSize = static_cast<int>(s.h * 0.14f);
  caption.raycastTarget = false;
  Place(caption.gameObject(), 0, -s.h * 0.3f, s.w, s.h * 0.2f);
}

// Base first, knob second, so the knob is drawn over the base. For the 300-unit stick the radius
// is 150, the travel 90 and the knob 120 wide: a knob moved by its full travel reaches 90 + 60 =
// 150, just the edge of the disc.
void BuildJoystick(engine::GameObject& controls, const ControlPlace& s) {
  engine::GameObject& o = Pad(controls, s);
  auto& stick = o.AddComponent<kits::TouchJoystick>();
  stick.radius = s.w * 0.5f;
  stick.knobTravel = s.w * 0.3f;
  engine::Image& base = Look(o, "Base", kButtonSprite);
  engine::RectTransform::Of(base.gameObject()).StretchToParent();
  auto& baseLook = base.gameObject().AddComponent<kits::JoystickAnimator>();
  // Idle and active share one sprite, so touching the stick does not change its look; the knob
  // below does the same.
  baseLook.idle = baseLook.active = engine::Sprite{kButtonSprite};
  engine::Image& knob = Look(o, "Knob", kKnobSprite);
  Place(knob.gameObject(), 0, 0, s.w * 0.4f, s.h * 0.4f);
  auto& knobLook = knob.gameObject().AddComponent<kits::JoystickAnimator>();
  knobLook.idle = knobLook.active = engine::Sprite{kKnobSprite};
}

}  // namespace

const std::vector<ControlPlace>& TouchControlSet() {
  using Kind = ControlPlace::Kind;
  // Built on the first call and kept for the whole run, so references to it stay valid. Stored
  // layouts go by index: a new entry belongs at the end, as one put in the middle would shift the
  // later controls onto their neighbours' stored places. Names must be unique, because both
  // functions below look the controls up by name.
  static const std::vector<ControlPlace> set = {
      {"FireButton", 760, -300, 180, 180, false, Kind::Button, "Fire", "ui/icon_fire", "Fire"},
      {"ReloadButton", 560, -380, 120, 120, false, Kind::Button, "Reload", "ui/icon_reload",
       "Reload"},
      {"ZoomButton", 760, -90, 120, 120, true, Kind::Button, "Zoom", "ui/icon_zoom", "Zoom"},
      {"JumpButton", 560, -200, 140, 140, false, Kind::Button, "Jump", "ui/icon_jump", "Jump"},
      {"MoveJoystick", -680, -260, 300, 300, false, Kind::Joystick, "", "", ""},
  };
  return set;
}

// Stretches `controls` over its parent, lays the look area, then builds each table entry on top of
// it. The objects are handed back by name lookup, and a name that is not found gives a null field.
TouchControls AddTouchControls(engine::GameObject& controls) {
  engine::RectTransform::Of(controls).StretchToParent();
  // Made before the controls, so they lie above it as later siblings and a press on a button
  // reaches the button, not the look area. Alpha 0 keeps it unseen.
  engine::Image& look = engine::CreateImage(controls, "LookArea");
  look.color = engine::Color(1, 1, 1, 0);
  engine::RectTransform::Of(look.gameObject()).StretchToParent();
  look.gameObject().AddComponent<kits::TouchLookArea>();
  for (const ControlPlace& s : TouchControlSet())
    s.kind == ControlPlace::Kind::Joystick ? BuildJoystick(controls, s) : BuildButton(controls, s);
  auto find = [&](const char* name) -> engine::GameObject* {
    engine::Transform* t = controls.transform().Find(name);
    return t ? &t->gameObject() : nullptr;
  };
  // The order must follow the fields of TouchControls. All of them have the same pointer type, so
  // a swap would still compile.
  return {find("FireButton"), find("ReloadButton"), find("ZoomButton"),
          find("JumpButton"), find("MoveJoystick"), &look.gameObject()};
}

// Works in a fixed order: the canvas, the twins' parent, the component on an inactive holder, one
// twin per control, then sliders and buttons, and last the holder's activation. The returned
// component belongs to the holder object, not to the caller.
data::UICustomization& AddControlLayoutEditor(engine::App& app, engine::GameObject& controls,
                                              engine::GameObject& shownWhenClosed) {
  engine::Canvas& editorCanvas = engine::CreateCanvas(app, "ControlEditorCanvas");
  engine::GameObject& editorRoot = editorCanvas.gameObject();
  editorRoot.SetActive(false);
  // The scaling settings are copied so that one unit is equally large on both canvases; otherwise
  // a twin's position would not fit the real control. The sorting order, one higher, draws the
  // editor over the controls. Without a parent canvas the new canvas keeps its defaults.
  if (engine::Canvas* real = controls.GetComponentInParent<engine::Canvas>()) {
    editorCanvas.uiScaleMode = real->uiScaleMode;
    editorCanvas.referenceResolution = real->referenceResolution;
    editorCanvas.matchWidthOrHeight = real->matchWidthOrHeight;
    editorCanvas.screenMatchMode = real->screenMatchMode;
    editorCanvas.sortingOrder = real->sortingOrder + 1;
  }
  // The first entry's presence stands for the whole set. This has to come before the rect is
  // copied below, because AddTouchControls stretches `controls` and so changes the values to copy.
  if (!controls.transform().Find(TouchControlSet().front().name)) AddTouchControls(controls);
  engine::GameObject& twins = engine::CreateRect(editorRoot, "Twins").gameObject();
  const engine::RectTransform& controlsRect = engine::RectTransform::Of(controls);
  engine::RectTransform& twinsRect = engine::RectTransform::Of(twins);
  // With the same anchors, pivot, offset and size as `controls`, the twins' parent gives equal
  // coordinates equal places: a twin at (760, -300) lies over the control at (760, -300).
  twinsRect.anchorMin = controlsRect.anchorMin;
  twinsRect.anchorMax = controlsRect.anchorMax;
  twinsRect.pivot = controlsRect.pivot;
  twinsRect.anchoredPosition = controlsRect.anchoredPosition;
  twinsRect.sizeDelta = controlsRect.sizeDelta;

  engine::Ref<engine::GameObject> holder = app.Objects().Create("UICustomization");
  // Inactive before the component is added, so that it does not start until its pairs, sliders and
  // canvases are set.
  holder->SetActive(false);
  auto& editor = holder->AddComponent<data::UICustomization>();
  editor.drageableUICanvas = &editorRoot;
  editor.playerControllCanvas = &shownWhenClosed;

  const std::vector<ControlPlace>& set = TouchControlSet();
  for (size_t i = 0; i < set.size(); ++i) {
    const ControlPlace& s = set[i];
    // Relies on every table entry being present under `controls`; the lookup result is used
    // without a null test.
    engine::GameObject& real = controls.transform().Find(s.name)->gameObject();
    engine::GameObject& twin = engine::CreateRect(twins, s.name).gameObject();
    Place(twin, s.x, s.y, s.w, s.h);
    engine::Image& marker = Look(twin, "Selected", kSelectedSprite);
    marker.color = engine::Color(1, 0.85f, 0.2f, 1);
    engine::RectTransform::Of(marker.gameObject()).StretchToParent();
    marker.gameObject().SetActive(false);
    // The twin looks like its control: the same disc, the button's icon or the joystick's knob.
    engine::Image& handle = engine::CreateImage(twin, "Handle", engine::Sprite{kButtonSprite});
    // The handle itself takes the pointer, while the disc and icon let it through. At 0.84 of the
    // size, a 180-unit twin has a disc of 151.2, which leaves 14.4 on each side for the ring.
    engine::Image& disc = Look(handle.gameObject(), "Disc", kDiscSprite);
    disc.color = kDisc;
    Place(disc.gameObject(), 0, 0, s.w * 0.84f, s.h * 0.84f);  // inside the rim
    engine::RectTransform::Of(handle.gameObject()).StretchToParent();
    const bool stick = s.kind == ControlPlace::Kind::Joystick;
    engine::Image& mark = Look(handle.gameObject(), "Icon", stick ? kKnobSprite : s.icon.c_str());
    // Same proportions as BuildButton's icon and BuildJoystick's knob; change them together, or
    // the twin no longer looks like its control.
    Place(mark.gameObject(), 0, stick ? 0 : s.h * 0.08f, s.w * (stick ? 0.4f : 0.5f),
          s.h * (stick ? 0.4f : 0.5f));
    // The component sits on the handle but is given the twin's rect, the parent that also holds
    // the selection marker.
    auto& drag = handle.gameObject().AddComponent<data::DragWindow>();
    drag.index = static_cast<int>(i);
    drag.isLockAcnhorPosition = s.locked;
    drag.dragRectTransform = &engine::RectTransform::Of(twin);
    drag.canvas = &editorCanvas;
    // Pushed in table order, so the entry at i belongs to the handle whose drag index is i. The
    // third value is the factory position.
    editor.uiButtons.push_back({&engine::RectTransform::Of(real), &engine::RectTransform::Of(twin),
                                {s.x, s.y, 0}});
  }

  // The callbacks below hold this Ref and test it first, so one that fires after the editor is
  // gone does nothing.
  const engine::Ref<data::UICustomization> ref(&editor);
  engine::Slider& size = engine::CreateSlider(editorRoot, "SizeSlider",
                                              data::UICustomization::kMinScale,
                                              data::UICustomization::kMaxScale, 1);
  Place(size.gameObject(), 0, 380, 500, 40);
  size.onValueChanged.AddListener(editor, [ref](float v) {
    if (ref) ref->ButtonSize(v);
  });
  engine::Slider& fade = engine::CreateSlider(editorRoot, "OpacitySlider",
                                              data::UICustomization::kMinOpacity, 1, 1);
  Place(fade.gameObject(), 0, 320, 500, 40);
  fade.onValueChanged.AddListener(editor, [ref](float v) {
    if (ref) ref->ButtonTranparency(v);
  });
  editor.buttonSize = &size;
  editor.transparency = &fade;
  for (auto [slider, caption] : {std::pair{&size, "Size"}, std::pair{&fade, "Opacity"}}) {
    engine::Text& label = engine::CreateText(editorRoot, caption + std::string("Label"), caption);
    label.alignment = engine::TextAnchor::MiddleRight;
    label.fontSize = 28;
    label.raycastTarget = false;
    // Placed from its slider's own position, so it follows if the slider is moved. The 200-unit
    // label spans -460 to -260 and the 500-unit slider starts at -250, which leaves a gap of 10.
    const engine::Vector2 at = engine::RectTransform::Of(slider->gameObject()).anchoredPosition;
    Place(label.gameObject(), at.x - 360, at.y, 200, 40);
  }
  const struct {
    const char* name;
    float x;
    void (data::UICustomization::*action)();
  } buttons[] = {{"Save", -260, &data::UICustomization::SaveData},
                 {"Reset", 0, &data::UICustomization::ResetData},
                 {"Exit", 260, &data::UICustomization::Exit}};
  for (const auto& b : buttons) {
    engine::Button& button = engine::CreateButton(editorRoot, b.name, b.name);
    Place(button.gameObject(), b.x, 460, 220, 64);
    // The member pointer is copied into the callback, since `buttons` is a local array that is
    // gone by the time of a click.
    button.onClick.AddListener(editor, [ref, action = b.action] {
      if (ref) (ref.Get()->*action)();
    });
  }
  // Everything the component points to is now set, so it may start and load the stored layout.
  holder->SetActive(true);
  return editor;
}

}  // namespace scenes
