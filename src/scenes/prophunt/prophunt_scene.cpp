/*
 * Turns the match content, a JSON text plus a place layout, into a playable scene. Register hands
 * the world the card and feed line builders and gives the app BuildScene, which runs when the
 * scene is built. BuildScene takes the place and player config kept per app, lets BuildParts
 * create the map, canvas, panels and controller, then adds the ground, player objects, dump zones
 * and spectate panel. The controller stays inactive through all of this and is activated as the
 * last step, because it may act on any of these objects once it wakes. The public functions at the
 * end give another match scene the same parser, templates and parts.
 */
#include "scenes/prophunt/prophunt_scene.h"

#include "scenes/prophunt/match_scene_parts.h"
#include "scenes/prophunt/match_hud.h"
#include "scenes/prophunt/result_screens.h"

#include <map>
#include <vector>

#include <nlohmann/json.hpp>

#include "match/hunt_manager.h"
#include "match/just_timer.h"
#include "match/kill_feed.h"
#include "match/ui_parts.h"
#include "offline/match_scene_managers.h"
#include "offline/ui_manager.h"
#include "platform/engine/app.h"
#include "platform/engine/audio.h"
#include "platform/engine/camera.h"
#include "platform/engine/log.h"
#include "platform/engine/scene.h"
#include "platform/engine/ui/builders.h"
#include "platform/engine/world.h"
#include "platform/physics/collider.h"
#include "platform/room/app_client.h"
#include "players/templates.h"
#include "scenes/content/dressing.h"
#include "scenes/settings/control_layout.h"
#include "scenes/settings/settings_panel.h"

