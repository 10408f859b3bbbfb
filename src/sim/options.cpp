/*
 * Fills a SimOptions from the command line and turns away runs whose settings cannot work
 * together. AddOptions binds each option to a field and gives most of them a range or word list
 * that is checked while parsing. Validate comes after the parse, since it compares fields with
 * each other and with the number of regions in the menu. Pace can be asked once the fields are set
 * and settles the three that decide the clock: realtime, speed and server.
 */
#include "sim/options.h"

#include <string>
#include <vector>

#include <fmt/format.h>
#include <CLI/CLI.hpp>

#include "common/game_mode.h"
#include "platform/room/address.h"

namespace sim {

namespace {
// The fallback room of a random join takes this many players; a full one takes no more.
constexpr int kFallbackRoomSize = 10;
}  // namespace

// The first setting that applies wins: realtime, then an explicit speed, then a default that
// depends on the server. With only --server given the result is 20.0; with nothing given it is
// 0.0, which means unlimited.
double SimOptions::Pace() const {
  if (realtime) return 1.0;
  // Tests whether a speed was given, not its value, so --speed 0 returns 0.0 here and stays
  // unlimited even with --server.
  if (speed) return *speed;
  return server.empty() ? 0.0 : 20.0;
}

// The options keep references into `o`, so it must outlive the parse. capture_default_str reads
// the field at the moment of the call: the defaults shown in the help are the values `o` holds on
// entry.
void AddOptions(CLI::App& cli, SimOptions& o) {
  cli.add_option("--mode", o.mode, "PropHunt, CaptureArea, Level or HomeSmash (the open world)")
      ->check(CLI::IsMember(std::vector<std::string>{common::ToString(common::GameMode::PropHunt),
                                                     common::ToString(common::GameMode::CaptureArea),
                                                     common::ToString(common::GameMode::Level),
                                                     common::ToString(common::GameMode::HomeSmash)}))
      ->capture_default_str();
  cli.add_option("--level", o.level, "Level mode: the level the bot plays, from 1")
      ->check(CLI::Range(1, 1000));
  // Takes a value although it only sets a bool: the check lets no word but "all" through, so the
  // callback can ignore its argument. The starting level stays in o.level.
  cli.add_option_function<std::string>(
         "--levels", [&o](const std::string&) { o.allLevels = true; },
         "Level mode: 'all' plays every level from --level on")
      ->check(CLI::IsMember(std::vector<std::string>{"all"}));
  // The custom room screen offers 2 to 10 players, and the fallback room holds 10.
  cli.add_option("--players", o.players, "bots per room")
      ->check(CLI::Range(2, 10))
      ->capture_default_str();
  cli.add_option("--rooms", o.rooms, "rooms played at once")
      ->check(CLI::Range(1, 1000))
      ->capture_default_str();
  // The custom room screen's drop-downs: 1 to 10 rounds of 1 to 5 minutes.
  cli.add_option("--rounds", o.rounds, "rounds per match")
      ->check(CLI::Range(1, 10))
      ->capture_default_str();
  cli.add_option("--round-minutes", o.roundMinutes, "minutes per round, hiding phase not counted")
      ->check(CLI::Range(1, 5))
      ->capture_default_str();
  cli.add_option("--matches", o.matches, "matches per room before stopping, rematches included")
      ->check(CLI::Range(1, 100))
      ->capture_default_str();
  cli.add_option("--seed", o.seed,
                 "seed of every random choice (embedded server runs replay exactly)")
      ->capture_default_str();
  cli.add_option("--latency-ms", o.latencyMs, "one-way latency of the embedded server's network")
      ->check(CLI::Range(0.0, 5000.0));
  // The field's default of -1 lies outside this range on purpose of meaning: it stands for "not
  // given", while 0 is a real setting that makes the taps coincide.
  cli.add_option("--join-within-ms", o.joinWithinMs,
                 "the bots after the first tap their last join step together, within this many "
                 "milliseconds")
      ->check(CLI::Range(0.0, 60000.0));
  cli.add_option("--loss", o.loss,
                 "share of unreliable packets lost on the embedded server's network")
      ->check(CLI::Range(0.0, 1.0));
  cli.add_option("--jitter-ms", o.jitterMs,
                 "extra one-way delay of each packet, uniform up to this, on the embedded server's "
                 "network")
      ->check(CLI::Range(0.0, 5000.0));
  // The range starts at 1 while the field starts at 0, so `threads > 0` tells that the option was
  // given.
  cli.add_option("--threads", o.threads,
                 "play each room on an embedded server of its own, on this many worker threads")
      ->check(CLI::Range(1, 256));
  // The upper bound of 8 is what fits beside the smallest room: 2 players and 8 rogues make 10.
  // Validate checks the actual sum.
  cli.add_option("--rogue", o.rogue,
                 "hostile clients per room: forged, oversized and flooding traffic; any effect on "
                 "an honest client fails the run")
      ->check(CLI::Range(0, 8));
  cli.add_flag("--churn", o.churn,
               "in each room's first round: a player leaves (and maybe comes back), the master "
               "leaves, a phone is paused for a few seconds");
  cli.add_option("--game-servers", o.gameServers,
                 "the embedded server as a master with this many game servers holding the rooms")
      ->check(CLI::Range(0, 16));
  cli.add_option("--server", o.server,
                 "a prophunt-server at HOST:PORT instead of the embedded server");
  cli.add_option("--json", o.json, "write one JSON line per thing a client saw to FILE");
  cli.add_flag("--realtime", o.realtime, "run at wall-clock pace");
  cli.add_option("--speed", o.speed,
                 "simulated seconds per wall second, 0 = as fast as possible "
                 "(default 0 on the embedded server, 20 with --server)")
      ->check(CLI::Range(0.0, 100000.0));
  cli.add_option("--frame-ms", o.frameMs, "simulated milliseconds per client frame")
      ->check(CLI::Range(5, 200))
      ->capture_default_str();
  cli.add_option("--physics-step-ms", o.physicsStepMs,
                 "each bot App's fixed physics step (0: the engine's own)")
      ->check(CLI::Range(0, 200))
      ->capture_default_str();
  // The leading "!" makes the flag store false when it is given; left out, the field keeps its
  // default of true.
  cli.add_flag("!--no-story", o.story, "print no story lines");
  cli.add_flag("!--no-progress", o.progress, "draw no progress bar");
}

// Returns the message of the first rule broken, so one call reports one problem. It relies on the
// parser for the single ranges and looks only at what they cannot see.
std::string Validate(const SimOptions& o, int regionCount) {
  if (!o.server.empty()) {
    if (const auto address = room::ParseHostPort(o.server); !address)
      return fmt::format("--server {}: expected HOST:PORT: {}", o.server, address.error());
    if (o.threads > 0) return "--threads plays rooms on embedded servers, not on --server";
    // Compares values, not whether the options were typed: an explicit --latency-ms 0 passes with
    // --server.
    if (o.latencyMs > 0 || o.loss > 0 || o.jitterMs > 0)
      return "--latency-ms, --jitter-ms and --loss shape the embedded server's network; a real "
             "server's network is the real one";
  }
  if (o.gameServers > 0 && !o.server.empty())
    return "--game-servers runs them beside the embedded server, not on --server";
  if (o.gameServers > 0 && o.rogue > 0) return "--rogue talks to one server, not to game servers";
  // --speed 1 passes beside --realtime because both mean the same pace.
  if (o.realtime && o.speed && *o.speed != 1.0)
    return "--realtime and --speed contradict each other";
  if (regionCount < 1) return "the menu offers no region to connect to";
  if (o.threads > 0 && !o.json.empty()) return "--threads writes no JSON lines";
  // Rogues take places in the same room as the bots: 6 players and 4 rogues make 10 and pass, 6
  // and 5 make 11 and are refused. The limit is applied to custom rooms too.
  if (o.rogue > 0 && o.players + o.rogue > kFallbackRoomSize)
    return fmt::format("--players {} and --rogue {} do not fit in one room of {}", o.players,
                       o.rogue, kFallbackRoomSize);
  if (o.churn && (o.players < 2 || o.mode == "Level"))
    return "--churn needs a match of two players or more";
  // Threaded rooms each have a server to themselves, so they cannot meet.
  if (o.threads > 0) return {};
  // Each room gets a region of its own; rooms beyond the region list share one, which keeps
  // them apart only when they fill their room (a full room takes no random joiner) or are
  // custom rooms joined by name.
  if (o.rooms > regionCount && !o.CustomRoom() && o.players < kFallbackRoomSize)
    return fmt::format(
        "--rooms {} exceeds the {} regions of the menu: rooms sharing a region join at random "
        "into each other unless each fills its room (--players {}) or is a custom room "
        "(--rounds or --round-minutes other than 4 and 3)",
        o.rooms, regionCount, kFallbackRoomSize);
  // With 5 regions, 8 rooms of 6 players at the default 4 rounds of 3 minutes are refused above.
  // The same 8 rooms get here with 10 players each, or with --rounds 5, which makes them custom
  // rooms.
  return {};
}

}  // namespace sim
