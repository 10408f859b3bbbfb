/*
 * Detects shots by comparing the clip count between frames, then runs one countdown that drives
 * both the flash and the recoil offset.
 */
#include "platform/kits/muzzle_flash.h"

#include "platform/engine/app.h"
#include "platform/engine/game_object.h"
#include "platform/kits/weapon_behavior.h"

namespace kits {

void MuzzleFlash::Update() {
  if (viewModel && !rest_taken_) {
    // Taken once, so each kick is measured from the same rest position and offsets cannot add up.
    rest_ = viewModel->transform().localPosition;
    rest_taken_ = true;
  }
  const auto* weapon = gameObject().GetComponent<WeaponBehavior>();
  if (weapon) {
    // Fewer rounds in the clip than last frame: a shot (a reload only ever adds).
    if (last_bullets_ >= 0 && weapon->bulletsLeft < last_bullets_) left_ = seconds;
    last_bullets_ = weapon->bulletsLeft;
  }
  if (left_ > 0) left_ -= app().DeltaTime();
  const bool on = left_ > 0;
  if (flash && flash->ActiveSelf() != on) flash->SetActive(on);
  if (viewModel && rest_taken_)
    viewModel->transform().localPosition =
        rest_ - engine::Vector3(0, 0, on && seconds > 0 ? kick * left_ / seconds : 0.0f);
}

void MuzzleFlash::OnDisable() {
  left_ = 0;
  // Forgetting the count keeps a change made while disabled from looking like a shot.
  last_bullets_ = -1;
  if (flash) flash->SetActive(false);
}

}  // namespace kits
