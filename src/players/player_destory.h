#pragma once
// PlayerDestory: the out-of-zone meter of Capture Area, on the owner's copy of a prop. It fills
// while the prop is outside every zone tagged "TimeStoper" and drains inside one; when it is
// full the prop dies of a time-out (PlayerProp::TimeOut), once. Zones are trigger volumes.
#include "platform/engine/component.h"
#include "platform/engine/object.h"
#include "platform/engine/routine.h"
#include "platform/engine/ui/image.h"

namespace players {

class PlayerNetwork;

inline constexpr const char* kTimeStoperTag = "TimeStoper";

class PlayerDestory : public engine::Component {
 public:
  float regainMult = 0.05f;  // the fill changes by frame time / regainMult per frame
  engine::Ref<engine::Image> _stayUI;
  bool isTimeStop = false;

  float Fill() const { return fill_; }

  void Awake() override;
  void OnEnable() override;
  void OnDestroy() override;
  void Update() override;
  void OnTriggerEnter(engine::Collider& other) override;
  void OnTriggerExit(engine::Collider& other) override;

 private:
  bool IsMine() const;
  engine::Routine TimeOutRoutine();
  engine::Ref<PlayerNetwork> network_;
  float fill_ = 0;
};

}  // namespace players
