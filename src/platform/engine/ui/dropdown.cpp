/*
 * Keeps a chosen index in step with a caption and shows the options in a temporary list. A click
 * or submit toggles between Show and Hide; Show builds a button per option plus a blocker, and
 * their listeners call back into SetValue and Hide. The list and blocker are held in list_ and
 * blocker_, and a live list_ is what marks the dropdown as expanded. Edits to the options end in
 * RefreshShownValue, so the caption matches value_.
 */
#include "platform/engine/ui/dropdown.h"

#include <algorithm>

#include "platform/engine/app.h"
#include "platform/engine/game_object.h"
#include "platform/engine/ui/builders.h"
#include "platform/engine/ui/canvas.h"
#include "platform/engine/ui/rect_transform.h"
#include "platform/engine/ui/screen.h"
#include "platform/engine/world.h"

namespace engine {

void Dropdown::SetValue(int v) {
  // Also protects the clamp below, whose upper bound would be -1 with no options.
  if (options.empty()) return;
  v = std::clamp(v, 0, static_cast<int>(options.size()) - 1);
  if (v == value_) return;
  // Value and caption are updated before the event, so listeners that read the dropdown see the
  // new choice.
  SetValueWithoutNotify(v);
  onValueChanged.Invoke(value_);
}

void Dropdown::SetValueWithoutNotify(int v) {
  value_ = options.empty() ? 0 : std::clamp(v, 0, static_cast<int>(options.size()) - 1);
  RefreshShownValue();
}

void Dropdown::ClearOptions() {
  options.clear();
  value_ = 0;
  RefreshShownValue();
}

void Dropdown::AddOptions(const std::vector<std::string>& texts) {
  for (const std::string& t : texts) options.push_back({t, {}});
  RefreshShownValue();
}

void Dropdown::AddOptions(const std::vector<OptionData>& more) {
  options.insert(options.end(), more.begin(), more.end());
  RefreshShownValue();
}

// The range check matters because options is public and may have been shortened directly; a stale
// index then shows an empty caption.
void Dropdown::RefreshShownValue() {
  if (Text* caption = captionText.Get())
    caption->text =
        value_ >= 0 && value_ < static_cast<int>(options.size()) ? options[value_].text : "";
}

void Dropdown::Show() {
  // A second Show would overwrite list_ and lose track of the list already open.
  if (IsExpanded() || options.empty() || !IsInteractable()) return;
  GameObject& self = gameObject();
  const float item_height = RectTransform::Of(self).Size().y;

  // The list hangs below the dropdown on its own canvas, drawn above every ordinary one.
  RectTransform& list = CreateRect(self, "Dropdown List");
  list.anchorMin = Vector2(0, 0);
  list.anchorMax = Vector2(1, 0);
  list.pivot = Vector2(0.5f, 1);
  // One row per option, each as tall as the dropdown: three options at 30 units make a list 90
  // high.
  list.sizeDelta = Vector2(0, item_height * static_cast<float>(options.size()));
  // Near the screen's bottom edge it opens upward instead, when there is room above.
  const Rect below = ScreenRectOf(list.gameObject());
  // At scale 1, a dropdown from y 20 to 50 with a 90 high list would reach -70. It flips upward if
  // 50 + 90 = 140 fits within the screen height.
  const Rect self_rect = ScreenRectOf(self);
  if (below.min.y < 0 && self_rect.max.y + below.Height() <= Screen::Of(app()).height) {
    list.anchorMin = Vector2(0, 1);
    list.anchorMax = Vector2(1, 1);
    list.pivot = Vector2(0.5f, 0);
  }
  Canvas& list_canvas = list.gameObject().AddComponent<Canvas>();
  list_canvas.overrideSorting = true;
  list_canvas.sortingOrder = kListSortingOrder;
  list.gameObject().AddComponent<Image>();
  // Listeners hold this reference instead of a raw pointer, so they can test whether the dropdown
  // still exists.
  const Ref<Dropdown> me(this);
  for (size_t i = 0; i < options.size(); ++i) {
    Button& item = CreateButton(
        list.gameObject(), "Item " + std::to_string(i) + ": " + options[i].text, options[i].text);
    RectTransform& rt = RectTransform::Of(item.gameObject());
    rt.anchorMin = Vector2(0, 1);
    rt.anchorMax = Vector2(1, 1);
    rt.pivot = Vector2(0.5f, 1);
    // Rows are stacked down from the list's top edge: with 30 unit rows, item 2 sits at -60.
    rt.anchoredPosition = Vector2(0, -item_height * static_cast<float>(i));
    rt.sizeDelta = Vector2(0, item_height);
    if (static_cast<int>(i) == value_)
      item.gameObject().GetComponent<Image>()->color = Color(0.8f, 0.8f, 0.8f, 1);
    const int index = static_cast<int>(i);
    item.onClick.AddListener([me, index] {
      if (!me) return;
      me->SetValue(index);
      me->Hide();
    });
  }
  list_ = &list.gameObject();

  // A transparent screen-wide button just below the list: a tap anywhere else closes it.
  if (Canvas* canvas = self.GetComponentInParent<Canvas>()) {
    GameObject& root = canvas->rootCanvas().gameObject();
    RectTransform& blocker = CreateRect(root, "Blocker");
    blocker.StretchToParent();
    Canvas& blocker_canvas = blocker.gameObject().AddComponent<Canvas>();
    blocker_canvas.overrideSorting = true;
    // One below the list, so the options stay clickable while the blocker covers canvases of lower
    // order.
    blocker_canvas.sortingOrder = kListSortingOrder - 1;
    blocker.gameObject().AddComponent<Image>().color = Color(0, 0, 0, 0);
    blocker.gameObject().AddComponent<Button>().onClick.AddListener([me] {
      if (me) me->Hide();
    });
    blocker_ = &blocker.gameObject();
  }
}

// Harmless when nothing is open, since null references are skipped. That also covers a dropdown
// outside any canvas, which gets no blocker.
void Dropdown::Hide() {
  for (Ref<GameObject>* part : {&list_, &blocker_}) {
    if (GameObject* o = part->Get()) {
      // Hidden now (out of hit tests and drawing), freed at the end of the frame.
      o->SetActive(false);
      o->app().Objects().Destroy(o);
    }
    *part = nullptr;
  }
}

void Dropdown::OnPointerClick(PointerEventData& data) {
  if (data.button == PointerButton::Left) OnSubmit();
}

void Dropdown::OnSubmit() {
  if (IsExpanded())
    Hide();
  else
    Show();
}

// The blocker lives under the root canvas, not under this object, so disabling the dropdown would
// not remove it. Without Hide it would keep catching taps.
void Dropdown::OnDisable() {
  Selectable::OnDisable();
  Hide();
}

}  // namespace engine
