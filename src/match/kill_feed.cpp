/*
 * Adds lines to the kill feed and takes each away again when its time is up. KillFeed registers
 * itself in Awake, and other code reaches it through Instance(). Both kinds of line go through
 * AddLine, which creates the object from a template, after which its KillListing fills in the two
 * texts.
 */
#include "match/kill_feed.h"

#include "platform/engine/app.h"
#include "platform/engine/game_object.h"
#include "platform/engine/log.h"
#include "platform/engine/world.h"

namespace match {

namespace {
constexpr double kLineLifetime = 10.0;  // seconds of game time

struct KillFeedStatics {
  engine::Ref<KillFeed> instance;
};
}  // namespace

void KillListing::SetKillFeed(const std::string& killerName, const std::string& killedName) {
  if (killerDisplay) killerDisplay->SetText(killerName);
  if (killedDisplay) killedDisplay->SetText(killedName);
}

// Uses the same two texts as a kill: the player takes the killer's place, the message the killed
// one's.
void KillListing::SetJoinLeaveRoom(const std::string& playerName, const std::string& msg) {
  if (killerDisplay) killerDisplay->SetText(playerName);
  if (killedDisplay) killedDisplay->SetText(msg);
}

// From the moment the line is made, not from its first frame.
void KillListing::Awake() {
  StartCoroutine(RemoveLater());
}

engine::Routine KillListing::RemoveLater() {
  co_await engine::Seconds(kLineLifetime);
  // Removes the whole line object, this component included, so it has to be the last step.
  app().Objects().Destroy(&gameObject());
}

KillFeed* KillFeed::Instance() {
  // Null until a feed has run Awake, so callers must test the result.
  return engine::App::Current().State<KillFeedStatics>().instance.Get();
}

void KillFeed::Awake() {
  // A feed that awakes later takes the place of the earlier one.
  app().State<KillFeedStatics>().instance = this;
}

KillListing* KillFeed::AddLine(const std::string& line_template) {
  engine::Ref<engine::GameObject> line = app().Objects().Instantiate(
      line_template, transform().Position(), engine::IdentityRotation(), &transform());
  if (!line) return nullptr;
  line->transform().SetAsFirstSibling();
  KillListing* listing = line->GetComponent<KillListing>();
  if (!listing) engine::LogError("KillFeed: template '{}' has no KillListing", line_template);
  return listing;
}

void KillFeed::AddNewKillListing(const std::string& killer, const std::string& killed) {
  if (KillListing* l = AddLine(killListingTemplate)) l->SetKillFeed(killer, killed);
}

void KillFeed::AddNewJoinLeaveListing(const std::string& playerName, const std::string& msg) {
  if (KillListing* l = AddLine(joinLeaveTemplate)) l->SetJoinLeaveRoom(playerName, msg);
}

}  // namespace match
