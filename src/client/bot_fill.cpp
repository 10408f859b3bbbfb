/*
 * Waits until the player is in a room, then makes one batch of bot devices, each with an App of
 * its own, and steps them every frame. BotFill::Frame takes the wish from wanted_ or the menu's
 * BotRequest, reads mode, free places and region from the player's room, and hands them to Spawn.
 * Once bots_ holds a device, no further batch is made.
 */
#include "client/bot_fill.h"

#include <algorithm>

#include <fmt/format.h>

#include "common/bot_request.h"
#include "platform/engine/app.h"
#include "platform/engine/log.h"
#include "platform/room/app_client.h"
#include "scenes/menu/menu_content.h"
#include "sim/bot.h"
#include "sim/device.h"

namespace client {

namespace {
const char* const kBotNames[] = {"Ava", "Ben", "Cleo", "Dev", "Eli", "Finn", "Gus", "Hana", "Ivy",
                                 "Jude", "Kai", "Lola", "Milo", "Nia", "Otto", "Pia"};
}

BotDevice::BotDevice(const room::Connector& connector, const std::string& name,
                     const std::string& region, const std::string& mode, uint64_t seed, int index,
                     double delay) {
  engine::AppOptions o;
  o.name = name;
  o.seed = seed;
  app = std::make_unique<engine::App>(std::move(o));
  sim::SetUpDevice(*app, connector, name);
  sim::BotPlan plan;
  plan.index = index;
  plan.name = name;
  plan.returning = true;
  plan.regionName = region;
  plan.mode = mode;
  // Differs from the App's seed, which is `seed` unchanged.
  plan.seed = seed ^ 0xb07;
  bot = std::make_unique<sim::Bot>(*app, plan);
  bot->Begin(delay);
}

// Defined here, where engine::App and sim::Bot are complete types: the header only declares them,
// and unique_ptr needs the full type to delete.
BotDevice::~BotDevice() = default;

BotFill::BotFill(engine::App& player, room::Connector connector, uint64_t seed)
    : player_(player), connector_(std::move(connector)), seed_(seed) {}

BotFill::~BotFill() = default;

engine::App& BotFill::BotApp(int index) {
  // at() throws for an index out of range; a negative one turns into a huge size_t and throws as
  // well.
  return *bots_.at(static_cast<size_t>(index))->app;
}

void BotFill::Frame(double dt) {
  // Bots spawned further down get their first frame on the next call.
  for (auto& d : bots_) d->app->Frame(dt);
  // The menu's "Play with bots" asks through the player's App.
  common::BotRequest& asked = player_.State<common::BotRequest>();
  // A count already set through Want stands; only 0 turns into "fill the places left".
  if (asked.fillRoom && wanted_ == 0) wanted_ = -1;
  if (wanted_ == 0 || !bots_.empty()) return;
  room::Client& client = room::AppClient(player_);
  const room::RoomInfo* info = client.CurrentRoom();
  if (!info) return;
  std::string mode = "PropHunt";
  for (const auto& [key, value] : info->properties)
    if (key == "GameMode")
      if (const std::string* s = value.If<std::string>()) mode = *s;
  // With max_players 0 there is nothing to subtract from, so 9 places are assumed. A limit of 10
  // with one player inside also leaves 9.
  const int places = info->options.max_players == 0
                         ? 9
                         : static_cast<int>(info->options.max_players) -
                               static_cast<int>(info->players.size());
  const int count = wanted_ < 0 ? places : std::min(wanted_, places);
  // The region drop-downs show names; the server confirmed a code.
  const scenes::menu::LoadedContent menu = scenes::menu::LoadMenuContent(scenes::menu::AssetsDir());
  std::string region;
  for (const auto& r : menu.content.regions)
    if (r.code == client.Region()) region = r.name;
  if (region.empty() && !menu.content.regions.empty()) region = menu.content.regions.front().name;
  player_.GetLog().Write(engine::LogLevel::Info,
                         fmt::format("{} bots join room {} ({}, {})", count, info->name, mode, region),
                         player_.Time());
  Spawn(std::max(count, 0), region, mode);
}

// Starts are staggered: the first bot begins after 0.3, the second after 0.7, the third after 1.1.
// Seeds lie 7919 apart, and the 16 names repeat from the seventeenth bot on.
void BotFill::Spawn(int count, const std::string& region, const std::string& mode) {
  for (int i = 0; i < count; ++i) {
    // Index 1 on: the player made (or found) the room.
    auto d = std::make_unique<BotDevice>(
        connector_, kBotNames[static_cast<size_t>(i) % std::size(kBotNames)], region, mode,
        seed_ + static_cast<uint64_t>(i) * 7919u, i + 1, 0.3 + 0.4 * i);
    bots_.push_back(std::move(d));
  }
}

}  // namespace client
