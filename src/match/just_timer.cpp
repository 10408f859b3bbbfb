/*
 * Shows one value per call; the counting down is left to the caller.
 */
#include "match/just_timer.h"

#include "match/text_format.h"
#include "platform/engine/game_object.h"

namespace match {

void JustTimer::timer(int waitTime) {
  gameObject().SetActive(true);
  if (timeShow) timeShow->SetText(MinutesSeconds(waitTime));
}

}  // namespace match
