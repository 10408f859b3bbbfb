#pragma once
// The gun shop: one gun on display at a time, paging with wrap-around, buying with cash, and
// the shown owned gun stored as the one the next game starts with ("CurrentGunNumber").
#include <string>
#include <vector>

#include "platform/engine/component.h"
#include "platform/engine/game_object.h"
#include "platform/engine/ui/text.h"

namespace menus {

class GunsSelection : public engine::Component {
 public:
  struct GunsSetting {
    int PlayerGunIndex = 0;  // weapon slot of the first-person weapon kit
    std::string gunName = "Tec-9";
    int gunCashPrice = 20000;
    engine::Ref<engine::GameObject> GunModel;
    bool Bought = false;  // the scene marks the free guns
  };

  struct MenuGUI {
    engine::Ref<engine::Text> haveCashText;
    engine::Ref<engine::Text> gunPurchaseText;
    engine::Ref<engine::GameObject> purchaseObj;
    engine::Ref<engine::GameObject> buyGunCashPopUp;
    engine::Ref<engine::GameObject> LowCashPopUp;
    engine::Ref<engine::GameObject> buyGunBtn;
    engine::Ref<engine::GameObject> starGameBtn;
    engine::Ref<engine::GameObject> Weapon;
    engine::Ref<engine::GameObject> loadingPanel;  // switched only by the scene
  };

  std::vector<GunsSetting> gunsSetting;
  MenuGUI menuGUI;
  int currentGunNumer = 0;

  void NextGun();
  void PreviousGun();
  void BuyGunWithCashPopUp();
  void BuyGunWithCash();

  void OnEnable() override;
  void Update() override;
  void OnDisable() override;

 private:
  void ShowOnly(int position);
  void WriteCash();
};

}  // namespace menus
