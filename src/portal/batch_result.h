#pragma once
// What the referral and one-to-one batches take and give back.
#include <functional>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

namespace kestrano::portal {

// One item's outcome: the item as given, and the reason, empty exactly on success.
struct BatchItemResult {
  nlohmann::json item;
  bool ok = false;
  std::string reason;
};
using BatchResult = std::vector<BatchItemResult>;

// (position from 1, the item's to_member or "", ok, reason), right after each item.
using BatchProgress =
    std::function<void(int position, const std::string& to_member, bool ok, const std::string&)>;

struct BatchOptions {
  // Search, select, fill and read back, but press no submit and write no journal line; the
  // form is closed with "關閉" at the end.
  bool dry_run = false;
  // Lifts the journal's refusal of a recent identical press for this run.
  bool allow_repeat = false;
  // Asked before each item starts, never inside one: true ends the batch there, and the items
  // not started fail with STOPPED_REASON.
  std::function<bool()> should_stop = {};
};

// The reason of the items a stopped batch never started.
inline constexpr const char* STOPPED_REASON = "尚未執行：視窗已關閉";

}  // namespace kestrano::portal
