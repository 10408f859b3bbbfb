/*
 * Times how long this client's own player object stays inside the trigger. Entering starts a
 * coroutine and shows the wait image; leaving hides the image and stops the coroutine before it
 * can finish. A countdown that runs out plays its sound first and only then looks at who was
 * inside, so the sound needs no prop while the damage call and the score text do.
 */
#include "players/dump_player.h"

#include "match/network_manager.h"
#include "platform/engine/app.h"
#include "platform/physics/collider.h"
#include "players/player_network.h"
#include "players/player_prop.h"
#include "players/player_sync.h"

namespace players {

namespace {

// A collider of a player object whose networked object is this client's own.
bool LocalPlayerCollider(engine::Collider& c) {
  if (!c.gameObject().CompareTag(kPlayerTag)) return false;
  // IsNetworked() is tested as well because IsMine() is also true for an object that is not
  // networked.
  const auto* network = c.gameObject().GetComponentInParent<PlayerNetwork>();
  return network && network->IsNetworked() && network->IsMine();
}

void ShowWait(const engine::Ref<engine::Image>& wait, bool shown) {
  if (wait) wait->gameObject().SetActive(shown);
}

}  // namespace

void DumpPlayer::OnTriggerEnter(engine::Collider& other) {
  if (!LocalPlayerCollider(other)) return;
  StartCoroutine(DumpRoutine(engine::Ref<engine::Collider>(&other)));
  ShowWait(uiWait, true);
}

void DumpPlayer::OnTriggerExit(engine::Collider& other) {
  if (!LocalPlayerCollider(other)) return;
  ShowWait(uiWait, false);
  StopAllCoroutines();
}

engine::Routine DumpPlayer::DumpRoutine(engine::Ref<engine::Collider> other) {
  co_await engine::Seconds(kDumpSeconds);
  if (auto* source = gameObject().GetComponent<engine::AudioSource>())
    source->PlayOneShot(audioClip);
  ShowWait(uiWait, false);
  // The collider may have been destroyed during the wait, so the reference is tested again before
  // use.
  if (!other) co_return;
  const auto* prop = other->gameObject().GetComponent<PlayerProp>();
  if (!prop) co_return;
  if (PlayerNetwork* network = NetworkAtRoot(other->gameObject()))
    network->RPC(kTakeDamageFromHunter, room::RpcTarget::All,
                 room::ValueArray{room::Value(kZoneDamage), room::Value(kDumpActor)});
  if (match::NetworkManager* m = match::NetworkManager::Instance(); m && m->ScoreState) {
    m->ScoreState->SetText(std::string("+").append(std::to_string(prop->dumpScore)).append("  score"));
    m->ScoreState->gameObject().SetActive(true);
  }
}

}  // namespace players
