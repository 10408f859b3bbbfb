#pragma once
// The Prop Hunt match scene and the object templates it uses: the map with its destructible
// and fixed object sets, the map camera, the match canvas (clock, notices, hiding panel,
// leaderboard, team panel, round and game result panels, rematch, HUD controls, stay meter,
// kill feed), the panel holder, the scene manager and the match controller. Scene content
// (spawn points, model lists, regions, sprites, colours) comes from
// assets/prophunt/prophunt_scene.json, built into the program.
#include <string>

#include "platform/engine/game_object.h"
#include "players/templates.h"

namespace engine {
class App;
}

namespace scenes::content {
struct Layout;
}

namespace scenes::prophunt {

inline constexpr const char* kSceneName = "Prop Hunt";

// Template names of the cards and lines the match controller and kill feed make.
inline constexpr const char* kPlayerCard = "PlayerCard";
inline constexpr const char* kWinCard = "WinCard";
inline constexpr const char* kRedCard = "RedCard";
inline constexpr const char* kBlueCard = "BlueCard";
inline constexpr const char* kPropContentCard = "PropContentCard";
inline constexpr const char* kHunterContentCard = "HunterContentCard";
inline constexpr const char* kKillListing = "KillListing";
inline constexpr const char* kJoinLeaveListing = "JoinLeaveListing";

// Registers the scene and every template (cards, feed lines, player models) on the App.
void Register(engine::App& app);

// The settings this App's Prop Hunt scene makes its player templates with, each time it is
// built (the Capture Area scene registers the same names with its own). Tests and tools may
// change them before the scene loads.
players::TemplateConfig& PlayerTemplateConfig(engine::App& app);

// The place this App's Prop Hunt scene is built on each time it loads: the house, unless a test
// or tool gives another (a small one makes a match cheap to set up). `place` must outlive the
// scenes built on it.
void SetPlace(engine::App& app, const content::Layout& place);

}  // namespace scenes::prophunt
