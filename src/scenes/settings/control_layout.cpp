#include "scenes/settings/control_layout.h"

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

engine::RectTransform& Place(engine::GameObject& o, float x, float y, float w, float h) {
  engine::RectTransform& rt = engine::RectTransform::Of(o);
  rt.anchoredPosition = engine::Vector2(x, y);
  rt.sizeDelta = engine::Vector2(w, h);
  return rt;
}

engine::GameObject& RealControl(engine::GameObject& controls, const ControlPlace& s) {
  engine::Transform* t = controls.transform().Find(s.name);
  engine::GameObject& o = t ? t->gameObject() : engine::CreateImage(controls, s.name).gameObject();
  Place(o, s.x, s.y, s.w, s.h);
  if (o.transform().ChildCount() == 0 ||
      !o.transform().GetChild(0).gameObject().GetComponent<kits::ButtonAnimator>()) {
    engine::Image& look = engine::CreateImage(o, "Animator", engine::Sprite{"ui/control"});
    look.raycastTarget = false;
    engine::RectTransform::Of(look.gameObject()).StretchToParent();
    engine::RectTransform::Of(look.gameObject()).SetAsFirstSibling();
    auto& animator = look.gameObject().AddComponent<kits::ButtonAnimator>();
    animator.normal = engine::Sprite{"ui/control"};
    animator.pressed = engine::Sprite{"ui/control_pressed"};
  }
  return o;
}

}  // namespace

const std::vector<ControlPlace>& TouchControlSet() {
  static const std::vector<ControlPlace> set = {
      {"FireButton", 760, -300, 180, 180, false},
      {"ReloadButton", 560, -380, 120, 120, false},
      {"ZoomButton", 760, -90, 120, 120, true},
      {"JumpButton", 560, -200, 140, 140, false},
  };
  return set;
}

data::UICustomization& AddControlLayoutEditor(engine::App& app, engine::GameObject& controls,
                                              engine::GameObject& shownWhenClosed) {
  engine::Canvas& editorCanvas = engine::CreateCanvas(app, "ControlEditorCanvas");
  engine::GameObject& editorRoot = editorCanvas.gameObject();
  editorRoot.SetActive(false);
  if (engine::Canvas* real = controls.GetComponentInParent<engine::Canvas>()) {
    editorCanvas.uiScaleMode = real->uiScaleMode;
    editorCanvas.referenceResolution = real->referenceResolution;
    editorCanvas.matchWidthOrHeight = real->matchWidthOrHeight;
    editorCanvas.screenMatchMode = real->screenMatchMode;
    editorCanvas.sortingOrder = real->sortingOrder + 1;
  }
  engine::GameObject& twins = engine::CreateRect(editorRoot, "Twins").gameObject();
  const engine::RectTransform& controlsRect = engine::RectTransform::Of(controls);
  engine::RectTransform& twinsRect = engine::RectTransform::Of(twins);
  twinsRect.anchoredPosition = controlsRect.anchoredPosition;
  twinsRect.sizeDelta = controlsRect.sizeDelta;

  engine::Ref<engine::GameObject> holder = app.Objects().Create("UICustomization");
  holder->SetActive(false);
  auto& editor = holder->AddComponent<data::UICustomization>();
  editor.drageableUICanvas = &editorRoot;
  editor.playerControllCanvas = &shownWhenClosed;

  const std::vector<ControlPlace>& set = TouchControlSet();
  for (size_t i = 0; i < set.size(); ++i) {
    const ControlPlace& s = set[i];
    engine::GameObject& real = RealControl(controls, s);
    engine::GameObject& twin = engine::CreateRect(twins, s.name).gameObject();
    Place(twin, s.x, s.y, s.w, s.h);
    engine::Image& marker = engine::CreateImage(twin, "Selected", engine::Sprite{"ui/selected"});
    marker.raycastTarget = false;
    engine::RectTransform::Of(marker.gameObject()).StretchToParent();
    marker.gameObject().SetActive(false);
    engine::Image& handle = engine::CreateImage(twin, "Handle", engine::Sprite{"ui/control"});
    engine::RectTransform::Of(handle.gameObject()).StretchToParent();
    auto& drag = handle.gameObject().AddComponent<data::DragWindow>();
    drag.index = static_cast<int>(i);
    drag.isLockAcnhorPosition = s.locked;
    drag.dragRectTransform = &engine::RectTransform::Of(twin);
    drag.canvas = &editorCanvas;
    editor.uiButtons.push_back({&engine::RectTransform::Of(real), &engine::RectTransform::Of(twin),
                                {s.x, s.y, 0}});
  }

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
    button.onClick.AddListener(editor, [ref, action = b.action] {
      if (ref) (ref.Get()->*action)();
    });
  }
  holder->SetActive(true);
  return editor;
}

}  // namespace scenes
