/*
 * Builds the player objects of a match and the scene pieces they rely on. RegisterPlayerTemplates
 * gives the world one builder function per disguise, hunter and effect, each holding its own copy
 * of the config, so the caller's may be a local and later edits to it do not reach the templates.
 * The prop and hunter builders switch the root off, add components, point them at each other, copy
 * the config's numbers in and switch the root on last. The remaining functions hand the template
 * names to the match controller, fill in HUD pieces a scene lacks and make trigger zones.
 */
#include "players/templates.h"

#include <algorithm>

#include "match/network_manager.h"
#include "offline/ui_manager.h"
#include "platform/engine/app.h"
#include "platform/engine/camera.h"
#include "platform/engine/game_object.h"
#include "platform/engine/ui/builders.h"
#include "platform/engine/world.h"
#include "platform/kits/character_input.h"
#include "platform/kits/character_mover.h"
#include "platform/kits/character_walker.h"
#include "platform/kits/floating_text.h"
#include "platform/kits/fps_player.h"
#include "platform/kits/fps_walker.h"
#include "platform/kits/hud_navigation_system.h"
#include "platform/kits/mouse_look.h"
#include "platform/kits/pain_fade.h"
#include "platform/kits/player_weapons.h"
#include "platform/kits/third_person_body.h"
#include "platform/kits/timed_destroy.h"
#include "platform/kits/weapon_behavior.h"
#include "platform/physics/character_controller.h"
#include "platform/physics/collider.h"
#include "platform/room/network_view.h"
#include "players/dump_player.h"
#include "players/hunter_shot_hits.h"
#include "players/particle_renderer.h"
#include "players/player_alert.h"
#include "players/player_destory.h"
#include "players/player_hunter.h"
#include "players/player_network.h"
#include "players/player_prop.h"
#include "players/switch_props_player.h"
#include "players/switch_side.h"
#include "players/transform_sync.h"

