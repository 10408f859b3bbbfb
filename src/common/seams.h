#pragma once
// Every call a subsystem makes to one it does not build on (a peer or a higher layer), in one
// table; calls down the layers (the lobby switching the menu's panels) stay direct. A service
// is one of the interfaces below; its provider is a component that implements it and calls
// Provide<Service>(*this) when it is created. A caller takes Provided<Service>() and tests it
// before the call: it is null until a provider is created in the running App and again once
// that provider is destroyed (or withdrawn), so with no provider the call does nothing. The
// newest provider replaces an older one; an older one dying later changes nothing.
//
//   service            provider                        callers
//   Adverts            ads: AdsManager                 match: NetworkManager, after a match
//                                                      lobby: NetworkConnectionManager,
//                                                             LoadGameScene
//                                                      menus: MenuManager, advert buttons
//                                                      offline: hints, revive, next gun
//   MessagePopup       menus: MenuManager              data: Constants::RewardedAd
//   CashDisplay        menus: MenuManager              data: Constants::RewardedAd
//   RespawnReceiver    offline: GameManager            data: Constants::RewardedAd
//                      (every scene manager)
//   GunChangeReceiver  offline: OpenworldLevel         data: Constants::RewardedAd
//                      (the open world's guns)         players: HunterShotHit, layer-0 hits
//   PlayerNameField    lobby: NetworkConnectionManager menus: MenuManager::SavePlayerName
#include <string>
#include <type_traits>

#include "platform/engine/app.h"
#include "platform/engine/component.h"
#include "platform/engine/object.h"

namespace common {

// --- the services ------------------------------------------------------------------------------

// Interstitial and rewarded video adverts.
class Adverts {
 public:
  virtual ~Adverts() = default;
  virtual void ShowAdds() = 0;
  // A rewarded video of `type` paying `amount` when watched to its end; false when none was
  // available (the caller's own handling applies).
  virtual bool ShowRewardedAd(const std::string& type, int amount) = 0;
  // A rewarded video is ready to be shown (ask before offering a reward button).
  virtual bool IsRewardedAd() = 0;
};

// The main menu's message popup.
class MessagePopup {
 public:
  virtual ~MessagePopup() = default;
  virtual void showMessagePopUp(const std::string& heading, const std::string& text) = 0;
};

// The main menu's cash display, rewritten after the stored cash changed.
class CashDisplay {
 public:
  virtual ~CashDisplay() = default;
  virtual void RefreshCashText() = 0;
};

// The scene manager's revive of the local player.
class RespawnReceiver {
 public:
  virtual ~RespawnReceiver() = default;
  virtual void Respawn() = 0;
};

// The open world's gun progression.
class GunChangeReceiver {
 public:
  virtual ~GunChangeReceiver() = default;
  virtual void GunChange(float amount) = 0;
};

// The connection manager's refill of the online name field after a new name was saved.
class PlayerNameField {
 public:
  virtual ~PlayerNameField() = default;
  virtual void UpdatePlayreName() = 0;
};

// --- the slots ---------------------------------------------------------------------------------

// Per-App state: the provider of one service.
template <class Service>
struct SeamSlot {
  engine::Ref<engine::Component> provider;  // reads null once the provider is destroyed
  Service* service = nullptr;               // the same object, seen as the service
};

// Makes `provider` the provider of `Service` in its App.
template <class Service, class Provider>
void Provide(Provider& provider) {
  static_assert(
      std::is_base_of_v<engine::Component, Provider> && std::is_base_of_v<Service, Provider>,
      "a provider is a component implementing the service");
  SeamSlot<Service>& slot = provider.app().template State<SeamSlot<Service>>();
  slot.provider = &provider;
  slot.service = &provider;
}

// Leaves `app` without a provider of `Service`.
template <class Service>
void Withdraw(engine::App& app) {
  app.State<SeamSlot<Service>>() = SeamSlot<Service>{};
}

// The live provider of `Service` in `app`, or null.
template <class Service>
Service* Provided(engine::App& app) {
  const SeamSlot<Service>& slot = app.State<SeamSlot<Service>>();
  return slot.provider ? slot.service : nullptr;
}

// The live provider of `Service` in the running App, or null (also when no App runs).
template <class Service>
Service* Provided() {
  engine::App* app = engine::App::CurrentOrNull();
  return app ? Provided<Service>(*app) : nullptr;
}

}  // namespace common
