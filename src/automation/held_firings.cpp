/*
 * Keeps firings in a queue for later, each stamped with the injected clock's time. Taking one
 * first discards those held too long, then hands out the oldest left.
 */
#include "automation/schedule_clock.h"

namespace kestrano::automation {

HeldFirings::HeldFirings(std::shared_ptr<const core::Clock> clock, std::chrono::minutes max_hold)
    : clock_(std::move(clock)), max_hold_(max_hold) {}

void HeldFirings::hold(Firing firing) {
  held_.push_back({std::move(firing), clock_->now()});
}

std::optional<Firing> HeldFirings::take(std::vector<std::string>* dropped) {
  const auto now = clock_->now();
  // Firings are appended as they arrive, so the oldest is in front and the first one young enough
  // ends the loop. One held for exactly max_hold_ is kept.
  while (!held_.empty() && now - held_.front().since > max_hold_) {
    if (dropped) {
      const Firing& f = held_.front().firing;
      dropped->push_back(
          format_local_minute({f.key.year, f.key.month, f.key.day, f.key.hour, f.key.minute, 0}) +
          "  " + summarize_schedule(f.entry));
    }
    held_.pop_front();
  }
  if (held_.empty()) return std::nullopt;
  // Moved out first, because pop_front destroys the element.
  Firing firing = std::move(held_.front().firing);
  held_.pop_front();
  return firing;
}

std::size_t HeldFirings::drop_all() {
  const std::size_t count = held_.size();
  held_.clear();
  return count;
}

}  // namespace kestrano::automation
