#pragma once
// Watches one bot's App read-only and reports what its player saw: every room event received
// (after the match controller handled it), the match screens' notices, panels, kill-feed
// lines, score messages, result screens, its own spawns, and its controller's records and
// round list whenever they change. At each consistency point (a player-list broadcast, a round
// end) it hands a snapshot to the consistency check.
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/engine/game_object.h"
#include "platform/engine/object.h"
#include "platform/room/client.h"
#include "sim/seen.h"

namespace engine {
class App;
}
namespace match {
class NetworkManager;
}

namespace sim {

// A client's state at a consistency point: right after it handled event `code` from `sender`,
// the `ordinal`-th event it received from that sender among those every room member receives
// (codes 1, 2, 3, 4 and 7).
struct SyncPoint {
  double t = 0;
  int32_t sender = 0;
  uint64_t ordinal = 0;
  uint8_t code = 0;
  std::string payloadKey;  // the payload's exact text, to recognise one broadcast
  std::vector<RecordView> records;
  // The master's own player list came back to it after it had listed more players or applied
  // a death since: its records are newer than that broadcast, which is what the others hold
  // at this point (as they keep it: the room's members, scores 0).
  std::optional<std::vector<RecordView>> sent;
  RoundsView rounds;
  // False before the client has heard a round start or the master's round list: one who joins
  // during a round may get another player list before the list of rounds that answers its own
  // arrival, and holds no rounds to compare until then.
  bool roundsTold = true;
  // The master's own point while a round it has closed is still on its way to the room: it
  // holds the closed round's entry, which the others get after this point; the round's list is
  // compared at the round's end, as it stood at the close.
  bool closeOnItsWay = false;
};

std::vector<RecordView> RecordsOf(const match::NetworkManager& m);
RoundsView RoundsOf(const match::NetworkManager& m);

class Observer : public room::ClientListener {
 public:
  using SyncHandler = std::function<void(int room, int32_t client, const SyncPoint&)>;

  // `sink` and `sync` are borrowed and outlive the observer. Starts listening at once.
  Observer(engine::App& app, int room, SeenSink* sink, SyncHandler sync);
  ~Observer() override;
  Observer(const Observer&) = delete;
  Observer& operator=(const Observer&) = delete;

  // Reads the screens after a frame.
  void Poll();

  int GameResults() const { return gameResults_; }
  int RoundResults() const { return roundResults_; }
  bool InMatch() const;  // the match scene's controller is running
  int32_t Actor() const;

  void OnEvent(const room::EventData& event) override;
  void OnPlayerEnteredRoom(const room::Player&) override { Poll(); }
  void OnPlayerLeftRoom(const room::Player&) override { Poll(); }
  void OnMasterClientSwitched(const room::Player&) override { Poll(); }
  void OnLeftRoom() override { Poll(); }

 private:
  struct Watched {
    engine::Ref<engine::GameObject> object;
    bool shown = false;
  };
  void Emit(SeenWhat what);
  void ResetScene(match::NetworkManager* m);
  void PollFeed();
  void PollPanels(match::NetworkManager& m);
  PanelSeen Panel(match::NetworkManager& m, engine::GameObject& object, bool shown) const;
  void Relisten();
  // The records of a player-list broadcast as a client keeps them, scores 0.
  std::vector<RecordView> BroadcastRecords(const room::EventData& event) const;

  engine::App& app_;
  int room_;
  SeenSink* sink_;
  SyncHandler sync_;

  engine::Ref<match::NetworkManager> manager_;
  std::vector<Watched> panels_;
  std::vector<engine::Ref<engine::GameObject>> feedSeen_;
  bool noticeShown_ = false;
  std::string notice_;
  bool scoreShown_ = false;
  std::string score_;
  bool scoreAgain_ = false;  // an event just named this client in a score message
  std::vector<RecordView> records_;
  RoundsView rounds_;
  bool roundsTold_ = false;
  int32_t endingHeardRound_ = -1;  // the round of the last round end this client handled
  engine::Ref<engine::GameObject> spawned_;
  std::map<int32_t, uint64_t> ordinals_;  // per sender
  int gameResults_ = 0;
  int roundResults_ = 0;
};

}  // namespace sim
