#pragma once
// What the two match scenes share: their content, the card, feed line and player templates, and
// the scene itself up to the controller (map, map camera, match canvas, panel holder, scene
// manager, a controller with every NetworkManager field filled). The Prop Hunt scene and the
// Capture Area scene each add their own scene manager, controller and panels.
#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "match/network_manager.h"
#include "offline/game_manager.h"
#include "offline/ui_manager.h"
#include "platform/engine/audio.h"
#include "platform/engine/game_object.h"
#include "platform/engine/object.h"
#include "scenes/content/house.h"

namespace engine {
class App;
}

namespace scenes::prophunt {

struct MatchContent {
  bool perpetual = true;
  float audioRange = 0;
  std::vector<std::string> player_Hunter, player_Prop;
  std::vector<match::SpawnPoint> spawn_points_Props, spawn_points_Hunter;
  std::vector<std::string> breakableObjects, nonBreakableObjects, region;
  std::map<std::string, std::string> sprites;
  std::vector<std::string> emojiSprite;
  engine::Color winnerTeamColor{0, 1, 0, 1}, loserTeamColor{1, 0, 0, 1};
  std::vector<engine::AudioClip> audioClip;
  // The place the match is played in: its look, its colliders and the map objects of both
  // groups (breakable in the lobby, fixed in the rounds). Null: empty map objects named by the
  // lists above.
  const content::Layout* place = nullptr;
};

// The content of a scene's JSON text (the layout of assets/prophunt/prophunt_scene.json). The
// text is part of the program; a broken one is reported under `scene` and what could be read
// is kept.
MatchContent ReadMatchContent(const char* json, const std::string& scene);

// Registers the leaderboard, round and team cards and the feed lines. The player templates come
// from the player objects, registered by each scene as it is built.
void RegisterMatchTemplates(engine::App& app);

struct MatchSceneHooks {
  std::string managerName;  // object of the scene manager
  std::function<offline::GameManager&(engine::GameObject&)> addManager;
  std::string controllerName;  // object of the match controller
  std::function<match::NetworkManager&(engine::GameObject&)> addController;

  // A scene manager of type `Manager` on the object `manager_name` and a match controller of
  // type `Controller` on `controller_name`.
  template <class Manager, class Controller>
  static MatchSceneHooks Of(std::string manager_name, std::string controller_name) {
    return MatchSceneHooks{
        std::move(manager_name),
        [](engine::GameObject& o) -> offline::GameManager& { return o.AddComponent<Manager>(); },
        std::move(controller_name),
        [](engine::GameObject& o) -> match::NetworkManager& {
          return o.AddComponent<Controller>();
        }};
  }
};

struct MatchSceneParts {
  engine::Ref<engine::GameObject> canvas;
  engine::Ref<engine::GameObject> environment;
  // Inactive, so the caller can finish the controller before it wakes; the caller activates it.
  engine::Ref<engine::GameObject> controllerObject;
  match::NetworkManager* controller = nullptr;  // owned by controllerObject
  offline::UIManager* ui = nullptr;             // the panel holder, on its own object
};

MatchSceneParts BuildMatchScene(engine::App& app, const MatchContent& content,
                                const MatchSceneHooks& hooks);

}  // namespace scenes::prophunt
