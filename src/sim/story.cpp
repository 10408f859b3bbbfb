/*
 * Turns what the clients saw into timestamped text lines and draws a progress bar on standard
 * error. Take passes divergences from every client, then drops whatever doesn't come from the
 * room's narrator, so an event seen on many screens is told once. A room without a narrator
 * therefore tells only its divergences. Story text goes through Line, whose hook runs first and
 * can wipe the bar.
 */
#include "sim/story.h"

#include <unistd.h>

#include <algorithm>
#include <cmath>

#include <fmt/format.h>

namespace sim {

std::string Stamp(double seconds) {
  // Works in whole tenths, cut rather than rounded: 75.25 s gives 752, printed as 01:15.2. The
  // small addend keeps a time that floating point left just under a tenth from dropping to the one
  // before.
  const auto tenths = static_cast<int64_t>(std::floor(std::max(0.0, seconds) * 10.0 + 1e-6));
  return fmt::format("{:02}:{:02}.{}", tenths / 600, (tenths / 10) % 60, tenths % 10);
}

void Story::Line(double t, int room, const std::string& text) {
  if (beforeLine_) beforeLine_();
  if (rooms_ > 1 && room > 0)
    out_ << fmt::format("[{}] room {}: {}\n", Stamp(t), room, text);
  else
    out_ << fmt::format("[{}] {}\n", Stamp(t), text);
  out_.flush();
}

void Story::Say(double t, int room, const std::string& text) {
  Line(t, room, text);
}

void Story::Take(const Seen& seen) {
  if (const auto* d = std::get_if<DivergenceSeen>(&seen.what)) {
    if (d->master == 0)  // against the room's members, not a master
      Line(seen.t, seen.room,
           fmt::format("DIVERGENCE at a {}: client {}: {}", d->at, seen.client, d->detail));
    else
      Line(seen.t, seen.room,
           fmt::format("DIVERGENCE at a {}: client {} against master {}: {}", d->at, seen.client,
                       d->master, d->detail));
    return;
  }
  auto narrator = narrators_.find(seen.room);
  if (narrator == narrators_.end() || narrator->second != seen.client) return;
  if (const auto* f = std::get_if<FeedSeen>(&seen.what)) {
    // rfind from position 0 is a prefix test. Such a right side brings its own leading space and
    // verb, so the two halves join without a separator.
    if (f->right.rfind(" join", 0) == 0 || f->right.rfind(" left", 0) == 0)
      Line(seen.t, seen.room, f->left + f->right);
    else if (f->left.empty())
      Line(seen.t, seen.room, fmt::format("{} is out", f->right));
    else
      Line(seen.t, seen.room, fmt::format("{} got {}", f->left, f->right));
  } else if (const auto* n = std::get_if<NoticeSeen>(&seen.what)) {
    Line(seen.t, seen.room, fmt::format("notice: {}", n->text));
  } else if (const auto* r = std::get_if<ResultSeen>(&seen.what)) {
    if (r->game) {
      // The next match counts its rounds from 1 again.
      rounds_[seen.room] = 0;
      Line(seen.t, seen.room,
           r->winner == "draw" ? std::string("game over: a draw")
                               : fmt::format("game over: {} wins the match", r->winner));
    } else {
      const int n = ++rounds_[seen.room];
      Line(seen.t, seen.room,
           fmt::format(
               "round {} over: \"{}\" on the screen of client {}; round wins red {} : blue {}", n,
               r->heading, seen.client, r->red, r->blue));
    }
  } else if (const auto* p = std::get_if<PanelSeen>(&seen.what)) {
    if (p->name != "Leaderboard" || !p->shown) return;
    // The last column is the prop time in Prop Hunt and the deaths in Capture Area.
    Line(seen.t, seen.room, "leaderboard (name | score | kills | prop time or deaths):");
    for (const std::string& row : p->redRows) Line(seen.t, seen.room, "  red   " + row);
    for (const std::string& row : p->blueRows) Line(seen.t, seen.room, "  blue  " + row);
  }
}

Progress::Progress(bool enabled) : enabled_(enabled && isatty(STDERR_FILENO)) {}

void Progress::Update(double fraction, double simulated, double wall) {
  // Since lastWall_ starts at -1, the first update draws even at wall time 0; later ones wait a
  // quarter of a second.
  if (!enabled_ || wall - lastWall_ < 0.25) return;
  lastWall_ = wall;
  // Without the clamp a fraction above 1 would make the padding length below negative, which as a
  // string size is huge.
  fraction = std::clamp(fraction, 0.0, 1.0);
  constexpr int kWidth = 30;
  const int filled = static_cast<int>(fraction * kWidth);
  // The carriage return goes back to the line's start, and the closing escape erases what a longer
  // earlier text left behind.
  std::fprintf(stderr, "\r[%s%s] %3d%%  %s simulated in %.1f s\033[K",
               std::string(filled, '#').c_str(), std::string(kWidth - filled, ' ').c_str(),
               static_cast<int>(fraction * 100), Stamp(simulated).c_str(), wall);
  std::fflush(stderr);
  drawn_ = true;
}

void Progress::Clear() {
  if (!drawn_) return;
  std::fprintf(stderr, "\r\033[K");
  std::fflush(stderr);
  drawn_ = false;
  // Lets the next Update redraw at once instead of waiting out the quarter second.
  lastWall_ = -1;
}

}  // namespace sim
