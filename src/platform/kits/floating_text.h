#pragma once
// Floating damage text: numbers (or any text) shown at a world point that rise and fade out.
// The manager sits on a full-screen UI object under a canvas; every text is a child Text of it.
#include <map>
#include <string>
#include <vector>

#include "platform/engine/camera.h"
#include "platform/engine/component.h"
#include "platform/base/math.h"
#include "platform/engine/object.h"
#include "platform/engine/ui/graphic.h"
#include "platform/engine/ui/text.h"

namespace kits {

struct FloatingTextStyle {
  engine::Color color = engine::Color(1, 1, 1, 1);
  int fontSize = 28;
  float lifetime = 1.0f;    // seconds of game time on screen
  float riseSpeed = 60.0f;  // canvas units per second
  float fadeTime = 0.5f;    // the last seconds of its life in which it fades to clear
};

class FloatingTextManager : public engine::Component {
 public:
  // Null: the App's main camera.
  engine::Ref<engine::Camera> targetCamera;
  // Style "default" exists from the start; scenes may change it or add others.
  std::map<std::string, FloatingTextStyle> styles;

  FloatingTextManager();

  // Shows `text` at `world`; an unknown style is logged and the text is not shown.
  // Returns the text's object (it destroys itself at the end of its life), or null.
  engine::Ref<engine::GameObject> Add(const std::string& text, const engine::Vector3& world,
                                      const std::string& style = "default");
  // The texts still alive (hidden while behind the camera), oldest first.
  std::vector<engine::Text*> Texts() const;

  void LateUpdate() override;

 private:
  struct Entry {
    engine::Ref<engine::Text> text;
    engine::Vector3 world;
    float age = 0;
    FloatingTextStyle style;
  };
  void Place(Entry& entry);
  std::vector<Entry> entries_;
};

}  // namespace kits
