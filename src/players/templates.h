#pragma once
// The player object templates of the match scenes and the scene objects they need.
//
//   players::TemplateConfig config = players::DefaultTemplateConfig();
//   players::RegisterPlayerTemplates(app.Objects(), config);   // once per App
//   // in the match scene's builder, once the controller, panel holder and canvas exist:
//   players::ApplyTemplateLists(controller, config);            // player_Prop, player_Hunter
//   players::AddPlayerSceneObjects(app, controller, ui, canvas);
//
// A prop template is named "Prop_" + the map object kind it is disguised as; its root is on
// layer 22 and tagged "Player". Hunter templates carry the first-person kit, the weapon slots of
// the gun shop (2 Tec-9, 3 Shotgun, 4 AK-47, 5 M4, 6 Sniper) and a third-person body.
#include <functional>
#include <string>
#include <vector>

#include "platform/engine/audio.h"
#include "platform/base/math.h"
#include "platform/engine/object.h"
#include "platform/engine/ui/image.h"

namespace engine {
class App;
class GameObject;
class World;
}  // namespace engine
namespace kits {
class FloatingTextManager;
class HUDNavigationSystem;
}  // namespace kits
namespace match {
class NetworkManager;
}
namespace offline {
class UIManager;
}

namespace players {

// One disguise: a kind of map object, and the capsule a prop of that shape moves in.
struct Disguise {
  std::string mapObject;  // "Vase": the template is "Prop_Vase", its model "Model_Vase"
  float radius = 0.35f;   // metres
  float height = 1.0f;    // metres, at least twice the radius
};

struct HunterWeapon {
  int slot = 2;
  std::string name;
  int damageMin = 10, damageMax = 20;
  float meleeDamage = 25;
  float range = 100;
  float fireRate = 0.1f;
  int bulletsPerClip = 30, ammo = 150;
  float reloadTime = 1.5f;
  int projectileCount = 1;
  float spread = 0;  // degrees
  bool semiAuto = false;
  float zoomFOV = 40;
  int thirdPersonAnimType = 0;
};

struct TemplateConfig {
  std::vector<Disguise> disguises;
  std::vector<std::string> hunters;  // hunter template names
  std::vector<HunterWeapon> weapons;

  // Prop objects.
  int32_t propHealth = 100;
  int32_t healthMultiplier = 2;  // Prop Hunt only
  int32_t deathScore = 100;
  int32_t dumpScore = 50;
  float fallMult = 2, regainMult = 8, loopAlertWait = 2;  // PlayerAlert
  float outOfZoneRegainMult = 20;                         // PlayerDestory: 20 s outside
  std::string deathFx = "PropDeathFx", dumpFx = "PropDumpFx";
  engine::AudioClip deathclip{"sfx/prop_death", 1.0f};

  // Hunter objects.
  int32_t hunterHealth = 100;

  // What the objects look like, added by the scene; none in headless use. `dressProp` gets the
  // prop's model object, `dressHunter` the whole hunter and its template's name.
  std::function<void(engine::GameObject& model, const Disguise& disguise)> dressProp;
  std::function<void(engine::GameObject& root, const std::string& hunterTemplate)> dressHunter;
};

inline constexpr const char* kPropTemplatePrefix = "Prop_";

// The most one ray of any of `weapons` deals: a shot's top draw or a melee blow.
float MaxRayDamage(const std::vector<HunterWeapon>& weapons);

// The disguises are the map objects of the Prop Hunt scene; two hunter models.
TemplateConfig DefaultTemplateConfig();
// The prop template names in disguise order: what the controller's player_Prop should hold.
std::vector<std::string> PropTemplateNames(const TemplateConfig& config);

// Registers every prop template, every hunter template and the two effect templates.
void RegisterPlayerTemplates(engine::World& world, const TemplateConfig& config);

// Sets the controller's player_Prop and player_Hunter to the registered templates.
void ApplyTemplateLists(match::NetworkManager& controller, const TemplateConfig& config);

struct PlayerSceneObjects {
  engine::Ref<kits::HUDNavigationSystem> hudNavigation;  // on the object tagged "HudNavigation"
  engine::Ref<kits::FloatingTextManager> floatingText;   // also the panel holder's textManager
  engine::Ref<engine::Image> dumpWait;                   // shown while a dump counts down
};

// What the player objects use in a match scene and the scene builder does not make: the HUD
// navigation system, the floating damage text, the pain flash on `painFadePanel`, the side
// switch notice's behaviour on `switchSide`, and the dump countdown image. Safe to call once
// per scene build; pieces already present are kept.
PlayerSceneObjects AddPlayerSceneObjects(engine::App& app, match::NetworkManager& controller,
                                         offline::UIManager& ui, engine::GameObject& canvas);

// A dump zone: a trigger box with a sound source and DumpPlayer.
engine::Ref<engine::GameObject> CreateDumpZone(
    engine::App& app, const std::string& name, const engine::Vector3& position,
    const engine::Vector3& size, engine::Ref<engine::Image> uiWait,
    engine::AudioClip audioClip = {"sfx/prop_dump", 1.0f});
// A zone that stops the out-of-zone meter: a trigger box tagged "TimeStoper".
engine::Ref<engine::GameObject> CreateTimeStoperZone(engine::App& app, const std::string& name,
                                                     const engine::Vector3& position,
                                                     const engine::Vector3& size);

}  // namespace players
