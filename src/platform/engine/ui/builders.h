#pragma once
// Building UI in code (scene builders assemble whole menus this way). Each function creates
// the object (and its parts as children) under `parent` and returns its main component; the
// object is that component's gameObject(). Sizes are canvas units; everything is centred in
// its parent unless noted.
#include <string>
#include <vector>

#include "platform/engine/ui/button.h"
#include "platform/engine/ui/canvas.h"
#include "platform/engine/ui/dropdown.h"
#include "platform/engine/ui/image.h"
#include "platform/engine/ui/input_field.h"
#include "platform/engine/ui/rect_transform.h"
#include "platform/engine/ui/scroll_rect.h"
#include "platform/engine/ui/slider.h"
#include "platform/engine/ui/text.h"
#include "platform/engine/ui/toggle.h"

namespace engine {

class App;
class GameObject;

// A root canvas at the scene root.
Canvas& CreateCanvas(App& app, const std::string& name);
// An empty rectangle.
RectTransform& CreateRect(GameObject& parent, const std::string& name);
// A translucent image filling the parent.
Image& CreatePanel(GameObject& parent, const std::string& name);
Image& CreateImage(GameObject& parent, const std::string& name, Sprite sprite = {});
Text& CreateText(GameObject& parent, const std::string& name, const std::string& text);
// An image with a centred label child "Text".
Button& CreateButton(GameObject& parent, const std::string& name, const std::string& label);
// Children "Background" (its child "Checkmark") and "Label".
Toggle& CreateToggle(GameObject& parent, const std::string& name, const std::string& label,
                     bool isOn = true);
// Children "Background", "Fill Area"/"Fill", "Handle Slide Area"/"Handle".
Slider& CreateSlider(GameObject& parent, const std::string& name, float minValue, float maxValue,
                     float value);
// A vertical scroll view: a transparent viewport taking wheel and drags, its child "Content"
// spanning the viewport's width and anchored to its top; add rows under Content.
ScrollRect& CreateScrollView(GameObject& parent, const std::string& name);
// A caption child "Label".
Dropdown& CreateDropdown(GameObject& parent, const std::string& name,
                         const std::vector<std::string>& options);
// Children "Placeholder" and "Text".
InputField& CreateInputField(GameObject& parent, const std::string& name,
                             const std::string& placeholder);

}  // namespace engine
