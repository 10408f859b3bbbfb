/*
 * Moves a meter each frame on the owner's copy, up or down depending on a flag that the trigger
 * callbacks set, while a coroutine waits for it to fill and then times the prop out. OnEnable
 * empties the meter and clears the flag before it starts the coroutine, so a full meter from an
 * earlier use cannot end the prop at once.
 */
#include "players/player_destory.h"

#include <algorithm>

#include "match/network_manager.h"
#include "platform/engine/app.h"
#include "platform/physics/collider.h"
#include "players/player_network.h"
#include "players/player_prop.h"

namespace players {

namespace {
void ShowStayMeter(bool shown) {
  if (match::NetworkManager* m = match::NetworkManager::Instance(); m && m->stayTimeObj)
    m->stayTimeObj->SetActive(shown);
}
}  // namespace

bool PlayerDestory::IsMine() const {
  return !network_ || network_->IsMine();
}

void PlayerDestory::Awake() {
  network_ = gameObject().GetComponent<PlayerNetwork>();
  if (match::NetworkManager* m = match::NetworkManager::Instance()) _stayUI = m->stayTimeSlider;
}

void PlayerDestory::OnEnable() {
  fill_ = 0;
  isTimeStop = false;
  if (!IsMine()) return;
  if (_stayUI) _stayUI->fillAmount = 0.0f;
  ShowStayMeter(true);
  StartCoroutine(TimeOutRoutine());
}

void PlayerDestory::OnDestroy() {
  if (IsMine()) ShowStayMeter(false);
}

void PlayerDestory::Update() {
  if (!IsMine()) return;
  const float step = app().DeltaTime() / regainMult;
  // With regainMult at 0.05 a frame of 0.01 s moves the fill by 0.2, so about five such frames
  // fill it. The clamp yields exactly 1.0f at the top, which the exact comparison in
  // TimeOutRoutine relies on.
  fill_ = std::clamp(isTimeStop ? fill_ - step : fill_ + step, 0.0f, 1.0f);
  if (_stayUI) _stayUI->fillAmount = fill_;
}

void PlayerDestory::OnTriggerEnter(engine::Collider& other) {
  if (other.gameObject().CompareTag(kTimeStoperTag)) isTimeStop = true;
}

void PlayerDestory::OnTriggerExit(engine::Collider& other) {
  if (other.gameObject().CompareTag(kTimeStoperTag)) isTimeStop = false;
}

engine::Routine PlayerDestory::TimeOutRoutine() {
  while (fill_ != 1.0f) co_await engine::NextFrame();
  if (auto* prop = gameObject().GetComponent<PlayerProp>()) prop->TimeOut();
  StopAllCoroutines();
}

}  // namespace players
