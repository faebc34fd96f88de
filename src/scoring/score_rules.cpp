/*
 * Maps a single figure to points, one function per metric and rule set. The functions keep no
 * state, and an absent figure gives an absent score rather than 0, so that "no data" stays
 * distinct from "no points". Most of them pass a list of thresholds to first_tier, some after
 * dividing by SIX_MONTH_WEEKS to get a weekly average.
 */
#include "scoring/score_rules.h"

#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <utility>

#include "scoring/traffic_stats.h"

namespace kestrano::scoring {
namespace {

using Tier = std::pair<double, int>;  // threshold reached -> points

// Points of the first tier, from the top, that `x` reaches; 0 when none.
int first_tier(double x, std::initializer_list<Tier> tiers) {
  // The first match wins, so tiers must be listed from the highest threshold down; in ascending
  // order a high figure would stop at the lowest tier.
  for (const auto& [threshold, points] : tiers) {
    if (x >= threshold) return points;
  }
  return 0;
}

// The tiered step of the legacy table: null stays null, negatives count as 0.
std::optional<int> legacy_tiers(std::optional<double> figure, std::initializer_list<Tier> tiers) {
  if (!figure) return std::nullopt;
  return first_tier(std::max(0.0, *figure), tiers);
}

}  // namespace

std::optional<int> score_attendance(std::optional<double> figure) {
  if (!figure) return std::nullopt;
  // A figure of 90 misses 96 but reaches 88 and gets 5; below 88 it gets 0.
  return first_tier(std::max(0.0, *figure), {{96, 10}, {88, 5}});
}

std::optional<int> score_training(std::optional<double> figure) {
  if (!figure) return std::nullopt;
  const double u = std::max(0.0, *figure);
  if (u <= 0) return 0;
  // The comparison is strict: an average of exactly 0.5 still gets 5, as does any smaller positive
  // figure.
  return u / SIX_MONTH_WEEKS > 0.5 ? 10 : 5;
}

std::optional<int> score_one_to_one(std::optional<double> figure) {
  if (!figure) return std::nullopt;
  // Negative figures need no clamp here, because the lowest threshold is above 0.
  return first_tier(*figure / SIX_MONTH_WEEKS, {{1, 20}, {0.75, 15}, {0.5, 10}, {0.25, 5}});
}

std::optional<int> score_referrals(std::optional<double> figure) {
  if (!figure) return std::nullopt;
  return first_tier(*figure / SIX_MONTH_WEEKS,
                    {{1.25, 25}, {1, 20}, {0.75, 15}, {0.5, 10}, {0.25, 5}});
}

std::optional<int> score_visitors(std::optional<double> figure) {
  if (!figure) return std::nullopt;
  // The fraction is dropped first, so 3.9 counts as 3 and gives 15. Both ends are settled before
  // the cast, which leaves it only 1 to 4.
  const double c = std::trunc(*figure);
  if (c >= 5) return 25;
  if (c <= 0) return 0;
  return 5 * static_cast<int>(c);
}

std::optional<int> score_visitors_joined(std::optional<double> figure) {
  if (!figure) return std::nullopt;
  return *figure >= 1 ? 5 : 0;
}

std::optional<int> score_tyfcb(std::optional<double> figure) {
  if (!figure) return std::nullopt;
  const double a = std::max(0.0, *figure);
  if (a <= 0) return 0;
  // Any positive amount earns at least 1 point: a ratio of 6 gives 3, and a ratio of 1.2 reaches
  // no tier but is lifted to 1.
  return std::max(1, first_tier(a / TYFCB_BASE, {{30, 5}, {15, 4}, {5, 3}, {2, 2}}));
}

std::optional<int> score_legacy_absences(std::optional<double> figure) {
  if (!figure) return std::nullopt;
  if (*figure <= 0) return 20;
  if (*figure == 1) return 15;
  if (*figure == 2) return 10;
  return 0;
}

std::optional<int> score_legacy_training(std::optional<double> figure) {
  return legacy_tiers(figure, {{6, 15}, {4, 10}, {2, 5}});
}

std::optional<int> score_legacy_one_to_one(std::optional<double> figure) {
  return legacy_tiers(figure, {{52, 15}, {26, 10}, {13, 5}});
}

// 31 stays below 31.2 and gets 10, while 32 gets 15; likewise 19 gets 0 and 20 gets 5.
std::optional<int> score_legacy_referrals(std::optional<double> figure) {
  // 19.5 and 31.2 (not 20 and 32): the same points for whole counts.
  return legacy_tiers(figure, {{39, 20}, {31.2, 15}, {26, 10}, {19.5, 5}});
}

std::optional<int> score_legacy_visitors(std::optional<double> figure) {
  return legacy_tiers(figure, {{12, 15}, {6, 10}});
}

// Compares the amount itself, not a multiple of TYFCB_BASE, and has no minimum point: below 400000
// the result is 0.
std::optional<int> score_legacy_tyfcb(std::optional<double> figure) {
  return legacy_tiers(figure, {{2000000, 15}, {800000, 10}, {400000, 5}});
}

}  // namespace kestrano::scoring