namespace scenes::prophunt {

extern const char* const kSceneContent;  // prophunt_scene.json, generated at build time

namespace {

using engine::GameObject;
using engine::Ref;

using Content = MatchContent;

// Each entry needs a "position" of at least three numbers, while "yaw" may be left out and is then
// 0. For example {"position": [1, 0, 2], "yaw": 90} becomes the point (1, 0, 2) turned by Euler(0,
// 90, 0). A missing or mistyped value throws, and ParseContent catches it, so the whole list is
// lost and not just that entry.
std::vector<match::SpawnPoint> ReadPoints(const nlohmann::json& list) {
  std::vector<match::SpawnPoint> points;
  for (const auto& p : list) {
    const auto& pos = p.at("position");
    points.push_back(
        {engine::Vector3(pos.at(0).get<float>(), pos.at(1).get<float>(), pos.at(2).get<float>()),
         engine::Euler(0, p.value("yaw", 0.0f), 0)});
  }
  return points;
}

// All four channels are required, alpha included; a shorter array throws into ParseContent's
// handler.
engine::Color ReadColor(const nlohmann::json& c) {
  return engine::Color(c.at(0).get<float>(), c.at(1).get<float>(), c.at(2).get<float>(),
                       c.at(3).get<float>());
}

// The content is part of the program; a broken file is a build mistake, so it is reported and
// the scene is built with what could be read.
Content ParseContent(const char* json, const std::string& scene) {
  // Declared outside the try so that it survives an exception. The fields are filled in the order
  // below and the first failure ends the reading: without "region", for instance, the spawn points
  // and object lists are kept, but sprites, emojis and clips stay empty and the team colours stay
  // at their green and red defaults.
  Content c;
  try {
    const nlohmann::json j = nlohmann::json::parse(json);
    // These two may be absent and then take the given default, but a value of the wrong type still
    // throws and leaves everything after it unread.
    c.perpetual = j.value("perpetual", true);
    c.audioRange = j.value("audioRange", 0.0f);
    c.player_Hunter = j.at("player_Hunter").get<std::vector<std::string>>();
    c.player_Prop = j.at("player_Prop").get<std::vector<std::string>>();
    c.spawn_points_Props = ReadPoints(j.at("spawn_points_Props"));
    c.spawn_points_Hunter = ReadPoints(j.at("spawn_points_Hunter"));
    c.breakableObjects = j.at("breakableObjects").get<std::vector<std::string>>();
    c.nonBreakableObjects = j.at("nonBreakableObjects").get<std::vector<std::string>>();
    c.region = j.at("region").get<std::vector<std::string>>();
    // The same JSON object also holds the emojiSprite array, so entries that are not strings are
    // passed over here instead of throwing; the array is read on its own below.
    for (const auto& [key, value] : j.at("sprites").items())
      if (value.is_string()) c.sprites[key] = value.get<std::string>();
    c.emojiSprite = j.at("sprites").at("emojiSprite").get<std::vector<std::string>>();
    c.winnerTeamColor = ReadColor(j.at("colours").at("winnerTeamColor"));
    c.loserTeamColor = ReadColor(j.at("colours").at("loserTeamColor"));
    // Clips are appended one at a time, so a bad entry loses itself and those after it but keeps
    // the ones before.
    for (const auto& clip : j.at("audioClip"))
      c.audioClip.push_back({clip.at("name").get<std::string>(), clip.at("length").get<float>()});
  } catch (const std::exception& e) {
    engine::LogError("{} scene content unreadable: {}", scene, e.what());
  }
  return c;
}

// Parsed on the first call and then shared by every app in the process, so it must stay unchanged;
// BuildScene copies it when it needs another place. The address in its place field also serves as
// the mark of the default place.
const Content& SceneContent() {
  static const Content content = [] {
    Content c = ParseContent(kSceneContent, kSceneName);
    c.place = &content::HouseLayout();
    return c;
  }();
  return content;
}

// An unknown key gives a sprite with an empty name and no error, so a misspelt key shows up as a
// missing picture and not as a failed build.
engine::Sprite SpriteOf(const Content& c, const std::string& key) {
  auto it = c.sprites.find(key);
  return engine::Sprite{it == c.sprites.end() ? std::string() : it->second};
}

GameObject& Rect(GameObject& parent, const std::string& name, bool active = true) {
  GameObject& o = engine::CreateRect(parent, name).gameObject();
  o.SetActive(active);
  return o;
}

// BuildParts recolours several of these panels through their engine::Image without checking for
// null, so the object made here has to carry one.
GameObject& Panel(GameObject& parent, const std::string& name, bool active) {
  GameObject& o = engine::CreatePanel(parent, name).gameObject();
  o.SetActive(active);
  return o;
}

engine::Text& Label(GameObject& parent, const std::string& name, const std::string& text = {}) {
  return engine::CreateText(parent, name, text);
}

// A large light text at (x, y) from its parent's centre, for the screens between play.
engine::Text& Big(engine::Text& text, float x, float y, float w, float h, int size) {
  // Colour and alignment are overwritten here, so a caller that wants others must set them on the
  // returned text afterwards, as the left-aligned names and the coloured scores do.
  text.color = engine::Color(0.95f, 0.96f, 0.98f, 1);
  text.fontSize = size;
  text.alignment = engine::TextAnchor::MiddleCenter;
  engine::RectTransform& rt = engine::RectTransform::Of(text.gameObject());
  rt.anchoredPosition = engine::Vector2(x, y);
  rt.sizeDelta = engine::Vector2(w, h);
  return text;
}

// --- templates -------------------------------------------------------------------------------

// A leaderboard row: highlight, dead marker, then the four named texts side by side.
void BuildPlayerCard(GameObject& card) {
  engine::RectTransform::Of(card).sizeDelta = engine::Vector2(760, 56);
  card.AddComponent<engine::Image>().color = engine::Color(0.1f, 0.12f, 0.16f, 0.85f);
  engine::Image& highlight = engine::CreateImage(card, "Highlight");  // the player's own row
  highlight.color = engine::Color(1, 0.85f, 0.3f, 0.3f);
  engine::RectTransform::Of(highlight.gameObject()).StretchToParent();
  highlight.gameObject().SetActive(false);
  // The marker is 12 wide at -368, so it covers -374 to -362, just inside the row's left edge at
  // -380 and clear of the name cell, which starts at -350.
  engine::Image& dead = engine::CreateImage(card, "DeadMarker");
  dead.color = engine::Color(0.9f, 0.2f, 0.2f, 0.95f);
  engine::RectTransform::Of(dead.gameObject()).anchoredPosition = engine::Vector2(-368, 0);
  engine::RectTransform::Of(dead.gameObject()).sizeDelta = engine::Vector2(12, 40);
  dead.gameObject().SetActive(false);
  // Centres and widths of the cells, matched by index to the names in the loop, so all three lists
  // must keep the same order and length. Username, at -180 and 340 wide, covers -350 to -10; Score
  // Value, at 110 and 130 wide, covers 45 to 175.
  const float x[] = {-180, 110, 230, 330}, w[] = {340, 130, 100, 110};
  int i = 0;
  for (const char* name : {"Username", "Score Value", "Kills Value", "Deaths Value"}) {
    Big(Label(card, name), x[i], 0, w[i], 56, 30).alignment =
        i == 0 ? engine::TextAnchor::MiddleLeft : engine::TextAnchor::MiddleCenter;
    ++i;
  }
}

// A round card: its first child is the round icon with a shine effect, off until a round won.
void BuildRoundCard(GameObject& card) {
  engine::RectTransform::Of(card).sizeDelta = engine::Vector2(64, 64);
  // A dark disc that the round's icon covers once the round is played.
  engine::Image& plate = card.AddComponent<engine::Image>();
  plate.sprite = engine::Sprite{"ui/circle"};
  plate.color = engine::Color(0.36f, 0.38f, 0.42f, 0.75f);
  engine::Image& icon = engine::CreateImage(card, "RoundIcon");
  engine::RectTransform::Of(icon.gameObject()).StretchToParent();
  // The effect and the icon have separate switches: activating the icon alone shows it without the
  // shine, so a won round needs both turned on.
  icon.gameObject().AddComponent<match::ShineEffect>().SetEnabled(false);
  icon.gameObject().SetActive(false);
}

// A team panel row: the running number on a dark disc, then the name, light on a dark cell
// (the player's own row gets a bright cell and a black name).
void BuildTeamCard(GameObject& card) {
  engine::RectTransform::Of(card).sizeDelta = engine::Vector2(440, 50);
  card.AddComponent<engine::Image>().sprite = engine::Sprite{"ui/team_cell"};
  engine::Image& disc = engine::CreateImage(card, "NumberDisc", engine::Sprite{"ui/circle"});
  disc.color = engine::Color(0.1f, 0.12f, 0.16f, 0.95f);
  // The disc covers -212 to -168 in a row that runs from -220 to 220. The number below has the
  // same centre and size, and the name, 340 wide at 40, starts at -130, so the two do not touch.
  engine::RectTransform::Of(disc.gameObject()).anchoredPosition = engine::Vector2(-190, 0);
  engine::RectTransform::Of(disc.gameObject()).sizeDelta = engine::Vector2(44, 44);
  Big(Label(card, "Number"), -190, 0, 44, 44, 30);
  Big(Label(card, "Name"), 40, 0, 340, 50, 30).alignment = engine::TextAnchor::MiddleLeft;
}

// A feed line: the killer (or the joining player) on the left half, the killed (or the
// message) on the right, on a dark plate; a kill has a red cross between the two names.
void BuildFeedLine(GameObject& line, bool kill) {
  engine::RectTransform::Of(line).sizeDelta = engine::Vector2(520, 44);
  engine::Image& plate = line.AddComponent<engine::Image>();
  plate.sprite = engine::Sprite{"ui/rounded"};
  plate.color = engine::Color(0.05f, 0.06f, 0.08f, 0.7f);
  // Lines of the feed lie over the play area, so neither the plate, the cross nor the texts may
  // catch presses meant for what is beneath them.
  plate.raycastTarget = false;
  if (kill) {
    engine::Image& cross = engine::CreateImage(line, "KillMark", engine::Sprite{"ui/hit_marker"});
    cross.color = engine::Color(1, 0.35f, 0.3f, 1);
    cross.raycastTarget = false;
    engine::RectTransform::Of(cross.gameObject()).sizeDelta = engine::Vector2(30, 30);
  }
  // Both kinds of line carry the same component with the same two fields, so the feed can fill a
  // joining message just as it fills a kill.
  auto& listing = line.AddComponent<match::KillListing>();
  const auto half = [&](const char* name, float x, engine::TextAnchor alignment,
                        engine::Color color) -> engine::Text& {
    // Each half is 220 wide and centred 134 from the middle: the left one covers -244 to -24, the
    // right one 24 to 244. That leaves a gap of 48 for the cross, which is 30 wide, and a margin
    // of 16 to the edges of the 520 wide plate.
    engine::Text& text = Big(Label(line, name), x, 0, 220, 44, 30);
    text.alignment = alignment;
    text.color = color;
    text.raycastTarget = false;
    return text;
  };
  listing.killerDisplay =
      &half("Killer", -134, engine::TextAnchor::MiddleRight, engine::Color(1, 0.78f, 0.35f, 1));
  listing.killedDisplay =
      &half("Killed", 134, engine::TextAnchor::MiddleLeft, engine::Color(0.95f, 0.96f, 0.98f, 1));
}

// The world keeps a builder under each name, and BuildParts later gives the controller and the
// feed these names instead of objects. A card renamed or dropped here must change there too. The
// feed lines go through lambdas because their builder takes a second argument.
void RegisterTemplates(engine::App& app) {
  engine::World& world = app.Objects();
  world.RegisterTemplate(kPlayerCard, BuildPlayerCard);
  for (const char* name : {kWinCard, kRedCard, kBlueCard})
    world.RegisterTemplate(name, BuildRoundCard);
  for (const char* name : {kPropContentCard, kHunterContentCard})
    world.RegisterTemplate(name, BuildTeamCard);
  world.RegisterTemplate(kKillListing, [](GameObject& line) { BuildFeedLine(line, true); });
  world.RegisterTemplate(kJoinLeaveListing, [](GameObject& line) { BuildFeedLine(line, false); });
}

// --- the scene ---------------------------------------------------------------------------------

MatchSceneParts BuildParts(engine::App& app, const Content& c, const MatchSceneHooks& hooks) {
  engine::World& world = app.Objects();

  // The map: destructible objects in the lobby, their fixed versions in the rounds.
  Ref<GameObject> environment = world.Create("Environment");
  environment->SetActive(false);  // shown by the match controller when it is created
  Ref<GameObject> breakable = world.Create("BreakableObjects", &environment->transform());
  Ref<GameObject> fixed = world.Create("NonBreakableObjects", &environment->transform());
  // With a place set, both groups come from its layout and the name lists of the content are not
  // used, so editing the lists changes nothing in such a scene.
  if (c.place) {
    content::BuildPlace(app, &environment->transform(), *c.place);
    content::BuildMapObjects(app, breakable->transform(), *c.place, "");
    content::BuildMapObjects(app, fixed->transform(), *c.place, "Fixed");
  } else {
    for (const std::string& name : c.breakableObjects) world.Create(name, &breakable->transform());
    for (const std::string& name : c.nonBreakableObjects) world.Create(name, &fixed->transform());
  }
  // The breakable group stays switched on beneath the hidden environment, so showing the
  // environment brings up the lobby's version of the objects without a further step.
  fixed->SetActive(false);
  content::BuildDaylight(app, &environment->transform());
  Ref<GameObject> mapcam = world.Create("MapCamera");
  // From 40 up and 30 back, the line to the map's middle drops by atan(40 / 30), about 53 degrees,
  // which is the pitch set below. Moving the camera means working out the angle again.
  mapcam->transform().localPosition = engine::Vector3(0, 40, -30);
  // Looking down on the house at the middle of the map, behind the screens between rounds.
  mapcam->transform().localRotation = engine::Euler(53, 0, 0);
  mapcam->AddComponent<engine::Camera>();
  // Has no parent, so hiding the environment does not silence it. The scene manager, the settings
  // panel and the match controller all share this one object.
  Ref<GameObject> audio = world.Create("MatchAudio");
  audio->AddComponent<engine::AudioSource>();

  engine::Canvas& matchCanvas = engine::CreateCanvas(app, "MatchCanvas");
  // Scaled like the menu's: the reference layout stays on screen from 4:3 to 21:9.
  matchCanvas.uiScaleMode = engine::Canvas::ScaleMode::ScaleWithScreenSize;
  matchCanvas.screenMatchMode = engine::Canvas::ScreenMatchMode::Expand;
  GameObject& canvas = matchCanvas.gameObject();
  // Flashed by a hunter's weapons when a shot deals damage; faded out from full.
  engine::Image& hitMarker = engine::CreateImage(canvas, "HitMarker");
  hitMarker.sprite = engine::Sprite{"ui/hit_marker"};
  // Alpha 0 keeps the marker unseen although its object is active, so a hit has to raise the
  // colour and need not activate anything.
  hitMarker.color = engine::Color(1, 0.25f, 0.2f, 0);
  hitMarker.raycastTarget = false;
  engine::RectTransform::Of(hitMarker.gameObject()).sizeDelta = engine::Vector2(36, 36);

  // On-screen controls and HUD.
  GameObject& hud = Rect(canvas, "HudPanel", false);
  GameObject& controls = Rect(canvas, "ControllerButtons");
  // The four pointers are dereferenced at once, so each of these buttons must exist when
  // AddTouchControls returns.
  const scenes::TouchControls touch = scenes::AddTouchControls(controls);
  GameObject& fire = *touch.fire;
  GameObject& reload = *touch.reload;
  GameObject& zoom = *touch.zoom;
  GameObject& jump = *touch.jump;
  scenes::AddControlLayoutEditor(app, controls, controls);  // applies the stored layout
  GameObject& health = Rect(hud, "HealthBar");
  engine::Image& healthFill = engine::CreateImage(health, "Fill");
  // A filled image draws a fraction of itself, so the bar can shrink through its fill amount
  // without its rectangle being resized.
  healthFill.type = engine::Image::Type::Filled;
  engine::Text& healthText = Label(health, "HealthText", "100%");
  engine::Text& username = Label(hud, "Username");
  engine::Text& team = Label(hud, "Team");
  GameObject& stayTime = Rect(hud, "StayTimeObj", false);
  engine::Image& staySlider = engine::CreateImage(stayTime, "StayTimeSlider");
  staySlider.type = engine::Image::Type::Filled;
  GameObject& painFade = Panel(canvas, "PainFadePanel", false);

  // Clock, notice and hiding phase.
  GameObject& timeObj = Rect(canvas, "TimeObj");
  engine::Text& timer = Label(timeObj, "Timer");
  GameObject& noty = Rect(canvas, "NotyMsg", false);
  engine::Text& notyText = Label(noty, "NotyMsgText");
  GameObject& hiding = Panel(canvas, "WaitForPropsHidingPanel", false);
  // Opaque: hunters wait behind it blind while the props hide (props see only the countdown).
  hiding.GetComponent<engine::Image>()->color = engine::Color(0.04f, 0.05f, 0.07f, 1);
  // Sits on the hidden panel itself, so it wakes when the panel is first shown, by which time its
  // text field has been set.
  auto& justTimer = hiding.AddComponent<match::JustTimer>();
  justTimer.timeShow = &Big(Label(hiding, "TimeShow"), 0, 200, 600, 140, 96);
  engine::Text& score = Label(canvas, "ScoreState");
  score.gameObject().SetActive(false);
  GameObject& switchSide = Rect(canvas, "SwitchSide", false);
  Label(switchSide, "Text", "Sides switched");

  // Leaderboard: red column, blue column, their round icons, region.
  GameObject& leaderboard = Panel(canvas, "Leaderboard", false);
  leaderboard.GetComponent<engine::Image>()->color = engine::Color(0, 0, 0, 0.6f);
  // Has a switch of its own: activating the leaderboard alone shows just the dark backdrop, and
  // the controller gets no separate pointer to this page.
  GameObject& page = Rect(leaderboard, "TDM", false);
  engine::RectTransform::Of(page).StretchToParent();
  GameObject& redColumn = Rect(page, "RedColumn");
  GameObject& blueColumn = Rect(page, "BlueColumn");
  // The columns are as wide as a player card, 760. Centred at -420 and 420 they cover -800 to -40
  // and 40 to 800, which leaves 80 between them.
  for (auto [column, x] : {std::pair{&redColumn, -420.0f}, std::pair{&blueColumn, 420.0f}}) {
    engine::RectTransform& rt = engine::RectTransform::Of(*column);
    rt.anchoredPosition = engine::Vector2(x, -20);
    rt.sizeDelta = engine::Vector2(760, 640);
    column->AddComponent<LineUp>();
  }
  GameObject& redRounds = Rect(page, "RedRounds");
  GameObject& blueRounds = Rect(page, "BlueRounds");
  engine::Text& regionText = Big(Label(page, "RegionText"), 0, 405, 800, 70, 40);

  // Team panel at the end of the lobby countdown.
  GameObject& teamPanel = Panel(canvas, "TeamPanel", false);
  GameObject& propContent = Rect(teamPanel, "PropContent");
  GameObject& hunterContent = Rect(teamPanel, "HunterContent");

  // Round result.
  GameObject& winnerPanel = Panel(canvas, "WinnerPanel", false);
  winnerPanel.GetComponent<engine::Image>()->color = engine::Color(0, 0, 0, 0.55f);
  engine::Text& heading = Big(Label(winnerPanel, "Heading"), 0, 220, 1000, 140, 88);
  engine::Text& redWinner = Big(Label(winnerPanel, "RedWinner", "0"), -220, 20, 240, 160, 120);
  engine::Text& blueWinner = Big(Label(winnerPanel, "BlueWinner", "0"), 220, 20, 240, 160, 120);
  // Set after Big, which would otherwise replace both with its own light colour.
  redWinner.color = engine::Color(1, 0.45f, 0.4f, 1);
  blueWinner.color = engine::Color(0.5f, 0.7f, 1, 1);
  GameObject& redTeamContent = Rect(winnerPanel, "RedTeamContent");
  GameObject& blueTeamContent = Rect(winnerPanel, "BlueTeamContent");

  // Game result and rematch.
  GameObject& winerLoser = Panel(canvas, "WinerLoserPanel", false);
  // Both badges start off inside a panel that is off too, so opening the panel declares no winner
  // until one of them is activated.
  engine::Image& redBadge = engine::CreateImage(winerLoser, "DefineRedTeamWinner");
  redBadge.gameObject().SetActive(false);
  engine::Image& blueBadge = engine::CreateImage(winerLoser, "DefineBlueTeamWinner");
  blueBadge.gameObject().SetActive(false);
  GameObject& draw = Panel(canvas, "MatchDrawPanel", false);
  Label(draw, "Text", "Match Draw");
  GameObject& rematch = Panel(canvas, "RematchPanel", false);
  engine::Text& rematchText = Label(rematch, "RematchTimerTxt");

  GameObject& leaveRoom = Panel(canvas, "LeaveRoomPanel", false);
  Label(leaveRoom, "Text", "You left the room");
  engine::Button& backToMenu = engine::CreateButton(leaveRoom, "MenuButton", "Menu");

  // Pause, settings and loading panels of the panel holder.
  GameObject& settings = Panel(canvas, "SettingPanel", false);
  GameObject& paused = Panel(canvas, "GamePaused", false);
  engine::Button& resume = engine::CreateButton(paused, "ResumeButton", "Resume");
  engine::Button& openSettings = engine::CreateButton(paused, "SettingsButton", "Settings");
  engine::Button& closeSettings = engine::CreateButton(settings, "BackButton", "Back");
  engine::Button& home = engine::CreateButton(paused, "HomeButton", "Home");
  GameObject& loading = Panel(canvas, "LoadingPanel", false);
  engine::Button& pause = engine::CreateButton(canvas, "PauseButton", "Pause");
  GameObject& quickSettings = Panel(canvas, "QuickSettingsPanel", false);
  engine::Button& quickSettingsButton =
      engine::CreateButton(canvas, "QuickSettingsButton", "Settings");

  GameObject& feedObject = Rect(canvas, "KillFeed");
  auto& feed = feedObject.AddComponent<match::KillFeed>();
  // Template names, which have to be registered by RegisterTemplates before the first line is
  // added.
  feed.killListingTemplate = kKillListing;
  feed.joinLeaveTemplate = kJoinLeaveListing;

  // Panel holder and scene manager first: the match controller may send the player home as
  // soon as it is created.
  Ref<GameObject> holder = world.Create("UIManager");
  auto& ui = holder->AddComponent<offline::UIManager>();
  ui.ui_healthbar = &healthFill;
  ui.ui_Health = &healthText;
  ui.ui_username = &username;
  ui.ui_team = &team;
  // Both fields get the same object, so hiding the controls through one of them hides them for the
  // other as well.
  ui.playerController = &controls;
  ui.controllerButton = &controls;
  ui.SettingPanel = &settings;
  ui.gamePaused = &paused;
  ui.loadingPanel = &loading;
  // The captured name is itself a reference, so the callback is bound to the component and not to
  // a local of this function, and it still works after BuildParts has returned. The Home button
  // and the Menu button of the left-room panel share one handler.
  pause.onClick.AddListener(ui, [&ui] { ui.GamePaused(); });
  resume.onClick.AddListener(ui, [&ui] { ui.GameResume(); });
  home.onClick.AddListener(ui, [&ui] { ui.GameHome(); });
  backToMenu.onClick.AddListener(ui, [&ui] { ui.GameHome(); });

  Ref<GameObject> managerObject = world.Create(hooks.managerName);
  // The hook returns the base type, so the sound and settings wiring below works for whichever
  // manager the scene adds. Opening and closing settings goes through this manager, while pausing
  // and resuming go through the panel holder.
  offline::GameManager& sceneManager = hooks.addManager(*managerObject);
  sceneManager.audioObj = audio;
  sceneManager.buttonSFX = engine::AudioClip{"sfx/button_click", 0.2f};
  openSettings.onClick.AddListener(sceneManager, [&sceneManager] { sceneManager.GameSettings(true); });
  closeSettings.onClick.AddListener(sceneManager,
                                    [&sceneManager] { sceneManager.GameSettings(false); });
  scenes::BuildSettingsPanel(settings, audio->GetComponent<engine::AudioSource>());
  scenes::AddDistanceDrawByLayer(app);

  // The match controller: filled while inactive, so it is complete when it wakes.
  Ref<GameObject> controllerObject = world.Create(hooks.controllerName);
  // Must come before the component is added: on an active object the controller would wake at
  // once, with its fields still empty.
  controllerObject->SetActive(false);
  match::NetworkManager& m = hooks.addController(*controllerObject);
  m.perpetual = c.perpetual;
  m.player_Prop = c.player_Prop;
  m.player_Hunter = c.player_Hunter;
  m.spawn_points_Props = c.spawn_points_Props;
  m.spawn_points_Hunter = c.spawn_points_Hunter;
  m.environment = environment;
  m.breakableObject = breakable;
  m.nonBreakableObject = fixed;
  m.mapcam = mapcam;
  m.ui_timer = &timer;
  m.notyMsgText = &notyText;
  m.notyMsgObj = &noty;
  m._timeObj = &timeObj;
  m.waitForPropsHidingPanel = &hiding;
  m.ui_leaderboard = &leaderboard;
  // The hunter fields are given the red side and the prop fields the blue side, here and for the
  // round icons below. Swapping one pair alone would put the icons under the wrong column.
  m.ui_ContentHunter = &redColumn;
  m.ui_ContentProp = &blueColumn;
  m.ui_ContentHunterWinner = &redRounds;
  m.ui_ContentPropWinner = &blueRounds;
  m.playercard = kPlayerCard;
  m.wincard = kWinCard;
  m.winSprite = SpriteOf(c, "winSprite");
  m.loseSprite = SpriteOf(c, "loseSprite");
  m.regionText = &regionText;
  m.switchSide = &switchSide;
  m.ScoreState = &score;
  m.HudPanel = &hud;
  m.LeaveRoomPanel = &leaveRoom;
  m.painFadePanel = &painFade;
  m.rematchPanel = &rematch;
  m.RematchTimerTxt = &rematchText;
  m.TeamPanel = &teamPanel;
  m.propContent = &propContent;
  m.hunterContent = &hunterContent;
  m.propContentCard = kPropContentCard;
  m.hunterContentCard = kHunterContentCard;
  m.contentCellSprite = SpriteOf(c, "contentCellSprite");
  m.winnerPanel = &winnerPanel;
  m.heading = &heading;
  m.redWinner = &redWinner;
  m.blueWinner = &blueWinner;
  m.redTeamContent = &redTeamContent;
  m.blueTeamContent = &blueTeamContent;
  m.redCard = kRedCard;
  m.blueCard = kBlueCard;
  m.winnerTeamColor = c.winnerTeamColor;
  m.loserTeamColor = c.loserTeamColor;
  m.redTeamSprite = SpriteOf(c, "redTeamSprite");
  m.blueTeamSprite = SpriteOf(c, "blueTeamSprite");
  m.winerLoserPanel = &winerLoser;
  m.matchDrawPanel = &draw;
  m.DefineRedTeamWinner = &redBadge;
  m.DefineBlueTeamWinner = &blueBadge;
  m.winerPng = SpriteOf(c, "winerPng");
  m.LoserPng = SpriteOf(c, "LoserPng");
  m.fireButton = &fire;
  m.reloadButton = &reload;
  m.zoomButtin = &zoom;
  m.JumpButton = &jump;
  m.healthbar = &health;
  m.audioRange = c.audioRange;
  m.stayTimeObj = &stayTime;
  m.audioSource = audio;
  m.stayTimeSlider = &staySlider;
  // Wrapped one by one in the order of the content, so an index into the list means the same entry
  // in both.
  for (const std::string& e : c.emojiSprite) m.emojiSprite.push_back(engine::Sprite{e});
  m.audioClip = c.audioClip;
  m.region = c.region;
  // The callback holds its own copy of the handle and resolves it at each press, so it does not
  // depend on the local reference.
  const Ref<GameObject> quick(&quickSettings);
  quickSettingsButton.onClick.AddListener(m, [&m, quick] { m.SettingPanel(quick.Get()); });
  return MatchSceneParts{&canvas, environment, controllerObject, &m, &ui};
}

// The place an App's scene is built on: the house unless SetPlace gave another.
struct PlaceSlot {
  // Starts as the very pointer held by the shared content, which lets BuildScene recognise the
  // default place by comparing addresses.
  const content::Layout* place = SceneContent().place;
  static PlaceSlot& Of(engine::App& app) { return app.State<PlaceSlot>(); }
};

void BuildScene(engine::App& app) {
  const MatchSceneHooks hooks =
      MatchSceneHooks::Of<offline::PropHuntManager, match::HuntManager>("PropHuntManager",
                                                                         "HuntManager");
  // The same config registers the player templates here and fills the controller's lists further
  // down, so the names the controller asks for match what the world can create. Both have to
  // happen before the controller is activated.
  const players::TemplateConfig& config = PlayerTemplateConfig(app);
  players::RegisterPlayerTemplates(app.Objects(), config);
  const content::Layout* place = PlaceSlot::Of(app).place;
  MatchSceneParts parts;
  if (place == SceneContent().place) {
    parts = BuildParts(app, SceneContent(), hooks);
  } else {
    // The other place goes into a copy, so the shared content keeps the house for later builds.
    // The copy may die at the end of this block because the parts hold their own values from it.
    Content c = SceneContent();
    c.place = place;
    parts = BuildParts(app, c, hooks);
  }
  engine::World& world = app.Objects();

  // The ground the player objects stand on; its top is at height 0.
  const engine::Vector3 ground_size(120, 1, 120);
  Ref<GameObject> ground = world.Create("Ground", &parts.environment->transform());
  // The box is 1 thick, so its centre goes to -0.5 to bring the top to 0. As a child of the
  // environment the ground is hidden and shown together with the map.
  ground->transform().localPosition = engine::Vector3(0, -ground_size.y / 2, 0);
  ground->AddComponent<engine::BoxCollider>().size = ground_size;

  // Comes before the dump zones, since each of them is given the dumpWait object returned here.
  const players::PlayerSceneObjects objects =
      players::AddPlayerSceneObjects(app, *parts.controller, *parts.ui, *parts.canvas);
  // Two dump zones at the edges of the props' area: a way out that costs the round.
  const engine::Vector3 dump_size(2, 4, 2);
  for (auto [name, at] : {std::pair{"DumpZone_North", engine::Vector3(0, 0, 16)},
                          std::pair{"DumpZone_West", engine::Vector3(-16, 0, 0)}}) {
    // Positions in the list are at floor level; adding half the height, 4 / 2 = 2, makes the box
    // stand on the ground and reach from 0 to 4 instead of sinking halfway in.
    Ref<GameObject> zone = players::CreateDumpZone(
        app, name, at + engine::Vector3(0, dump_size.y / 2, 0), dump_size, objects.dumpWait);
    if (zone) zone->transform().SetParent(&parts.environment->transform());
    // Built from the same centre and size as the zone, so the visible mark and the area that
    // counts stay together when either value is changed. Its name is derived from the zone's, for
    // example DumpZone_North_Mark.
    content::BuildZoneMark(app, &parts.environment->transform(),
                           {at + engine::Vector3(0, dump_size.y / 2, 0), dump_size, true},
                           std::string(name) + "_Mark");
  }
  players::ApplyTemplateLists(*parts.controller, config);

  // Belongs to this scene's controller alone, so it is made here and not in BuildParts. Being
  // created late, it would end up last in the canvas, hence the move below.
  GameObject& spectate = Panel(*parts.canvas, "SpectatePanel", false);
  Label(spectate, "SpectateText");
  // Its old place in the canvas order: just before the panel shown after leaving the room.
  if (engine::Transform* leave = parts.canvas->transform().Find("LeaveRoomPanel"))
    spectate.transform().SetSiblingIndex(leave->GetSiblingIndex());
  // The cast is unchecked and holds because the hooks at the top of this function add a
  // match::HuntManager; another controller type there needs a change here too.
  static_cast<match::HuntManager*>(parts.controller)->spectatePanel = &spectate;
  // Places what it finds in the canvas, so it has to follow the last HUD object created.
  LayOutMatchHud(*parts.canvas);
  // The controller wakes here and may at once show the map or send the player home, so anything it
  // relies on must be set above this line.
  parts.controllerObject->SetActive(true);
}

}  // namespace

// Made on the first call for an app, from the defaults with the dressing applied on top, and then
// kept. The result can be modified, so changes made before the scene is built reach both the
// templates and the controller's lists.
players::TemplateConfig& PlayerTemplateConfig(engine::App& app) {
  struct Slot {
    players::TemplateConfig config = [] {
      players::TemplateConfig c = players::DefaultTemplateConfig();
      content::DressPlayers(c);
      return c;
    }();
  };
  return app.State<Slot>().config;
}

void SetPlace(engine::App& app, const content::Layout& place) {
  // Keeps the address and not a copy, so the layout must outlive every build that uses it. A scene
  // that is already built does not change; the next build picks it up.
  PlaceSlot::Of(app).place = &place;
}

// Nothing is built yet: the scene's builder runs later, which leaves room to call SetPlace or
// adjust the player config in between.
void Register(engine::App& app) {
  RegisterTemplates(app);
  app.Scenes().Register(kSceneName, BuildScene);
}

// The place comes back null, since the JSON does not name one; a caller that wants a real map sets
// it afterwards, as SceneContent does.
MatchContent ReadMatchContent(const char* json, const std::string& scene) {
  return ParseContent(json, scene);
}

void RegisterMatchTemplates(engine::App& app) {
  RegisterTemplates(app);
}

// Stops short of what BuildScene adds itself: the ground, player objects, dump zones, spectate
// panel and HUD layout are left to the caller, to be done before it activates the controller
// object.
MatchSceneParts BuildMatchScene(engine::App& app, const MatchContent& content,
                                const MatchSceneHooks& hooks) {
  return BuildParts(app, content, hooks);
}

}  // namespace scenes::prophunt
