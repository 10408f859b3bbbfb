// The open-world scene.
//   [map]        the built-in map
//   [items]      destructible items from the map
//   [ui]         HUD, gun progression, hints, panels
//   [scene]      BuildScene, Register
#include "scenes/openworld/openworld_scene.h"

#include <algorithm>
#include <mutex>

#include <fmt/format.h>

#include "data/constants.h"
#include "offline/destruction.h"
#include "offline/ecplode_car.h"
#include "offline/explod_object.h"
#include "offline/hints.h"
#include "offline/level/level_data.h"
#include "offline/openworld/openworld_manager.h"
#include "offline/openworld_level.h"
#include "offline/revive_timer.h"
#include "offline/ui_manager.h"
#include "platform/engine/app.h"
#include "platform/engine/audio.h"
#include "common/seams.h"
#include "platform/engine/log.h"
#include "platform/engine/object_helpers.h"
#include "platform/engine/scene.h"
#include "platform/engine/ui/animator.h"
#include "platform/engine/ui/builders.h"
#include "platform/engine/world.h"
#include "platform/kits/ai_patrol.h"
#include "platform/kits/humanoid.h"
#include "platform/kits/mesh_exploder.h"
#include "platform/kits/noise.h"
#include "platform/nav/nav_geometry.h"
#include "platform/nav/nav_mesh.h"
#include "players/player_hunter.h"
#include "players/shot_noise.h"
#include "scenes/level/level_scene.h"
#include "platform/kits/floating_text.h"
#include "platform/kits/hud_navigation_element.h"
#include "platform/kits/hud_navigation_system.h"
#include "platform/physics/collider.h"
#include "players/hunter_shot_hits.h"
#include "players/templates.h"
#include "scenes/content/dressing.h"
#include "scenes/content/item_models.h"
#include "scenes/content/models.h"
#include "scenes/openworld/openworld_look.h"
#include "scenes/openworld/openworld_map.h"
#include "scenes/settings/control_layout.h"
#include "scenes/settings/settings_panel.h"

namespace scenes::openworld {

// JSON text that Parsed reads on first use. It becomes a string_view from a bare pointer, so it
// must end with a zero byte.
extern const char* const kMapContent;

namespace {

using engine::GameObject;
using engine::Ref;

// --- [map] -------------------------------------------------------------------------------------

struct ParsedMap {
  OpenWorldMap map;
  std::vector<std::string> errors;
};

// The text is parsed once per process, on the first call, and the result is shared from then on.
// If it isn't a map at all, callers still get a default OpenWorldMap with empty lists, and the
// errors say why.
const ParsedMap& Parsed() {
  static const ParsedMap parsed = [] {
    MapLoad load = ParseOpenWorldMap(kMapContent);
    ParsedMap p;
    p.errors = std::move(load.errors);
    if (load.map) p.map = std::move(*load.map);
    return p;
  }();
  return parsed;
}

// Kept in the App's state so that LastBuild can report the counts after BuildScene has returned.
struct BuildState {
  SceneCounts counts;
};

// The open world's own starting gun in the kit's slot 9, beside the gun shop's 2 to 6.
players::TemplateConfig& PlayerConfig(engine::App& app) {
  // A type local to this function gives the open world its own entry in the App's state, so its
  // extra gun and ammunition don't reach a configuration kept under another type. The initialiser
  // runs when the Slot is constructed, not on each call.
  struct Slot {
    players::TemplateConfig config = [] {
      players::TemplateConfig c = players::DefaultTemplateConfig();
      players::HunterWeapon pistol;
      pistol.slot = 9;
      pistol.name = "Pistol";
      pistol.damageMin = 8;
      pistol.damageMax = 15;
      pistol.fireRate = 0.25f;
      pistol.semiAuto = true;
      pistol.bulletsPerClip = 12;
      // The loop below raises this to 20000, as it does for any weapon that holds less.
      pistol.ammo = 600;
      c.weapons.push_back(pistol);
      // A town's worth of items wants more rounds than a match: no gun runs dry in a run.
      for (players::HunterWeapon& w : c.weapons) w.ammo = std::max(w.ammo, 20000);
      // Comes after the pistol is added, so it receives the complete weapon list.
      content::DressPlayers(c);
      return c;
    }();
  };
  return app.State<Slot>().config;
}

constexpr const char* kNeighbourName = "Neighbour";

// --- [items] -----------------------------------------------------------------------------------

void BuildItem(engine::App& app, engine::Transform& group, const MapItem& item) {
  engine::World& world = app.Objects();
  Ref<GameObject> o = world.Create(fmt::format("{}_{}", offline::ItemKindName(item.kind), item.id), &group);
  o->transform().localPosition = item.at;
  o->transform().localRotation = engine::Euler(0, item.yaw, 0);
  const content::Model& model = content::ItemModel(item.kind);
  content::Show(*o, model);
  auto& box = o->AddComponent<engine::BoxCollider>();
  // The collider is fitted to the model's bounds in local space, so it turns with the item. A
  // model from y = 0 to 1 gets its centre at 0.5, since the item's position is its base and not
  // its middle.
  box.center = (model.boundsMin + model.boundsMax) * 0.5f;
  box.size = model.boundsMax - model.boundsMin;
  o->AddComponent<engine::AudioSource>();
  const bool car = content::IsCar(item.kind);
  if (car) {
    auto& burn = o->AddComponent<offline::EcplodeCar>();
    burn.explodeMaterial = content::BurntCarMaterial();
    // The flame is a hidden child at 60% of the collider's height, so 0.9 m up on a car 1.5 m
    // high. The car component gets it through explodeFire.
    Ref<GameObject> fire = world.Create("Fire", &o->transform());
    fire->transform().localPosition = engine::Vector3(0, box.size.value().y * 0.6f, 0);
    content::Show(*fire, content::FireModel());
    fire->SetActive(false);
    burn.explodeFire = fire;
    const content::WheelSpots spots = content::CarWheels(item.kind);
    // Makes one child per spot, each with its own model and collider, and returns them as a list.
    // The car component takes the left and right wheels separately, so the helper is called once
    // for each side.
    auto wheels = [&](const std::vector<engine::Vector3>& at, const char* side) {
      std::vector<Ref<GameObject>> out;
      for (const engine::Vector3& p : at) {
        Ref<GameObject> w = world.Create(side, &o->transform());
        w->transform().localPosition = p;
        content::Show(*w, content::WheelModel());
        w->AddComponent<engine::SphereCollider>().radius = 0.3f;
        out.push_back(w);
      }
      return out;
    };
    burn.leftTyre = wheels(spots.left, "LeftTyre");
    burn.rightTyre = wheels(spots.right, "RightTyre");
  }
  // isCar and the EcplodeCar component added above must agree, so both follow from the same `car`
  // value.
  auto& explod = o->AddComponent<offline::ExplodObject>();
  explod.health = item.health;
  explod.isCar = car;
  o->AddComponent<offline::destruction>().itemsId = item.kind;
}

// --- [ui] --------------------------------------------------------------------------------------

// The objective list's look: its rows in columns from the top, as many to a column as the
// panel is high, shown while the panel's animator is in its open state.
class ObjectiveListLook : public engine::Component {
 public:
  static constexpr float kRowHeight = 34;
  static constexpr float kColumnWidth = 380;