namespace players {

namespace {

using engine::GameObject;
using engine::Ref;
using engine::Vector3;

constexpr float kEffectLifetime = 2.0f;  // seconds
constexpr float kHunterHeight = 2.0f;    // metres, the first-person capsule
constexpr float kEyeHeight = 0.7f;       // above the capsule's centre
// Slots are used directly as indices, 0 to 9, into both weaponOrder and weaponModels, so the two
// lists must keep this same size.
constexpr int kWeaponSlots = 10;  // the gun shop's slots 2 to 6 and the open world's own 9

// The layer is copied once, at creation. A parent's layer therefore has to be set before its
// children are made; setting it later does not reach them through here.
GameObject& Child(GameObject& parent, const std::string& name, bool active = true) {
  GameObject& o = *parent.app().Objects().Create(name, &parent.transform());
  o.SetLayer(parent.layer());
  o.SetActive(active);
  return o;
}

// The views first: whichever binding spawns the object fills one of them in its Awake, and
// everything after asks the PlayerNetwork.
void AddNetworking(GameObject& root) {
  root.AddComponent<room::NetworkView>();
  root.AddComponent<PlayerNetwork>();
}

// Shared by the death and the dump effect: the template adds nothing but the timer that ends the
// object's life.
void BuildEffect(GameObject& fx) {
  fx.AddComponent<kits::TimedDestroy>().lifetime = kEffectLifetime;
}

// --- props ---------------------------------------------------------------------------------

void BuildProp(GameObject& root, const TemplateConfig& c, const Disguise& d) {
  // Built inactive and woken at the end, so every component's Awake sees a filled object.
  root.SetActive(false);
  root.SetTag(kPlayerTag);
  // Set ahead of the Child calls, which pass it down. HealthPanel and NameTag come from CreateRect
  // instead and are given the layer by hand.
  root.SetLayer(kPropLayer);
  AddNetworking(root);

  auto& capsule = root.AddComponent<engine::CharacterController>();
  capsule.radius = d.radius;
  // A capsule cannot be lower than its two round ends, so a radius of 0.5 with a height of 0.6
  // becomes 1.0 high. The centre at half the height puts the capsule's bottom at the root's
  // origin: the Vase, 0.8 high, gets its centre at 0.4.
  capsule.height = std::max(d.height, 2 * d.radius);
  capsule.center = Vector3(0, capsule.height / 2, 0);
  auto& mover = root.AddComponent<kits::CharacterMover>();
  auto& input = root.AddComponent<kits::CharacterInput>();
  auto& walker = root.AddComponent<kits::CharacterWalker>();
  for (engine::Component* k :
       {static_cast<engine::Component*>(&mover), static_cast<engine::Component*>(&input),
        static_cast<engine::Component*>(&walker)})
    k->SetEnabled(false);  // the owner's copy enables them
  root.AddComponent<engine::AudioSource>();
  // Source and target stay null here, so the root itself is both what is sent and what is moved,
  // with no offset.
  root.AddComponent<TransformSync>();
  auto& prop = root.AddComponent<PlayerProp>();
  auto& display = root.AddComponent<SwitchPropsPlayer>();
  auto& alert = root.AddComponent<PlayerAlert>();
  alert.fallMult = c.fallMult;
  alert.regainMult = c.regainMult;
  alert.loopAlertWait = c.loopAlertWait;
  alert.SetEnabled(false);
  auto& zones = root.AddComponent<PlayerDestory>();
  // Despite its name this multiplier carries a time: the default 20 stands for 20 s outside, and
  // the capture scene puts its outOfZoneSeconds here.
  zones.regainMult = c.outOfZoneRegainMult;
  zones.SetEnabled(false);

  GameObject& model = Child(root, "Model_" + d.mapObject);
  // The hook is empty in headless use, and calling an empty std::function throws. It runs before
  // the PlayerProp fields below are filled, so it should work on the model alone.
  if (c.dressProp) c.dressProp(model, d);
  GameObject& cameraObj = Child(root, "CameraObj", false);
  // Placed relative to the capsule's top so that tall disguises do not block the view: for the 1.6
  // m Lamp the camera is at height 3.1.
  cameraObj.transform().localPosition = Vector3(0, capsule.height + 1.5f, -4.0f);
  cameraObj.transform().localRotation = engine::Euler(15, 0, 0);
  cameraObj.SetTag("MainCamera");
  auto& camera = cameraObj.AddComponent<engine::Camera>();
  input.cameraTransform = &cameraObj;

  GameObject& overhead = Child(root, "Overhead");
  overhead.transform().localPosition = Vector3(0, capsule.height + 0.4f, 0);
  GameObject& healthPanel = engine::CreateRect(overhead, "HealthPanel").gameObject();
  healthPanel.SetLayer(kPropLayer);
  // The bar shows a fraction, from 0 to 1 and full at the start, not health points; it is display
  // only, so the pointer must not drag it.
  engine::Slider& bar = engine::CreateSlider(healthPanel, "PlayerHealth", 0, 1, 1);
  bar.interactable = false;
  GameObject& nameTag = engine::CreateRect(overhead, "NameTag").gameObject();
  nameTag.SetLayer(kPropLayer);
  nameTag.SetActive(false);  // shown to team mates by "SyncTeam"
  engine::Text& nameText = engine::CreateText(nameTag, "PlayerNameText", "");
  GameObject& emoji = Child(overhead, "Emoji", false);
  emoji.AddComponent<ParticleRenderer>();

  prop.mover = &mover;
  prop.inputController = &input;
  prop.walkerController = &walker;
  prop.propsPlayer = &display;
  prop.cameraObj = &cameraObj;
  prop.camera = &camera;
  prop.deathclip = c.deathclip;
  prop.dumpFx = c.dumpFx;
  prop.deathFx = c.deathFx;
  prop.max_health = prop.current_health = c.propHealth;
  prop.healthmultiplayer = c.healthMultiplier;
  prop.deathScore = c.deathScore;
  prop.dumpScore = c.dumpScore;
  // Derived from the same list the hunters' guns are built from, so the two change together; the
  // default weapons give 90, the Sniper's top draw.
  prop.maxHitDamage = MaxRayDamage(c.weapons);
  display.playerHealth = &bar;
  display.playerNameText = &nameText;
  display.emoji = &emoji;
  display.propObj = &model;
  root.SetActive(true);
}

// --- hunters -------------------------------------------------------------------------------

void BuildHunter(GameObject& root, const TemplateConfig& c, const std::string& name) {
  root.SetActive(false);
  root.SetTag(kPlayerTag);
  AddNetworking(root);
  auto& sync = root.AddComponent<TransformSync>();
  auto& hunter = root.AddComponent<PlayerHunter>();
  hunter.maxHitDamage = MaxRayDamage(c.weapons);

  // First person: controller, camera rig, weapons. Inactive until the owner's copy wakes them.
  GameObject& fpsPlayer = Child(root, "FPSPlayer", false);
  fpsPlayer.SetTag(kPlayerTag);
  // The controller's origin is its capsule's centre, so the object is raised by half the height, 1
  // m, to put the feet at the root. The sync offset further down takes the same 1 m off again.
  fpsPlayer.transform().localPosition = Vector3(0, kHunterHeight / 2, 0);
  auto& capsule = fpsPlayer.AddComponent<engine::CharacterController>();
  capsule.height = kHunterHeight;
  capsule.radius = 0.4f;
  fpsPlayer.AddComponent<engine::AudioSource>();
  auto& walker = fpsPlayer.AddComponent<kits::FPSWalker>();
  auto& fps = fpsPlayer.AddComponent<kits::FPSPlayer>();
  // Health is held twice, as floats in the kit and as integers in PlayerHunter; both start from
  // hunterHealth and should be changed together.
  fps.hitPoints = fps.maximumHitPoints = static_cast<float>(c.hunterHealth);
  fps.walker = &walker;

  GameObject& fpsCamera = Child(fpsPlayer, "FPSCamera");
  // Measured from the capsule's centre: 1.0 + 0.7 puts the eyes 1.7 m above the feet.
  fpsCamera.transform().localPosition = Vector3(0, kEyeHeight, 0);
  auto& look = fpsCamera.AddComponent<kits::MouseLook>();
  look.body = &fpsPlayer;
  fps.look = &look;
  GameObject& mainCamera = Child(fpsCamera, "MainCamera");
  mainCamera.SetTag("MainCamera");
  auto& camera = mainCamera.AddComponent<engine::Camera>();
  GameObject& weaponCamera = Child(fpsCamera, "WeaponCamera");
  weaponCamera.AddComponent<engine::Camera>().depth = 1;

  GameObject& fpsWeapons = Child(fpsCamera, "FPSWeapons");
  auto& weapons = fpsWeapons.AddComponent<kits::PlayerWeapons>();
  weapons.aimCamera = &camera;
  weapons.look = &look;
  weapons.owner = &root;
  fps.weapons = &weapons;
  // Sized first so the loop can write by index. Slots without a weapon stay null: the default list
  // fills 2 to 6 and leaves 0, 1 and 7 to 9 empty.
  weapons.weaponOrder.resize(kWeaponSlots);
  for (const HunterWeapon& w : c.weapons) {
    // An out-of-range slot is dropped, not clamped, because the index below is unchecked. The
    // third-person loop makes the same test, so a gun and its model are left out together.
    if (w.slot < 0 || w.slot >= kWeaponSlots) continue;
    GameObject& gun = Child(fpsWeapons, w.name, false);
    gun.AddComponent<engine::AudioSource>();
    auto& b = gun.AddComponent<kits::WeaponBehavior>();
    b.damageMin = w.damageMin;
    b.damageMax = w.damageMax;
    b.meleeDamage = w.meleeDamage;
    b.range = w.range;
    b.fireRate = w.fireRate;
    // The gun starts with a full clip, and ammo is counted apart from it: a Tec-9 begins with 30
    // loaded and 150 in ammo.
    b.bulletsPerClip = b.bulletsLeft = w.bulletsPerClip;
    b.ammo = w.ammo;
    b.reloadTime = w.reloadTime;
    b.projectileCount = w.projectileCount;
    b.spread = w.spread;
    b.semiAuto = w.semiAuto;
    b.zoomFOV = w.zoomFOV;
    b.thirdPersonAnimType = w.thirdPersonAnimType;
    b.haveWeapon = true;
    weapons.weaponOrder[w.slot] = &gun;
  }

  GameObject& fpsEffects = Child(root, "FPSEffects", false);
  GameObject& objectPooling = Child(root, "ObjectPooling", false);

  // Third person: what the other clients see, following the first-person controller.
  GameObject& body = Child(root, "Body");
  auto& bodyCollider = body.AddComponent<engine::CapsuleCollider>();
  // Unlike the first-person object, the body has its origin at the feet, so here the collider is
  // raised instead.
  bodyCollider.center = Vector3(0, kHunterHeight / 2, 0);
  bodyCollider.height = kHunterHeight;
  bodyCollider.radius = 0.4f;
  // Each bone is placed relative to the one before, so the heights add up: spine 1.0, chest 1.35,
  // head 1.7, level with the first-person eyes.
  GameObject& spine = Child(body, "Spine");
  spine.transform().localPosition = Vector3(0, 1.0f, 0);
  GameObject& chest = Child(spine, "Chest");
  chest.transform().localPosition = Vector3(0, 0.35f, 0);
  GameObject& head = Child(chest, "Head");
  head.transform().localPosition = Vector3(0, 0.35f, 0);
  auto& third = body.AddComponent<kits::ThirdPersonBody>();
  third.spineBone = &spine;
  third.chestBone = &chest;
  third.headBone = &head;
  third.weapons = &weapons;
  third.look = &look;
  third.walker = &walker;
  // Indexed like weaponOrder, so one slot number picks both the gun and the model others see.
  third.weaponModels.resize(kWeaponSlots);
  for (const HunterWeapon& w : c.weapons)
    if (w.slot >= 0 && w.slot < kWeaponSlots)
      third.weaponModels[w.slot] = &Child(chest, "Model_" + w.name, false);
  GameObject& nameTag = engine::CreateText(body, "NameTag", "").gameObject();
  nameTag.transform().localPosition = Vector3(0, kHunterHeight + 0.3f, 0);
  nameTag.SetActive(false);  // shown to team mates by "SyncTeam"
  GameObject& bodyOther = Child(root, "BodyOther");

  sync.source = &fpsPlayer;
  sync.target = &body;
  // Moves from the capsule's centre to the feet: a controller at height 5 puts the body at 4.
  sync.offset = Vector3(0, -kHunterHeight / 2, 0);
  hunter.fpsCamera = &fpsCamera;
  hunter.fpsEffects = &fpsEffects;
  hunter.fpsPlayer = &fpsPlayer;
  hunter.fpsWeapons = &fpsWeapons;
  hunter.objectPooling = &objectPooling;
  hunter.playercharacterModel = &body;
  hunter.playercharacterModelOther = &bodyOther;
  hunter.mainCamera = &mainCamera;
  hunter.WeaponCamera = &weaponCamera;
  hunter.max_health = hunter.current_health = c.hunterHealth;
  hunter.playerUsername = nameTag.GetComponent<engine::Text>();
  // Called last, while the root is still off, so the hook finds the whole hierarchy, guns and body
  // included.
  if (c.dressHunter) c.dressHunter(root, name);
  root.SetActive(true);
}

// Returns the component already on the object with its settings untouched, and adds one only when
// there is none, so repeated calls do not stack duplicates.
template <class T>
T& Ensure(GameObject& o) {
  if (T* t = o.GetComponent<T>()) return *t;
  return o.AddComponent<T>();
}

}  // namespace

// Counts a single ray, so projectileCount is left out: the Shotgun's 8 pellets of at most 10 count
// as 10, and its melee 25 wins. An empty list gives 0.
float MaxRayDamage(const std::vector<HunterWeapon>& weapons) {
  float most = 0;
  for (const HunterWeapon& w : weapons)
    most = std::max({most, static_cast<float>(w.damageMax), w.meleeDamage});
  return most;
}

TemplateConfig DefaultTemplateConfig() {
  TemplateConfig c;
  // The map objects of the Prop Hunt scene, each as a disguise of its own size.
  c.disguises = {{"Vase", 0.3f, 0.8f},
                 {"Lamp", 0.3f, 1.6f},
                 {"Television", 0.5f, 1.0f},
                 {"Bottle", 0.2f, 0.6f},
                 {"FlowerPot", 0.35f, 0.7f}};
  c.hunters = {"Hunter_Swat", "Hunter_Ranger"};
  // The values are positional, in HunterWeapon's member order; inserting or moving a member there
  // shifts every row here. This one reads slot 2, damage 8 to 14, melee 25, range 60.
  HunterWeapon tec9{2, "Tec-9", 8, 14, 25, 60, 0.12f, 30, 150, 1.6f, 1, 1.5f, false, 45, 0};
  HunterWeapon shotgun{3, "Shotgun", 6, 10, 25, 25, 0.9f, 8, 40, 2.5f, 8, 6.0f, true, 45, 1};
  HunterWeapon ak47{4, "AK-47", 12, 20, 25, 90, 0.1f, 30, 150, 2.0f, 1, 1.0f, false, 40, 2};
  HunterWeapon m4{5, "M4", 14, 22, 25, 100, 0.09f, 30, 150, 1.8f, 1, 0.8f, false, 35, 2};
  HunterWeapon sniper{6, "Sniper", 60, 90, 25, 300, 1.2f, 5, 25, 3.0f, 1, 0.0f, true, 15, 3};
  c.weapons = {tec9, shotgun, ak47, m4, sniper};
  return c;
}

// Must build names exactly as RegisterPlayerTemplates does, prefix plus mapObject, or the
// controller would ask for templates the world does not know.
std::vector<std::string> PropTemplateNames(const TemplateConfig& config) {
  std::vector<std::string> names;
  for (const Disguise& d : config.disguises) names.push_back(kPropTemplatePrefix + d.mapObject);
  return names;
}

void RegisterPlayerTemplates(engine::World& world, const TemplateConfig& config) {
  for (const Disguise& d : config.disguises)
    world.RegisterTemplate(kPropTemplatePrefix + d.mapObject,
                           [config, d](GameObject& root) { BuildProp(root, config, d); });
  for (const std::string& name : config.hunters)
    world.RegisterTemplate(name,
                           [config, name](GameObject& root) { BuildHunter(root, config, name); });
  // An empty name means the config goes without that effect, so nothing is registered for it.
  for (const std::string& fx : {config.deathFx, config.dumpFx})
    if (!fx.empty()) world.RegisterTemplate(fx, BuildEffect);
}

// Pass the config that was registered. Hunter names are used as they stand, without a prefix.
void ApplyTemplateLists(match::NetworkManager& controller, const TemplateConfig& config) {
  controller.player_Prop = PropTemplateNames(config);
  controller.player_Hunter = config.hunters;
}

PlayerSceneObjects AddPlayerSceneObjects(engine::App& app, match::NetworkManager& controller,
                                         offline::UIManager& ui, GameObject& canvas) {
  PlayerSceneObjects out;
  GameObject* hud = app.Objects().FindWithTag("HudNavigation");
  if (!hud) {
    hud = app.Objects().Create("HUD Navigation").Get();
    hud->SetTag("HudNavigation");
  }
  auto& system = Ensure<kits::HUDNavigationSystem>(*hud);
  // A panel that is already assigned is kept; otherwise one covering the whole canvas is made.
  if (!system.markerPanel) {
    engine::RectTransform& markers = engine::CreateRect(canvas, "NavigationMarkers");
    markers.StretchToParent();
    system.markerPanel = &markers.gameObject();
  }
  out.hudNavigation = &system;

  // The cast gives null both when no manager is set and when it is of another type; in either case
  // a new one takes its place.
  auto* text = dynamic_cast<kits::FloatingTextManager*>(ui.textManager.Get());
  if (!text) {
    engine::RectTransform& area = engine::CreateRect(canvas, "FloatingText");
    area.StretchToParent();
    text = &area.gameObject().AddComponent<kits::FloatingTextManager>();
    ui.textManager = text;
  }
  out.floatingText = text;

  // Both panels are optional, and a scene without one simply goes without that behaviour.
  if (controller.painFadePanel) Ensure<kits::PainFade>(*controller.painFadePanel);
  if (controller.switchSide) Ensure<SwitchSide>(*controller.switchSide);

  // Created on every call, unlike the pieces above. The capture scene hands this one image to all
  // its dump zones.
  engine::Image& wait = engine::CreateImage(canvas, "DumpWait");
  wait.gameObject().SetActive(false);
  out.dumpWait = &wait;
  return out;
}

// The position is the box's centre, so a zone standing on the ground is passed a point raised by
// half its height. It is made at the scene root; callers may reparent it afterwards.
engine::Ref<GameObject> CreateDumpZone(engine::App& app, const std::string& name,
                                       const Vector3& position, const Vector3& size,
                                       engine::Ref<engine::Image> uiWait,
                                       engine::AudioClip audioClip) {
  Ref<GameObject> zone = app.Objects().Create(name);
  zone->transform().localPosition = position;
  auto& box = zone->AddComponent<engine::BoxCollider>();
  box.size = size;
  box.isTrigger = true;
  zone->AddComponent<engine::AudioSource>();
  auto& dump = zone->AddComponent<DumpPlayer>();
  dump.uiWait = uiWait;
  dump.audioClip = std::move(audioClip);
  return zone;
}

// Has no behaviour of its own: the tag is what tells this trigger from others.
engine::Ref<GameObject> CreateTimeStoperZone(engine::App& app, const std::string& name,
                                             const Vector3& position, const Vector3& size) {
  Ref<GameObject> zone = app.Objects().Create(name);
  zone->SetTag(kTimeStoperTag);
  zone->transform().localPosition = position;
  auto& box = zone->AddComponent<engine::BoxCollider>();
  box.size = size;
  box.isTrigger = true;
  return zone;
}

}  // namespace players
