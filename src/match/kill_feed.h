#pragma once
// The kill feed of a match scene: one line per kill, join and leave, newest on top, each line
// gone 10 s after it was added.
#include <string>

#include "platform/engine/component.h"
#include "platform/engine/object.h"
#include "platform/engine/routine.h"
#include "platform/engine/ui/text.h"

namespace match {

class KillListing : public engine::Component {
 public:
  engine::Ref<engine::Text> killerDisplay;
  engine::Ref<engine::Text> killedDisplay;

  void SetKillFeed(const std::string& killerName, const std::string& killedName);
  void SetJoinLeaveRoom(const std::string& playerName, const std::string& msg);

  void Awake() override;

 private:
  engine::Routine RemoveLater();
};

class KillFeed : public engine::Component {
 public:
  std::string killListingTemplate;  // a line with a KillListing
  std::string joinLeaveTemplate;

  // The feed of the current scene (per App), or null.
  static KillFeed* Instance();

  void AddNewKillListing(const std::string& killer, const std::string& killed);
  void AddNewJoinLeaveListing(const std::string& playerName, const std::string& msg);

  void Awake() override;

 private:
  KillListing* AddLine(const std::string& line_template);
};

}  // namespace match
