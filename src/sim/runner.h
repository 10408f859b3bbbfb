#pragma once
// One simulator run: R rooms of N bot Apps in this process, all on one room server (the
// embedded one in virtual time, or a prophunt-server over ENet), stepped frame by frame on one
// clock. Every bot goes through the real menu scene into the real match scene; what each
// client sees goes to the story, the JSON lines and the consistency check.
//
// Determinism: with the embedded server every random choice (bot names and timing, App
// generators, the network's loss) comes from --seed and the order of frames is fixed, so a
// seed replays exactly.
#include <cstdint>
#include <fstream>
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "platform/base/random.h"
#include "sim/churn.h"
#include "sim/consistency.h"
#include "sim/options.h"
#include "sim/story.h"

namespace engine {
class App;
}
namespace room {
class EmbeddedServer;
struct RoomSnapshot;
}

namespace studio {
class StudioService;
}

namespace sim {

class Bot;
class EmbeddedGameServers;
class Observer;
struct RogueFigures;

// Exit statuses of a run.
inline constexpr int kExitOk = 0;
inline constexpr int kExitDivergence = 1;
inline constexpr int kExitUsage = 2;
inline constexpr int kExitUnfinished = 3;  // a room never reached or never finished its matches

class Runner {
 public:
  // `story` is borrowed; JSON lines go to `json` when given, else to the file of options.json.
  Runner(SimOptions options, std::ostream& story, std::ostream* json = nullptr);
  ~Runner();
  Runner(const Runner&) = delete;
  Runner& operator=(const Runner&) = delete;

  // Builds the server connection and every bot App. "" or why the run cannot start.
  std::string Start();
  // One frame of every App. False once every room has played its matches or failed.
  bool Step();
  // Prints the summary; the exit status.
  int Finish();
  // Start, Step at the chosen pace until done, Finish.
  int Run();

  double Now() const { return now_; }
  double ExpectedSeconds() const;  // of the whole run, for progress
  double Progress() const;         // 0..1

  // What a run leaves to look at (tests, benchmarks).
  int Rooms() const { return options_.rooms; }
  int Players() const { return options_.players; }
  engine::App& App(int room, int index);  // room 1-based, index 0-based
  const ConsistencyChecker& Checker() const { return checker_; }
  // The rooms with their members as the embedded server (or its game servers) holds them;
  // empty against a real server.
  std::vector<room::RoomSnapshot> ServerRooms() const;
  // Shots the hunter bots of `room` fired (0: every room).
  int Shots(int room = 0) const;
  uint64_t JsonLines() const { return jsonLines_; }
  const std::vector<std::string>& Failures() const { return failures_; }
  // What room `room`'s rogues sent and achieved; null without --rogue.
  const RogueFigures* Rogues(int room) const;
  // Plays `steps` in room `room` in place of its seeded churn (call after Start).
  void SetChurn(int room, std::vector<ChurnStep> steps);
  // Also hands every reported Seen to `tap` (figures of a run, see threads.h).
  void SetTap(std::function<void(const Seen&)> tap) { tap_ = std::move(tap); }

 private:
  struct Device;
  struct RoomRun;
  class Fanout;

  bool RoomDone(int room) const;
  void Gate();
  void CheckRooms();
  // What the rogues of each room (--rogue) achieved.
  void CheckRogues();
  // Each client's records against the members of the room it is in.
  void CheckMembers();
  // The leaves and pauses of --churn that are due.
  void Churn();
  void ChurnStepNow(RoomRun& room, const ChurnStep& step);
  void MakeDevice(int room, int index, const std::string& name, const std::string& regionName,
                  bool returning);

  SimOptions options_;
  std::ostream& storyOut_;
  std::ostream* json_;
  std::ofstream jsonFile_;
  Story story_;
  std::unique_ptr<Fanout> fanout_;
  std::function<void(const Seen&)> tap_;
  ConsistencyChecker checker_;
  std::unique_ptr<room::EmbeddedServer> embedded_;
  std::unique_ptr<EmbeddedGameServers> gameServers_;  // --game-servers: the rooms live there
  std::unique_ptr<studio::StudioService> studio_;  // the adverts and configuration the bots see
  std::vector<std::unique_ptr<Device>> devices_;  // room by room
  std::vector<RoomRun> rooms_;
  std::vector<std::string> failures_;
  std::vector<std::string> serverWarnings_;
  int regionCount_ = 0;
  double now_ = 0;
  double nextMemberCheck_ = 0;
  double dt_ = 0.05;
  uint64_t jsonLines_ = 0;
  engine::Rng arrivals_;  // when the others of a room pick up their phones
  double wallSeconds_ = 0;
  mutable double progress_ = 0;
  bool started_ = false;
};

}  // namespace sim
