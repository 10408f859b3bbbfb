/*
 * Keeps the blocking directory calls on one background thread, while other threads exchange data
 * with it through fields guarded by mutex_. For a game server, Report folds changes into rooms_
 * and Loop publishes the whole state from there. For a master, Loop works through queued claims
 * and timed reads, and the results wait in answers_ and reads_ until Apply passes them to the room
 * server. Loop releases the mutex around each directory call and takes it back before touching
 * shared fields.
 */
#include "server/directory_link.h"

#include <chrono>

#include <spdlog/spdlog.h>

namespace prophunt_server {

namespace {

// Steady time has an arbitrary origin but never runs backwards, so a change to the wall clock
// cannot shift a heartbeat or a poll.
double Seconds() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

}  // namespace

DirectoryLink::DirectoryLink(std::shared_ptr<Directory> directory, const DirectoryTiming& timing,
                             std::optional<GameServer> game, double claim_ttl_s)
    : directory_(std::move(directory)),
      timing_(timing),
      game_(std::move(game)),
      claim_ttl_s_(claim_ttl_s),
      view_(timing.grace_s) {
  // Started in the body, once every member exists, because Loop uses them at once.
  thread_ = std::thread([this] { Loop(); });
}

DirectoryLink::~DirectoryLink() {
  Stop();
}

void DirectoryLink::Stop() {
  {
    std::lock_guard lock(mutex_);
    // A second call, such as the destructor's after an explicit Stop, finds the thread already
    // joined and returns here.
    if (stopping_ && !thread_.joinable()) return;
    stopping_ = true;
  }
  wake_.notify_all();
  if (thread_.joinable()) thread_.join();
}

void DirectoryLink::Report(const room::GameServerReport& report) {
  {
    std::lock_guard lock(mutex_);
    // A report holds just the rooms that changed, while Publish writes the full state, so it is
    // folded in rather than assigned.
    FoldReport(rooms_, report);
    clients_ = report.clients;
    changed_ = true;
  }
  wake_.notify_all();
}

void DirectoryLink::Claim(uint64_t ticket, const std::string& region,
                          const std::string& app_version, const std::string& name) {
  {
    std::lock_guard lock(mutex_);
    asks_.push_back(ClaimAsk{ticket, region, app_version, name});
  }
  wake_.notify_all();
}

void DirectoryLink::Failed(const std::string& error) {
  errors_.fetch_add(1, std::memory_order_relaxed);
  // A master says so from Apply, where it knows what it still lists.
  if (game_ && !link_down_) spdlog::warn("room directory unreachable: {}", error);
  link_down_ = true;
}

void DirectoryLink::Succeeded() {
  if (game_ && link_down_) spdlog::info("room directory reachable again; game server {} registered", game_->id);
  link_down_ = false;
}

void DirectoryLink::Loop() {
  PublishSchedule schedule(timing_);
  double next_poll = 0;
  std::unique_lock lock(mutex_);
  while (!stopping_) {
    const double now = Seconds();
    if (game_) {
      if (changed_) schedule.Changed();
      // Cleared under the lock before the write: a Report that arrives during the unlocked Publish
      // sets it again and leads to another write.
      changed_ = false;
      if (schedule.Due(now)) {
        // Copied under the lock so that Publish can run without it.
        GameServerState state{game_->id,       game_->address,     clients_, {},
                              game_->instance, game_->max_clients};
        for (const auto& [key, room] : rooms_) state.rooms.push_back(room);
        lock.unlock();
        std::string error;
        const bool ok = directory_->Publish(state, timing_.ttl_s, &error);
        ok ? Succeeded() : Failed(error);
        schedule.Tried(now, ok);
        lock.lock();
        continue;
      }
      wake_.wait_for(lock, std::chrono::duration<double>(schedule.NextDue() - now));
      continue;
    }
    // Claims go one per pass and ahead of polling, so a due read waits until the queue is empty.
    if (!asks_.empty()) {
      ClaimAsk ask = std::move(asks_.front());
      asks_.pop_front();
      lock.unlock();
      std::string error;
      const room::NameClaim claim =
          directory_->ClaimName(ask.region, ask.app_version, ask.name, claim_ttl_s_, &error);
      if (claim == room::NameClaim::Unavailable) Failed(error);
      lock.lock();
      // Unavailable is queued like any other outcome, so the ticket still gets an answer.
      answers_.emplace_back(ask.ticket, claim);
      if (claim == room::NameClaim::Unavailable) last_error_ = error;
      continue;
    }
    if (now >= next_poll) {
      lock.unlock();
      std::string error;
      auto read = directory_->ReadAll(&error);
      if (!read) Failed(error);
      lock.lock();
      if (!read) last_error_ = error;
      // A failed read is queued too, as nullopt: view_ needs it to notice the outage and measure
      // the grace period.
      reads_.push_back(std::move(read));
      // Counted from the start of the pass: with poll_s 0.5, a read begun at 10.0 that takes 0.2 s
      // is followed by one at 10.5.
      next_poll = now + timing_.poll_s;
      continue;
    }
    wake_.wait_for(lock, std::chrono::duration<double>(next_poll - now));
  }
  if (game_) {
    lock.unlock();
    std::string error;
    if (!directory_->Withdraw(game_->id, &error)) Failed(error);
  }
}

void DirectoryLink::Apply(room::Server& server, double now) {
  std::vector<std::optional<std::vector<GameServerState>>> reads;
  std::vector<std::pair<uint64_t, room::NameClaim>> answers;
  std::string error;
  {
    std::lock_guard lock(mutex_);
    if (reads_.empty() && answers_.empty()) return;
    // Swapped out so that the room server is called without the lock and the link thread need not
    // wait for it.
    reads.swap(reads_);
    answers.swap(answers_);
    error = last_error_;
  }
  for (const auto& read : reads) {
    DirectoryView::Changes changes = view_.Update(read, now);
    switch (changes.event) {
      case DirectoryView::Event::OutageBegan:
        spdlog::warn("room directory unreachable: {}; listing the {} game servers last read for "
                     "{} s",
                     error, view_.game_servers(), timing_.grace_s);
        break;
      case DirectoryView::Event::GraceRanOut:
        spdlog::warn("room directory still unreachable: dropping {} game servers it cannot confirm",
                     changes.dropped.size());
        break;
      case DirectoryView::Event::OutageEnded:
        spdlog::info("room directory reachable again: {} game servers", view_.game_servers());
        break;
      case DirectoryView::Event::None:
        break;
    }
    // Reports go last, so a game server added by this read is known before its rooms are applied.
    for (uint32_t id : changes.dropped) server.DropGameServer(id);
    for (const room::GameServerAddress& added : changes.added) server.AddGameServer(added);
    for (const room::GameServerReport& report : changes.reports) server.ApplyReport(report);
  }
  for (const auto& [ticket, claim] : answers) server.RoomNameClaimed(ticket, claim);
}

}  // namespace prophunt_server
