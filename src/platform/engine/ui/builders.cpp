/*
 * Assembles UI widgets as small object trees. Functions that take a parent go through NewRect,
 * directly or by way of another builder, which makes a child object and sets its sizeDelta;
 * components are then added to that object and its parts. Composite widgets reuse the simpler
 * builders for their children, then store pointers to those parts in the main component, so the
 * parts have to exist before the wiring. State that depends on the wiring, such as a toggle's on
 * flag, a slider's value or a dropdown's options, is applied last.
 */
#include "platform/engine/ui/builders.h"

#include "platform/engine/app.h"
#include "platform/engine/game_object.h"
#include "platform/engine/world.h"

namespace engine {
namespace {

// Shared by text from CreateText and the toggle's checkmark, so both change together.
const Color kLabelColor(0.2f, 0.2f, 0.2f, 1.0f);

RectTransform& NewRect(GameObject& parent, const std::string& name, Vector2 size) {
  Ref<GameObject> object = parent.app().Objects().Create(name, &parent.transform());
  RectTransform& rt = RectTransform::Of(*object);
  rt.sizeDelta = size;
  return rt;
}

// Makes a text child that covers its parent: the 160 by 30 box from CreateText is replaced by
// stretching, so the label follows the parent's size.
Text& Label(GameObject& parent, const std::string& name, const std::string& text,
            TextAnchor alignment) {
  Text& t = CreateText(parent, name, text);
  RectTransform::Of(t.gameObject()).StretchToParent();
  t.alignment = alignment;
  return t;
}

}  // namespace

Canvas& CreateCanvas(App& app, const std::string& name) {
  Ref<GameObject> object = app.Objects().Create(name);
  RectTransform::Of(*object);
  return object->AddComponent<Canvas>();
}

RectTransform& CreateRect(GameObject& parent, const std::string& name) {
  return NewRect(parent, name, Vector2(100));
}

// Stretches to the parent, so it has no size of its own. CreateSlider reuses it for the background
// and fill and overwrites the translucent white with opaque colours.
Image& CreatePanel(GameObject& parent, const std::string& name) {
  RectTransform& rt = NewRect(parent, name, Vector2(0));
  rt.StretchToParent();
  Image& image = rt.gameObject().AddComponent<Image>();
  image.color = Color(1, 1, 1, 0.4f);
  return image;
}

// Starts as a 100 by 100 box; callers that need another shape resize or stretch the result
// afterwards. The sprite is taken by value and moved in.
Image& CreateImage(GameObject& parent, const std::string& name, Sprite sprite) {
  Image& image = NewRect(parent, name, Vector2(100)).gameObject().AddComponent<Image>();
  image.sprite = std::move(sprite);
  return image;
}

Text& CreateText(GameObject& parent, const std::string& name, const std::string& text) {
  Text& t = NewRect(parent, name, Vector2(160, 30)).gameObject().AddComponent<Text>();
  t.text = text;
  t.color = kLabelColor;
  return t;
}

Button& CreateButton(GameObject& parent, const std::string& name, const std::string& label) {
  GameObject& object = NewRect(parent, name, Vector2(160, 30)).gameObject();
  Image& image = object.AddComponent<Image>();
  Button& button = object.AddComponent<Button>();
  // The graphic sits on the button's own object, with the label as a child, so the label is drawn
  // over it.
  button.targetGraphic = &image;
  Label(object, "Text", label, TextAnchor::MiddleCenter);
  return button;
}

Toggle& CreateToggle(GameObject& parent, const std::string& name, const std::string& label,
                     bool isOn) {
  GameObject& object = NewRect(parent, name, Vector2(160, 20)).gameObject();
  Toggle& toggle = object.AddComponent<Toggle>();
  RectTransform& bg = NewRect(object, "Background", Vector2(20));
  // Anchor and pivot both at the top left keep the 20 unit box in that corner, whatever size the
  // toggle is given.
  bg.anchorMin = bg.anchorMax = Vector2(0, 1);
  bg.pivot = Vector2(0, 1);
  Image& background = bg.gameObject().AddComponent<Image>();
  Image& check = CreateImage(bg.gameObject(), "Checkmark");
  check.color = kLabelColor;
  RectTransform::Of(check.gameObject()).StretchToParent();
  Text& text = Label(object, "Label", label, TextAnchor::MiddleLeft);
  // Leaves room for the box. In a 160 wide toggle the stretched label shrinks by 24 to 136 and its
  // centre moves right by 12, so it runs from 24 to 160, 4 units clear of the box.
  RectTransform::Of(text.gameObject()).anchoredPosition = Vector2(12, 0);
  RectTransform::Of(text.gameObject()).sizeDelta = Vector2(-24, 0);
  toggle.targetGraphic = &background;
  toggle.graphic = &check;
  // Comes after graphic is assigned, so the checkmark is already attached when the initial state
  // is applied, and no change event is raised during construction.
  toggle.SetIsOnWithoutNotify(isOn);
  return toggle;
}

Slider& CreateSlider(GameObject& parent, const std::string& name, float minValue, float maxValue,
                     float value) {
  GameObject& object = NewRect(parent, name, Vector2(160, 20)).gameObject();
  Slider& slider = object.AddComponent<Slider>();
  // Background, fill and handle are created in this order so that later parts lie over earlier
  // ones.
  Image& background = CreatePanel(object, "Background");
  background.color = Color(0.8f, 0.8f, 0.8f, 1);
  RectTransform& fill_area = NewRect(object, "Fill Area", Vector2(0));
  fill_area.StretchToParent();
  Image& fill = CreatePanel(fill_area.gameObject(), "Fill");
  fill.color = Color(1, 1, 1, 1);
  RectTransform& handle_area = NewRect(object, "Handle Slide Area", Vector2(0));
  handle_area.StretchToParent();
  Image& handle = CreateImage(handle_area.gameObject(), "Handle");
  RectTransform::Of(handle.gameObject()).sizeDelta = Vector2(20, 0);
  slider.targetGraphic = &handle;
  slider.fillRect = &RectTransform::Of(fill.gameObject());
  slider.handleRect = &RectTransform::Of(handle.gameObject());
  // The limits go in before the value, so the value is set against the final range rather than the
  // component's defaults.
  slider.minValue = minValue;
  slider.maxValue = maxValue;
  slider.SetValueWithoutNotify(value);
  return slider;
}

ScrollRect& CreateScrollView(GameObject& parent, const std::string& name) {
  GameObject& object = NewRect(parent, name, Vector2(300, 200)).gameObject();
  // Invisible, but a hit between rows still reaches the scroll view.
  object.AddComponent<Image>().color = Color(0, 0, 0, 0);
  ScrollRect& scroll = object.AddComponent<ScrollRect>();
  RectTransform& content = NewRect(object, "Content", Vector2(0));
  // The anchors span the top edge, so the width follows the viewport while the height comes from
  // sizeDelta, which is 0 here. With the pivot on the top edge, added height extends downward.
  content.anchorMin = Vector2(0, 1);
  content.anchorMax = Vector2(1, 1);
  content.pivot = Vector2(0.5f, 1);
  scroll.content = &content;
  return scroll;
}

Dropdown& CreateDropdown(GameObject& parent, const std::string& name,
                         const std::vector<std::string>& options) {
  GameObject& object = NewRect(parent, name, Vector2(160, 30)).gameObject();
  Image& image = object.AddComponent<Image>();
  Dropdown& dropdown = object.AddComponent<Dropdown>();
  dropdown.targetGraphic = &image;
  Text& caption = Label(object, "Label", "", TextAnchor::MiddleLeft);
  // Must precede AddOptions, which refreshes the caption; otherwise the first option's text would
  // not appear until a later refresh.
  dropdown.captionText = &caption;
  dropdown.AddOptions(options);
  return dropdown;
}

InputField& CreateInputField(GameObject& parent, const std::string& name,
                             const std::string& placeholder) {
  GameObject& object = NewRect(parent, name, Vector2(160, 30)).gameObject();
  Image& image = object.AddComponent<Image>();
  InputField& field = object.AddComponent<InputField>();
  field.targetGraphic = &image;
  // Hint and typed text are separate children over the same area. The hint uses the label grey at
  // half opacity to set it apart.
  Text& hint = Label(object, "Placeholder", placeholder, TextAnchor::MiddleLeft);
  hint.color = Color(0.2f, 0.2f, 0.2f, 0.5f);
  Text& text = Label(object, "Text", "", TextAnchor::MiddleLeft);
  field.placeholder = &hint;
  field.textComponent = &text;
  return field;
}

}  // namespace engine
