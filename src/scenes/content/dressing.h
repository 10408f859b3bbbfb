#pragma once
// The look of the player objects: a prop shows its disguise's model; a hunter is a figure
// holding its gun, posed by its motion and gun, and sees its gun in first person with a muzzle
// flash on each shot and the scene's "HitMarker" image flashing on hits.
#include "players/templates.h"

namespace scenes::content {

// Sets `config`'s dressProp and dressHunter.
void DressPlayers(players::TemplateConfig& config);

}  // namespace scenes::content
