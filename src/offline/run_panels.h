#pragma once
// Steps of the panels that the offline scene managers share: pause and settings, the star effect
// told how many stars to show, the count-up of a reward, and the interstitial a moment later.
#include <functional>

#include "platform/engine/audio.h"
#include "platform/engine/game_object.h"
#include "platform/engine/routine.h"
#include "platform/engine/ui/text.h"

namespace engine {
class App;
}

namespace offline {

// The pause panel in place of the run's controls, or the controls back. Resuming also closes the
// settings panel opened from the pause panel, so the run never goes on under it.
void ShowPausePanel(bool paused);
// The settings panel opened or closed; closed while paused, it leaves the pause panel in charge
// and the run's controls hidden.
void ShowSettingsPanel(bool open, bool paused);

using StarTeller = std::function<void(engine::GameObject& effect, int stars)>;

// Tells `effect` to show `stars` (through `tell`, or else by showing its first `stars`
// children and hiding the rest), then shows it. Nothing without an effect.
void ShowStars(const engine::Ref<engine::GameObject>& effect, int stars, const StarTeller& tell);

// A counter from 0 while below `reward`: the text shows it, it grows by a whole number drawn
// from [stepMin, stepMax), `tick` (when not null) plays on `holder`'s source, one frame passes
// and it grows by 1 more. The text is left at the last value shown. `tick` is borrowed: the
// scene manager running the routine owns it.
engine::Routine CountUp(engine::App& app, engine::Ref<engine::Text> text, int reward, int stepMin,
                        int stepMax, engine::Ref<engine::GameObject> holder,
                        const engine::AudioClip* tick);

// Waits `waitTime` seconds of game time, then asks the ad manager (when there is one) for an
// interstitial.
engine::Routine loadAds(engine::App& app, int waitTime);

}  // namespace offline
