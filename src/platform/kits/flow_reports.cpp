/*
 * Keeps one unowned receiver pointer in each App's state, null until set; setting another replaces
 * it.
 */
#include "platform/kits/flow_reports.h"

#include "platform/engine/app.h"

namespace kits {

namespace {
struct FlowReceiverSlot {
  FlowReceiver* receiver = nullptr;
};
}  // namespace

void SetFlowReceiver(engine::App& app, FlowReceiver* receiver) {
  app.State<FlowReceiverSlot>().receiver = receiver;
}

FlowReceiver* GetFlowReceiver(engine::App& app) {
  return app.State<FlowReceiverSlot>().receiver;
}

}  // namespace kits
