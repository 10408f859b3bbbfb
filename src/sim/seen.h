#pragma once
// What one client saw, as the simulator reports it: the room events it received and what its
// screens showed. The observer produces these, the story, the JSON lines and the consistency
// check consume them.
#include <cstdint>
#include <string>
#include <variant>
#include <vector>

#include "platform/room/value.h"

namespace sim {

// One record of a client's player list.
struct RecordView {
  int32_t actor = 0;
  std::string username;
  int32_t kills = 0;
  int32_t deaths = 0;
  std::string team;  // "Hunter", "Prop" or "neutral"
  bool red = false;
  bool alive = false;
  int32_t propTime = 0;
  int32_t score = 0;
  friend bool operator==(const RecordView&, const RecordView&) = default;
};

struct RoundEntry {
  bool red = false;  // red won that round
  int32_t redScore = 0;
  int32_t blueScore = 0;
  friend bool operator==(const RoundEntry&, const RoundEntry&) = default;
};

struct RoundsView {
  int32_t current = 0;
  std::vector<RoundEntry> entries;
  friend bool operator==(const RoundsView&, const RoundsView&) = default;
};

struct EventSeen {
  uint8_t code = 0;
  int32_t sender = 0;
  room::Value payload;
};
struct NoticeSeen {
  std::string text;
};
struct PanelSeen {
  std::string name;
  bool shown = false;
  // The leaderboard's rows as shown ("name | score | kills | prop time"), red column first;
  // for the story only.
  std::vector<std::string> redRows, blueRows;
};
struct FeedSeen {
  std::string left, right;
};
struct ScoreSeen {
  std::string text;
};
struct RecordsSeen {
  std::vector<RecordView> players;
};
struct RoundsSeen {
  RoundsView rounds;
};
struct SpawnSeen {
  std::string templateName;
  std::string role;
};
struct ResultSeen {
  bool game = false;      // false: a round result
  std::string heading;    // round: the heading shown
  int red = 0, blue = 0;  // round: round wins so far as shown
  std::string winner;     // game: "red", "blue" or "draw"
};
struct DivergenceSeen {
  std::string at;      // "player list", "round end", or "room check" (against the members)
  int32_t master = 0;  // whose state this client's was compared with; 0 at a room check
  std::string detail;
};

using SeenWhat = std::variant<EventSeen, NoticeSeen, PanelSeen, FeedSeen, ScoreSeen, RecordsSeen,
                              RoundsSeen, SpawnSeen, ResultSeen, DivergenceSeen>;

struct Seen {
  double t = 0;        // simulated seconds
  int room = 0;        // 1-based
  int32_t client = 0;  // the client's actor number
  SeenWhat what;
};

// Anything that takes what clients saw, in the order they saw it.
class SeenSink {
 public:
  virtual ~SeenSink() = default;
  virtual void Take(const Seen& seen) = 0;
};

}  // namespace sim
