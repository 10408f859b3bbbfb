#pragma once
// A bot's hands and eyes on one App's screen: it finds what is shown and acts only as a player
// can, with taps at screen positions and typing, all through the App's UI event system.
#include <string>

#include "platform/engine/game_object.h"

namespace engine {
class App;
class Dropdown;
}  // namespace engine

namespace sim {

class Hands {
 public:
  explicit Hands(engine::App& app) : app_(app) {}

  // The object at `path` ("a/b/c", child by child) under the root object named `root`, or null.
  engine::GameObject* Find(const std::string& root, const std::string& path) const;
  // Active in the hierarchy (what a player can see).
  static bool Shown(const engine::GameObject* object);
  bool Shown(const std::string& root, const std::string& path) const {
    return Shown(Find(root, path));
  }

  // Taps the centre of `object` when it is shown and on top there (nothing covering it would
  // take the tap instead). False, and no tap, otherwise.
  bool Tap(engine::GameObject* object);
  bool Tap(const std::string& root, const std::string& path) { return Tap(Find(root, path)); }

  // Closes a full-screen interstitial once it offers "Close", as a player does; a rewarded
  // video (its button says "Skip") is left to play out. False when there is nothing to close.
  bool CloseInterstitial();

  // Taps the field to focus it, erases what it holds, types `text` and presses enter.
  bool Type(engine::GameObject* field, const std::string& text);

  // The shown list of an opened drop-down: the entry whose text is `option`, or null.
  static engine::GameObject* DropdownEntry(const engine::Dropdown& dropdown,
                                           const std::string& option);

 private:
  engine::App& app_;
};

}  // namespace sim
