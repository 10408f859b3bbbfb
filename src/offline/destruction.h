#pragma once
// Counts an item toward the level: registers it with the scene manager before its first frame
// and reports it when it is demolished.
#include "data/item_id.h"
#include "platform/engine/component.h"

namespace offline {

class destruction : public engine::Component {
 public:
  data::ItemId itemsId = data::ItemId::bottle;

  void Start() override;
  // After a demolition: the count falls, the completion check runs, then the objective list.
  void Crushing();
};

}  // namespace offline