  // Visibility and positions are set again on every call, so rows added or removed meanwhile fall
  // into place without a notice. Only the rows are hidden; the panel itself has to stay active or
  // this code would stop running.
  void LateUpdate() override {
    auto* animator = gameObject().GetComponent<engine::Animator>();
    const bool open = animator && animator->IsInState("ObjectiveOpen");
    engine::Transform& t = transform();
    const auto* panel = gameObject().GetComponent<engine::RectTransform>();
    // The 442 unit panel fits 13 rows of 34, so row 13, counted from 0, opens the second column.
    // At least 1 is used, because a panel lower than one row, or a list with no rows, would lead
    // to a division by zero.
    const int per_column =
        std::max(1, panel ? static_cast<int>(panel->sizeDelta.y / kRowHeight) : t.ChildCount());
    for (int i = 0; i < t.ChildCount(); ++i) {
      GameObject& row = t.GetChild(i).gameObject();
      row.SetActive(open);
      if (auto* rect = row.GetComponent<engine::RectTransform>()) {
        // Rows hang from the panel's top centre, and the extra half row places their middles: row
        // 0 is at (0, -17), row 1 at (0, -51) and row 14 at (380, -51).
        rect->anchorMin = rect->anchorMax = engine::Vector2(0.5f, 1);
        rect->anchoredPosition =
            engine::Vector2(kColumnWidth * static_cast<float>(i / per_column),
                            -kRowHeight * (static_cast<float>(i % per_column) + 0.5f));
      }
    }
  }
};

// The object must already have a RectTransform, as the result isn't tested. Both anchors are set
// to one point, which makes `size` the real size and not a margin against the parent.
engine::RectTransform& Place(GameObject& o, engine::Vector2 anchor, engine::Vector2 pos,
                             engine::Vector2 size) {
  auto* rect = o.GetComponent<engine::RectTransform>();
  rect->anchorMin = rect->anchorMax = anchor;
  rect->anchoredPosition = pos;
  rect->sizeDelta = size;
  return *rect;
}

engine::Text& Label(GameObject& parent, const std::string& name, const std::string& text,
                    engine::Vector2 anchor, engine::Vector2 pos, engine::Vector2 size, int font) {
  engine::Text& t = engine::CreateText(parent, name, text);
  Place(t.gameObject(), anchor, pos, size);
  t.fontSize = font;
  t.alignment = engine::TextAnchor::MiddleCenter;
  t.color = engine::Color(1, 1, 1, 1);
  return t;
}

// A dark see-through plate for light HUD text, so it reads over sky, walls and grass.
GameObject& Plate(GameObject& parent, const std::string& name, engine::Vector2 anchor,
                  engine::Vector2 pos, engine::Vector2 size) {
  engine::Image& plate = engine::CreateImage(parent, name, engine::Sprite{"ui/rounded"});
  plate.color = engine::Color(0.05f, 0.06f, 0.08f, 0.6f);
  // The plate is decoration, so it must not catch taps meant for what lies beneath it.
  plate.raycastTarget = false;
  Place(plate.gameObject(), anchor, pos, size);
  return plate.gameObject();
}

// A full panel tinted dark. The start screen is the one panel in this scene created active; the
// others wait to be shown.
GameObject& Panel(GameObject& parent, const std::string& name, bool active) {
  engine::Image& p = engine::CreatePanel(parent, name);
  p.color = engine::Color(0.05f, 0.07f, 0.1f, 0.8f);
  p.gameObject().SetActive(active);
  return p.gameObject();
}

template <class F>
engine::Button& Button(GameObject& parent, const std::string& name, const std::string& label,
                       engine::Vector2 anchor, engine::Vector2 pos, engine::Vector2 size, F&& f) {
  engine::Button& b = engine::CreateButton(parent, name, label);
  Place(b.gameObject(), anchor, pos, size);
  b.onClick.AddListener(std::forward<F>(f));
  return b;
}

// Registers the prefabs that the HUD and the manager later ask for by name. The functions run when
// an object is made from the template, so they must not depend on anything local to this call.
void RegisterTemplates(engine::App& app) {
  engine::World& world = app.Objects();
  world.RegisterTemplate(kItemRowTemplate, [](GameObject& row) {
    row.AddComponent<engine::RectTransform>().sizeDelta = engine::Vector2(370, 32);
    // Dark rows with light text read over sky, grass and houses alike.
    row.AddComponent<engine::Image>().color = engine::Color(0.1f, 0.12f, 0.16f, 0.8f);
    const engine::Color light(0.93f, 0.94f, 0.96f, 1);
    engine::Text& name = engine::CreateText(row, "Name", "");
    // Anchors are fractions of the 370 unit row: the name covers about 8 to 258 and the count
    // about 282 to 362, so the two don't run into each other.
    Place(name.gameObject(), {0.36f, 0.5f}, {0, 0}, {250, 32});
    name.fontSize = 24;
    name.color = light;
    engine::Text& count = engine::CreateText(row, "Count", "");
    Place(count.gameObject(), {0.87f, 0.5f}, {0, 0}, {80, 32});
    count.fontSize = 24;
    count.color = light;
  });
  // Every destructible item carries one of these; it is shown while a hint runs.
  world.RegisterTemplate(kMarkerTemplate, [](GameObject& marker) {
    auto& element = marker.AddComponent<kits::HUDNavigationElement>();
    element.markerColor = engine::Color(1.0f, 0.85f, 0.2f, 1);
    element.markerSprite = engine::Sprite{"ui/marker"};
    element.arrowSprite = engine::Sprite{"ui/arrow"};
    element.showOnscreen = true;
    // Hidden last, once the element has its colour and sprites.
    marker.SetActive(false);
  });
}

// Plain pointers that BuildScene needs to finish the wiring. They are used only while the scene is
// being built, when the objects are sure to exist.
struct Hud {
  offline::UIManager* ui = nullptr;
  offline::OpenworldLevel* level = nullptr;
  offline::Hints* hints = nullptr;
};

// Builds the whole HUD and hands its parts to the UIManager, the gun progression and the hints.
// The game manager doesn't exist yet, so buttons look up GameManager::instance() when pressed and
// do nothing without one. OpenworldLevel and Hints stay inactive here; BuildScene switches them
// on. Siblings created later lie on top, so the order of the calls matters.
Hud BuildHud(engine::App& app, GameObject& canvas, const OpenWorldMap& map) {
  engine::World& world = app.Objects();
  Hud hud;
  GameObject& ui_obj = *world.Create("UIManager");
  auto& ui = ui_obj.AddComponent<offline::UIManager>();
  hud.ui = &ui;
  // The advert banner keeps the bottom 80 units of the screen for the life of the game.
  constexpr float kBannerRoom = 90;
  const engine::Vector2 top_left(0, 1), top(0.5f, 1), top_right(1, 1), bottom(0.5f, 0),
      centre(0.5f, 0.5f), right(1, 0.5f), left(0, 0.5f);

  // The run's HUD: the controls group is hidden before the start and while paused.
  GameObject& controls = engine::CreateRect(canvas, "ControllerButton").gameObject();
  controls.GetComponent<engine::RectTransform>()->StretchToParent();
  ui.controllerButton = &controls;
  // The hunter's on-screen controls, under the run's buttons so these stay tappable.
  GameObject& touch = engine::CreateRect(controls, "ControllerButtons").gameObject();
  scenes::AddTouchControls(touch);
  scenes::AddControlLayoutEditor(app, touch, touch);  // applies the stored layout
  GameObject& player_controls = engine::CreateRect(canvas, "PlayerController").gameObject();
  player_controls.GetComponent<engine::RectTransform>()->StretchToParent();
  ui.playerController = &player_controls;
  Plate(controls, "TimerPlate", top, {0, -34}, {180, 52});
  ui.timeShow = &Label(controls, "Timer", "00:00", top, {0, -34}, {180, 52}, 36);
  Plate(controls, "ItemsPlate", top_left, {110, -52}, {190, 88});
  Label(controls, "ItemsCaption", "items left", top_left, {110, -26}, {190, 30}, 24);
  ui.totalItem = &Label(controls, "TotalItem", "0", top_left, {110, -66}, {190, 48}, 40);
  GameObject& pause = Button(controls, "PauseButton", "II", top_right, {-40, -40}, {56, 56}, [] {
                        if (auto* m = offline::GameManager::instance()) m->GamePaused();
                      }).gameObject();
  (void)pause;
  Button(controls, "ObjectiveButton", "List", top_right, {-110, -40}, {70, 56}, [] {
    // ObjectiveShow belongs to OpenWorldManager and not to the base class, hence the cast; with
    // another kind of manager the button does nothing.
    if (auto* m = dynamic_cast<offline::OpenWorldManager*>(offline::GameManager::instance()))
      m->ObjectiveShow();
  });

  // The gun progression: the bar to the next gun, the step buttons and the next-gun video.
  GameObject& guns = *world.Create("OpenworldLevel");
  // Stays inactive until BuildScene has removed the gun steps that name no weapon.
  guns.SetActive(false);
  guns.AddComponent<engine::AudioSource>();
  auto& level = guns.AddComponent<offline::OpenworldLevel>();
  hud.level = &level;
  // This is a copy, so BuildScene can filter the steps without touching the parsed map, which is
  // const and shared.
  level.gungame = map.guns;
  level.StartObjective = map.run.StartObjective;
  level.totalProps = map.run.totalProps;
  level.cashForStar = map.run.cashForStar;
  level.cashForProps = map.run.cashForProps;
  level.timeFor3Start = map.run.timeFor3Start;
  level.timeFor2Star = map.run.timeFor2Star;
  level.audioClip = engine::AudioClip{"sfx/gun_unlock", 1.0f};
  engine::Slider& bar = engine::CreateSlider(controls, "GunSlider", 0, 1, 0);
  // 30 + 90 puts the bar 120 units above the lower edge, clear of the banner's 80. The buttons
  // beside it add the same allowance.
  Place(bar.gameObject(), bottom, {0, 30 + kBannerRoom}, {360, 20});
  // The bar only displays progress; without this the player could drag it.
  bar.interactable = false;
  level.gunslider = &bar;
  engine::Text& unlocked = Label(controls, "WeaponSwitchText", "", centre, {0, 140}, {520, 40}, 26);
  unlocked.color = engine::Color(1.0f, 0.85f, 0.2f, 1);
  unlocked.gameObject().SetActive(false);
  level.weaponSwitchText = &unlocked.gameObject();
  // The listeners keep a Ref instead of the bare pointer, so a press after the component is
  // destroyed is ignored.
  Ref<offline::OpenworldLevel> level_ref = &level;
  level.previousBtn = &Button(controls, "PreviousGun", "<", bottom, {-220, 30 + kBannerRoom}, {50, 44}, [level_ref] {
                         if (level_ref) level_ref->PreviousGun();
                       }).gameObject();
  level.nextBtn = &Button(controls, "NextGun", ">", bottom, {220, 30 + kBannerRoom}, {50, 44}, [level_ref] {
                     if (level_ref) level_ref->NextGun();
                   }).gameObject();
  level.watchAdBtn = &Button(controls, "WatchAdGun", "Next gun (video)", bottom, {0, 80 + kBannerRoom},
                             {220, 40}, [level_ref] {
                               if (level_ref) level_ref->ShowRewaredAd("NextWeapon");
                             }).gameObject();
  // A run starts with one unlocked gun, so there is nothing to switch to yet. The video button
  // stays visible, since it offers the next gun.
  level.previousBtn->SetActive(false);
  level.nextBtn->SetActive(false);
  // Parented to the canvas and not to the controls, so hiding the controls doesn't hide the
  // message.
  GameObject& ads_error = Panel(canvas, "AdsErrorPanel", false);
  Label(ads_error, "Text", "No video available right now", centre, {0, 20}, {500, 40}, 24);
  Ref<GameObject> ads_error_ref = &ads_error;
  Button(ads_error, "Close", "OK", centre, {0, -50}, {120, 44},
         [ads_error_ref] { engine::SetActive(ads_error_ref, false); });
  level.AdsErrorPanel = &ads_error;

  // The hint button with its count, the running hint's badge and the no-hints panel.
  GameObject& hint_obj = *world.Create("Hints");
  // Inactive while its fields are filled in; BuildScene activates it together with the gun
  // progression.
  hint_obj.SetActive(false);
  auto& hints = hint_obj.AddComponent<offline::Hints>();
  hud.hints = &hints;
  Ref<offline::Hints> hints_ref = &hints;
  Button(controls, "HintButton", "Hint", right, {-100, 70}, {150, 72}, [hints_ref] {
    if (hints_ref) hints_ref->ShowHints();
  });
  // The count and the running hint's badge, light on dark plates.
  Plate(controls, "HintCountPlate", right, {-100, 12}, {96, 40});
  hints.hintCount = &Label(controls, "HintCount", "5", right, {-100, 12}, {96, 40}, 30);
  GameObject& running = Plate(controls, "HintRunning", right, {-100, 130}, {180, 38});
  Label(running, "Text", "hint: 30 s", centre, {0, 0}, {180, 38}, 26);
  running.SetActive(false);
  hints.loadingTime = &running;
  GameObject& low = Panel(canvas, "LowHintsPanel", false);
  Label(low, "Text", "No hints left", centre, {0, 40}, {500, 40}, 28);
  Ref<GameObject> low_ref = &low;
  Button(low, "FreeHints", "2 hints for a video", centre, {0, -20}, {260, 48}, [low_ref] {
    // The 2 asked for here has to match the button's caption. Without an advert provider no video
    // is requested, and the panel closes in either case.
    if (auto* ads = common::Provided<common::Adverts>()) ads->ShowRewardedAd("Hints", 2);
    engine::SetActive(low_ref, false);
  });
  Button(low, "Close", "Close", centre, {0, -80}, {140, 44},
         [low_ref] { engine::SetActive(low_ref, false); });
  hints.LowHintsPanel = &low;

  // The objective list and the start screen.
  GameObject& list = engine::CreateRect(canvas, "ObjectivePanel").gameObject();
  // The height is 13 rows of ObjectiveListLook::kRowHeight (13 * 34 = 442); changing one alters
  // how many rows fit in a column.
  Place(list, left, {210, 120}, {380, 442});  // clear of the joystick below
  auto& list_animator = list.AddComponent<engine::Animator>();
  // ObjectiveListLook compares against the name "ObjectiveOpen", so a renamed state would leave
  // the rows hidden for good.
  list_animator.states = {"ObjectiveClose", "ObjectiveOpen"};
  list.AddComponent<ObjectiveListLook>();
  ui.objectivePanel = &list;
  // The panel is also the parent of the rows, and ObjectiveListLook treats every child as a row. A
  // title or button added under it would be moved and hidden with them.
  ui.itemListParent = &list;
  ui.itemsListPrefab = kItemRowTemplate;
  ui.itemChecked = engine::Sprite{"ui/item_checked"};
  GameObject& start = Panel(canvas, "ObjectiveLevel", true);
  Label(start, "Title", map.name, centre, {0, 150}, {700, 50}, 40);
  ui.objectiveText = &Label(start, "Objective", "", centre, {0, 50}, {700, 120}, 22);
  // Nothing else in the HUD calls StartGame, so this button is the player's way out of the start
  // screen.
  Button(start, "Start", "Start", centre, {0, -100}, {200, 60}, [] {
    if (auto* m = offline::GameManager::instance()) m->StartGame();
  });
  ui.objectiveLevel = &start;

  // Pause, failure with the revive offer, completion and loading.
  GameObject& paused = Panel(canvas, "GamePaused", false);
  Label(paused, "Title", "Paused", centre, {0, 120}, {400, 50}, 40);
  // Named as in the other scenes: Esc presses "ResumeButton" and "PauseButton".
  Button(paused, "ResumeButton", "Resume", centre, {0, 30}, {220, 56}, [] {
    if (auto* m = offline::GameManager::instance()) m->GameResume();
  });
  Button(paused, "RestartButton", "Restart", centre, {0, -40}, {220, 56}, [] {
    if (auto* m = offline::GameManager::instance()) m->GameRestart();
  });
  Button(paused, "HomeButton", "Home", centre, {0, -110}, {220, 56}, [] {
    if (auto* m = offline::GameManager::instance()) m->GameHome();
  });
  Button(paused, "SettingsButton", "Settings", centre, {0, -180}, {220, 56}, [] {
    if (auto* m = offline::GameManager::instance()) m->GameSettings(true);
  });
  ui.gamePaused = &paused;
  // Only the frame and the back button are made here. BuildScene adds the settings themselves,
  // because they need the audio source it creates later.
  GameObject& settings = Panel(canvas, "SettingPanel", false);
  Label(settings, "Title", "Settings", centre, {0, 330}, {600, 80}, 56);
  Button(settings, "BackButton", "Back", centre, {0, -300}, {300, 72}, [] {
    if (auto* m = offline::GameManager::instance()) m->GameSettings(false);
  });
  ui.SettingPanel = &settings;
  GameObject& failed = Panel(canvas, "GameFailed", false);
  ui.failedMsg = &Label(failed, "FailedMsg", "", centre, {0, 150}, {700, 50}, 34);
  Button(failed, "Restart", "Restart", centre, {-130, -150}, {200, 56}, [] {
    if (auto* m = offline::GameManager::instance()) m->GameRestart();
  });
  Button(failed, "Home", "Home", centre, {130, -150}, {200, 56}, [] {
    if (auto* m = offline::GameManager::instance()) m->GameHome();
  });
  ui.gameFailed = &failed;
  // A child of the failure panel, so the offer can be seen only while that panel is shown and this
  // one is active too.
  GameObject& revive = engine::CreateRect(failed, "RevivePanel").gameObject();
  Place(revive, centre, {0, 10}, {420, 180});
  revive.SetActive(false);
  // Added while the panel is inactive, so timeShow is set before the countdown can run.
  auto& timer = revive.AddComponent<offline::ReviveTimer>();
  timer.timeShow = &Label(revive, "TimeShow", "10", centre, {0, 50}, {120, 50}, 40);
  Ref<offline::ReviveTimer> timer_ref = &timer;
  Button(revive, "ReviveNow", "Revive (video)", centre, {0, -30}, {240, 56}, [timer_ref] {
    if (timer_ref) timer_ref->ReviveNow();
  });
  ui.RevivePanel = &revive;
  GameObject& complete = Panel(canvas, "GameComplete", false);
  Label(complete, "Title", "Neighbourhood smashed!", centre, {0, 190}, {700, 50}, 38);
  GameObject& stars = engine::CreateRect(complete, "Stars").gameObject();
  Place(stars, centre, {0, 120}, {300, 60});
  // The stars stand at x = -70, 0 and 70. They are lit from the start, and it is their parent that
  // is hidden until the result is shown.
  for (int s = 0; s < 3; ++s) {
    engine::Text& star = Label(stars, "Star", "*", centre, {(s - 1) * 70.0f, 0}, {60, 60}, 54);
    star.color = engine::Color(1.0f, 0.85f, 0.1f, 1);
  }
  stars.SetActive(false);
  ui.gameCompleteStar = &stars;
  const char* captions[] = {"Stars cash", "Items cash", "Best time"};
  // These arrays run in parallel with the captions: index 0 is the stars' cash, 1 the items' cash
  // and 2 the time. Pointers to the UIManager's fields let one loop create and assign all three
  // rows, at y = 40, -10 and -60. A new row needs an entry in each array and a higher loop limit.
  Ref<engine::Text>* counters[] = {&ui.bonusCash, &ui.propsCash, &ui.timeCash};
  Ref<GameObject>* particles[] = {&ui.bonusParticle, &ui.propsParticle, &ui.timeParticle};
  for (int row = 0; row < 3; ++row) {
    const float y = 40.0f - row * 50.0f;
    Label(complete, captions[row], captions[row], centre, {-120, y}, {220, 40}, 24);
    *counters[row] = &Label(complete, std::string(captions[row]) + " value", "0", centre, {100, y},
                            {160, 40}, 26);
    engine::Text& tick = Label(complete, "Done", "+", centre, {200, y}, {40, 40}, 26);
    tick.gameObject().SetActive(false);
    *particles[row] = &tick.gameObject();
  }
  GameObject& bottom_buttons = engine::CreateRect(complete, "BottomButton").gameObject();
  Place(bottom_buttons, centre, {0, -170}, {500, 60});
  Button(bottom_buttons, "Restart", "Play again", centre, {-130, 0}, {220, 56}, [] {
    if (auto* m = offline::GameManager::instance()) m->GameRestart();
  });
  Button(bottom_buttons, "Home", "Home", centre, {130, 0}, {220, 56}, [] {
    if (auto* m = offline::GameManager::instance()) m->GameHome();
  });
  // Hidden at first and passed to the UIManager, so the player isn't offered the way out along
  // with an unfinished tally.
  bottom_buttons.SetActive(false);
  ui.bottomButton = &bottom_buttons;
  ui.gameComplete = &complete;
  GameObject& loading = Panel(canvas, "LoadingPanel", false);
  Label(loading, "Text", "Loading...", centre, {0, 0}, {400, 50}, 32);
  ui.loadingPanel = &loading;

  // Damage numbers and the item markers of hints.
  engine::RectTransform& text_area = engine::CreateRect(canvas, "FloatingText");
  text_area.StretchToParent();
  ui.textManager = &text_area.gameObject().AddComponent<kits::FloatingTextManager>();
  GameObject& nav = *world.Create("HUD Navigation");
  nav.SetTag("HudNavigation");
  auto& system = nav.AddComponent<kits::HUDNavigationSystem>();
  engine::RectTransform& markers = engine::CreateRect(canvas, "NavigationMarkers");
  markers.StretchToParent();
  markers.transform().SetAsFirstSibling();  // under the controls and panels
  system.markerPanel = &markers.gameObject();
  return hud;
}

// --- [scene] -----------------------------------------------------------------------------------

void BuildScene(engine::App& app) {
  const ParsedMap& parsed = Parsed();
  // Parsing happens once per process, but its messages are logged on every build, so each load of
  // the scene shows them.
  for (const std::string& error : parsed.errors)
    engine::LogError("openworld map: {}", error);
  const OpenWorldMap& map = parsed.map;
  engine::World& world = app.Objects();
  const players::TemplateConfig& config = PlayerConfig(app);
  players::RegisterPlayerTemplates(world, config);
  // Sends the damage of the hunter's shots to the items' own damage code.
  players::HitHooks(app).ApplyWeaponDamage = offline::ApplyItemDamage;
  offline::ItemEffects& effects = offline::Effects(app);
  // The item code reaches mesh explosions and noise through these callbacks. The blast starts 0.4
  // m above the item's origin, which is its base.
  effects.explode = [](GameObject& item) {
    kits::ExplodeMesh(item, item.transform().Position() + engine::Vector3(0, 0.4f, 0));
  };
  effects.noise = [&app](const engine::Vector3& at, float range) { kits::MakeNoise(app, at, range); };
  nav::SetCurrent(app, TownNavMesh());

  Ref<GameObject> environment = world.Create("Environment");
  BuildState& state = app.State<BuildState>();
  // The state outlives a scene load, so the counts are cleared before they are filled again.
  state.counts = {};
  state.counts.colliders = BuildTown(app, &environment->transform(), map);
  Ref<GameObject> items = world.Create("Items", &environment->transform());
  for (const MapItem& item : map.items) BuildItem(app, items->transform(), item);
  state.counts.items = static_cast<int>(map.items.size());

  engine::Canvas& canvas = engine::CreateCanvas(app, "OpenWorldCanvas");
  canvas.uiScaleMode = engine::Canvas::ScaleMode::ScaleWithScreenSize;
  canvas.screenMatchMode = engine::Canvas::ScreenMatchMode::Expand;
  Hud hud = BuildHud(app, canvas.gameObject(), map);

  // Gun steps name the player's weapon slots; one the player lacks would switch to nothing.
  std::vector<offline::GunsGame> steps;
  for (const offline::GunsGame& step : hud.level->gungame) {
    // gunindex is matched against a weapon's slot number and not its position in the list: 9 means
    // the Pistol from PlayerConfig.
    const bool held = std::any_of(config.weapons.begin(), config.weapons.end(),
                                  [&](const players::HunterWeapon& w) { return w.slot == step.gunindex; });
    if (held)
      steps.push_back(step);
    else
      engine::LogError("openworld map: gun step with gunindex {} names no weapon slot; skipped",
                       step.gunindex);
  }
  // The filtered list must be in place before the next line activates the component, so it never
  // starts with a step the player can't hold.
  hud.level->gungame = std::move(steps);
  hud.level->gameObject().SetActive(true);
  hud.hints->gameObject().SetActive(true);

  Ref<GameObject> holder = world.Create("OpenWorldManager");
  // The manager is added to an inactive holder and gets its fields one by one; activating it
  // earlier would let it start without spawn points or prefabs.
  holder->SetActive(false);
  // Failure and completion hide the audio object: not the manager's own, whose routines run on.
  Ref<GameObject> audio = world.Create("OpenWorldAudio");
  audio->AddComponent<engine::AudioSource>();
  auto& manager = holder->AddComponent<offline::OpenWorldManager>();
  manager.audioObj = audio;
  // Fills the frame made in BuildHud, now that there is an audio source for the settings to work
  // on.
  scenes::BuildSettingsPanel(*hud.ui->SettingPanel, audio->GetComponent<engine::AudioSource>());
  manager.buttonSFX = engine::AudioClip{"sfx/click", 0.1f};
  manager.playersPrefab = config.hunters;
  manager.OffScreenIndicator = kMarkerTemplate;
  manager.enviroment = environment;
  manager.neighbourPrefebs = kNeighbourName;
  // The neighbour is built in code when the manager asks for one, under the same name that
  // neighbourPrefebs carries.
  manager.makeNeighbour = [&app](const engine::Vector3& at) -> Ref<GameObject> {
    return &kits::BuildNeighbour(app, kNeighbourName, at, level::NeighbourLook());
  };
  // A neighbour without an AIPatrol is left alone. The target is set only if the local player is
  // already a PlayerHunter when this runs, so the player has to be spawned before the route is
  // given.
  manager.giveNeighbourRoute = [](GameObject& neighbour, const std::vector<engine::Vector3>& route) {
    auto* patrol = neighbour.GetComponent<kits::AIPatrol>();
    if (!patrol) return;
    patrol->route = route;
    if (auto* hunter =
            dynamic_cast<players::PlayerHunter*>(offline::GameManager::myNetworkPlayer().Get()))
      patrol->target = hunter->fpsPlayer;
  };
  manager.neighbourWP = map.neighbourRoute;
  holder->AddComponent<players::ShotNoise>();
  // ReadActors adds a spawn at the origin when a map lists none, so any map that parsed yields at
  // least one point here; the same holds for the neighbour's spawns below.
  for (const Spawn& s : map.playerSpawns) {
    Ref<GameObject> p = world.Create("SpawnPoint", &environment->transform());
    p->transform().localPosition = s.position;
    p->transform().localRotation = engine::Euler(0, s.yaw, 0);
    manager.SpawnPoints.push_back(p);
  }
  for (const Vector3& at : map.neighbourSpawns) {
    Ref<GameObject> p = world.Create("AISpawnPoint", &environment->transform());
    p->transform().localPosition = at;
    manager.AISpawnPoints.push_back(p);
  }
  // Follows the map's neighbourRevivePoint, which is the first neighbour spawn unless the map
  // names another.
  manager.neighbourAIPoint = world.Create("NeighbourAIPoint", &environment->transform());
  manager.neighbourAIPoint->transform().localPosition = map.neighbourRevivePoint;
  // A hidden torso figure that the manager holds as its dummy enemy; it stays inactive until
  // something switches it on.
  Ref<GameObject> dummy = world.Create("NeighbourEnemyDummy", &environment->transform());
  content::Show(*dummy, content::FigureModel(content::FigurePart::Torso, 0));
  dummy->SetActive(false);
  manager.neighbourEnemyDummy = dummy;
  // Must come last: from here on the manager can run, and it needs the fields, spawn points and
  // callbacks set above.
  holder->SetActive(true);
}

}  // namespace

// Builds the walkable surface from the ground and the town's solid boxes. A failed build is logged
// once and the empty pointer is kept, so later calls return it without trying again.
std::shared_ptr<nav::NavMesh> TownNavMesh() {
  // The town never changes: one mesh per process, shared by every App.
  static const std::shared_ptr<nav::NavMesh> mesh = [] {
    nav::Geometry g;
    // The boxes are already in world space, so no transform is needed.
    const glm::mat4 world(1.0f);
    // AddBox takes half sizes. This is the same ground as BuildTown's collider, 1 m thick with its
    // top at y = 0.
    g.AddBox(world, engine::Vector3(0, -0.5f, 0), engine::Vector3(kGroundHalf, 0.5f, kGroundHalf));
    // These are the boxes BuildTown turns into colliders, so paths avoid what would stop a walker;
    // their full sizes are halved for AddBox. The destructible items are not included, so a path
    // may lead through one.
    const content::Layout& town = Town(BuiltInMap());
    for (const auto* boxes : {&town.walls, &town.solids})
      for (const content::SolidBox& b : *boxes) g.AddBox(world, b.center, b.size * 0.5f);
    nav::BuildSettings settings;
    settings.cellSize = 0.3f;
    // Keeps paths 0.3 m away from walls and edges, so a body of that radius doesn't scrape along
    // them.
    settings.agentRadius = 0.3f;
    std::string error;
    std::shared_ptr<nav::NavMesh> built = nav::NavMesh::Build(g, settings, &error);
    if (!built) engine::LogError("open world: no navigation mesh: {}", error);
    return built;
  }();
  return mesh;
}

// The reference is valid for the life of the process. If the text failed to parse, the map behind
// it is empty.
const OpenWorldMap& BuiltInMap() {
  return Parsed().map;
}

// Before the first build this returns the counts in their default state.
SceneCounts LastBuild(engine::App& app) {
  return app.State<BuildState>().counts;
}

// Call this once per App before the scene is loaded: the templates are registered now, while
// BuildScene runs each time the scene is opened.
void Register(engine::App& app) {
  RegisterTemplates(app);
  app.Scenes().Register(kSceneName, BuildScene);
}

}  // namespace scenes::openworld
