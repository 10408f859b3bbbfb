#pragma once
// The on-screen control layout editor. Each real control has an editable twin in a separate
// editor canvas; the twins are dragged (DragWindow), resized and faded, and saving copies their
// placement onto the real controls and into the stored settings.
//
// Bounds: a control (real or twin) is kept wholly inside its canvas, its scale within
// [kMinScale, kMaxScale] and its opacity within [kMinOpacity, 1], so none can leave the screen,
// shrink below a finger or vanish. A stored layout missing a control's keys keeps that
// control's factory placement.
#include <vector>

#include "platform/engine/component.h"
#include "platform/engine/game_object.h"
#include "platform/engine/object.h"
#include "platform/engine/ui/canvas.h"
#include "platform/engine/ui/pointer_events.h"
#include "platform/engine/ui/rect_transform.h"
#include "platform/engine/ui/slider.h"

namespace data {

class UICustomization : public engine::Component {
 public:
  static constexpr float kMinScale = 0.5f;
  static constexpr float kMaxScale = 2.0f;
  static constexpr float kMinOpacity = 0.1f;

  struct UIButtons {
    struct VectorPosition {
      float x = 0, y = 0, z = 0;
    };
    engine::Ref<engine::RectTransform> controllButton;  // the real control
    engine::Ref<engine::RectTransform> dragableButton;  // its twin in the editor canvas
    VectorPosition vectorPosition;                      // factory anchored position
  };

  std::vector<UIButtons> uiButtons;
  engine::Ref<engine::GameObject> drageableUICanvas;
  engine::Ref<engine::GameObject> playerControllCanvas;
  engine::Ref<engine::Slider> buttonSize, transparency;
  int index = 0;
  engine::Color color = engine::Color(1, 1, 1, 1);

  // The editor of the current App's scene, or null.
  static UICustomization* Instance();

  void CustomizeControll();
  void ButtonSize(float value);
  void ButtonTranparency(float value);
  void SaveData();
  void ResetData();
  void Exit();

  void Awake() override;

  // Pushes `rt` back inside its canvas (whole rectangle on screen) when it sticks out.
  static void KeepOnScreen(engine::RectTransform& rt);

 private:
  void LoadLayout();
  void StoreTwin(int i);
  UIButtons* Selected();
};

// On a twin's drag handle: selects the twin and moves it with the pointer.
class DragWindow : public engine::Component,
                   public engine::IPointerDownHandler,
                   public engine::IBeginDragHandler,
                   public engine::IDragHandler,
                   public engine::IEndDragHandler {
 public:
  engine::Ref<engine::RectTransform> dragRectTransform;  // empty: the handle's parent
  engine::Ref<engine::Canvas> canvas;                    // empty: the first one above
  int index = 0;
  bool isLockAcnhorPosition = false;  // the twin may not go below an anchored y of 190

  void Awake() override;
  void OnPointerDown(engine::PointerEventData& data) override;
  void OnBeginDrag(engine::PointerEventData& data) override;
  void OnDrag(engine::PointerEventData& data) override;
  void OnEndDrag(engine::PointerEventData& data) override;

 private:
  void Marker(bool shown);
};

}  // namespace data
