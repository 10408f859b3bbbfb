#pragma once
// A choice among text options. Tapping it shows the list (an overlay canvas above everything,
// with a screen-wide blocker behind that closes it); tapping an option selects it.
#include <initializer_list>
#include <string>
#include <vector>

#include "platform/engine/event.h"
#include "platform/engine/ui/image.h"
#include "platform/engine/ui/selectable.h"
#include "platform/engine/ui/text.h"

namespace engine {

class Dropdown : public Selectable, public IPointerClickHandler, public ISubmitHandler {
 public:
  struct OptionData {
    std::string text;
    Sprite image;
  };

  std::vector<OptionData> options;  // after editing directly, call RefreshShownValue
  Ref<Text> captionText;            // shows the chosen option's text
  Event<int> onValueChanged;

  int value() const { return value_; }
  // Clamps to the options; fires onValueChanged when the value changes. Without options it
  // does nothing.
  void SetValue(int v);
  void SetValueWithoutNotify(int v);
  // Empties the list and resets the value to 0 without notifying.
  void ClearOptions();
  void AddOptions(const std::vector<std::string>& texts);
  void AddOptions(std::initializer_list<std::string> texts) {
    AddOptions(std::vector<std::string>(texts));
  }
  void AddOptions(const std::vector<OptionData>& more);
  void RefreshShownValue();

  void Show();
  void Hide();
  bool IsExpanded() const { return static_cast<bool>(list_); }
  // The shown list (children are the option items in order), or null.
  GameObject* List() const { return list_.Get(); }

  // Sorting orders of the shown list and its blocker, above ordinary canvases.
  static constexpr int kListSortingOrder = 30000;

  void OnPointerClick(PointerEventData& data) override;
  void OnSubmit() override;
  void OnDisable() override;
  void OnDestroy() override { Hide(); }

 private:
  int value_ = 0;
  Ref<GameObject> list_;
  Ref<GameObject> blocker_;
};

}  // namespace engine
